// The page opened in a plain browser with no host behind it: every command is a
// no-op with an empty answer, so the screens can be looked at without the engine.
import type { ArgsOf, CommandName, ResultOf } from './protocol';
import type { Transport } from './transport';

const ANSWERS: { [C in CommandName]: ResultOf<C> | null } = {
  build_post_flop_tree: 0,
  estimate_post_flop_tree_size: 0,
  cancel_tree_size_estimation: null,
  solve_post_flop: null,
  stop_post_flop: null,
  get_solver_exited: true,
  get_solver_exit_flag: false,
  get_exploitability: null,
  get_starting_params: null,
  get_hands_from_node: [],
  range_to_string: '',
  generate_hand_look_up_table: null,
  look_up_table_generated: false,
  get_initial_solver_data: false,
  get_total_system_memory: 0,
  save_solution: null,
  open_solution: null,
  set_node_lock: [],
  clear_node_lock: [],
  get_node_locks: [],
  reset_solver_state: null,
  open_report: null,
  platform_dialog: false,
  platform_window_minimize: null,
  platform_window_toggle_maximize: null,
  platform_window_close: null,
  platform_window_start_dragging: null,
  platform_window_is_maximized: false,
  platform_keep_awake_start: false,
  platform_keep_awake_stop: false,
  platform_os: 'web',
  platform_app_version: '4.0.0',
  platform_open_url: null,
  platform_restart: null,
  platform_update_check: null,
  platform_update_install: null,
  platform_save_file: null,
  platform_choose_open_file: null,
  platform_choose_save_path: null,
};

export class NoHostTransport implements Transport {
  readonly kind = 'noHost';

  invoke<C extends CommandName>(command: C, _args?: ArgsOf<C>): Promise<ResultOf<C>> {
    const answer = ANSWERS[command];
    return Promise.resolve((Array.isArray(answer) ? [] : answer) as ResultOf<C>);
  }

  listen(): () => void {
    return () => {};
  }
}
