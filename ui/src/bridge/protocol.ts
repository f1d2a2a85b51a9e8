// Everything that crosses the boundary between the page and the host: the spot
// payload, the node records, the host's commands and events, and the platform
// commands the shells serve. Names and shapes are the host's; a change here fails
// the type check wherever it matters.

/** Kind of a bet-size entry: a fraction of the pot, or a multiplier. */
export enum BetType {
  PERCENT = 0,
  MULTIPLIER = 1,
}

export interface Bet {
  value: number;
  betType: BetType;
}

export const STREETS = ['Flop', 'Turn', 'River'] as const;
export type Street = (typeof STREETS)[number];
export const PLAYERS = ['oop', 'ip'] as const;
export type PlayerPrefix = (typeof PLAYERS)[number];
export type BetListKey = `${PlayerPrefix}${Street}${'Bets' | 'Raises'}`;
export type AllInKey = `${PlayerPrefix}${Street}AllIn`;
export type RangeKey = `${PlayerPrefix}Range`;

/**
 * The spot. On the wire (payload units) `rake`, `allInThreshold`,
 * `mergingThreshold` and every bet value are fractions (0.55 = 55 %); the store and
 * the set-up menu keep the same shape in interface units (whole percentages).
 */
export type IPostFlopStartingParameters = {
  startingPot: number;
  effectiveStack: number;
  rake: number;
  rakeCap: number;
  allInThreshold: number;
  mergingThreshold: number;
  maxNumberOfActions: number;
  targetExploitability: number;
  board: number[];
  oopRange: number[];
  ipRange: number[];
  /**
   * Regrets and strategy sums kept in 16 bits with a scale per action row (regrets: per
   * row and block of hands) instead of 32-bit floats: about 40 % less tree memory, same accuracy for play. Absent means
   * false, so payloads written before it keep their meaning; the host's answers carry it.
   */
  compressedStorage?: boolean;
  /**
   * The tree's node locks, in the order they were set. Absent means none; the page keeps
   * locks apart from the spot (a new build starts without them) and never sends them.
   */
  nodeLocks?: NodeLockSpec[];
} & Record<BetListKey, Bet[]> & Record<AllInKey, boolean>;

/**
 * One entry of a node lock: the hands it names ("all", or range text without weights) and the
 * frequency of each of the node's actions, in the node's action order, summing to 1.
 */
export interface NodeLockEntry {
  hands: string;
  frequencies: number[];
}

/**
 * A node lock: the decision node by its line of play (action indices at decisions, card codes at
 * chance nodes) and its entries, later ones overriding earlier ones for the hands they share.
 */
export interface NodeLockSpec {
  path: number[];
  set: NodeLockEntry[];
}

/** Every bet and raise list name, OOP first, flop to river, bets before raises. */
export const BET_LIST_KEYS: readonly BetListKey[] = PLAYERS.flatMap((p) =>
  STREETS.flatMap((s) => [`${p}${s}Bets`, `${p}${s}Raises`] as BetListKey[]),
);
export const ALL_IN_KEYS: readonly AllInKey[] = PLAYERS.flatMap((p) => STREETS.map((s) => `${p}${s}AllIn` as AllInKey));

export interface JsEquities {
  ev: number;
  eq: number;
  eqr: number;
}

/**
 * One action of a hand (or of a class or category): how often it is taken and, in
 * `equities`, what taking it is worth: `ev` the EV of that action in chips, `eq` the
 * hand's equity, `eqr` = ev / (eq × the node's pot), 0 when that product is 0.
 */
export interface JsStrategy {
  weight: number;
  equities: JsEquities;
}

export interface JsHand {
  isomorphicHand: number | null;
  canonicalHandIndex: number | null;
  weight: number;
  /**
   * The hand's reach weight × the opponent's reach weight that shares no card with it
   * or the board (a class entry: the sum over its combinations); 0 for a hand not in
   * play. Aggregate EVs and equities are weighted by it. Absent from older hosts.
   */
  matchupWeight?: number;
  strategies: JsStrategy[];
  equities: JsEquities;
  active: boolean;
  /** The hand plays a node lock here (a class: some of its combinations do). Absent otherwise. */
  locked?: boolean;
}

