import type { ArgsOf, CommandName, EventName, HostEvents, OpenedReport, OpenedSolution, ResultOf, SolutionKind } from './protocol';

export type TransportKind = 'desktop' | 'browser' | 'noHost';

/**
 * Solution files where the page cannot name a path on the host's machine (browser
 * mode): the host saves into a place of its own and the file arrives as a download;
 * a file the user picks is sent to the host and opened there.
 */
export interface SolutionTransfer {
  /** Saves the host's tree and starts its download. Rejects with the host's error text. */
  saveAndDownload(kind: SolutionKind): Promise<{ fileName: string; kind: SolutionKind; bytes: number }>;
  /** Sends `file` to the host, which opens it. Rejects with the host's error text. */
  uploadAndOpen(file: Blob): Promise<OpenedSolution>;
  /** Sends a batch's results file to the host, which reads it. Rejects with the host's error text. */
  uploadReport?(file: Blob): Promise<OpenedReport>;
}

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
  /** Present where solution files travel as downloads and uploads instead of host paths. */
  readonly solutionTransfer?: SolutionTransfer;
}
