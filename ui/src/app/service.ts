// The interface service object: the one place that talks to the host. Screens
// call its operations; it wraps the transport chosen at load, the store and the
// message boxes.
import type { TFunction } from 'i18next';
import {
  ErrorCode, NodeKind, type JsGameNode, type NodeLockEntry, type NodeLockSpec, type OpenedReport, type OpenedSolution, type OsName,
  type SolutionKind,
} from '../bridge/protocol';
import type { Transport } from '../bridge/transport';
import { annotateNodes } from '../features/browser/nodeRefresh';
import { isOpenedReport, REPORT_PATTERN } from '../features/reports/reportFile';
import { reportsActions } from '../features/reports/reportsSlice';
import {
  baseName, canSaveSolution, solutionFileIdle, SOLUTION_PATTERN, suggestedFileName,
} from '../features/solution/solutionFile';
import {
  deTransformPostFlopStartingParams, transformPostFlopStartingParams, type Spot,
} from '../features/setup/spot';
import { solvedToTarget } from '../features/solve/mainButton';
import { APP_NAME, APP_VERSION, SUPPORT_EMAIL, WEBSITE_URL } from './config';
import type { DialogQueue } from './dialogs';
import { solverActions, type SolvingMetadata } from './solverSlice';
import type { AppStore } from './store';

export interface ServiceDeps {
  transport: Transport;
  store: AppStore;
  dialogs: DialogQueue;
  t: TFunction;
  /** Where F5 / Ctrl+R / Cmd+R and the context menu are blocked. */
  eventTarget?: EventTarget;
}

const DESKTOP_OS: readonly string[] = ['windows', 'macos', 'linux'];
const LOOKUP_POLL_MS = 1000;
const WAIT_POLL_MS = 50;
const CLOCK_MS = 1000;
/** How long an "error_callback" waits for the "error_detail" that follows it. */
const ERROR_DETAIL_WAIT_MS = 400;
/** How long a failed build waits for its "error_callback" to learn the failure's kind. */
const BUILD_EVENT_WAIT_MS = 600;
/** How long the events of a failed build, already shown, are still recognised and not shown again. */
const BUILD_EVENT_SWALLOW_MS = 10_000;
/** A node query not answered by then is given up: the display says so and the next refresh may run. */
export const NODE_QUERY_TIMEOUT_MS = 15_000;
/** Codes a failing build sends. */
const BUILD_ERROR_CODES: readonly number[] = [ErrorCode.TREE_BUILD_ERROR, ErrorCode.OUT_OF_MEMORY_ERROR];

const ERROR_KEYS: Record<number, string> = {
  [ErrorCode.TREE_BUILD_ERROR]: 'treeBuildError',
  [ErrorCode.TREE_SIZE_ESTIMATION_ERROR]: 'treeSizeEstimationError',
  [ErrorCode.NODE_HANDS_ERROR]: 'handsRetrievalError',
  [ErrorCode.NODE_ACTIONS_ERROR]: 'playerActionsRetrievalError',
  [ErrorCode.POST_FLOP_SOLVE_ERROR]: 'solvingError',
  [ErrorCode.OUT_OF_MEMORY_ERROR]: 'outOfMemoryError',
  [ErrorCode.LIMITED_MEMORY_WARNING]: 'limitedMemoryWarning',
};

function errorMessage(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

const finiteOrNull = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);

/** The solve an event or an answer names: a positive whole number, or undefined. */
function solveIdOf(payload: unknown): number | undefined {
  if (!payload || typeof payload !== 'object') return undefined;
  const id = (payload as Record<string, unknown>).solveId;
  return typeof id === 'number' && Number.isInteger(id) && id > 0 ? id : undefined;
}

class QueryTimeout extends Error {}

/** `promise`, or a rejection with QueryTimeout after `ms`. */
function withTimeout<T>(promise: Promise<T>, ms: number): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => reject(new QueryTimeout()), ms);
    promise.then(
      (v) => {
        clearTimeout(timer);
        resolve(v);
      },
      (e) => {
        clearTimeout(timer);
        reject(e);
      },
    );
  });
}

/** Suppresses page reloads (F5, Ctrl+R, Cmd+R) and the context menu. */
export function blockReloadAndContextMenu(target: EventTarget): void {
  target.addEventListener('keydown', (e) => {
    const k = e as KeyboardEvent;
    const key = k.key?.toLowerCase();
    if (key === 'f5' || ((k.ctrlKey || k.metaKey) && key === 'r')) k.preventDefault();
  });
  target.addEventListener('contextmenu', (e) => e.preventDefault());
}

export class KestruneService {
  /** Total system memory in bytes, cached after the first good answer. */
  systemMemory: number | null = null;
  lookUpTreeBuiltTimer: ReturnType<typeof setInterval> | undefined = undefined;
  lookUpTableBuilt = false;
  generatingLatestNodes = false;
  /** A refresh was asked for while one was in flight; run once more when it ends. */
  private refreshAgain = false;
  /** The refresh in flight, which also answers the requests that arrive meanwhile. */
  private refreshing: Promise<void> | null = null;
  /** Number of the last node query sent; each query takes the next one. */
  private nodeQueriesSent = 0;
  /** Number of the query whose answer the store holds. */
  private nodeQueryShown = 0;
  /** Queries numbered up to this one were sent for a tree since replaced: their answers are dropped. */
  private nodeQueriesVoidUpTo = 0;
  /** How many times the host's tree has been replaced (built, opened) since the page loaded. */
  private treesReplaced = 0;
  /** The solve request in flight: a stop must reach the host after it, or it stops nothing. */
  private solveRequest: Promise<unknown> = Promise.resolve();
  startComplete = false;

