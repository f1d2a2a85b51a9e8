// The desktop window: commands go through the web view's script message handler
// "kestrune" (one Promise per request), events arrive as "kestrune-event" DOM events.
import type { ArgsOf, CommandName, EventName, ResultOf } from './protocol';
import type { Transport } from './transport';

interface MessageHandler {
  postMessage(message: string): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { kestrune?: MessageHandler } };
  }
}

export interface KestruneEventDetail {
  event: string;
  payload: unknown;
}

/** The desktop handler, when the page runs inside the desktop window. */
export function desktopHandler(win: Window = window): MessageHandler | undefined {
  return win.webkit?.messageHandlers?.kestrune;
}

export class DesktopTransport implements Transport {
  readonly kind = 'desktop';

  constructor(
    private readonly handler: MessageHandler,
    private readonly target: EventTarget = window,
  ) {}

  async invoke<C extends CommandName>(command: C, args?: ArgsOf<C>): Promise<ResultOf<C>> {
    let reply: unknown;
    try {
      reply = await this.handler.postMessage(JSON.stringify({ command, args: args ?? {} }));
    } catch (e) {
      throw e instanceof Error ? e : new Error(String(e));
    }
    // The host answers with the JSON text of the result.
    return (typeof reply === 'string' ? JSON.parse(reply) : reply) as ResultOf<C>;
  }

  listen<E extends EventName>(event: E, handler: (payload: unknown) => void): () => void {
    const onEvent = (e: Event) => {
      const detail = (e as CustomEvent<KestruneEventDetail>).detail;
      if (detail && detail.event === event) handler(detail.payload);
    };
    this.target.addEventListener('kestrune-event', onEvent);
    return () => this.target.removeEventListener('kestrune-event', onEvent);
  }
}