export enum PostFlopAction {
  FOLD = 0,
  CHECK = 1,
  CALL = 2,
  BET = 3,
  SHORT_ALL_IN = 4,
  RAISE = 5,
  ALL_IN = 6,
}

export interface JsAction {
  action: PostFlopAction;
  bet: number;
  combos: number;
}

export interface JsMadeHand {
  weight: number;
  combos: number;
  strategies: JsStrategy[];
  equities: JsEquities;
}

export const MADE_HAND_KEYS = [
  'royalFlush', 'straightFlush', 'fourOfAKind', 'fullHouse', 'flush', 'nutFlush', 'straight', 'nutStraight',
  'middleStraight', 'bottomStraight', 'threeOfAKind', 'set', 'twoPair', 'topTwoPair', 'pair', 'overPair', 'topPair',
  'middlePair', 'bottomPair', 'underPair', 'highCard', 'aceHigh', 'flopOesd', 'turnOesd', 'flopGutShot',
  'turnGutShot', 'flopDoubleGutShot', 'turnDoubleGutShot', 'flopFlushDraw', 'turnFlushDraw', 'ppFlopStraightDraw',
  'ppTurnStraightDraw', 'ppFlopFlushDraw', 'ppTurnFlushDraw',
] as const;
export type MadeHandKey = (typeof MADE_HAND_KEYS)[number];
export type JsMadeHands = Record<MadeHandKey, JsMadeHand>;

export enum NodeKind {
  PLAYER = 0,
  CHANCE = 1,
  TERMINAL = 2,
}

/**
 * The player who does not act at a decision node, with that player's range as it
 * stands there: `canonicalRange` weights are reach weights at the node, strategies are
 * empty.
 */
export interface JsOpponent {
  player: 0 | 1;
  playerString: string;
  canonicalRange: JsHand[];
  isomorphicRange: JsHand[];
  equities: JsEquities;
  /** Sum of the reach weights. */
  combos: number;
}

/** A decision node as the host sends it; `stack` and `sizes` are later set by the page. */
export interface PlayerActionNode {
  kind: NodeKind.PLAYER;
  player: 0 | 1;
  playerString: string;
  isomorphicRange: JsHand[];
  canonicalRange: JsHand[];
  actions: JsAction[];
  strategies: JsStrategy[];
  equities: JsEquities;
  madeHands: JsMadeHands;
  combos: number;
  /** Chips in the middle here: the pot at the start of the street and both players' chips on it so far. */
  pot?: number;
  /** The other player's range at this node. Absent from older hosts. */
  opponent?: JsOpponent;
  /** Some hand plays a node lock here. Absent from older hosts. */
  locked?: boolean;
  /** Set by the page: the acting player's stack before acting. */
  stack: number;
  /**
   * Set by the page: each action's size as a share of the pot the set-up's sizes refer
   * to (the pot for a bet, the pot after calling for a raise); null for the other kinds.
   */
  sizes?: (number | null)[];
}

/** A chance node; `round` and `pot` are set by the page, not the host. */
export interface ChanceNode {
  kind: NodeKind.CHANCE;
  round?: 'Turn' | 'River';
  pot?: number;
}

export interface TerminalNode {
  kind: NodeKind.TERMINAL;
}

export type GameNode = PlayerActionNode | ChanceNode | TerminalNode;

/** One entry of a `get_hands_from_node` answer: exactly one key naming the kind. */
export type JsGameNode =
  | { playerAction: PlayerActionNode }
  | { chance: ChanceNode }
  | { terminal: TerminalNode };

/** Answer of `solve_post_flop`: the new solve's id, positive and increasing within a host process. */
export interface SolveStarted {
  solveId: number;
}

/**
 * Payload of "solver_iteration_complete". `null`: not measured yet in this solve
 * (exploitability, percent of the pot), no estimate yet (remaining time, seconds).
 */
export interface JsUpdateHand {
  solveId: number;
  exploitability: number | null;
  remainingTime: number | null;
}