  /** The solve the page follows (see routeSolveEvent). */
  private solve = {
    /** Its id; null when none is known. */
    current: null as number | null,
    /** Its end has been reported: late progress reports of it are dropped. */
    ended: false,
    /** The highest id ever followed: lower ids are older solves. */
    newestFollowed: 0,
    /** `solve_post_flop` was sent and its answer is not in yet. */
    awaitingId: false,
    /** Events held while the id is awaited. */
    held: [] as Array<{ event: 'solver_iteration_complete' | 'solver_exited'; payload: unknown }>,
    /** A solve was found running at start-up: follow the first one the events name. */
    adoptRunning: false,
  };
  /** The tree's exploitability when the running solve started, for a solve that measures nothing. */
  private exploitabilityBeforeSolve: number | null = null;
  /** The host's last remaining-time estimate and when it came, for the countdown between reports. */
  private timeLeftEstimate: { ms: number; at: number } | null = null;
  /** An error code waiting for its detail. */
  private pendingError: { code: number; timer: ReturnType<typeof setTimeout> } | null = null;
  /** The build in flight and the error events that belong to it (see onErrorCallback). */
  private build = { active: false, code: null as number | null, detail: null as string | null, swallow: 0, swallowDetail: 0 };

  private osName: OsName | null = null;
  private exitPollTimer: ReturnType<typeof setInterval> | undefined;
  private elapsedTimer: ReturnType<typeof setInterval> | undefined;
  private runStart: number | null = null;
  private accumulated = 0;

  constructor(private readonly deps: ServiceDeps) {}

  get transportKind(): Transport['kind'] {
    return this.deps.transport.kind;
  }

  get hasHost(): boolean {
    return this.deps.transport.kind !== 'noHost';
  }

  private get store() {
    return this.deps.store;
  }

  private invoke: Transport['invoke'] = (command, args) => this.deps.transport.invoke(command, args);

  /** Runs once, when the root view first mounts; later calls do nothing. */
  async start(): Promise<void> {
    if (this.startComplete) return;
    this.startComplete = true;
    const target = this.deps.eventTarget ?? (typeof window !== 'undefined' ? window : undefined);
    if (!this.hasHost) {
      this.store.dispatch(solverActions.setSolvingMetadata({ ...this.metadata(), firstRunComplete: true }));
      return;
    }
    void this.cancelEstimatePostFlopMemoryUsage();
    if (target) blockReloadAndContextMenu(target);
    this.subscribeToHostEvents();
    void this.getSystemMemory();
    this.startLookUpTablePoll();
    void this.allowSleep();
    void this.invoke('cancel_tree_size_estimation').catch(() => undefined);
    const os = await this.os();
    if (DESKTOP_OS.includes(os)) void this.checkForUpdate().catch(() => undefined);
    void this.invoke('generate_hand_look_up_table').catch(() => undefined);
    try {
      const payload = await this.invoke('get_starting_params');
      if (!payload || typeof payload !== 'object') throw new Error(`not a spot: ${JSON.stringify(payload)}`);
      this.store.dispatch(solverActions.setPostFlopStartingParams(deTransformPostFlopStartingParams(payload)));
      this.store.dispatch(solverActions.setNodeLocks({ locks: locksOf(payload.nodeLocks), fromTree: true }));
    } catch (e) {
      console.error('Could not read the host\'s spot:', e);
    }
    // A solve may already run (another window started it): follow it to its end.
    const exited = await this.invoke('get_solver_exited').catch(() => null);
    if (exited === false && this.metadata().exitFlag) {
      this.solve.adoptRunning = true;
      this.exploitabilityBeforeSolve = null;
      this.setSolvingMetadata({ ...this.metadata(), running: true, exitFlag: false });
    } else if (exited === true && this.metadata().exploitability === null) {
      // A tree solved before this page loaded (a reload, another window): how far it is solved
      // decides what solving it again does. An answer that comes once a new tree has replaced
      // it (the user built at once) is the old tree's.
      const tree = this.treesReplaced;
      const measured = finiteOrNull(await this.invoke('get_exploitability').catch(() => null));
      if (measured !== null && tree === this.treesReplaced && this.metadata().exploitability === null) {
        this.setSolvingMetadata({ ...this.metadata(), exploitability: measured });
      }
    }
    void this.updateLatestNodes();
  }

  /** Every second asks whether the lookup table is ready; stops at the first yes. */
  startLookUpTablePoll(): void {
    if (this.lookUpTreeBuiltTimer !== undefined) clearInterval(this.lookUpTreeBuiltTimer);
    this.lookUpTreeBuiltTimer = setInterval(() => {
      void this.invoke('look_up_table_generated').then(
        (built) => {
          if (built === true && this.lookUpTreeBuiltTimer !== undefined) {
            this.lookUpTableBuilt = true;
            clearInterval(this.lookUpTreeBuiltTimer);
            this.lookUpTreeBuiltTimer = undefined;
          }
        },
        () => undefined,
      );
    }, LOOKUP_POLL_MS);
  }

  private subscribeToHostEvents(): void {
    const { transport } = this.deps;
    transport.listen('solver_iteration_complete', (p) => this.onIterationComplete(p));
    transport.listen('solver_exited', (p) => this.onSolverExited(p));
    transport.listen('error_callback', (p) => this.onErrorCallback(p));
    transport.listen('error_detail', (p) => this.onErrorDetail(p));
  }

  // ---- solve events ----------------------------------------------------------
  //
  // Every event of a solve names it (`solveId`); the page follows one solve, the one its
  // own `solve_post_flop` started (or, after a page load, the one found running). Events
  // of any other solve are dropped. The host may send the first events of a new solve
  // before the page has its id (they travel on another channel than the command's answer):
  // while the answer is on its way, events of a solve not seen before are held and replayed
  // once the id is known. A host that names no solve in its events is followed as it is.

  /**
   * What to do with an event of solve `id` (undefined: the host names no solve): handle it
   * now, hold it until the id of the solve being started is known, or drop it.
   */
  private routeSolveEvent(id: number | undefined): 'handle' | 'hold' | 'drop' {
    if (id === undefined) return 'handle';
    if (id === this.solve.current) return 'handle';
    if (id <= this.solve.newestFollowed) return 'drop';
    if (this.solve.awaitingId) return 'hold';
    if (this.solve.adoptRunning && this.solve.current === null) {
      this.followSolve(id);
      return 'handle';
    }
    return 'drop';
  }

