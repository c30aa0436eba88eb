import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { Account, GameMode, GameStatePayload, ProgressEvent } from '../api/types';
import { EMPTY_PROGRESS, initial_launcher_state, percent_of, progress_percent, use_launcher_store } from './launcher_store';

vi.mock('../api/desktop');

const store = () => use_launcher_store.getState();

function mode(id: string, overrides: Partial<GameMode> = {}): GameMode {
  return {
    id,
    name: id.toUpperCase(),
    tagline: '',
    minecraft: '1.21.4',
    server: { host: `${id}.example`, port: 25565 },
    accounts: ['microsoft', 'offline'],
    accent: '#e8752a',
    recommendedRamMb: 4096,
    available: true,
    art: { icon: `https://web.example/${id}.png`, logoHeight: 40, backdrop: { kind: 'aurora', base: '#000', blobs: [] }, tint: ['#000', '#111'] },
    ...overrides,
  };
}

const OFFLINE: Account = { kind: 'offline', username: 'Zoé', uuid: 'aaaaaaaa-0000-0000-0000-000000000001' };
const MICROSOFT: Account = { kind: 'microsoft', username: 'Max', uuid: 'bbbbbbbb-0000-0000-0000-000000000002' };

function game(modeId: string, state: GameStatePayload['state'], extra: Partial<GameStatePayload> = {}): GameStatePayload {
  return { modeId, state, background: false, ...extra };
}

function files(done_files: number, total_files: number, done_bytes: number, total_bytes: number, background = false): ProgressEvent {
  return { kind: 'files', done_files, total_files, done_bytes, total_bytes, background };
}

beforeEach(() => {
  use_launcher_store.setState(initial_launcher_state());
  vi.useRealTimers();
});

describe('initial state', () => {
  it('starts empty with the default settings', () => {
    const state = store();
    expect(state.modes).toEqual([]);
    expect(state.selectedModeId).toBeNull();
    expect(state.accounts).toEqual({ active: null, accounts: [] });
    expect(state.settings).toMatchObject({ memoryAuto: true, maxMemoryMb: 4096, launchAtLogin: true, closeToTray: true, discordPresence: true });
    expect([state.game, state.progress, state.backgroundUpdate, state.discordOnline, state.tessaly]).toEqual([null, null, null, null, null]);
  });
});

describe('modes and selection', () => {
  it.each([
    ['an empty list clears the selection', ['a', 'b'], 'b', [], null],
    ['a list still holding the selection keeps it, also moved', ['a', 'b'], 'b', ['b', 'c', 'a'], 'b'],
    ['a list without it selects the first mode', ['a', 'b'], 'b', ['c', 'a'], 'c'],
    ['no selection yet selects the first mode', [], null, ['c', 'a'], 'c'],
  ])('setModes: %s', (_, before, selected, after, expected) => {
    store().setModes(before.map((id) => mode(id)));
    store().selectMode(selected);
    store().setModes(after.map((id) => mode(id)));
    expect(store().modes.map((m) => m.id)).toEqual(after);
    expect(store().selectedModeId).toBe(expected);
  });

  it('reorderModes follows the ids, drops unknown ids and unlisted modes, and keeps the selection', () => {
    store().setModes(['a', 'b', 'c'].map((id) => mode(id)));
    store().selectMode('c');
    const before = store().modes;
    store().reorderModes(['b', 'ghost', 'a']);
    expect(store().modes.map((m) => m.id)).toEqual(['b', 'a']);
    expect(store().modes[0]).toBe(before[1]);
    expect(store().selectedModeId).toBe('c');
    expect(store().selectedMode()).toBeNull();
  });

  it('selectedMode and activeAccount read the current values', () => {
    store().setModes([mode('a'), mode('b')]);
    store().selectMode('b');
    expect(store().selectedMode()?.id).toBe('b');
    store().setAccounts({ active: MICROSOFT.uuid, accounts: [OFFLINE, MICROSOFT] });
    expect(store().activeAccount()).toBe(MICROSOFT);
    store().setAccounts({ active: 'nobody', accounts: [OFFLINE] });
    expect(store().activeAccount()).toBeNull();
  });
});

