// A scripted stand-in for the host, shared by unit tests: records every command,
// answers from a table (a value, or a function of the arguments), and lets a test
// push events as the host would.
import type { ArgsOf, CommandName, EventName, ResultOf } from '../bridge/protocol';
import type { SolutionTransfer, Transport, TransportKind } from '../bridge/transport';

type Answer<C extends CommandName> = ResultOf<C> | ((args: ArgsOf<C>) => ResultOf<C> | Promise<ResultOf<C>>) | Error;
export type Answers = { [C in CommandName]?: Answer<C> };

export class MockBridge implements Transport {
  readonly calls: Array<{ command: CommandName; args: unknown }> = [];
  private listeners = new Map<string, Set<(payload: unknown) => void>>();

  /** Browser mode's downloads and uploads, when a test gives them. */
  solutionTransfer?: SolutionTransfer;

  constructor(public answers: Answers = {}, readonly kind: TransportKind = 'desktop') {}

  async invoke<C extends CommandName>(command: C, args?: ArgsOf<C>): Promise<ResultOf<C>> {
    this.calls.push({ command, args: args ?? {} });
    const answer: unknown = (this.answers as Record<string, unknown>)[command];
    if (answer instanceof Error) throw answer;
    if (typeof answer === 'function') return (answer as (a: ArgsOf<C>) => ResultOf<C>)((args ?? {}) as ArgsOf<C>);
    return (answer ?? null) as ResultOf<C>;
  }

  listen<E extends EventName>(event: E, handler: (payload: unknown) => void): () => void {
    const set = this.listeners.get(event) ?? new Set();
    set.add(handler);
    this.listeners.set(event, set);
    return () => set.delete(handler);
  }

  /** Delivers an event to every listener, as the host would. */
  emit(event: EventName, payload: unknown): void {
    for (const h of this.listeners.get(event) ?? []) h(payload);
  }

  /** Names of the commands called so far, in order. */
  commandNames(): CommandName[] {
    return this.calls.map((c) => c.command);
  }

  listenerCount(event: EventName): number {
    return this.listeners.get(event)?.size ?? 0;
  }
}