  private followSolve(id: number): void {
    this.solve.current = id;
    this.solve.ended = false;
    this.solve.adoptRunning = false;
    this.solve.newestFollowed = Math.max(this.solve.newestFollowed, id);
  }

  /** The answer of `solve_post_flop` arrived: follow that solve and replay what was held for it. */
  private solveIdKnown(answer: unknown): void {
    this.solve.awaitingId = false;
    const id = solveIdOf(answer);
    const held = this.solve.held.splice(0);
    if (id === undefined) {
      // A host that does not number its solves: nothing to tell apart.
      this.solve.current = null;
      for (const e of held) this.dispatchSolveEvent(e.event, e.payload);
      return;
    }
    this.followSolve(id);
    for (const e of held) if (solveIdOf(e.payload) === id) this.dispatchSolveEvent(e.event, e.payload);
  }

  private dispatchSolveEvent(event: 'solver_iteration_complete' | 'solver_exited', payload: unknown): void {
    if (event === 'solver_iteration_complete') this.iterationComplete(payload as Record<string, unknown>);
    else this.solverExited(payload);
  }

  onIterationComplete(payload: unknown): void {
    if (!payload || typeof payload !== 'object') return;
    const route = this.routeSolveEvent(solveIdOf(payload));
    if (route === 'hold') this.solve.held.push({ event: 'solver_iteration_complete', payload });
    if (route === 'handle') this.iterationComplete(payload as Record<string, unknown>);
  }

  private iterationComplete(p: Record<string, unknown>): void {
    // A late report of a solve already over must not bring back its figures.
    if (this.solve.ended && solveIdOf(p) !== undefined) return;
    const meta = this.metadata();
    const exploitability = finiteOrNull(p.exploitability);
    const remaining = finiteOrNull(p.remainingTime);
    this.timeLeftEstimate = remaining === null ? null : { ms: Math.max(0, remaining) * 1000, at: Date.now() };
    this.setSolvingMetadata({
      ...meta,
      exploitability: exploitability ?? (solveIdOf(p) === undefined ? meta.exploitability : null),
      timeLeft: this.timeLeftEstimate?.ms ?? null,
    });
    void this.updateLatestNodes();
  }

  onSolverExited(payload: unknown): void {
    const legacy = typeof payload === 'boolean';
    if (!legacy && !(payload && typeof payload === 'object' && solveIdOf(payload) !== undefined)) return;
    const route = legacy ? 'handle' : this.routeSolveEvent(solveIdOf(payload));
    if (route === 'hold') this.solve.held.push({ event: 'solver_exited', payload });
    if (route === 'handle') this.solverExited(payload);
  }

  /** The followed solve ended (its own event, or a host that sends a bare `true`/`false`). */
  private solverExited(payload: unknown): void {
    const before = this.metadata();
    if (payload === false) {
      this.setSolvingMetadata({ ...before, exitFlag: false });
      return;
    }
    this.solve.ended = true;
    const measured = typeof payload === 'object' && payload ? finiteOrNull((payload as Record<string, unknown>).exploitability) : null;
    // A solve that measured nothing leaves the tree as good as it was before it.
    const exploitability = measured ?? before.exploitability ?? this.exploitabilityBeforeSolve;
    // A running solve's end refreshes the nodes in setSolvingMetadata, whichever way the end is
    // learned (this event or the exit poll). The poll may have seen it first: the host's own
    // word that the solve is over still earns a query sent after it.
    this.setSolvingMetadata({ ...before, exploitability, exitFlag: true, running: false });
    if (before.exitFlag) void this.updateLatestNodes();
  }

  // ---- errors ----------------------------------------------------------------
  //
  // "error_callback" (a code) is followed on the same channel by "error_detail" (the code,
  // the host's text, and the solve it belongs to): both make one message box, shown once
  // the detail is in (or after a short wait for a host that sends none). A failed build is
  // also answered as a command error: the build shows its own one box and its events are
  // not shown again.

  onErrorCallback(payload: unknown): void {
    if (typeof payload !== 'number') return;
    if (this.build.active || this.build.swallow > 0) {
      if (BUILD_ERROR_CODES.includes(payload)) {
        if (this.build.swallow > 0) {
          this.build.swallow--;
          this.build.swallowDetail++;
        } else {
          this.build.code = payload;
        }
        return;
      }
    }
    this.flushPendingError();
    const timer = setTimeout(() => this.flushPendingError(), ERROR_DETAIL_WAIT_MS);
    this.pendingError = { code: payload, timer };
  }

  onErrorDetail(payload: unknown): void {
    if (!payload || typeof payload !== 'object') return;
    const d = payload as Record<string, unknown>;
    const message = typeof d.message === 'string' ? d.message : '';
    if (this.build.swallowDetail > 0 && typeof d.solveId !== 'number' && BUILD_ERROR_CODES.includes(d.code as number)) {
      this.build.swallowDetail--;
      return;
    }
    if (this.build.active && typeof d.solveId !== 'number' && BUILD_ERROR_CODES.includes(d.code as number)) {
      this.build.detail = message;
      return;
    }
    const pending = this.pendingError;
    if (!pending || pending.code !== d.code) return;
    clearTimeout(pending.timer);
    this.pendingError = null;
    // A failure of a solve the page no longer follows is old news.
    const id = typeof d.solveId === 'number' ? d.solveId : undefined;
    if (id !== undefined && id !== this.solve.current && this.routeSolveEvent(id) === 'drop') return;
    this.showError(pending.code, message);
  }

  private flushPendingError(): void {
    const pending = this.pendingError;
    if (!pending) return;
    clearTimeout(pending.timer);
    this.pendingError = null;
    this.showError(pending.code, '');
  }

  /** The error table's box for `code` (nothing for a code outside it), with the host's text when there is one. */
  private showError(code: number, detail: string): void {
    const text = this.errorText(code, detail);
    if (text) void this.alert(text.message, text.title);
  }

