// The service's side of a solve's events against the shared mock bridge: which solve an event
// belongs to, figures not measured yet, the remaining-time countdown, error boxes, and node
// queries that hang.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import i18next from 'i18next';
import { DialogQueue } from '../../app/dialogs';
import { KestruneService, NODE_QUERY_TIMEOUT_MS } from '../../app/service';
import { makeStore } from '../../app/store';
import { PostFlopAction as A, type JsGameNode } from '../../bridge/protocol';
import en from '../../i18n/en/translation';
import { MockBridge, type Answers } from '../../testing/mockBridge';
import { decisionNode } from '../browser/testing/nodes';
import { defaultSpot, transformPostFlopStartingParams } from '../setup/spot';
import { progressView } from './mainButton';

const t = i18next.createInstance();
await t.init({ lng: 'en', resources: { en: { translation: en } }, interpolation: { escapeValue: false } });

const GIB = 1024 ** 3;
const root = (freq = 0.5): JsGameNode[] => [
  { playerAction: decisionNode(0, [{ action: A.CHECK, bet: 0 }, { action: A.BET, bet: 10 }], { 0: { weight: 1, freqs: [freq, 1 - freq] } }) },
];

/** The service on a scripted host, not started yet. */
function makeService(answers: Answers = {}) {
  const bridge = new MockBridge({
    get_starting_params: transformPostFlopStartingParams(defaultSpot()),
    get_total_system_memory: 16 * GIB,
    get_hands_from_node: root(),
    get_solver_exited: true,
    look_up_table_generated: true,
    solve_post_flop: { solveId: 5 },
    ...answers,
  }, 'browser');
  const store = makeStore();
  const dialogs = new DialogQueue();
  const service = new KestruneService({ transport: bridge, store, dialogs, t: t.t.bind(t), eventTarget: new EventTarget() });
  service.lookUpTableBuilt = true;
  return { bridge, store, dialogs, service };
}

async function setUp(answers: Answers = {}) {
  const { bridge, store, dialogs, service } = makeService(answers);
  await service.start();
  await settle();
  const meta = () => store.getState().solver.solvingMetadata;
  /** Every box shown, in order (each answered Ok as soon as it shows). */
  const shown: Array<{ title: string; message: string }> = [];
  dialogs.subscribe(() => {
    const d = dialogs.current();
    if (d && !shown.some((s) => (s as { id?: number }).id === d.id)) {
      shown.push({ title: d.title, message: d.message, id: d.id } as never);
      queueMicrotask(() => d.resolve('ok'));
    }
  });
  return { bridge, store, service, meta, shown };
}

