import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import i18next from 'i18next';
import en from '../i18n/en/translation';
import { transformPostFlopStartingParams, defaultSpot } from '../features/setup/spot';
import { MockBridge, type Answers } from '../testing/mockBridge';
import { DialogQueue } from './dialogs';
import { KestruneService } from './service';
import { makeStore } from './store';

const t = i18next.createInstance();
await t.init({ lng: 'en', resources: { en: { translation: en } }, interpolation: { escapeValue: false } });

const HOST_SPOT = transformPostFlopStartingParams(defaultSpot());

function setUp(answers: Answers = {}, kind: 'desktop' | 'browser' | 'noHost' = 'desktop') {
  const bridge = new MockBridge({ get_starting_params: HOST_SPOT, get_hands_from_node: [], ...answers }, kind);
  const store = makeStore();
  const dialogs = new DialogQueue();
  const target = new EventTarget();
  const service = new KestruneService({ transport: bridge, store, dialogs, t: t.t.bind(t), eventTarget: target });
  return { bridge, store, dialogs, service, target };
}

const flush = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};

describe('start', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('runs the start-up steps in order and shows the host\'s spot in interface units', async () => {
    const hostSpot = transformPostFlopStartingParams({ ...defaultSpot(), rake: 5, startingPot: 80 });
    const { bridge, store, service } = setUp({
      get_total_system_memory: 16e9, platform_os: 'linux', get_starting_params: hostSpot, get_hands_from_node: [],
    });
    await service.start();
    await flush();
    expect(bridge.commandNames()).toEqual([
      'cancel_tree_size_estimation',
      'get_total_system_memory',
      'platform_keep_awake_stop',
      'cancel_tree_size_estimation',
      'platform_os',
      'platform_update_check',
      'generate_hand_look_up_table',
      'get_starting_params',
      'get_solver_exited',
      'get_hands_from_node',
    ]);
    expect(['solver_iteration_complete', 'error_callback', 'error_detail', 'solver_exited'].map((e) => bridge.listenerCount(e as never))).toEqual([1, 1, 1, 1]);
    expect(store.getState().solver.postFlopStartingParams.rake).toBe(5);
    expect(store.getState().solver.postFlopStartingParams.startingPot).toBe(80);
    await service.start();
    expect(bridge.commandNames().filter((c) => c === 'get_starting_params')).toHaveLength(1);
  });

  it('checks for updates only on the desktop platforms', async () => {
    const { bridge, service } = setUp({ platform_os: 'web', get_hands_from_node: [] });
    await service.start();
    await flush();
    expect(bridge.commandNames()).not.toContain('platform_update_check');
  });

  it('without a host only marks the first run complete', async () => {
    const { bridge, store, service } = setUp({}, 'noHost');
    await service.start();
    expect(bridge.calls).toEqual([]);
    expect(store.getState().solver.solvingMetadata.firstRunComplete).toBe(true);
  });

  it('blocks F5, Ctrl+R, Cmd+R and the context menu, and nothing else', async () => {
    const { service, target } = setUp({ get_hands_from_node: [] });
    await service.start();
    const blocked = (init: KeyboardEventInit) => {
      const e = new KeyboardEvent('keydown', { ...init, cancelable: true });
      target.dispatchEvent(e);
      return e.defaultPrevented;
    };
    expect([blocked({ key: 'F5' }), blocked({ key: 'r', ctrlKey: true }), blocked({ key: 'r', metaKey: true }), blocked({ key: 'r' })])
      .toEqual([true, true, true, false]);
    const menu = new Event('contextmenu', { cancelable: true });
    target.dispatchEvent(menu);
    expect(menu.defaultPrevented).toBe(true);
  });

  it('polls the lookup table every second and stops at the first yes', async () => {
    let answers = [false, false, true];
    const { bridge, service } = setUp({ look_up_table_generated: () => answers.shift() ?? true });
    service.startLookUpTablePoll();
    await vi.advanceTimersByTimeAsync(2000);
    expect(service.lookUpTableBuilt).toBe(false);
    await vi.advanceTimersByTimeAsync(1000);
    expect(service.lookUpTableBuilt).toBe(true);
    await vi.advanceTimersByTimeAsync(5000);
    expect(bridge.commandNames().filter((c) => c === 'look_up_table_generated')).toHaveLength(3);
    answers = [];
  });
});