/** Payload of "solver_exited": sent once per solve, when it ends for any reason. */
export interface SolverExited {
  solveId: number;
  /** Percent of the pot, as last measured; null when never measured in this solve. */
  exploitability: number | null;
}

/** Payload of "error_detail", which follows every "error_callback". */
export interface ErrorDetail {
  code: number;
  message: string;
  /** Present when the failure belongs to a solve. */
  solveId?: number;
}

/** What a solution file holds: everything to resume solving, or only what reading needs. */
export type SolutionKind = 'full' | 'browse';

/** Answer of `save_solution`. */
export interface SavedSolution {
  path: string;
  kind: SolutionKind;
  /** Size of the written file. */
  bytes: number;
}

/** Answer of `open_solution` (browser mode leaves out the server's `path`). */
export interface OpenedSolution {
  path?: string;
  kind: SolutionKind;
  applicationVersion: string;
  iterations: number;
  /** Percent of the pot, as last measured before the file was saved. */
  exploitability: number;
  /** The file's spot, in payload units. */
  payload: IPostFlopStartingParameters;
}

/** The two decisions a batch records: OOP's first, and IP's after OOP checks. */
export type ReportNode = 'oopRoot' | 'ipAfterCheck';

/** One action at a recorded decision: its label ("Check", "Bet 33", "All-In") and its share of the acting range. */
export interface ReportAction {
  label: string;
  frequency: number;
}

/** One flop of a batch's results file. Numbers are null where the file has none (a failed flop). */
export interface ReportFlop {
  /** "Qs Jh 2h". */
  flop: string;
  /** Its card codes, in the order of `flop`. */
  board: number[];
  /** How many of the 22,100 flops it stands for (or the batch file's weight). */
  weight: number;
  status: 'done' | 'failed';
  iterations: number | null;
  /** Percent of the pot. */
  exploitability: number | null;
  seconds: number | null;
  peakRss: number | null;
  /** Chips, each player's EV at the root. */
  oopEv: number | null;
  ipEv: number | null;
  /** 0..1; IP's is 1 − it. */
  oopEquity: number | null;
  error: string | null;
  actions: Record<ReportNode, ReportAction[]>;
  /**
   * The flop's saved solution file; `path` and `found` (whether it is there now) only where the
   * page may name paths on the host's machine (the desktop).
   */
  solution: { fileName: string; kind: SolutionKind; path?: string; found?: boolean } | null;
}

/** Answer of `open_report` and of browser mode's report upload (which leaves out `path`). */
export interface OpenedReport {
  path?: string;
  version: number;
  created: string;
  /** The batch's spot in payload units, without its board. */
  spot: Omit<IPostFlopStartingParameters, 'board'>;
  /** The batch's whole flop set: how many flops and their total weight. */
  flopSet: { flops: number; weight: number };
  /** One entry per recorded flop, in the batch's order. */
  flops: ReportFlop[];
}

/** Host commands: arguments and result. */
export interface HostCommands {
  /**
   * The bytes the built tree needs. An invalid payload or an engine failure is a command
   * error with a text to show; "error_callback" and "error_detail" follow it as well.
   */
  build_post_flop_tree: { args: { payload: IPostFlopStartingParameters }; result: number };
  estimate_post_flop_tree_size: { args: { payload: IPostFlopStartingParameters }; result: number };
  cancel_tree_size_estimation: { args: Record<string, never>; result: null };
  solve_post_flop: { args: Record<string, never>; result: SolveStarted };
  stop_post_flop: { args: Record<string, never>; result: null };
  get_solver_exited: { args: Record<string, never>; result: boolean };
  get_solver_exit_flag: { args: Record<string, never>; result: boolean };
  /** Null when nothing has been measured on this tree. */
  get_exploitability: { args: Record<string, never>; result: number | null };
  get_starting_params: { args: Record<string, never>; result: IPostFlopStartingParameters };
  get_hands_from_node: { args: { actions: number[] }; result: JsGameNode[] };
  range_to_string: { args: { range: number[] }; result: string };
  generate_hand_look_up_table: { args: Record<string, never>; result: null };
  look_up_table_generated: { args: Record<string, never>; result: boolean };
  get_initial_solver_data: { args: Record<string, never>; result: boolean };
  get_total_system_memory: { args: Record<string, never>; result: number };
  /** Paths are on the host's machine: the desktop only (browser mode refuses them). */
  save_solution: { args: { path: string; kind?: SolutionKind }; result: SavedSolution };
  open_solution: { args: { path: string }; result: OpenedSolution };
  /** Sets (replaces) the lock at `path`; answers every lock. A solve running plays it from its next iteration. */
  set_node_lock: { args: { path: number[]; set: NodeLockEntry[] }; result: NodeLockSpec[] };
  /** Removes the lock set at exactly `path`; answers every lock. */
  clear_node_lock: { args: { path: number[] }; result: NodeLockSpec[] };
  get_node_locks: { args: Record<string, never>; result: NodeLockSpec[] };
  /** Starts the tree's learning state over; the locks stay. */
  reset_solver_state: { args: Record<string, never>; result: null };
  /** Reads a batch's results file (desktop only: browser mode uploads it instead). */
  open_report: { args: { path: string }; result: OpenedReport };
}