describe('immutable updates', () => {
  it('replace only the changed keys and copy maps', () => {
    store().setNews('a', { synced: true, items: [] });
    const news = store().news;
    const modes = store().modes;
    store().setNews('b', { synced: false, items: [] });
    expect(store().news).not.toBe(news);
    expect(news).toEqual({ a: { synced: true, items: [] } });
    expect(Object.keys(store().news)).toEqual(['a', 'b']);
    expect(store().modes).toBe(modes);

    store().setInstallStatus('a', { state: 'ready' });
    store().setInstallStatus('b', { state: 'updateAvailable', installed: '1.20.1' });
    store().setPlaytime('a', 60_000);
    expect(store().installStatus).toEqual({ a: { state: 'ready' }, b: { state: 'updateAvailable', installed: '1.20.1' } });
    expect(store().playtime).toEqual({ a: 60_000 });
  });

  it('notify a selector only when its value is no longer the identical value', () => {
    const seen: unknown[] = [];
    const stop = use_launcher_store.subscribe((state, previous) => {
      if (state.players !== previous.players) seen.push(state.players);
    });
    store().setDiscordOnline(12);
    store().setPlayers({ a: 3 });
    stop();
    expect(seen).toEqual([{ a: 3 }]);
  });
});

describe('percentages', () => {
  it.each([
    [0, 0, 0],
    [5, 0, 0],
    [1, 3, 33],
    [2, 3, 67],
    [1, 2, 50],
    [1, 200, 1],
    [150, 100, 100],
  ])('percent_of(%i, %i) is %i', (done, total, expected) => {
    expect(percent_of(done, total)).toBe(expected);
  });

  it.each([
    ['5 of 10 files and 0 of 0 bytes', 5, 10, 0, 0, 50],
    ['bytes when there are any', 9, 10, 1, 3, 33],
    ['2 of 3 bytes', 0, 10, 2, 3, 67],
  ])('progress_percent of %s', (_, doneFiles, totalFiles, doneBytes, totalBytes, expected) => {
    expect(progress_percent({ stage: 'assets', doneFiles, totalFiles, doneBytes, totalBytes })).toBe(expected);
  });
});

describe('foreground game states and progress', () => {
  it('start an empty progress on a busy state and keep it while busy', () => {
    store().applyGameState(game('a', 'installing'));
    expect(store().progress).toEqual(EMPTY_PROGRESS);
    store().applyProgress({ kind: 'stage', stage: 'java', background: false });
    store().applyProgress(files(1, 4, 0, 0));
    store().applyGameState(game('a', 'verifying'));
    expect(store().progress).toEqual({ stage: 'java', doneFiles: 1, totalFiles: 4, doneBytes: 0, totalBytes: 0 });
    expect(store().progressPercent()).toBe(25);
  });

  it.each(['running', 'stopped'] as const)('clear the progress on %s and start again from empty', (state) => {
    store().applyGameState(game('a', 'installing'));
    store().applyProgress({ kind: 'stage', stage: 'assets', background: false });
    store().applyGameState(game('a', state, { exitCode: 1 }));
    expect(store().progress).toBeNull();
    expect(store().game).toEqual(game('a', state, { exitCode: 1 }));
    store().applyGameState(game('a', 'updating'));
    expect(store().progress).toEqual(EMPTY_PROGRESS);
  });

  it('keeps a stopped game with its error', () => {
    const error = { code: 'game_crashed', message: 'OutOfMemoryError' };
    store().applyGameState(game('a', 'stopped', { error }));
    expect(store().game?.error).toEqual(error);
  });

  it('resets the counters on a stage, keeps the stage on files, and ends on finished', () => {
    store().applyProgress(files(3, 3, 30, 30));
    expect(store().progress).toEqual({ stage: null, doneFiles: 3, totalFiles: 3, doneBytes: 30, totalBytes: 30 });
    store().applyProgress({ kind: 'stage', stage: 'libraries', background: false });
    expect(store().progress).toEqual({ ...EMPTY_PROGRESS, stage: 'libraries' });
    store().applyProgress(files(2, 8, 10, 40));
    expect(store().progress).toEqual({ stage: 'libraries', doneFiles: 2, totalFiles: 8, doneBytes: 10, totalBytes: 40 });
    store().applyProgress({ kind: 'finished', background: false });
    expect(store().progress).toBeNull();
    expect(store().progressPercent()).toBe(0);
  });
});

