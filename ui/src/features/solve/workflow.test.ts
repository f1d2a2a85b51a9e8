import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import i18next from 'i18next';
import { DialogQueue } from '../../app/dialogs';
import { KestruneService } from '../../app/service';
import { makeStore } from '../../app/store';
import { NodeKind, PostFlopAction as A, type ArgsOf, type CommandName, type EventName, type JsGameNode } from '../../bridge/protocol';
import type { Transport } from '../../bridge/transport';
import en from '../../i18n/en/translation';
import { decisionNode } from '../browser/testing/nodes';
import { defaultSpot, transformPostFlopStartingParams } from '../setup/spot';

const GIB = 1024 ** 3;

/** A host that answers from a table and records the commands it was sent. */
class FakeHost implements Transport {
  readonly kind = 'browser' as const;
  calls: { command: CommandName; args: unknown }[] = [];
  handlers = new Map<string, Array<(p: unknown) => void>>();
  answers: Partial<Record<CommandName, unknown>> = {};

  invoke<C extends CommandName>(command: C, args?: ArgsOf<C>) {
    this.calls.push({ command, args });
    const a = this.answers[command];
    return Promise.resolve((typeof a === 'function' ? a(args) : a ?? null) as never);
  }

  listen(event: EventName, handler: (p: unknown) => void) {
    this.handlers.set(event, [...(this.handlers.get(event) ?? []), handler]);
    return () => undefined;
  }

  emit(event: EventName, payload: unknown) {
    for (const h of this.handlers.get(event) ?? []) h(payload);
  }

  names() {
    return this.calls.map((c) => c.command);
  }
}

const root = (): JsGameNode[] => [{ playerAction: decisionNode(0, [{ action: A.CHECK, bet: 0 }], {}) }];

async function setUp(answers: FakeHost['answers'] = {}) {
  await i18next.init({ lng: 'en', resources: { en: { translation: en } }, interpolation: { escapeValue: false } });
  const host = new FakeHost();
  host.answers = {
    get_total_system_memory: 16 * GIB,
    get_hands_from_node: root(),
    get_solver_exited: false,
    get_starting_params: null,
    ...answers,
  };
  const store = makeStore();
  const dialogs = new DialogQueue();
  const service = new KestruneService({ transport: host, store, dialogs, t: i18next.t.bind(i18next), eventTarget: new EventTarget() });
  service.lookUpTableBuilt = true;
  return { host, store, dialogs, service };
}

