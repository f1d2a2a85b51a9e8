import type { ArgsOf, CommandName, EventName, HostEvents, ResultOf } from './protocol';

export type TransportKind = 'desktop' | 'browser' | 'noHost';

/**
 * One way of reaching the host. Screens never use a transport directly; the
 * service object wraps it.
 */
export interface Transport {
  readonly kind: TransportKind;
  /**
   * Runs a command. Resolves with the command's result; rejects with an Error whose
   * message is the host's (or the transport's) error text.
   */
  invoke<C extends CommandName>(command: C, args?: ArgsOf<C>): Promise<ResultOf<C>>;
  /**
   * Calls `handler` with each payload of `event` until the returned function is
   * called. Payloads come from outside the page: handlers must check their shape.
   */
  listen<E extends EventName>(event: E, handler: (payload: HostEvents[E] | unknown) => void): () => void;
}
