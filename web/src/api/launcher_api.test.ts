import { beforeEach, describe, expect, it, vi } from 'vitest';
import { answer, calls, emit, listener_count, reset_desktop_mock } from './__mocks__/desktop';
import { LauncherApi } from './launcher_api';
import type { Settings } from './types';

vi.mock('./desktop');

const SETTINGS: Settings = {
  memoryAuto: false,
  maxMemoryMb: 6144,
  perMode: { sky: { maxMemoryMb: null } },
  modeOrder: ['sky'],
  launchAtLogin: false,
  closeToTray: true,
  discordPresence: false,
};

beforeEach(reset_desktop_mock);

describe('command wrappers', () => {
  // method, its positional arguments, the command it sends and the argument object as the shell decodes it
  const cases: [keyof typeof LauncherApi, unknown[], string, Record<string, unknown>][] = [
    ['getModes', [], 'get_modes', {}],
    ['setModeOrder', [['a', 'b']], 'set_mode_order', { order: ['a', 'b'] }],
    ['getAccounts', [], 'get_accounts', {}],
    ['addOfflineAccount', ['Zoé'], 'add_offline_account', { username: 'Zoé' }],
    ['setActiveAccount', ['u-1'], 'set_active_account', { uuid: 'u-1' }],
    ['removeAccount', ['u-2'], 'remove_account', { uuid: 'u-2' }],
    ['beginMicrosoftLogin', [], 'begin_microsoft_login', {}],
    ['cancelMicrosoftLogin', [], 'cancel_microsoft_login', {}],
    ['openExternal', ['https://example.org/'], 'open_external', { url: 'https://example.org/' }],
    ['play', ['sky'], 'play', { modeId: 'sky' }],
    ['stopGame', [], 'stop_game', {}],
    ['getGame', [], 'get_game', {}],
    ['getSettings', [], 'get_settings', {}],
    ['getMemoryBudget', [], 'get_memory_budget', {}],
    ['purgeData', [], 'purge_data', {}],
    ['setSettings', [SETTINGS], 'set_settings', { settings: SETTINGS }],
    ['openWeb', ['store', 'https://example.org/fr/store', 'Boutique Tessaly'], 'open_web',
      { label: 'store', url: 'https://example.org/fr/store', title: 'Boutique Tessaly' }],
    ['getLauncherVersion', [], 'get_launcher_version', {}],
    ['pingMode', ['sky'], 'ping_mode', { modeId: 'sky' }],
    ['getDiscordOnline', [], 'get_discord_online', {}],
    ['getPlayerCounts', [], 'get_player_counts', {}],
    ['getFeed', [], 'get_feed', {}],
    ['getModeNews', ['sky'], 'get_mode_news', { modeId: 'sky' }],
    ['getTessalyAccount', ['u-3'], 'get_tessaly_account', { uuid: 'u-3' }],
    ['getInstallStatus', ['sky'], 'get_install_status', { modeId: 'sky' }],
    ['install', ['sky'], 'install', { modeId: 'sky' }],
    ['repair', ['sky'], 'repair', { modeId: 'sky' }],
    ['getPlaytime', ['sky'], 'get_playtime', { modeId: 'sky' }],
    ['openConsole', [], 'open_console', {}],
    ['getOptionsSources', ['sky'], 'get_options_sources', { modeId: 'sky' }],
    ['importOptions', ['sky', '/home/zoé/options.txt'], 'import_options', { modeId: 'sky', path: '/home/zoé/options.txt' }],
    ['uninstall', ['sky'], 'uninstall', { modeId: 'sky' }],
    ['packsSources', ['sky', 'shader'], 'packs_sources', { modeId: 'sky', kind: 'shader' }],
    ['packsImport', ['sky', 'resource', ['/a.zip']], 'packs_import', { modeId: 'sky', kind: 'resource', paths: ['/a.zip'] }],
    ['modsOverview', ['sky'], 'mods_overview', { modeId: 'sky' }],
    ['modsSearch', ['sky', 'map', null, 'downloads', 24], 'mods_search',
      { modeId: 'sky', query: 'map', category: null, sort: 'downloads', offset: 24 }],
    ['modsImportSources', ['sky'], 'mods_import_sources', { modeId: 'sky' }],
    ['modsInstall', ['sky', 'P1'], 'mods_install', { modeId: 'sky', project: 'P1' }],
    ['modsForceImport', ['sky', ['/m.jar']], 'mods_force_import', { modeId: 'sky', paths: ['/m.jar'] }],
    ['modsRemove', ['sky', 'P1'], 'mods_remove', { modeId: 'sky', project: 'P1' }],
    ['modsSetEnabled', ['sky', 'P1', false], 'mods_set_enabled', { modeId: 'sky', project: 'P1', enabled: false }],
    ['modsProject', ['sky', 'P1'], 'mods_project', { modeId: 'sky', project: 'P1' }],
    ['modsUpdates', ['sky'], 'mods_updates', { modeId: 'sky' }],
    ['modsUpdate', ['sky', 'P1'], 'mods_update', { modeId: 'sky', project: 'P1' }],
    ['modsSetVersion', ['sky', 'P1', 'V9'], 'mods_set_version', { modeId: 'sky', project: 'P1', version: 'V9' }],
  ];

  it('covers the 45 commands once each', () => {
    expect(new Set(cases.map(([, , cmd]) => cmd)).size).toBe(45);
    const methods = Object.keys(LauncherApi).filter((name) => !name.startsWith('on'));
    expect(methods.sort()).toEqual(cases.map(([method]) => method).sort());
  });

  it.each(cases)('%s sends %s with its arguments and hands back the answer', async (method, args, cmd, sent) => {
    answer(cmd, () => ({ echoed: cmd }));
    const call = LauncherApi[method] as (...a: unknown[]) => Promise<unknown>;
    await expect(call(...args)).resolves.toEqual({ echoed: cmd });
    expect(calls).toEqual([{ cmd, args: sent }]);
  });

  it.each([
    ['modsOverview', ['sky']],
    ['modsSearch', ['sky', '', null, 'downloads', 0]],
    ['modsImportSources', ['sky']],
    ['modsProject', ['sky', 'P1']],
    ['modsUpdates', ['sky']],
  ] as [keyof typeof LauncherApi, unknown[]][])('%s hands the signal of its view to the bridge', async (method, args) => {
    const view = new AbortController();
    const call = LauncherApi[method] as (...a: unknown[]) => Promise<unknown>;
    await call(...args, view.signal).catch(() => undefined);
    expect(calls[0]?.signal).toBe(view.signal);
  });

  it('passes rejections through untouched', async () => {
    const refusal = { code: 'busy', message: 'sky is installing' };
    answer('play', () => {
      throw refusal;
    });
    await expect(LauncherApi.play('sky')).rejects.toBe(refusal);
    await expect(LauncherApi.getFeed()).rejects.toBe('Command get_feed not found');
  });
});