/** Lets pending promise callbacks and 50 ms polls run. */
const settle = async (ms = 0) => {
  await vi.advanceTimersByTimeAsync(ms);
};

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('building', () => {
  it('shows the overlay, stops and resets, builds the transformed spot and shows the root', async () => {
    const { host, store, service } = await setUp({ build_post_flop_tree: GIB });
    const seen: boolean[] = [];
    store.subscribe(() => seen.push(store.getState().solver.loadingEvents.buildingTree));
    const spot = { ...defaultSpot(), rake: 5 };
    const bytes = await service.buildPostFlopTree(spot);
    expect(bytes).toBe(GIB);
    expect(seen[0]).toBe(true);
    expect(store.getState().solver.loadingEvents.buildingTree).toBe(false);
    const names = host.names();
    expect(names.indexOf('stop_post_flop')).toBeLessThan(names.indexOf('build_post_flop_tree'));
    expect(names.indexOf('build_post_flop_tree')).toBeLessThan(names.indexOf('get_hands_from_node'));
    const build = host.calls.find((c) => c.command === 'build_post_flop_tree')!.args as { payload: { rake: number } };
    expect(build.payload.rake).toBeCloseTo(0.05);
    expect(store.getState().solver.postFlopStartingParams.rake).toBe(5);
    expect(store.getState().solver.solvingMetadata.firstRunComplete).toBe(true);
  });

  it.each([
    ['exactly 80 % warns', 0.8 * 16 * GIB, 16 * GIB, true],
    ['just under 80 % does not', 0.8 * 16 * GIB - 1, 16 * GIB, false],
    ['unknown system memory always warns', 1, 'n/a', true],
  ])('%s', async (_name, bytes, memory, warns) => {
    const { dialogs, service } = await setUp({ build_post_flop_tree: bytes, get_total_system_memory: memory });
    await service.buildPostFlopTree(defaultSpot());
    await settle();
    expect(dialogs.current()?.title === 'Over 80% of system memory used.').toBe(warns);
    if (warns) expect(dialogs.current()?.message).toContain('You will need to click solve to begin the simulation.');
  });

  it('a failed build answers 0, removes the overlay, shows nothing and does not query nodes', async () => {
    const { host, store, dialogs, service } = await setUp({ build_post_flop_tree: 0 });
    expect(await service.buildAndSolvePostFlopTree(defaultSpot())).toBe(0);
    expect(store.getState().solver.loadingEvents.buildingTree).toBe(false);
    expect(dialogs.current()).toBeUndefined();
    expect(host.names()).not.toContain('get_hands_from_node');
    expect(host.names()).not.toContain('solve_post_flop');
  });

  it('build and solve starts solving only below the memory limit', async () => {
    const small = await setUp({ build_post_flop_tree: GIB });
    await small.service.buildAndSolvePostFlopTree(defaultSpot());
    expect(small.host.names()).toContain('solve_post_flop');
    expect(small.store.getState().solver.solvingMetadata).toMatchObject({ running: true, exitFlag: false });

    const big = await setUp({ build_post_flop_tree: 13 * GIB });
    await big.service.buildAndSolvePostFlopTree(defaultSpot());
    expect(big.host.names()).not.toContain('solve_post_flop');
  });

  it('a build during a solve stops it and waits for the exit before building; the new clock starts at zero', async () => {
    const { host, store, service } = await setUp({ build_post_flop_tree: GIB });
    await service.start();
    service.startPostFlopSolver();
    await settle(5000);
    expect(store.getState().solver.solvingMetadata.elapsed).toBeGreaterThanOrEqual(4000);
    const building = service.buildPostFlopTree(defaultSpot());
    await settle(200);
    expect(host.names()).not.toContain('build_post_flop_tree');
    expect(store.getState().solver.solvingMetadata).toMatchObject({ running: false, exitFlag: false });
    host.emit('solver_exited', true);
    await settle(100);
    expect(await building).toBe(GIB);
    expect(store.getState().solver.solvingMetadata.elapsed).toBe(0);
  });
});