  /**
   * Title and paragraphs of an error code's message box, or null for an unknown code;
   * `detail`, the host's own text, is added as a last paragraph.
   */
  errorText(code: number, detail = ''): { title: string; message: string } | null {
    const key = ERROR_KEYS[code];
    if (!key) return null;
    const t = this.deps.t;
    const support = t('errors.support', { email: SUPPORT_EMAIL });
    const check = t('errors.checkInputs');
    const again = t('errors.tryAgain');
    const paragraphs: Record<string, string[]> = {
      treeBuildError: [t('errors.treeBuildError.text'), check, support],
      treeSizeEstimationError: [t('errors.treeSizeEstimationError.text'), check, support],
      handsRetrievalError: [t('errors.handsRetrievalError.text'), again, support],
      playerActionsRetrievalError: [t('errors.playerActionsRetrievalError.text'), again, support],
      solvingError: [t('errors.solvingError.text'), check, support],
      outOfMemoryError: [
        t('errors.outOfMemoryError.text'),
        t('errors.outOfMemoryError.advice', { website: WEBSITE_URL }),
        t('errors.outOfMemoryError.estimate'),
      ],
      limitedMemoryWarning: [
        t('errors.limitedMemoryWarning.text'),
        t('errors.limitedMemoryWarning.advice'),
        t('errors.limitedMemoryWarning.solve'),
      ],
    };
    const all = detail.trim() ? [...paragraphs[key], t('errors.detail', { message: detail.trim() })] : paragraphs[key];
    return { title: t(`errors.${key}.title` as 'errors.treeBuildError.title'), message: all.join('\n\n') };
  }

  // ---- update check --------------------------------------------------------

  /**
   * Asks the updater; on "Yes" downloads and installs with progress in the store,
   * then restarts. Any failure shows the update alert and rethrows.
   */
  async checkForUpdate(): Promise<void> {
    try {
      const offer = await this.invoke('platform_update_check');
      if (!offer) return;
      if ((await this.yesNoConfirm(this.deps.t('app.updateAvailable'))) !== 'Yes') return;
      const again = await this.invoke('platform_update_check');
      if (!again) return;
      this.store.dispatch(solverActions.setUpdating({ active: true, progress: 0 }));
      let contentLength = 0;
      let downloaded = 0;
      const stop = this.deps.transport.listen('update_download', (payload) => {
        const p = payload as { event?: string; contentLength?: number; chunkLength?: number };
        if (p?.event === 'Started') contentLength = Number(p.contentLength) || 0;
        if (p?.event === 'Progress') {
          downloaded += Number(p.chunkLength) || 0;
          if (contentLength && downloaded) {
            this.store.dispatch(solverActions.setUpdating({ active: true, progress: (downloaded / contentLength) * 100 }));
          }
        }
      });
      try {
        await this.invoke('platform_update_install');
      } finally {
        stop();
      }
      await this.invoke('platform_restart');
    } catch (e) {
      await this.alert(this.deps.t('app.updateFailed'));
      throw e;
    }
  }

  // ---- dialogs -------------------------------------------------------------

  private async platformDialog(message: string, title: string, buttons: 'ok' | 'okCancel' | 'yesNo') {
    if (this.deps.transport.kind !== 'desktop') return undefined;
    try {
      return await this.invoke('platform_dialog', { message, title, buttons });
    } catch {
      return undefined;
    }
  }

  /** An information box with one Ok button. */
  async alert(message: string, title: string = APP_NAME): Promise<void> {
    const answer = await this.platformDialog(message, title, 'ok');
    if (answer !== undefined) return;
    if (this.deps.transport.kind === 'desktop') {
      window.alert(message);
      return;
    }
    await this.deps.dialogs.show('ok', title, message);
  }

  /** An Ok/Cancel box; true when Ok was pressed. */
  async confirm(message: string): Promise<boolean> {
    const answer = await this.platformDialog(message, APP_NAME, 'okCancel');
    if (typeof answer === 'boolean') return answer;
    if (this.deps.transport.kind === 'desktop') return window.confirm(message);
    return (await this.deps.dialogs.show('okCancel', APP_NAME, message)) === 'ok';
  }

  /** A Yes/No box; answers "Yes" or "No". */
  async yesNoConfirm(message: string): Promise<'Yes' | 'No'> {
    const answer = await this.platformDialog(message, APP_NAME, 'yesNo');
    if (answer === 'Yes' || answer === 'No') return answer;
    if (this.deps.transport.kind === 'desktop') return window.confirm(message) ? 'Yes' : 'No';
    return (await this.deps.dialogs.show('yesNo', APP_NAME, message)) === 'Yes' ? 'Yes' : 'No';
  }

  // ---- window and platform -------------------------------------------------

  minimizeWindow = () => this.invoke('platform_window_minimize').catch(() => null);
  /** Un-maximises a maximised window, else maximises it. */
  maximizeWindow = () => this.invoke('platform_window_toggle_maximize').catch(() => null);
  closeWindow = () => this.invoke('platform_window_close').catch(() => null);
  startDragging = () => this.invoke('platform_window_start_dragging').catch(() => null);
  openBrowser = (url: string) => this.invoke('platform_open_url', { url }).catch(() => null);
  allowSleep = () => this.invoke('platform_keep_awake_stop').catch(() => false);
  blockSleep = () => this.invoke('platform_keep_awake_start').catch(() => false);

  /** The platform name; "web" in a browser. Asked once. */
  async os(): Promise<OsName> {
    if (this.osName) return this.osName;
    try {
      this.osName = await this.invoke('platform_os');
    } catch {
      this.osName = 'web';
    }
    return this.osName;
  }

  /**
   * Saves `contents` through the desktop's file chooser or, in browser mode, as a
   * download. Answers where it went, or null when cancelled or unavailable.
   */
  async saveFile(suggestedName: string, contents: string, mimeType: string): Promise<string | null> {
    const answer = await this.invoke('platform_save_file', { suggestedName, contents, mimeType });
    return typeof answer === 'string' ? answer : null;
  }