describe('event subscriptions', () => {
  it('hands each callback its payload, the visibility flag alone, and nothing for a catalog change', async () => {
    const seen: unknown[][] = [];
    const stops = await Promise.all([
      LauncherApi.onModesChanged((...args: unknown[]) => seen.push(['modes', ...args])),
      LauncherApi.onProgress((event) => seen.push(['progress', event])),
      LauncherApi.onGameLog((lines) => seen.push(['log', lines])),
      LauncherApi.onGameState((state) => seen.push(['state', state])),
      LauncherApi.onMsLogin((event) => seen.push(['login', event])),
      LauncherApi.onVisibility((visible) => seen.push(['visible', visible])),
    ]);
    emit('tess://modes-changed', null);
    emit('tess://progress', { kind: 'stage', stage: 'java', background: false });
    emit('tess://game-log', [{ stream: 'stderr', line: 'boom' }]);
    emit('tess://game-state', { modeId: 'sky', state: 'running', background: false });
    emit('tess://ms-login', { state: 'cancelled' });
    emit('tess://visibility', { visible: false });
    expect(seen).toEqual([
      ['modes'],
      ['progress', { kind: 'stage', stage: 'java', background: false }],
      ['log', [{ stream: 'stderr', line: 'boom' }]],
      ['state', { modeId: 'sky', state: 'running', background: false }],
      ['login', { state: 'cancelled' }],
      ['visible', false],
    ]);

    stops.forEach((stop) => stop());
    expect(listener_count('tess://visibility')).toBe(0);
    emit('tess://visibility', { visible: true });
    expect(seen).toHaveLength(6);
  });
});