describe('solving', () => {
  it('solve, stop, solve: the elapsed time continues where it stopped', async () => {
    const { host, store, service } = await setUp();
    await service.start();
    service.startPostFlopSolver();
    await settle(3000);
    void service.stopPostFlopSolver();
    host.emit('solver_exited', true);
    await settle(5000);
    const stopped = store.getState().solver.solvingMetadata.elapsed;
    expect(stopped).toBeGreaterThanOrEqual(2000);
    service.startPostFlopSolver();
    await settle(2000);
    expect(store.getState().solver.solvingMetadata.elapsed).toBeGreaterThanOrEqual(stopped + 2000);
  });

  it('the exit poll ends a solve the host finished on its own', async () => {
    const { host, store, service } = await setUp();
    service.startPostFlopSolver();
    await settle(1000);
    expect(store.getState().solver.solvingMetadata.exitFlag).toBe(false);
    host.answers.get_solver_exited = true;
    await settle(1000);
    expect(store.getState().solver.solvingMetadata).toMatchObject({ running: false, exitFlag: true });
    expect(host.names()).toContain('platform_keep_awake_stop');
  });

  it('progress events set exploitability and time left and refresh the nodes; malformed ones change nothing', async () => {
    const { host, store, service } = await setUp();
    await service.start();
    host.calls = [];
    host.emit('solver_iteration_complete', { exploitability: 1.25, remainingTime: 42 });
    await settle();
    expect(store.getState().solver.solvingMetadata).toMatchObject({ exploitability: 1.25, timeLeft: 42_000 });
    expect(host.names()).toContain('get_hands_from_node');
    host.emit('solver_iteration_complete', 'nonsense');
    expect(store.getState().solver.solvingMetadata).toMatchObject({ exploitability: 1.25, timeLeft: 42_000 });
  });

  it('an exit event that is neither a solve\'s record nor a bool changes nothing; true returns to idle and refreshes once more', async () => {
    const { host, store, service } = await setUp();
    await service.start();
    service.startPostFlopSolver();
    host.calls = [];
    host.emit('solver_exited', 'yes');
    expect(store.getState().solver.solvingMetadata).toMatchObject({ running: true, exitFlag: false });
    host.emit('solver_exited', true);
    await settle(100);
    expect(store.getState().solver.solvingMetadata).toMatchObject({ running: false, exitFlag: true });
    expect(host.names()).toContain('get_hands_from_node');
  });

  describe('the display ends on the solved tree', () => {
    /**
     * A host whose root is uniform until `solved`, with node queries held back until the test
     * lets them through, so that answers can be made to arrive in any order.
     */
    function slowHost() {
      const state = { solved: false };
      const pending: Array<() => void> = [];
      const rootOf = (solved: boolean): JsGameNode[] => [{
        playerAction: decisionNode(0, [{ action: A.CHECK, bet: 0 }, { action: A.BET, bet: 10 }], {
          0: { weight: 1, freqs: solved ? [0.8, 0.2] : [0.5, 0.5] },
        }),
      }];
      const answers = {
        get_hands_from_node: () => {
          // The host answers from the tree as it is when it handles the query.
          const answer = rootOf(state.solved);
          return new Promise<JsGameNode[]>((resolve) => pending.push(() => resolve(answer)));
        },
      };
      /** Lets the held queries answer, newest first when `reversed`. */
      const release = async (reversed = false) => {
        while (pending.length > 0) {
          const batch = pending.splice(0);
          for (const answer of reversed ? batch.reverse() : batch) answer();
          await settle(60);
        }
      };
      return { state, answers, release, pending: () => pending.length };
    }

    const rootFreqs = (store: Awaited<ReturnType<typeof setUp>>['store']) => {
      const node = store.getState().solver.gameNodes[0];
      return node?.kind === NodeKind.PLAYER ? node.canonicalRange[0].strategies.map((x) => x.weight) : null;
    };

    it.each([
      ['the exit poll alone (the events were lost)', false],
      ['the exit event, with a query from mid-solve still on its way', true],
    ])('when the end is learned from %s', async (_name, withEvents) => {
      const h = slowHost();
      const { host, store, service } = await setUp({ ...h.answers, get_starting_params: transformPostFlopStartingParams(defaultSpot()) });
      await service.start();
      await h.release();
      expect(rootFreqs(store)).toEqual([0.5, 0.5]);
      service.startPostFlopSolver();
      // A progress event mid-solve: its query reads the unsolved tree and is held back.
      host.emit('solver_iteration_complete', { exploitability: 20, remainingTime: 1 });
      await settle();
      expect(h.pending()).toBe(1);
      h.state.solved = true;
      host.answers.get_solver_exited = true;
      if (withEvents) {
        host.emit('solver_exited', true);
        host.emit('solver_iteration_complete', { exploitability: 0.45, remainingTime: 0 });
      }
      await settle(1000);
      await h.release();
      await settle(1000);
      await h.release();
      expect(store.getState().solver.solvingMetadata).toMatchObject({ exitFlag: true, running: false });
      expect(rootFreqs(store)).toEqual([0.8, 0.2]);
    });

    it('an answer to a query sent for the tree before a rebuild is never shown after the rebuild', async () => {
      const h = slowHost();
      const { host, store, service } = await setUp({ ...h.answers, build_post_flop_tree: GIB });
      h.state.solved = true;
      // A query about the old, solved tree is on its way when the user builds again.
      const old = service.updateLatestNodes([]);
      h.state.solved = false;
      const shown: Array<number[] | null> = [];
      const build = service.buildPostFlopTree(defaultSpot());
      await settle();
      store.subscribe(() => shown.push(rootFreqs(store)));
      await h.release(true);
      await Promise.all([old, build]);
      expect(host.names()).toContain('build_post_flop_tree');
      expect(shown).not.toContainEqual([0.8, 0.2]);
      expect(rootFreqs(store)).toEqual([0.5, 0.5]);
    });
  });

  it.each([
    [0, 'Tree Build Error', 'support@'],
    [4, 'Solving Error', 'Make sure all of your inputted starting parameters are valid'],
    [5, 'Out Of Memory Error', 'https://'],
  ])('error code %s shows "%s"', async (code, title, text) => {
    const { host, dialogs, service } = await setUp();
    await service.start();
    host.emit('error_callback', code);
    // Shown once its detail is in, or after a short wait for a host that sends none.
    await settle(500);
    expect(dialogs.current()?.title).toBe(title);
    expect(dialogs.current()?.message).toContain(text);
  });

  it('unknown codes and non-numbers show nothing', async () => {
    const { host, dialogs, service } = await setUp();
    await service.start();
    host.emit('error_callback', 17);
    host.emit('error_callback', '0');
    await settle(500);
    expect(dialogs.current()).toBeUndefined();
  });
});