  async appVersion(): Promise<string> {
    try {
      return await this.invoke('platform_app_version');
    } catch {
      return APP_VERSION;
    }
  }

  /** Total system memory in bytes: cached; 0 (not cached) when the host's answer is not a number. */
  async getSystemMemory(): Promise<number> {
    if (this.systemMemory !== null) return this.systemMemory;
    let answer: unknown;
    try {
      answer = await this.invoke('get_total_system_memory');
    } catch {
      return 0;
    }
    if (typeof answer !== 'number' || !Number.isFinite(answer)) return 0;
    this.systemMemory = answer;
    return answer;
  }

  transformPostFlopStartingParams = transformPostFlopStartingParams;
  deTransformPostFlopStartingParams = deTransformPostFlopStartingParams;

  // ---- building and solving ------------------------------------------------

  private metadata(): SolvingMetadata {
    return this.store.getState().solver.solvingMetadata;
  }

  /**
   * Stores the metadata and keeps keep-awake, the exit poll and the elapsed clock in step.
   * When it says a running solve is over, the nodes are fetched again: that query is sent
   * after this moment (after any in flight), so the display ends on the solved tree.
   */
  setSolvingMetadata(meta: SolvingMetadata): void {
    const ended = meta.exitFlag && !this.metadata().exitFlag;
    this.store.dispatch(solverActions.setSolvingMetadata(meta.exitFlag ? { ...meta, timeLeft: null, startedBelowTarget: false } : meta));
    if (ended) void this.updateLatestNodes();
    if (meta.exitFlag) {
      this.timeLeftEstimate = null;
      void this.allowSleep();
      clearInterval(this.exitPollTimer);
      clearInterval(this.elapsedTimer);
      this.exitPollTimer = this.elapsedTimer = undefined;
      if (this.runStart !== null) {
        this.accumulated += Date.now() - this.runStart;
        this.runStart = null;
      }
      return;
    }
    void this.blockSleep();
    this.exitPollTimer ??= setInterval(() => {
      void this.getSolverExitedFlag().then((exited) => {
        if (exited === true && !this.metadata().exitFlag) {
          this.solve.ended = true;
          this.setSolvingMetadata({
            ...this.metadata(),
            exploitability: this.metadata().exploitability ?? this.exploitabilityBeforeSolve,
            exitFlag: true,
            running: false,
          });
        }
      });
    }, CLOCK_MS);
    if (this.elapsedTimer === undefined) {
      this.runStart = Date.now();
      this.elapsedTimer = setInterval(() => {
        const now = Date.now();
        const start = this.runStart ?? now;
        const estimate = this.timeLeftEstimate;
        // Between the host's reports the remaining time counts down from its last estimate.
        const timeLeft = estimate ? Math.max(0, estimate.ms - (now - estimate.at)) : this.metadata().timeLeft;
        this.store.dispatch(
          solverActions.setSolvingMetadata({ ...this.metadata(), elapsed: this.accumulated + (now - start), timeLeft }),
        );
      }, CLOCK_MS);
    }
  }

  /**
   * Resolves once `predicate` holds, testing at once and then every 50 ms; with `timeoutMs`,
   * resolves anyway once that time has passed.
   */
  waitForCondition(predicate: () => boolean, timeoutMs?: number): Promise<void> {
    return new Promise((resolve) => {
      if (predicate()) return resolve();
      const started = Date.now();
      const timer = setInterval(() => {
        if (predicate() || (timeoutMs !== undefined && Date.now() - started >= timeoutMs)) {
          clearInterval(timer);
          resolve();
        }
      }, WAIT_POLL_MS);
    });
  }

  async getSolverExitedFlag(): Promise<boolean> {
    try {
      return (await this.invoke('get_solver_exited')) === true;
    } catch {
      return false;
    }
  }

  /**
   * Builds the tree of `spot` (interface units). Answers the bytes it needs, 0 on failure.
   * A failure shows one message box: the host's error events and its answer name the
   * same failure.
   */
  async buildPostFlopTree(spot: Spot): Promise<number> {
    this.store.dispatch(solverActions.setTreeBuildingTree());
    try {
      void this.stopPostFlopSolver();
      await this.waitForCondition(() => this.lookUpTableBuilt);
      await this.waitForCondition(() => this.metadata().exitFlag);
      void this.cancelEstimatePostFlopMemoryUsage();
      this.resetNodes();
      this.store.dispatch(solverActions.setPostFlopStartingParams(spot));
      let bytes: unknown;
      this.build = { ...this.build, active: true, code: null, detail: null };
      try {
        bytes = await this.invoke('build_post_flop_tree', { payload: transformPostFlopStartingParams(spot) });
      } catch (e) {
        await this.buildFailed(errorMessage(e));
        return 0;
      } finally {
        this.build.active = false;
      }
      // A query the host answered before the build took the tree describes the old one.
      this.nodeQueriesVoidUpTo = this.nodeQueriesSent;
      if (typeof bytes !== 'number' || !(bytes > 0)) {
        // A host that answers 0 reports why only in its events: show what came while building.
        if (this.build.code !== null) this.showError(this.build.code, this.build.detail ?? '');
        return 0;
      }
      if (bytes >= 0.8 * (await this.getSystemMemory())) {
        const text = this.errorText(ErrorCode.LIMITED_MEMORY_WARNING)!;
        void this.alert(text.message, text.title);
      }
      await this.updateLatestNodes();
      return bytes;
    } catch {
      return 0;
    } finally {
      this.store.dispatch(solverActions.setTreeBuildingTreeFinished());
    }
  }

