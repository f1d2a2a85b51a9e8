// Browser mode: the host serves this page over HTTP on the user's own machine.
// Commands are POSTed with the session token; events come over one EventSource.
// The platform commands that make no sense for a page served to a browser are
// answered here (window operations do nothing, there is no updater, "os" is "web").
import type { ArgsOf, CommandName, EventName, OpenedReport, OpenedSolution, ResultOf, SolutionKind } from './protocol';
import type { SolutionTransfer, Transport } from './transport';

export const TOKEN_STORAGE_KEY = 'kestruneToken';

/**
 * The session token from the URL (kept in session storage and taken out of the
 * address bar, so that it does not end up in bookmarks or screenshots), or from an
 * earlier load of this tab.
 */
export function browserToken(
  loc: Location = window.location,
  storage: Storage = window.sessionStorage,
  history: Pick<History, 'replaceState'> | undefined = window.history,
): string | null {
  const params = new URLSearchParams(loc.search);
  const fromUrl = params.get('token');
  if (fromUrl) {
    storage.setItem(TOKEN_STORAGE_KEY, fromUrl);
    params.delete('token');
    const rest = params.toString();
    history?.replaceState(null, '', `${loc.pathname ?? ''}${rest ? `?${rest}` : ''}${loc.hash ?? ''}`);
    return fromUrl;
  }
  return storage.getItem(TOKEN_STORAGE_KEY);
}

type Local = { [C in CommandName]?: (args: ArgsOf<C>) => ResultOf<C> | Promise<ResultOf<C>> };

function clickDownload(href: string, name: string): void {
  const a = document.createElement('a');
  a.href = href;
  a.download = name;
  a.click();
}

function downloadBlob(name: string, contents: string, mimeType: string): string {
  const url = URL.createObjectURL(new Blob([contents], { type: mimeType }));
  clickDownload(url, name);
  setTimeout(() => URL.revokeObjectURL(url), 1000);
  return name;
}

/** The JSON body of an answer; its "error" member, or an unreadable body, becomes a rejection. */
async function answerOf<T>(response: Response, what: string): Promise<T> {
  let body: unknown;
  try {
    body = await response.json();
  } catch {
    throw new Error(`${what}: the host answered HTTP ${response.status} without a readable body`);
  }
  if (body && typeof body === 'object' && 'error' in body) throw new Error(String((body as { error: unknown }).error));
  if (!response.ok || !body || typeof body !== 'object') throw new Error(`${what}: the host answered HTTP ${response.status}`);
  return body as T;
}

const LOCAL: Local = {
  platform_os: () => 'web',
  platform_window_minimize: () => null,
  platform_window_toggle_maximize: () => null,
  platform_window_close: () => null,
  platform_window_start_dragging: () => null,
  platform_window_is_maximized: () => false,
  platform_restart: () => null,
  platform_update_check: () => null,
  platform_update_install: () => null,
  platform_open_url: ({ url }) => {
    if (!/^https?:\/\//i.test(url)) throw new Error(`Only http and https addresses can be opened: ${url}`);
    window.open(url, '_blank', 'noopener');
    return null;
  },
  platform_save_file: ({ suggestedName, contents, mimeType }) => downloadBlob(suggestedName, contents, mimeType),
  platform_dialog: () => {
    throw new Error('Message boxes are shown in the page in browser mode');
  },
};

export class BrowserTransport implements Transport {
  readonly kind = 'browser';
  private source: EventSource | null = null;
  readonly solutionTransfer: SolutionTransfer;

  constructor(
    private readonly token: string,
    private readonly base: string = '',
    private readonly fetchFn: typeof fetch = (...a) => fetch(...a),
    download: (href: string, name: string) => void = clickDownload,
  ) {
    this.solutionTransfer = {
      saveAndDownload: async (kind: SolutionKind) => {
        const response = await this.fetchFn(`${this.base}/api/solution/save`, {
          method: 'POST',
          headers: { 'Content-Type': 'application/json', 'X-Kestrune-Token': this.token },
          body: JSON.stringify({ kind }),
        });
        const offer = await answerOf<{ download: string; fileName: string; kind: SolutionKind; bytes: number }>(response, 'save');
        download(
          `${this.base}/api/solution/download/${encodeURIComponent(offer.download)}?token=${encodeURIComponent(this.token)}`,
          offer.fileName,
        );
        return { fileName: offer.fileName, kind: offer.kind, bytes: offer.bytes };
      },
      uploadAndOpen: async (file: Blob) => {
        const response = await this.fetchFn(`${this.base}/api/solution/upload`, {
          method: 'POST',
          headers: { 'Content-Type': 'application/octet-stream', 'X-Kestrune-Token': this.token },
          body: file,
        });
        return answerOf<OpenedSolution>(response, 'open');
      },
      uploadReport: async (file: Blob) => {
        const response = await this.fetchFn(`${this.base}/api/report/upload`, {
          method: 'POST',
          headers: { 'Content-Type': 'application/octet-stream', 'X-Kestrune-Token': this.token },
          body: file,
        });
        return answerOf<OpenedReport>(response, 'open report');
      },
    };
  }

  async invoke<C extends CommandName>(command: C, args?: ArgsOf<C>): Promise<ResultOf<C>> {
    const local = LOCAL[command] as ((a: ArgsOf<C>) => ResultOf<C>) | undefined;
    if (local) return local((args ?? {}) as ArgsOf<C>);
    const response = await this.fetchFn(`${this.base}/api/command/${command}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Kestrune-Token': this.token },
      body: JSON.stringify(args ?? {}),
    });
    let body: { value?: unknown; error?: unknown };
    try {
      body = (await response.json()) as typeof body;
    } catch {
      throw new Error(`${command}: the host answered HTTP ${response.status} without a readable body`);
    }
    if (body && typeof body === 'object' && 'error' in body) throw new Error(String(body.error));
    if (!response.ok) throw new Error(`${command}: the host answered HTTP ${response.status}`);
    return body.value as ResultOf<C>;
  }

  listen<E extends EventName>(event: E, handler: (payload: unknown) => void): () => void {
    this.source ??= new EventSource(`${this.base}/api/events?token=${encodeURIComponent(this.token)}`);
    const onMessage = (e: Event) => {
      const data = (e as MessageEvent<string>).data;
      let payload: unknown;
      try {
        payload = JSON.parse(data);
      } catch {
        return;
      }
      handler(payload);
    };
    this.source.addEventListener(event, onMessage);
    return () => this.source?.removeEventListener(event, onMessage);
  }
}