describe('background updates', () => {
  it('follow the update of one mode without touching the foreground', () => {
    store().applyGameState(game('a', 'running'));
    const foreground = store().game;
    store().applyGameState(game('b', 'updating', { background: true }));
    expect(store().backgroundUpdate).toEqual({ modeId: 'b', percent: 0 });
    store().applyProgress(files(1, 4, 0, 0, true));
    expect(store().backgroundUpdate).toEqual({ modeId: 'b', percent: 25 });
    store().applyProgress({ kind: 'stage', stage: 'assets', background: true });
    expect(store().backgroundUpdate).toEqual({ modeId: 'b', percent: 0 });
    store().applyProgress({ kind: 'finished', background: true });
    expect(store().backgroundUpdate).toEqual({ modeId: 'b', percent: 0 });
    store().applyGameState(game('b', 'verifying', { background: true }));
    expect(store().backgroundUpdate).toEqual({ modeId: 'b', percent: 0 });
    expect(store().game).toBe(foreground);
    expect(store().progress).toBeNull();
  });

  it('ignore background progress when no update runs', () => {
    store().applyProgress(files(1, 2, 0, 0, true));
    expect(store().backgroundUpdate).toBeNull();
    expect(store().progress).toBeNull();
  });

  it('record the outcome of each mode, ending only the update of that mode', () => {
    vi.useFakeTimers({ now: 1_700_000_000_000 });
    const error = { code: 'network', message: 'unreachable' };
    store().applyGameState(game('a', 'updating', { background: true }));
    store().applyGameState(game('b', 'stopped', { background: true, error }));
    expect(store().backgroundUpdate).toEqual({ modeId: 'a', percent: 0 });
    expect(store().lastUpdate).toEqual({ b: { error, at: 1_700_000_000_000 } });
    store().applyGameState(game('a', 'stopped', { background: true }));
    expect(store().backgroundUpdate).toBeNull();
    expect(store().lastUpdate.a).toEqual({ error: null, at: 1_700_000_000_000 });
    expect(store().lastUpdate.b?.error).toEqual(error);

    // A skipped run ends the update but is no outcome: b's failure stands.
    store().applyGameState(game('b', 'updating', { background: true }));
    store().applyGameState(game('b', 'stopped', { background: true, skipped: true }));
    expect(store().backgroundUpdate).toBeNull();
    expect(store().lastUpdate.b?.error).toEqual(error);
  });
});

describe('canPlay and activityPercent', () => {
  beforeEach(() => {
    store().setModes([mode('a'), mode('ms', { accounts: ['microsoft'] }), mode('closed', { available: false })]);
    store().setAccounts({ active: OFFLINE.uuid, accounts: [OFFLINE, MICROSOFT] });
  });

  it.each([
    ['an available mode for the active kind', 'a', true],
    ['a mode that refuses the active kind', 'ms', false],
    ['a mode that is not available', 'closed', false],
    ['a mode that is not listed', 'ghost', false],
  ])('%s', (_, id, expected) => {
    expect(store().canPlay(id)).toBe(expected);
  });

  it('is false without an active account', () => {
    store().setAccounts({ active: null, accounts: [OFFLINE] });
    expect(store().canPlay('a')).toBe(false);
  });

  it('is false while another mode runs, and true again once it stopped', () => {
    store().applyGameState(game('ms', 'running'));
    expect(store().canPlay('a')).toBe(false);
    store().applyGameState(game('ms', 'stopped', { exitCode: 0 }));
    expect(store().canPlay('a')).toBe(true);
  });

  it('activityPercent gives the foreground percentage once a stage is known, whatever the mode', () => {
    store().applyGameState(game('a', 'updating', { background: true }));
    store().applyProgress(files(1, 2, 0, 0, true));
    store().applyGameState(game('ms', 'installing'));
    expect(store().activityPercent('a')).toBe(50);
    expect(store().activityPercent('ms')).toBe(0);
    store().applyProgress({ kind: 'stage', stage: 'client', background: false });
    store().applyProgress(files(3, 4, 0, 0));
    expect(store().activityPercent('a')).toBe(75);
    expect(store().activityPercent('closed')).toBe(75);
  });
});