const settle = (ms = 0) => vi.advanceTimersByTimeAsync(ms);
const progress = (solveId: number | undefined, exploitability: number | null, remainingTime: number | null) => ({
  ...(solveId === undefined ? {} : { solveId }), exploitability, remainingTime,
});
const queries = (bridge: MockBridge) => bridge.commandNames().filter((c) => c === 'get_hands_from_node').length;

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('events of one solve', () => {
  it('follow the solve this page started and drop any other solve\'s', async () => {
    const { bridge, service, meta } = await setUp();
    service.startPostFlopSolver();
    await settle();
    bridge.emit('solver_iteration_complete', progress(4, 9, 9));
    expect(meta().exploitability).toBeNull();
    bridge.emit('solver_iteration_complete', progress(5, 2.5, 30));
    expect(meta()).toMatchObject({ exploitability: 2.5, timeLeft: 30_000 });
    // The end of a solve that is not this one leaves this one running.
    bridge.emit('solver_exited', { solveId: 6, exploitability: 0.1 });
    expect(meta()).toMatchObject({ exitFlag: false, running: true, exploitability: 2.5 });
    const before = queries(bridge);
    bridge.emit('solver_exited', { solveId: 5, exploitability: 0.4 });
    await settle(100);
    expect(meta()).toMatchObject({ exitFlag: true, running: false, exploitability: 0.4, timeLeft: null });
    expect(queries(bridge)).toBeGreaterThan(before);
    // A late report of the finished solve does not bring its figures back.
    bridge.emit('solver_iteration_complete', progress(5, 3, 12));
    expect(meta()).toMatchObject({ exploitability: 0.4, timeLeft: null });
  });

  it('keeps events that arrive before the solve\'s id, and replays those of that solve once it is known', async () => {
    let answer: (v: { solveId: number }) => void = () => undefined;
    const { bridge, service, meta } = await setUp({
      solve_post_flop: () => new Promise<{ solveId: number }>((r) => (answer = r)),
    });
    // An earlier solve of this page, so that older ids are known.
    bridge.answers.solve_post_flop = { solveId: 3 };
    service.startPostFlopSolver();
    await settle();
    bridge.emit('solver_exited', { solveId: 3, exploitability: 1 });
    await settle(100);
    bridge.answers.solve_post_flop = () => new Promise<{ solveId: number }>((r) => (answer = r));
    service.startPostFlopSolver();
    await settle();
    // The new solve's first report comes over the event stream before the command's answer;
    // so does a stale one of the old solve, and one of a solve started elsewhere.
    bridge.emit('solver_iteration_complete', progress(3, 8, 8));
    bridge.emit('solver_iteration_complete', progress(9, 7, 7));
    bridge.emit('solver_iteration_complete', progress(4, 1.5, 20));
    expect(meta().exploitability).toBeNull();
    answer({ solveId: 4 });
    await settle();
    expect(meta()).toMatchObject({ exploitability: 1.5, timeLeft: 20_000, exitFlag: false });
    // Even the solve's end can come first.
    bridge.answers.solve_post_flop = () => new Promise<{ solveId: number }>((r) => (answer = r));
    bridge.emit('solver_exited', { solveId: 4, exploitability: 1.2 });
    await settle(100);
    service.startPostFlopSolver();
    await settle();
    bridge.emit('solver_exited', { solveId: 5, exploitability: 0.9 });
    expect(meta().exitFlag).toBe(false);
    answer({ solveId: 5 });
    await settle(100);
    expect(meta()).toMatchObject({ exitFlag: true, running: false, exploitability: 0.9 });
  });

  it('follows a host that names no solve (a bare true ends it)', async () => {
    const { bridge, service, meta } = await setUp({ solve_post_flop: () => null as never });
    service.startPostFlopSolver();
    await settle();
    bridge.emit('solver_iteration_complete', progress(undefined, 3, 40));
    expect(meta()).toMatchObject({ exploitability: 3, timeLeft: 40_000 });
    bridge.emit('solver_exited', true);
    expect(meta()).toMatchObject({ exitFlag: true, running: false, exploitability: 3 });
  });

  it('follows a solve found running when the page starts, from its first event to its end', async () => {
    const { bridge, meta } = await setUp({ get_solver_exited: false });
    expect(meta()).toMatchObject({ exitFlag: false, running: true });
    bridge.emit('solver_iteration_complete', progress(12, 0.8, 5));
    expect(meta().exploitability).toBe(0.8);
    bridge.emit('solver_exited', { solveId: 12, exploitability: 0.5 });
    expect(meta()).toMatchObject({ exitFlag: true, exploitability: 0.5 });
  });

  it('goes back to idle when the host refuses to start, with the tree\'s figure as it was', async () => {
    const { service, meta } = await setUp({ solve_post_flop: new Error('No tree has been built') });
    service.startPostFlopSolver();
    await settle();
    expect(meta()).toMatchObject({ exitFlag: true, running: false, exploitability: null });
  });
});

