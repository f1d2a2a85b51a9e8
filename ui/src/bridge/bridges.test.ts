import { describe, expect, it, vi } from 'vitest';
import { BrowserTransport, browserToken, TOKEN_STORAGE_KEY } from './browser';
import { DesktopTransport } from './desktop';
import { NoHostTransport } from './noHost';
import { pickTransport } from './pickTransport';

function jsonResponse(status: number, body: unknown) {
  return new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });
}

describe('browser-mode transport', () => {
  it('posts the arguments with the token and answers the value', async () => {
    const fetchFn = vi.fn(async () => jsonResponse(200, { value: 1234 }));
    const transport = new BrowserTransport('tok', 'http://host', fetchFn as unknown as typeof fetch);
    const payload = { startingPot: 1 } as never;
    await expect(transport.invoke('estimate_post_flop_tree_size', { payload })).resolves.toBe(1234);
    expect(fetchFn).toHaveBeenCalledWith('http://host/api/command/estimate_post_flop_tree_size', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Kestrune-Token': 'tok' },
      body: JSON.stringify({ payload }),
    });
    await transport.invoke('solve_post_flop');
    expect((fetchFn.mock.calls[1] as unknown as [string, RequestInit])[1].body).toBe('{}');
  });

  it.each([
    [200, { error: 'Solver is nullptr' }, 'Solver is nullptr'],
    [403, { error: 'wrong token' }, 'wrong token'],
    [500, { nothing: true }, 'get_exploitability: the host answered HTTP 500'],
  ])('rejects on HTTP %i with the host\'s text', async (status, body, message) => {
    const transport = new BrowserTransport('tok', '', (async () => jsonResponse(status, body)) as unknown as typeof fetch);
    await expect(transport.invoke('get_exploitability')).rejects.toThrow(message);
  });

  it('saves a solution for download: the host names the file, the page fetches it with the token', async () => {
    const fetchFn = vi.fn(async () => jsonResponse(200, { download: 'ab12', fileName: 'AhJhTd8dQh.kestrune', kind: 'browse', bytes: 77 }));
    const downloads: Array<[string, string]> = [];
    const transport = new BrowserTransport('t/k', 'http://host', fetchFn as unknown as typeof fetch, (href, name) => downloads.push([href, name]));
    await expect(transport.solutionTransfer.saveAndDownload('browse')).resolves.toEqual({ fileName: 'AhJhTd8dQh.kestrune', kind: 'browse', bytes: 77 });
    expect(fetchFn).toHaveBeenCalledWith('http://host/api/solution/save', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Kestrune-Token': 't/k' },
      body: '{"kind":"browse"}',
    });
    expect(downloads).toEqual([['http://host/api/solution/download/ab12?token=t%2Fk', 'AhJhTd8dQh.kestrune']]);
  });

  it('uploads a picked file as octet-stream with the token and answers what the host opened', async () => {
    const opened = { kind: 'full', iterations: 3, exploitability: 1.5, applicationVersion: '4.0.0', payload: {} };
    const fetchFn = vi.fn(async () => jsonResponse(200, opened));
    const transport = new BrowserTransport('tok', '', fetchFn as unknown as typeof fetch);
    const file = new Blob([new Uint8Array([0x89, 0x4b, 0x53])]);
    await expect(transport.solutionTransfer.uploadAndOpen(file)).resolves.toEqual(opened);
    expect(fetchFn).toHaveBeenCalledWith('/api/solution/upload', {
      method: 'POST',
      headers: { 'Content-Type': 'application/octet-stream', 'X-Kestrune-Token': 'tok' },
      body: file,
    });
  });

  it.each([
    [200, { error: 'No tree has been built; build or open one before saving' }, 'No tree has been built'],
    [413, { error: 'the file is larger than the upload limit of 17179869184 bytes' }, 'upload limit'],
    [502, 'not json', 'HTTP 502'],
  ])('rejects a save or an upload answered %i with the host\'s text', async (status, body, message) => {
    const response = () => (typeof body === 'string' ? new Response(body, { status }) : jsonResponse(status, body));
    const downloads: string[] = [];
    const transport = new BrowserTransport('tok', '', (async () => response()) as unknown as typeof fetch, (href) => downloads.push(href));
    await expect(transport.solutionTransfer.saveAndDownload('full')).rejects.toThrow(message);
    await expect(transport.solutionTransfer.uploadAndOpen(new Blob(['x']))).rejects.toThrow(message);
    expect(downloads).toEqual([]);
  });

  it('rejects a body that is not JSON with the status', async () => {
    const transport = new BrowserTransport('tok', '', (async () => new Response('oops', { status: 502 })) as unknown as typeof fetch);
    await expect(transport.invoke('get_exploitability')).rejects.toThrow('HTTP 502');
  });

  it('answers the page-side platform commands itself', async () => {
    const fetchFn = vi.fn();
    const transport = new BrowserTransport('tok', '', fetchFn as unknown as typeof fetch);
    expect(await transport.invoke('platform_os')).toBe('web');
    expect(await transport.invoke('platform_update_check')).toBeNull();
    expect(await transport.invoke('platform_window_minimize')).toBeNull();
    await expect(transport.invoke('platform_open_url', { url: 'file:///etc/passwd' })).rejects.toThrow('http and https');
    expect(fetchFn).not.toHaveBeenCalled();
  });

  it('keeps the URL token for the tab, takes it out of the address bar and finds it again without it', () => {
    sessionStorage.clear();
    const replaced: string[] = [];
    const history = { replaceState: (_s: unknown, _t: string, url?: string | URL | null) => void replaced.push(String(url)) };
    const loc = { search: '?token=abc&x=1', pathname: '/', hash: '' } as Location;
    expect(browserToken(loc, sessionStorage, history)).toBe('abc');
    expect(sessionStorage.getItem(TOKEN_STORAGE_KEY)).toBe('abc');
    expect(replaced).toEqual(['/?x=1']);
    expect(browserToken({ search: '' } as Location, sessionStorage, history)).toBe('abc');
    sessionStorage.clear();
    expect(browserToken({ search: '' } as Location, sessionStorage, history)).toBeNull();
    expect(replaced).toHaveLength(1);
  });
});