export type DialogButtons = 'ok' | 'okCancel' | 'yesNo';
export type OsName = 'windows' | 'macos' | 'linux' | 'ios' | 'android' | 'web';

export interface UpdateInfo {
  version: string;
  notes?: string;
}

/** Commands the shell serves itself (prefix platform_). */
export interface PlatformCommands {
  platform_dialog: { args: { message: string; title: string; buttons: DialogButtons }; result: boolean | 'Yes' | 'No' };
  platform_window_minimize: { args: Record<string, never>; result: null };
  platform_window_toggle_maximize: { args: Record<string, never>; result: null };
  platform_window_close: { args: Record<string, never>; result: null };
  platform_window_start_dragging: { args: Record<string, never>; result: null };
  platform_window_is_maximized: { args: Record<string, never>; result: boolean };
  platform_keep_awake_start: { args: Record<string, never>; result: boolean };
  platform_keep_awake_stop: { args: Record<string, never>; result: boolean };
  platform_os: { args: Record<string, never>; result: OsName };
  platform_app_version: { args: Record<string, never>; result: string };
  platform_open_url: { args: { url: string }; result: null };
  platform_restart: { args: Record<string, never>; result: null };
  platform_update_check: { args: Record<string, never>; result: UpdateInfo | null };
  platform_update_install: { args: Record<string, never>; result: null };
  platform_save_file: { args: { suggestedName: string; contents: string; mimeType: string }; result: string | null };
  /** A native chooser for an existing file matching `pattern` ("*.kestrune"); null when cancelled. */
  platform_choose_open_file: { args: { title: string; filterName: string; pattern: string }; result: string | null };
  /** A native chooser for a file to write (it asks before overwriting); null when cancelled. Nothing is written. */
  platform_choose_save_path: {
    args: { title?: string; suggestedName: string; filterName: string; pattern: string };
    result: string | null;
  };
}

export type Commands = HostCommands & PlatformCommands;
export type CommandName = keyof Commands;
export type ArgsOf<C extends CommandName> = Commands[C]['args'];
export type ResultOf<C extends CommandName> = Commands[C]['result'];

/** Payload of "update_download". */
export type UpdateDownloadEvent =
  | { event: 'Started'; contentLength?: number }
  | { event: 'Progress'; chunkLength: number }
  | { event: 'Finished' };

/** Host → page events and their payloads. */
export interface HostEvents {
  solver_iteration_complete: JsUpdateHand;
  solver_exited: SolverExited;
  error_callback: number;
  error_detail: ErrorDetail;
  post_flop_tree_size_estimated: number;
  update_download: UpdateDownloadEvent;
}
export type EventName = keyof HostEvents;

/** Error codes carried by "error_callback". */
export enum ErrorCode {
  TREE_BUILD_ERROR = 0,
  TREE_SIZE_ESTIMATION_ERROR = 1,
  NODE_HANDS_ERROR = 2,
  NODE_ACTIONS_ERROR = 3,
  POST_FLOP_SOLVE_ERROR = 4,
  OUT_OF_MEMORY_ERROR = 5,
  LIMITED_MEMORY_WARNING = 6,
}