describe('progress figures', () => {
  it('read "measuring" until measured, count the time left down between reports, and clear it on Stop', async () => {
    const { bridge, store, service, meta } = await setUp({ get_solver_exited: false });
    const view = () => progressView(meta(), store.getState().solver.postFlopStartingParams.targetExploitability);
    service.startPostFlopSolver();
    await settle();
    expect(view()).toEqual({ timeLeft: 'measuring', exploitability: 'measuring', note: null });
    bridge.emit('solver_iteration_complete', progress(5, null, null));
    expect(view()).toMatchObject({ timeLeft: 'measuring', exploitability: 'measuring' });
    bridge.emit('solver_iteration_complete', progress(5, 4.2, 60));
    await settle(10_000);
    expect(meta().timeLeft).toBe(50_000);
    await settle(55_000);
    expect(meta().timeLeft).toBe(0);
    bridge.emit('solver_iteration_complete', progress(5, 2.1, 30));
    await settle(3_000);
    expect(meta().timeLeft).toBe(27_000);
    void service.stopPostFlopSolver();
    expect(view().timeLeft).toBe('none');
    bridge.emit('solver_exited', { solveId: 5, exploitability: 2 });
    await settle(100);
    expect(view()).toEqual({ timeLeft: 'none', exploitability: 2, note: null });
  });

  it('say a solve resumed at or below its target runs until stopped, and a tree at its target reached it', async () => {
    const { bridge, store, service, meta } = await setUp();
    const view = () => progressView(meta(), store.getState().solver.postFlopStartingParams.targetExploitability);
    service.setSolvingMetadata({ ...meta(), exploitability: 0.45 });
    expect(view().note).toBe('targetReached');
    service.startPostFlopSolver();
    await settle();
    expect(view().note).toBe('belowTargetRunning');
    // Stopped before its first measurement: the tree is as good as before.
    void service.stopPostFlopSolver();
    bridge.emit('solver_exited', { solveId: 5, exploitability: null });
    await settle(100);
    expect(meta().exploitability).toBe(0.45);
    expect(view().note).toBe('targetReached');
  });

  it.each([
    ['solved to its target before the page loaded', 0.45, 'targetReached', 'belowTargetRunning'],
    ['solved part of the way', 3.2, null, null],
    ['never measured', null, null, null],
  ])('a page loaded on a tree %s shows its exploitability and what solving it again does', async (_, measured, idle, solving) => {
    const { store, service, meta } = await setUp({ get_exploitability: measured });
    const view = () => progressView(meta(), store.getState().solver.postFlopStartingParams.targetExploitability);
    expect(view()).toMatchObject({ exploitability: measured ?? 'none', note: idle });
    service.startPostFlopSolver();
    await settle();
    expect(view().note).toBe(solving);
  });

  it('does not give a tree built while the question was out the figure of the tree before it', async () => {
    let answer: (v: number) => void = () => undefined;
    const asked = new Promise<number>((resolve) => (answer = resolve));
    const { bridge, store, service } = makeService({ build_post_flop_tree: 1000, get_exploitability: () => asked });
    const started = service.start();
    await settle();
    expect(bridge.commandNames()).toContain('get_exploitability');
    await service.buildPostFlopTree(defaultSpot());
    answer(0.45);
    await started;
    await settle();
    expect(store.getState().solver.solvingMetadata.exploitability).toBeNull();
  });

  it('asks a solve found running at load for nothing but its events', async () => {
    const { bridge } = await setUp({ get_solver_exited: false, get_exploitability: 0.45 });
    expect(bridge.commandNames()).not.toContain('get_exploitability');
  });

  // The host solves a tree within 0.02 points of its target on until stopped (and its solves stop
  // within 0.01 of it): the figures say so exactly where the host does.
  it.each([
    [0.509, 'targetReached', 'belowTargetRunning'],
    [0.519, 'targetReached', 'belowTargetRunning'],
    [0.52, null, null],
    [0.6, null, null],
  ])('at %f with a target of 0.5, an idle tree reads %s and a solve of it %s', async (exploitability, idle, solving) => {
    const { store, service, meta } = await setUp();
    const view = () => progressView(meta(), store.getState().solver.postFlopStartingParams.targetExploitability);
    service.setSolvingMetadata({ ...meta(), exploitability });
    expect(view().note).toBe(idle);
    service.startPostFlopSolver();
    await settle();
    expect(view().note).toBe(solving);
  });
});