  /**
   * The host refused the build with `message`. Its "error_callback" tells a memory failure
   * from any other; it may still be on its way (another channel), so it is awaited briefly,
   * and then not shown a second time when it comes.
   */
  private async buildFailed(message: string): Promise<void> {
    if (this.build.code === null) {
      this.build.active = true;
      await this.waitForCondition(() => this.build.code !== null, BUILD_EVENT_WAIT_MS);
      this.build.active = false;
    }
    const code = this.build.code;
    if (code === null) {
      // Its events are late: recognise them when they come.
      this.build.swallow++;
      setTimeout(() => {
        this.build.swallow = 0;
        this.build.swallowDetail = 0;
      }, BUILD_EVENT_SWALLOW_MS);
    } else if (this.build.detail === null) {
      this.build.swallowDetail++;
      setTimeout(() => (this.build.swallowDetail = 0), BUILD_EVENT_SWALLOW_MS);
    }
    this.showError(code ?? ErrorCode.TREE_BUILD_ERROR, message || this.build.detail || '');
  }

  /** Builds, then starts solving unless the tree needs 80 % of memory or more. */
  async buildAndSolvePostFlopTree(spot: Spot): Promise<number> {
    const bytes = await this.buildPostFlopTree(spot);
    if (bytes === 0) return 0;
    if (bytes >= 0.8 * (await this.getSystemMemory())) return bytes;
    this.startPostFlopSolver();
    return bytes;
  }

  /**
   * Starts solving the tree. The figures of the solve start unmeasured; a tree already at or
   * below its target is marked so, as the solve then runs until stopped.
   */
  startPostFlopSolver(): void {
    void this.cancelEstimatePostFlopMemoryUsage();
    this.store.dispatch(solverActions.solveStarted());
    const meta = this.metadata();
    const target = this.store.getState().solver.postFlopStartingParams.targetExploitability;
    this.exploitabilityBeforeSolve = meta.exploitability;
    this.timeLeftEstimate = null;
    this.solve.awaitingId = true;
    this.solve.held = [];
    this.solve.adoptRunning = false;
    this.setSolvingMetadata({
      ...meta,
      exploitability: null,
      timeLeft: null,
      exitFlag: false,
      running: true,
      startedBelowTarget: solvedToTarget(meta.exploitability, target),
    });
    this.solveRequest = this.invoke('solve_post_flop').then(
      (answer) => this.solveIdKnown(answer),
      () => {
        // Nothing started: no events will come for it.
        this.solve.awaitingId = false;
        this.solve.held = [];
        this.setSolvingMetadata({
          ...this.metadata(), exploitability: this.exploitabilityBeforeSolve, exitFlag: true, running: false,
        });
      },
    );
  }

  async stopPostFlopSolver(): Promise<void> {
    this.setSolvingMetadata({ ...this.metadata(), running: false });
    // Browser mode carries each command on its own request, so a Stop pressed at once could
    // overtake the solve it means to stop: the host would find nothing running, and the solve
    // would start after it and run on.
    await this.solveRequest;
    await this.invoke('stop_post_flop').catch(() => undefined);
  }

  /** Memory the spot's tree would need, in bytes; 0 when the answer is not a number. Rejects when the call fails. */
  async estimatePostFlopMemoryUsage(spot: Spot): Promise<number> {
    const bytes = await this.invoke('estimate_post_flop_tree_size', { payload: transformPostFlopStartingParams(spot) });
    return typeof bytes === 'number' && Number.isFinite(bytes) ? bytes : 0;
  }

  async cancelEstimatePostFlopMemoryUsage(): Promise<void> {
    await this.invoke('cancel_tree_size_estimation').catch(() => undefined);
  }

  // ---- solution files ------------------------------------------------------

  /**
   * How solution files reach the host: by paths the native choosers give (desktop),
   * as downloads and uploads (browser mode), or not at all (no host).
   */
  get solutionFiles(): 'paths' | 'transfer' | null {
    const { transport } = this.deps;
    if (transport.kind === 'desktop') return 'paths';
    if (transport.kind === 'browser' && transport.solutionTransfer) return 'transfer';
    return null;
  }

  /**
   * True when nothing unsaved would be lost, or the user agreed to lose it: before opening
   * another file (`open`) or building a new tree (`build`) over a solve not yet saved.
   */
  async mayDiscardSolve(purpose: 'open' | 'build' = 'open'): Promise<boolean> {
    if (!this.store.getState().solver.solutionFile.unsaved) return true;
    return this.confirm(this.deps.t(purpose === 'open' ? 'solution.discardConfirm' : 'solution.discardForBuild'));
  }

  /**
   * Saves the tree as a `kind` file: on the desktop where the save chooser says, in
   * browser mode as a download. Answers whether a file was written; a refusal of the
   * host is shown to the user. A browse copy of a tree that can still be solved is a copy:
   * the tree keeps its own file name (and stays unsaved), as solving state was not saved.
   */
  async saveSolution(kind: SolutionKind): Promise<boolean> {
    const mode = this.solutionFiles;
    const state = this.store.getState().solver;
    if (!mode || !canSaveSolution(state)) return false;
    const t = this.deps.t;
    try {
      let name: string;
      if (mode === 'paths') {
        const path = await this.invoke('platform_choose_save_path', {
          title: t('solution.saveTitle'),
          suggestedName: suggestedFileName(state.postFlopStartingParams.board, kind),
          filterName: t('solution.filterName'),
          pattern: SOLUTION_PATTERN,
        });
        if (typeof path !== 'string' || path === '') return false;
        this.store.dispatch(solverActions.setSolutionFileActivity('saving'));
        await this.invoke('save_solution', { path, kind });
        name = baseName(path);
      } else {
        this.store.dispatch(solverActions.setSolutionFileActivity('saving'));
        name = (await this.deps.transport.solutionTransfer!.saveAndDownload(kind)).fileName;
      }
      if (kind === 'full' || state.solutionFile.readOnly) this.store.dispatch(solverActions.solutionSaved({ name }));
      return true;
    } catch (e) {
      await this.alert(errorMessage(e), t('solution.saveFailed'));
      return false;
    } finally {
      this.store.dispatch(solverActions.setSolutionFileActivity(null));
    }
  }