describe('line of play', () => {
  /** One decision node per position along the line: OOP, IP, OOP, … each with check and bet 10. */
  const line = (args: unknown): JsGameNode[] => {
    const { actions } = args as { actions: number[] };
    return Array.from({ length: actions.length + 1 }, (_, i) => ({
      playerAction: decisionNode((i % 2) as 0 | 1, [{ action: A.CHECK, bet: 0 }, { action: A.BET, bet: 10 }], {}),
    }));
  };

  it('a choice made while a refresh is in flight is shown once it ends, with one more query for all waiting requests', async () => {
    let release: () => void = () => undefined;
    const gate = new Promise<void>((r) => (release = r));
    const { host, store, service } = await setUp({
      get_hands_from_node: async (args: unknown) => {
        if ((args as { actions: number[] }).actions.length === 0) await gate;
        return line(args);
      },
    });
    const slow = service.updateLatestNodes([]);
    const chosen = service.actionOrChanceUpdated(0, 1);
    void service.updateLatestNodes();
    void service.updateLatestNodes();
    release();
    await slow;
    await chosen;
    const queried = host.calls.filter((c) => c.command === 'get_hands_from_node').map((c) => (c.args as { actions: number[] }).actions);
    expect(queried).toEqual([[], [1]]);
    expect(store.getState().solver.gameNodes).toHaveLength(2);
    expect(store.getState().solver.gameNodeActionIdxHistory).toEqual([1]);
    expect(store.getState().solver.activeGameNodeIdx).toBe(1);
  });

  it('a new choice cuts the line at its node, and a failed query keeps the nodes shown', async () => {
    const { host, store, service } = await setUp({ get_hands_from_node: line });
    await service.actionOrChanceUpdated(0, 0);
    await service.actionOrChanceUpdated(1, 1);
    expect(store.getState().solver.gameNodeActionIdxHistory).toEqual([0, 1]);
    expect(store.getState().solver.gameNodes).toHaveLength(3);
    await service.actionOrChanceUpdated(0, 1);
    expect(store.getState().solver.gameNodeActionIdxHistory).toEqual([1]);
    expect(store.getState().solver.gameNodes).toHaveLength(2);
    host.answers.get_hands_from_node = () => Promise.reject(new Error('Solver is nullptr'));
    await service.updateLatestNodes();
    expect(store.getState().solver.gameNodes).toHaveLength(2);
    expect(service.generatingLatestNodes).toBe(false);
  });
});