describe('system memory', () => {
  it('caches the first number and asks again after an answer that is not a number', async () => {
    let answer: unknown = 'nonsense';
    const { bridge, service } = setUp({ get_total_system_memory: () => answer as number });
    expect(await service.getSystemMemory()).toBe(0);
    answer = 8 * 1024 ** 3;
    expect(await service.getSystemMemory()).toBe(8 * 1024 ** 3);
    answer = 1;
    expect(await service.getSystemMemory()).toBe(8 * 1024 ** 3);
    expect(bridge.commandNames()).toEqual(['get_total_system_memory', 'get_total_system_memory']);
  });
});

describe('dialogs', () => {
  it('use the native box on the desktop and fall back to the page when it fails', async () => {
    const { bridge, service } = setUp({ platform_dialog: ({ buttons }) => (buttons === 'yesNo' ? 'No' : true) });
    expect(await service.yesNoConfirm('Update?')).toBe('No');
    expect(await service.confirm('Sure?')).toBe(true);
    expect(bridge.calls[0]).toEqual({ command: 'platform_dialog', args: { message: 'Update?', title: 'Kestrune', buttons: 'yesNo' } });
    bridge.answers.platform_dialog = new Error('no dialog service');
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => undefined);
    await service.alert('Broken');
    expect(alert).toHaveBeenCalledWith('Broken');
    alert.mockRestore();
  });

  it('are in-page boxes in browser mode', async () => {
    const { bridge, dialogs, service } = setUp({}, 'browser');
    const answer = service.yesNoConfirm('Update?');
    await flush();
    expect(dialogs.current()).toMatchObject({ kind: 'yesNo', title: 'Kestrune', message: 'Update?' });
    dialogs.current()!.resolve('Yes');
    expect(await answer).toBe('Yes');
    expect(bridge.calls).toEqual([]);
  });
});

describe('update', () => {
  it('does nothing when the user answers No', async () => {
    const { bridge, store, service } = setUp({ platform_update_check: { version: '4.1.0' }, platform_dialog: 'No' });
    await service.checkForUpdate();
    expect(bridge.commandNames()).toEqual(['platform_update_check', 'platform_dialog']);
    expect(store.getState().solver.updating.progress).toBe(0);
  });

  it('downloads with progress and restarts when the user answers Yes', async () => {
    const progress: number[] = [];
    const { bridge, store, service } = setUp({
      platform_update_check: { version: '4.1.0' },
      platform_dialog: 'Yes',
      platform_update_install: () => {
        bridge.emit('update_download', { event: 'Started', contentLength: 200 });
        bridge.emit('update_download', { event: 'Progress', chunkLength: 50 });
        progress.push(store.getState().solver.updating.progress);
        bridge.emit('update_download', { event: 'Progress', chunkLength: 150 });
        progress.push(store.getState().solver.updating.progress);
        bridge.emit('update_download', { event: 'Finished' });
        return null;
      },
    });
    await service.checkForUpdate();
    expect(progress).toEqual([25, 100]);
    expect(bridge.commandNames()).toEqual([
      'platform_update_check', 'platform_dialog', 'platform_update_check', 'platform_update_install', 'platform_restart',
    ]);
  });

  it('shows the update alert and rethrows on failure', async () => {
    const { bridge, service } = setUp({
      platform_update_check: { version: '4.1.0' }, platform_dialog: 'Yes', platform_update_install: new Error('network'),
    });
    await expect(service.checkForUpdate()).rejects.toThrow('network');
    expect(bridge.calls.at(-1)).toEqual({
      command: 'platform_dialog',
      args: { message: 'The update failed, if this continues, please contact support.', title: 'Kestrune', buttons: 'ok' },
    });
  });
});

describe('host events', () => {
  it('show the error table\'s box for a known code and nothing for others', async () => {
    const { bridge, service } = setUp({ platform_dialog: true });
    service.onErrorCallback(5);
    service.onErrorCallback(42);
    service.onErrorCallback('5');
    await flush();
    expect(bridge.calls).toHaveLength(1);
    const args = bridge.calls[0].args as { title: string; message: string };
    expect(args.title).toBe('Out Of Memory Error');
    expect(args.message.split('\n\n')).toHaveLength(3);
    expect(args.message.startsWith('You have run out of available memory and Kestrune cannot proceed.\n\n')).toBe(true);
  });

  it('ignore a solver_exited payload that is not a bool', () => {
    const { store, service } = setUp();
    service.setSolvingMetadata({ ...store.getState().solver.solvingMetadata, exitFlag: false, running: true });
    service.onSolverExited('true');
    expect(store.getState().solver.solvingMetadata.exitFlag).toBe(false);
    service.onSolverExited(true);
    expect(store.getState().solver.solvingMetadata).toMatchObject({ exitFlag: true, running: false });
  });
});