  /**
   * Desktop: after the discard confirmation when the tree is unsaved, asks for a
   * file with the open chooser and opens it. Answers whether a file was opened.
   */
  async openSolutionFromChooser(): Promise<boolean> {
    if (this.solutionFiles !== 'paths' || !solutionFileIdle(this.store.getState().solver)) return false;
    if (!(await this.mayDiscardSolve())) return false;
    const t = this.deps.t;
    const path = await this.chooseFileToOpen(t('solution.openTitle'), t('solution.filterName'), SOLUTION_PATTERN, t('solution.openFailed'));
    return path !== null && this.openWith(baseName(path), () => this.invoke('open_solution', { path }));
  }

  /** A path from the desktop's open chooser; null when cancelled, or when the chooser failed (which is shown under `failedTitle`). */
  private async chooseFileToOpen(title: string, filterName: string, pattern: string, failedTitle: string): Promise<string | null> {
    try {
      const path = await this.invoke('platform_choose_open_file', { title, filterName, pattern });
      return typeof path === 'string' && path !== '' ? path : null;
    } catch (e) {
      await this.alert(errorMessage(e), failedTitle);
      return null;
    }
  }

  /**
   * Browser mode: opens a file the user picked (the caller has asked
   * `mayDiscardSolve` first, before the browser's file picker). Answers whether it opened.
   */
  async openSolutionUpload(file: Blob & { name?: string }): Promise<boolean> {
    const transfer = this.deps.transport.solutionTransfer;
    if (this.solutionFiles !== 'transfer' || !transfer || !solutionFileIdle(this.store.getState().solver)) return false;
    const name = baseName(file.name ?? 'solution.kestrune');
    // The host never learns the upload's name: put it in the host's words where they stand in for it.
    return this.openWith(name, () => transfer.uploadAndOpen(file).catch((e: unknown) => {
      throw new Error(errorMessage(e).replaceAll('the uploaded file', name));
    }));
  }

  /**
   * Desktop: opens the solution file at `path` (a batch's saved flop), after the discard
   * confirmation when the tree is unsaved. Answers whether it opened.
   */
  async openSolutionAt(path: string): Promise<boolean> {
    if (this.solutionFiles !== 'paths' || !solutionFileIdle(this.store.getState().solver)) return false;
    if (!(await this.mayDiscardSolve())) return false;
    return this.openWith(baseName(path), () => this.invoke('open_solution', { path }));
  }

  private async openWith(name: string, open: () => Promise<OpenedSolution>): Promise<boolean> {
    this.store.dispatch(solverActions.setSolutionFileActivity('opening'));
    try {
      void this.cancelEstimatePostFlopMemoryUsage();
      const answer = await open();
      if (!answer || typeof answer !== 'object' || !answer.payload || typeof answer.payload !== 'object') {
        throw new Error(`the host's answer is not an opened solution: ${JSON.stringify(answer)}`);
      }
      // The host's tree is now the file's: its spot, its progress, its root.
      this.resetNodes();
      this.store.dispatch(solverActions.setPostFlopStartingParams(deTransformPostFlopStartingParams(answer.payload)));
      const exploitability = finiteOrNull(answer.exploitability);
      this.setSolvingMetadata({ ...this.metadata(), elapsed: 0, timeLeft: null, exploitability, running: false, exitFlag: true });
      this.store.dispatch(solverActions.solutionOpened({ name, kind: answer.kind === 'browse' ? 'browse' : 'full' }));
      this.store.dispatch(solverActions.setNodeLocks({ locks: locksOf(answer.payload.nodeLocks), fromTree: true }));
      await this.updateLatestNodes([]);
      return true;
    } catch (e) {
      await this.alert(errorMessage(e), this.deps.t('solution.openFailed'));
      return false;
    } finally {
      this.store.dispatch(solverActions.setSolutionFileActivity(null));
    }
  }

  // ---- batch reports -------------------------------------------------------

  /** Desktop: asks for a batch's results file with the open chooser and shows it. Answers whether one was read. */
  async openReportFromChooser(): Promise<boolean> {
    if (this.solutionFiles !== 'paths') return false;
    const t = this.deps.t;
    const path = await this.chooseFileToOpen(t('reports.openTitle'), t('reports.filterName'), REPORT_PATTERN, t('reports.openFailed'));
    return path !== null && this.readReport(baseName(path), () => this.invoke('open_report', { path }));
  }

  /** Browser mode: sends a results file the user picked to the host and shows it. Answers whether it was read. */
  async openReportUpload(file: Blob & { name?: string }): Promise<boolean> {
    const transfer = this.deps.transport.solutionTransfer;
    if (this.solutionFiles !== 'transfer' || !transfer?.uploadReport) return false;
    const name = baseName(file.name ?? 'results.sqlite');
    return this.readReport(name, () => transfer.uploadReport!(file).catch((e: unknown) => {
      throw new Error(errorMessage(e).replaceAll('the uploaded file', name));
    }));
  }

  private async readReport(name: string, read: () => Promise<OpenedReport>): Promise<boolean> {
    this.store.dispatch(reportsActions.setOpening(true));
    try {
      const report = await read();
      if (!isOpenedReport(report)) throw new Error(`the host's answer is not a report: ${JSON.stringify(report)?.slice(0, 200)}`);
      this.store.dispatch(reportsActions.opened({ report, fileName: name }));
      return true;
    } catch (e) {
      await this.alert(errorMessage(e), this.deps.t('reports.openFailed'));
      return false;
    } finally {
      this.store.dispatch(reportsActions.setOpening(false));
    }
  }

  // ---- line of play --------------------------------------------------------

  /**
   * Fetches the nodes along `history` and stores them. One refresh runs at a time: a
   * request made while one is in flight is not dropped but answered by one more
   * refresh with the stored history once the running one ends (requests coalesce), so
   * a line the user clicked during a slow refresh still appears. The returned promise
   * settles when the nodes for this request are stored (or the query failed).
   */
  updateLatestNodes(history: number[] = this.store.getState().solver.gameNodeActionIdxHistory): Promise<void> {
    if (this.generatingLatestNodes) {
      this.refreshAgain = true;
      return this.refreshing ?? Promise.resolve();
    }
    this.generatingLatestNodes = true;
    this.refreshing = (async () => {
      try {
        let line = history;
        for (;;) {
          this.refreshAgain = false;
          await this.refreshNodes(line);
          if (!this.refreshAgain) return;
          line = this.store.getState().solver.gameNodeActionIdxHistory;
        }
      } finally {
        this.generatingLatestNodes = false;
        this.refreshing = null;
      }
    })();
    return this.refreshing;
  }