describe('desktop transport', () => {
  it('sends the command as JSON text and parses the JSON text it gets back', async () => {
    const postMessage = vi.fn(async () => '{"a":[1,2]}');
    const transport = new DesktopTransport({ postMessage }, new EventTarget());
    await expect(transport.invoke('get_hands_from_node', { actions: [0, 1] })).resolves.toEqual({ a: [1, 2] });
    expect(postMessage).toHaveBeenCalledWith('{"command":"get_hands_from_node","args":{"actions":[0,1]}}');
  });

  it('rejects with the host\'s error text', async () => {
    const transport = new DesktopTransport({ postMessage: async () => Promise.reject('Solver is nullptr') }, new EventTarget());
    await expect(transport.invoke('get_hands_from_node', { actions: [] })).rejects.toThrow('Solver is nullptr');
  });

  it('delivers only the events asked for, until unsubscribed', () => {
    const target = new EventTarget();
    const transport = new DesktopTransport({ postMessage: async () => 'null' }, target);
    const got: unknown[] = [];
    const stop = transport.listen('solver_exited', (p) => got.push(p));
    const fire = (event: string, payload: unknown) =>
      target.dispatchEvent(new CustomEvent('kestrune-event', { detail: { event, payload } }));
    fire('solver_exited', true);
    fire('error_callback', 5);
    stop();
    fire('solver_exited', false);
    expect(got).toEqual([true]);
  });
});

describe('choosing the transport', () => {
  const fakeWindow = (extra: object, search = '') =>
    ({ location: { search }, sessionStorage: { getItem: () => null, setItem: () => undefined }, addEventListener() {}, ...extra }) as unknown as Window;

  it('is the desktop when its message handler exists, browser mode with a token, else no host', () => {
    expect(pickTransport(fakeWindow({ webkit: { messageHandlers: { kestrune: { postMessage: async () => '' } } } }, '?token=x')).kind).toBe('desktop');
    expect(pickTransport(fakeWindow({}, '?token=x')).kind).toBe('browser');
    expect(pickTransport(fakeWindow({})).kind).toBe('noHost');
  });

  it('without a host answers empty values', async () => {
    const t = new NoHostTransport();
    expect(await t.invoke('build_post_flop_tree', { payload: {} as never })).toBe(0);
    expect(await t.invoke('get_solver_exited')).toBe(true);
    expect(await t.invoke('get_hands_from_node', { actions: [] })).toEqual([]);
    expect(await t.invoke('platform_os')).toBe('web');
    expect(await t.invoke('platform_app_version')).toBe('4.0.0');
  });
});
