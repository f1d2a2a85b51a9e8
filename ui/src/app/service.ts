// The interface service object: the one place that talks to the host. Screens
// call its operations; it wraps the transport chosen at load, the store and the
// message boxes.
import type { TFunction } from 'i18next';
import { ErrorCode, NodeKind, type JsGameNode, type OpenedSolution, type OsName, type SolutionKind } from '../bridge/protocol';
import type { Transport } from '../bridge/transport';
import { annotateNodes } from '../features/browser/nodeRefresh';
import {
  baseName, canSaveSolution, solutionFileIdle, SOLUTION_PATTERN, suggestedFileName,
} from '../features/solution/solutionFile';
import {
  deTransformPostFlopStartingParams, transformPostFlopStartingParams, type Spot,
} from '../features/setup/spot';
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
  /** The solve request in flight: a stop must reach the host after it, or it stops nothing. */
  private solveRequest: Promise<unknown> = Promise.resolve();
  startComplete = false;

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
    } catch (e) {
      console.error('Could not read the host\'s spot:', e);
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
  }

  onIterationComplete(payload: unknown): void {
    const p = (payload && typeof payload === 'object' ? payload : {}) as Record<string, unknown>;
    const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
    this.setSolvingMetadata({
      ...this.metadata(),
      exploitability: num(p.exploitability),
      timeLeft: num(p.remainingTime) * 1000,
    });
    void this.updateLatestNodes();
  }

  onSolverExited(payload: unknown): void {
    if (typeof payload !== 'boolean') return;
    const next = { ...this.metadata(), exitFlag: payload };
    if (payload) next.running = false;
    this.setSolvingMetadata(next);
    if (payload) {
      void this.waitForCondition(() => !this.generatingLatestNodes).then(() => this.updateLatestNodes());
    }
  }

  onErrorCallback(payload: unknown): void {
    if (typeof payload !== 'number') return;
    const text = this.errorText(payload);
    if (text) void this.alert(text.message, text.title);
  }

  /** Title and paragraphs of an error code's message box, or null for an unknown code. */
  errorText(code: number): { title: string; message: string } | null {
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
    return { title: t(`errors.${key}.title` as 'errors.treeBuildError.title'), message: paragraphs[key].join('\n\n') };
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

  /** Stores the metadata and keeps keep-awake, the exit poll and the elapsed clock in step. */
  setSolvingMetadata(meta: SolvingMetadata): void {
    this.store.dispatch(solverActions.setSolvingMetadata(meta));
    if (meta.exitFlag) {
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
        if (exited === true) this.setSolvingMetadata({ ...this.metadata(), exitFlag: true, running: false });
      });
    }, CLOCK_MS);
    if (this.elapsedTimer === undefined) {
      this.runStart = Date.now();
      this.elapsedTimer = setInterval(() => {
        const start = this.runStart ?? Date.now();
        this.store.dispatch(
          solverActions.setSolvingMetadata({ ...this.metadata(), elapsed: this.accumulated + (Date.now() - start) }),
        );
      }, CLOCK_MS);
    }
  }

  /** Resolves once `predicate` holds, testing at once and then every 50 ms. */
  waitForCondition(predicate: () => boolean): Promise<void> {
    return new Promise((resolve) => {
      if (predicate()) return resolve();
      const timer = setInterval(() => {
        if (predicate()) {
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

  /** Builds the tree of `spot` (interface units). Answers the bytes it needs, 0 on failure. */
  async buildPostFlopTree(spot: Spot): Promise<number> {
    this.store.dispatch(solverActions.setTreeBuildingTree());
    try {
      void this.stopPostFlopSolver();
      await this.waitForCondition(() => this.lookUpTableBuilt);
      await this.waitForCondition(() => this.metadata().exitFlag);
      void this.cancelEstimatePostFlopMemoryUsage();
      this.store.dispatch(solverActions.resetSolver());
      this.accumulated = 0;
      this.store.dispatch(solverActions.setPostFlopStartingParams(spot));
      const bytes = await this.invoke('build_post_flop_tree', { payload: transformPostFlopStartingParams(spot) });
      if (typeof bytes !== 'number' || !(bytes > 0)) return 0;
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

  /** Builds, then starts solving unless the tree needs 80 % of memory or more. */
  async buildAndSolvePostFlopTree(spot: Spot): Promise<number> {
    const bytes = await this.buildPostFlopTree(spot);
    if (bytes === 0) return 0;
    if (bytes >= 0.8 * (await this.getSystemMemory())) return bytes;
    this.startPostFlopSolver();
    return bytes;
  }

  startPostFlopSolver(): void {
    void this.cancelEstimatePostFlopMemoryUsage();
    this.store.dispatch(solverActions.solveStarted());
    this.setSolvingMetadata({ ...this.metadata(), exitFlag: false, running: true });
    this.solveRequest = this.invoke('solve_post_flop').catch(() => undefined);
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

  /** True when nothing unsaved would be lost, or the user agreed to lose it. */
  async mayDiscardSolve(): Promise<boolean> {
    if (!this.store.getState().solver.solutionFile.unsaved) return true;
    return this.confirm(this.deps.t('solution.discardConfirm'));
  }

  /**
   * Saves the tree as a `kind` file: on the desktop where the save chooser says, in
   * browser mode as a download. Answers whether a file was written; a refusal of the
   * host is shown to the user.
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
      this.store.dispatch(solverActions.solutionSaved({ name }));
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
    let path: string | null;
    try {
      path = await this.invoke('platform_choose_open_file', {
        title: t('solution.openTitle'),
        filterName: t('solution.filterName'),
        pattern: SOLUTION_PATTERN,
      });
    } catch (e) {
      await this.alert(errorMessage(e), t('solution.openFailed'));
      return false;
    }
    if (typeof path !== 'string' || path === '') return false;
    return this.openWith(baseName(path), () => this.invoke('open_solution', { path }));
  }

  /**
   * Browser mode: opens a file the user picked (the caller has asked
   * `mayDiscardSolve` first, before the browser's file picker). Answers whether it opened.
   */
  async openSolutionUpload(file: Blob & { name?: string }): Promise<boolean> {
    const transfer = this.deps.transport.solutionTransfer;
    if (this.solutionFiles !== 'transfer' || !transfer || !solutionFileIdle(this.store.getState().solver)) return false;
    return this.openWith(baseName(file.name ?? 'solution.kestrune'), () => transfer.uploadAndOpen(file));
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
      this.store.dispatch(solverActions.resetSolver());
      this.accumulated = 0;
      this.store.dispatch(solverActions.setPostFlopStartingParams(deTransformPostFlopStartingParams(answer.payload)));
      const exploitability = typeof answer.exploitability === 'number' && Number.isFinite(answer.exploitability) ? answer.exploitability : 0;
      this.setSolvingMetadata({ ...this.metadata(), elapsed: 0, timeLeft: 0, exploitability, running: false, exitFlag: true });
      this.store.dispatch(solverActions.solutionOpened({ name, kind: answer.kind === 'browse' ? 'browse' : 'full' }));
      await this.updateLatestNodes([]);
      return true;
    } catch (e) {
      await this.alert(errorMessage(e), this.deps.t('solution.openFailed'));
      return false;
    } finally {
      this.store.dispatch(solverActions.setSolutionFileActivity(null));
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

  /** One query of the nodes along `history`; a failed or empty answer leaves the display as it was. */
  private async refreshNodes(history: number[]): Promise<void> {
    let answer: JsGameNode[];
    try {
      answer = await this.invoke('get_hands_from_node', { actions: history });
    } catch {
      return;
    }
    if (!Array.isArray(answer) || answer.length === 0) return;
    const meta = this.metadata();
    if (!meta.firstRunComplete) this.setSolvingMetadata({ ...this.metadata(), firstRunComplete: true });
    const nodes = annotateNodes(answer, history, this.store.getState().solver.postFlopStartingParams);
    this.store.dispatch(solverActions.setGameNodes(nodes));
  }

  /** Cuts the line at `depth`, appends `choice` and refreshes; activates the new last node if it is a decision. */
  async actionOrChanceUpdated(depth: number, choice: number): Promise<void> {
    const history = [...this.store.getState().solver.gameNodeActionIdxHistory.slice(0, depth), choice];
    this.store.dispatch(solverActions.setGameNodeActionIdxHistory(history));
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
}