  /**
   * One query of the nodes along `history`; a failed or empty answer leaves the display as it
   * was (saying so for a failure). Queries are numbered when sent: an answer is stored only when
   * no later query's answer has been, and not when the tree was replaced after it was sent, so an
   * answer that arrives late never hides a newer one. A query that does not answer within
   * NODE_QUERY_TIMEOUT_MS is given up (its answer, should it come, is dropped), so that a hung
   * query does not hold back every refresh after it.
   */
  private async refreshNodes(history: number[]): Promise<void> {
    const query = ++this.nodeQueriesSent;
    let answer: JsGameNode[];
    try {
      answer = await withTimeout(this.invoke('get_hands_from_node', { actions: history }), NODE_QUERY_TIMEOUT_MS);
    } catch (e) {
      if (query > this.nodeQueryShown && query > this.nodeQueriesVoidUpTo) {
        this.nodeQueriesVoidUpTo = Math.max(this.nodeQueriesVoidUpTo, query);
        this.store.dispatch(solverActions.setNodeQuery({ loading: false, problem: e instanceof QueryTimeout ? 'timeout' : 'failed' }));
      }
      return;
    }
    if (query <= this.nodeQueryShown || query <= this.nodeQueriesVoidUpTo) return;
    if (!Array.isArray(answer) || answer.length === 0) {
      this.store.dispatch(solverActions.setNodeQuery({ loading: false, problem: null }));
      return;
    }
    this.nodeQueryShown = query;
    const meta = this.metadata();
    if (!meta.firstRunComplete) this.setSolvingMetadata({ ...this.metadata(), firstRunComplete: true });
    const nodes = annotateNodes(answer, history, this.store.getState().solver.postFlopStartingParams);
    this.store.dispatch(solverActions.setGameNodes(nodes));
  }

  /** The tree is being replaced: an empty line; answers to queries sent before now are dropped. */
  private resetNodes(): void {
    this.treesReplaced++;
    this.store.dispatch(solverActions.resetSolver());
    this.accumulated = 0;
    this.nodeQueriesVoidUpTo = this.nodeQueriesSent;
  }

  /** Cuts the line at `depth`, appends `choice` and refreshes; activates the new last node if it is a decision. */
  async actionOrChanceUpdated(depth: number, choice: number): Promise<void> {
    const history = [...this.store.getState().solver.gameNodeActionIdxHistory.slice(0, depth), choice];
    this.store.dispatch(solverActions.setGameNodeActionIdxHistory(history));
    // Until the line's nodes arrive the panels show the previous line's: say so at once.
    this.store.dispatch(solverActions.setNodeQuery({ loading: true, problem: null }));
    await this.updateLatestNodes(history);
    const node = this.store.getState().solver.gameNodes[history.length];
    if (node?.kind === NodeKind.PLAYER) this.store.dispatch(solverActions.setActiveGameNodeIdx(history.length));
  }

  /** Refreshes and makes node `index` active when it is a decision node. */
  async setGameNodeActive(index: number): Promise<void> {
    await this.updateLatestNodes();
    const node = this.store.getState().solver.gameNodes[index];
    if (node?.kind === NodeKind.PLAYER) this.store.dispatch(solverActions.setActiveGameNodeIdx(index));
  }

  // ---- node locks ----------------------------------------------------------

  /**
   * Sets the lock of the node at `path` to `set`, or clears it when `set` is empty. Answers
   * whether the host took it; its refusal is shown. A solve running plays the change from its
   * next iteration; a later Solve continues from the tree's state with the locks.
   */
  async setNodeLock(path: number[], set: NodeLockEntry[]): Promise<boolean> {
    try {
      const locks = set.length === 0
        ? await this.invoke('clear_node_lock', { path })
        : await this.invoke('set_node_lock', { path, set });
      this.store.dispatch(solverActions.setNodeLocks({ locks: locksOf(locks) }));
      // The tree's last measurement was of the game before the change: the host forgets it too.
      const meta = this.metadata();
      this.setSolvingMetadata({ ...meta, exploitability: null, timeLeft: null, startedBelowTarget: false });
      await this.updateLatestNodes();
      return true;
    } catch (e) {
      await this.alert(errorMessage(e), this.deps.t('locks.failed'));
      return false;
    }
  }

  /**
   * After asking, starts the tree's solve over from nothing (the locks stay). Answers whether
   * the host did; its refusal is shown.
   */
  async resetSolverState(): Promise<boolean> {
    if (!(await this.confirm(this.deps.t('locks.startOverConfirm')))) return false;
    try {
      await this.invoke('reset_solver_state');
    } catch (e) {
      await this.alert(errorMessage(e), this.deps.t('locks.failed'));
      return false;
    }
    this.accumulated = 0;
    this.setSolvingMetadata({ ...this.metadata(), elapsed: 0, exploitability: null, timeLeft: null, startedBelowTarget: false });
    this.store.dispatch(solverActions.solveStarted());
    await this.updateLatestNodes();
    return true;
  }

  /** Shows the line of play `path` and makes the node it leads to active (a lock's node). */
  async showLine(path: number[]): Promise<void> {
    this.store.dispatch(solverActions.setGameNodeActionIdxHistory([...path]));
    this.store.dispatch(solverActions.setNodeQuery({ loading: true, problem: null }));
    await this.updateLatestNodes([...path]);
    const node = this.store.getState().solver.gameNodes[path.length];
    if (node?.kind === NodeKind.PLAYER) this.store.dispatch(solverActions.setActiveGameNodeIdx(path.length));
  }
}

/** The locks of a host answer; anything else reads as none. */
function locksOf(value: unknown): NodeLockSpec[] {
  return Array.isArray(value) ? (value as NodeLockSpec[]) : [];
}
