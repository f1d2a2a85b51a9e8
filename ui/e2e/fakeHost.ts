// A stand-in host for looking at the screens: serves the built page and answers
// the browser-mode commands from synthetic but plausible node records, through
// Playwright's request routing. The real-engine tests live in solve.e2e.ts.
import { readFileSync } from 'node:fs';
import { extname, join } from 'node:path';
import type { Page } from 'playwright-core';
import { PostFlopAction as A, NodeKind, type JsGameNode, type PlayerActionNode } from '../src/bridge/protocol';
import { CANONICAL_LIST, ISO_HANDS, isoHandOfCombo } from '../src/cards/hands';
import { decisionNode, type ComboSpec } from '../src/features/browser/testing/nodes';
import { defaultSpot, transformPostFlopStartingParams } from '../src/features/setup/spot';

export const ORIGIN = 'http://kestrune.test';
const DIST = join(__dirname, '..', 'dist');
const MIME: Record<string, string> = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml' };

/** A seeded generator, so the screens look the same on every run. */
function random(seed: number) {
  let s = seed >>> 0;
  return () => ((s = (s * 1664525 + 1013904223) >>> 0) / 2 ** 32);
}

/** A node whose strategies lean on hand strength the way real solutions do. */
function syntheticNode(player: 0 | 1, actions: Array<{ action: A; bet: number }>, seed: number, board: number[]): PlayerActionNode {
  const rnd = random(seed);
  const combos: Record<number, ComboSpec> = {};
  const spot = defaultSpot();
  const range = player === 0 ? spot.oopRange : spot.ipRange;
  CANONICAL_LIST.forEach(([a, b], i) => {
    if (!range[i] || board.includes(a) || board.includes(b)) return;
    const strength = 1 - isoHandOfCombo(i) / 169 + (rnd() - 0.5) * 0.4;
    const eq = Math.min(Math.max(strength, 0.02), 0.98);
    const aggressive = Math.max(0, Math.abs(eq - 0.5) * 2 - 0.2 + (rnd() - 0.5) * 0.3);
    const shares = actions.map((_, k) => (k === 0 ? 1 - aggressive : aggressive / (actions.length - 1)) + rnd() * 0.05);
    const sum = shares.reduce((x, y) => x + y, 0);
    combos[i] = { weight: 0.6 + rnd() * 0.4, freqs: shares.map((s) => s / sum), eq, ev: eq * 25 * (0.8 + rnd() * 0.4), eqr: 0.85 + rnd() * 0.3 };
  });
  const node = decisionNode(player, actions, combos);
  // Each action's worth: around the hand's EV, better for the actions the hand takes more.
  node.canonicalRange = node.canonicalRange.map((c) => ({
    ...c,
    strategies: c.strategies.map((st) => ({ ...st, equities: { ...c.equities, ev: c.equities.ev * (0.85 + 0.3 * st.weight) } })),
  }));
  // Class and node aggregates as the host computes them.
  node.isomorphicRange = ISO_HANDS.map((_, h) => {
    const members = node.canonicalRange.filter((c, i) => c.active && isoHandOfCombo(i) === h);
    const avg = (f: (c: (typeof members)[number]) => number) => members.reduce((s, c) => s + f(c), 0) / (members.length || 1);
    return {
      isomorphicHand: h, canonicalHandIndex: null, active: members.length > 0, weight: avg((c) => c.weight),
      strategies: members.length ? actions.map((_, k) => ({ weight: avg((c) => c.strategies[k].weight), equities: { ev: avg((c) => c.strategies[k].equities.ev), eq: 0, eqr: 0 } })) : [],
      equities: { ev: avg((c) => c.equities.ev), eq: avg((c) => c.equities.eq), eqr: avg((c) => c.equities.eqr) },
    };
  });
  const active = node.canonicalRange.filter((c) => c.strategies.length > 0);
  node.strategies = actions.map((_, k) => ({ weight: active.reduce((s, c) => s + c.strategies[k].weight, 0) / active.length, equities: { ev: 0, eq: 0, eqr: 0 } }));
  node.combos = active.reduce((s, c) => s + c.weight, 0);
  node.actions = actions.map((a, k) => ({ ...a, combos: active.reduce((s, c) => s + c.strategies[k].weight * c.weight, 0) }));
  node.equities = {
    ev: active.reduce((s, c) => s + c.equities.ev, 0) / active.length,
    eq: active.reduce((s, c) => s + c.equities.eq, 0) / active.length,
    eqr: active.reduce((s, c) => s + c.equities.eqr, 0) / active.length,
  };
  const cat = (keys: (keyof typeof node.madeHands)[], lo: number, hi: number) => {
    for (const k of keys) {
      const sel = active.filter((c) => c.equities.eq >= lo && c.equities.eq < hi && random(c.canonicalHandIndex! + k.length)() < 0.5);
      const combos = sel.reduce((s, c) => s + c.weight, 0);
      node.madeHands[k] = {
        weight: combos / node.combos, combos,
        strategies: actions.map((_, a) => ({ weight: sel.reduce((s, c) => s + c.strategies[a].weight * c.weight, 0) / Math.max(combos, 1), equities: { ev: 0, eq: 0, eqr: 0 } })),
        equities: {
          ev: sel.reduce((s, c) => s + c.equities.ev * c.weight, 0) / Math.max(combos, 1),
          eq: sel.reduce((s, c) => s + c.equities.eq * c.weight, 0) / Math.max(combos, 1),
          eqr: sel.reduce((s, c) => s + c.equities.eqr * c.weight, 0) / Math.max(combos, 1),
        },
      };
    }
  };
  cat(['highCard', 'aceHigh', 'flopGutShot', 'turnFlushDraw'], 0, 0.35);
  cat(['pair', 'bottomPair', 'middlePair', 'underPair', 'flopOesd'], 0.35, 0.6);
  cat(['topPair', 'overPair', 'twoPair', 'topTwoPair'], 0.6, 0.85);
  cat(['threeOfAKind', 'set', 'straight', 'nutStraight'], 0.85, 1);
  return node;
}