describe('error boxes', () => {
  const refused = new Error('startingPot: must be greater than 0');

  it.each([
    ['the events before the answer', true],
    ['the events after the answer', false],
  ])('a refused build shows one box with the host\'s text, with %s', async (_, eventsFirst) => {
    const { bridge, service, shown } = await setUp();
    bridge.answers.build_post_flop_tree = async () => {
      if (eventsFirst) {
        bridge.emit('error_callback', 0);
        bridge.emit('error_detail', { code: 0, message: refused.message });
      } else {
        setTimeout(() => {
          bridge.emit('error_callback', 0);
          bridge.emit('error_detail', { code: 0, message: refused.message });
        }, 200);
      }
      throw refused;
    };
    const built = service.buildPostFlopTree(defaultSpot());
    await settle(2_000);
    expect(await built).toBe(0);
    await settle(2_000);
    expect(shown).toHaveLength(1);
    expect(shown[0].title).toBe('Tree Build Error');
    expect(shown[0].message).toContain('Details: startingPot: must be greater than 0');
  });

  it('a build that runs out of memory is titled so, and a later, unrelated error still shows', async () => {
    const { bridge, service, shown } = await setUp();
    bridge.answers.build_post_flop_tree = async () => {
      bridge.emit('error_callback', 5);
      throw new Error('out of memory');
    };
    const built = service.buildPostFlopTree(defaultSpot());
    await settle(2_000);
    await built;
    expect(shown.map((s) => s.title)).toEqual(['Out Of Memory Error']);
    bridge.emit('error_callback', 1);
    bridge.emit('error_detail', { code: 1, message: 'the estimate failed' });
    await settle(2_000);
    expect(shown.map((s) => s.title)).toEqual(['Out Of Memory Error', 'Tree Size Estimation Error']);
    expect(shown[1].message).toContain('Details: the estimate failed');
  });

  it('a host that answers a failed build with 0 shows the events\' box once', async () => {
    const { bridge, service, shown } = await setUp();
    bridge.answers.build_post_flop_tree = () => {
      bridge.emit('error_callback', 0);
      bridge.emit('error_detail', { code: 0, message: 'invalid payload' });
      return 0;
    };
    const built = service.buildPostFlopTree(defaultSpot());
    await settle(2_000);
    await built;
    expect(shown).toHaveLength(1);
    expect(shown[0].message).toContain('Details: invalid payload');
  });
});

describe('node queries', () => {
  it('a query that hangs is given up with a message, and the next refresh goes through', async () => {
    const { bridge, store, service } = await setUp();
    let answerHung: (nodes: JsGameNode[]) => void = () => undefined;
    bridge.answers.get_hands_from_node = () => new Promise<JsGameNode[]>((r) => (answerHung = r));
    const chosen = service.actionOrChanceUpdated(0, 1);
    await settle();
    // The choice shows as loading at once.
    expect(store.getState().solver.nodeQuery).toEqual({ loading: true, problem: null });
    await settle(NODE_QUERY_TIMEOUT_MS);
    await chosen;
    expect(store.getState().solver.nodeQuery).toEqual({ loading: false, problem: 'timeout' });
    expect(service.generatingLatestNodes).toBe(false);
    bridge.answers.get_hands_from_node = [...root(0.8), ...root(0.8)];
    await service.updateLatestNodes();
    expect(store.getState().solver.gameNodes).toHaveLength(2);
    expect(store.getState().solver.nodeQuery).toEqual({ loading: false, problem: null });
    // The hung query's answer, should it come, describes a line no longer asked for.
    answerHung(root(0.1));
    await settle();
    expect(store.getState().solver.gameNodes).toHaveLength(2);
  });
});