/** The other player's range at a node: the synthetic node of that player, without strategies. */
function opponentOf(node: PlayerActionNode, seed: number, board: number[]) {
  const other = syntheticNode(node.player === 0 ? 1 : 0, [{ action: A.CHECK, bet: 0 }], seed, board);
  const strip = (h: typeof other.canonicalRange[number]) => ({ ...h, strategies: [] });
  return {
    player: other.player,
    playerString: other.playerString,
    canonicalRange: other.canonicalRange.map(strip),
    isomorphicRange: other.isomorphicRange.map(strip),
    equities: { ev: 25 - node.equities.ev, eq: 1 - node.equities.eq, eqr: other.equities.eqr },
    combos: other.combos,
  };
}

/** The nodes along a line: a flop-less river spot, check / bet 14 / call, then a terminal. */
export function fakeLine(history: number[]): JsGameNode[] {
  const board = defaultSpot().board;
  const root = syntheticNode(0, [{ action: A.CHECK, bet: 0 }, { action: A.BET, bet: 14 }, { action: A.ALL_IN, bet: 50 }], 1, board);
  root.opponent = opponentOf(root, 11, board);
  root.pot = 25;
  const out: JsGameNode[] = [{ playerAction: root }];
  if (history.length > 0) {
    const second = history[0] === 0
      ? syntheticNode(1, [{ action: A.CHECK, bet: 0 }, { action: A.BET, bet: 14 }, { action: A.BET, bet: 25 }, { action: A.ALL_IN, bet: 50 }], 2, board)
      : syntheticNode(1, [{ action: A.FOLD, bet: 0 }, { action: A.CALL, bet: 14 }, { action: A.RAISE, bet: 39 }, { action: A.ALL_IN, bet: 50 }], 3, board);
    second.opponent = opponentOf(second, 12, board);
    second.pot = history[0] === 0 ? 25 : 39;
    out.push({ playerAction: second });
  }
  if (history.length > 1) out.push({ terminal: { kind: NodeKind.TERMINAL } });
  return out;
}

export interface FakeHostOptions {
  /** A solve runs when the page loads: its progress event comes over the event stream. */
  solving?: { exploitability: number | null; remainingTime: number | null };
}

/** Routes the page's requests to the built assets and the stand-in host. */
export async function routeFakeHost(page: Page, options: FakeHostOptions = {}): Promise<void> {
  await page.route(`${ORIGIN}/**`, async (route) => {
    const url = new URL(route.request().url());
    if (url.pathname.startsWith('/api/events')) {
      const progress = options.solving
        ? `event: solver_iteration_complete\ndata: ${JSON.stringify({ solveId: 1, ...options.solving })}\n\n`
        : '';
      await route.fulfill({ status: 200, headers: { 'Content-Type': 'text/event-stream' }, body: `retry: 500\n: keep-alive\n\n${progress}` });
      return;
    }
    if (url.pathname.startsWith('/api/command/')) {
      const name = url.pathname.slice('/api/command/'.length);
      const args = JSON.parse(route.request().postData() || '{}');
      const answers: Record<string, unknown> = {
        get_starting_params: transformPostFlopStartingParams(defaultSpot()),
        get_total_system_memory: 16 * 1024 ** 3,
        look_up_table_generated: true,
        get_solver_exited: !options.solving,
        get_hands_from_node: fakeLine(args.actions ?? []),
        build_post_flop_tree: 120 * 1024 ** 2,
        solve_post_flop: { solveId: 1 },
      };
      await route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ value: answers[name] ?? null }) });
      return;
    }
    const file = url.pathname === '/' ? 'index.html' : url.pathname.slice(1);
    try {
      await route.fulfill({ status: 200, contentType: MIME[extname(file)] ?? 'application/octet-stream', body: readFileSync(join(DIST, file)) });
    } catch {
      await route.fulfill({ status: 404, body: 'not found' });
    }
  });
}
