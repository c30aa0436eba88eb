import { describe, expect, it } from 'vitest';
import type { Account, CommandError, GameMode, GameStatePayload, InstallStatusView } from '../../api/types';
import { EMPTY_PROGRESS } from '../../store/launcher_store';
import {
  busy_fill_percent,
  format_bytes,
  format_playtime,
  mode_is_idle,
  mode_menu_shown,
  play_button_model,
  rail_indicator,
  rail_status,
  status_area,
  type ModeFacts,
} from './mode_text';

const mode: GameMode = {
  id: 'sky',
  name: 'Skyblock',
  tagline: 'Île',
  minecraft: '1.21.4',
  server: { host: 'sky.example', port: 25565 },
  accounts: ['microsoft'],
  accent: '#e8752a',
  recommendedRamMb: 4096,
  available: true,
  art: { icon: 'i', logoHeight: 0, backdrop: { kind: 'aurora', base: '#000000', blobs: [] }, tint: ['#000000', '#111111'] },
};

const crash: CommandError = { code: 'game_crashed', message: 'exit 1' };
const offline: Account = { kind: 'offline', username: 'Zoé', uuid: 'u1' };
const microsoft: Account = { kind: 'microsoft', username: 'Max', uuid: 'u2' };

function facts(change: Partial<ModeFacts> = {}): ModeFacts {
  return { mode, game: null, otherActive: false, installStatus: { state: 'ready' }, lastUpdate: null, canPlay: true, percent: 0, ...change };
}

const game = (state: GameStatePayload['state'], error?: CommandError): GameStatePayload => ({
  modeId: 'sky',
  state,
  background: false,
  ...(error ? { error } : {}),
});
const update_available: InstallStatusView = { state: 'updateAvailable', installed: '1.21.3' };

describe('play button', () => {
  it.each([
    ['an unavailable mode, even while running', facts({ mode: { ...mode, available: false }, game: game('running') }), { kind: 'soon' }],
    ['its own game running', facts({ game: game('running') }), { kind: 'stop' }],
    ['an install under way', facts({ game: game('installing'), percent: 42 }), { kind: 'busy', label: 'Installation', percent: 42 }],
    ['an update under way', facts({ game: game('updating') }), { kind: 'busy', label: 'Mise à jour', percent: 0 }],
    ['a check under way', facts({ game: game('verifying'), percent: 7 }), { kind: 'busy', label: 'Vérification', percent: 7 }],
    ['an unknown install status', facts({ installStatus: null }), { kind: 'install', disabled: false }],
    ['not installed while another game runs', facts({ installStatus: { state: 'notInstalled' }, otherActive: true }), { kind: 'install', disabled: true }],
    ['a failed background update', facts({ installStatus: update_available, lastUpdate: { error: crash, at: 1 } }), { kind: 'update', disabled: false }],
    ['an update available that did not fail', facts({ installStatus: update_available, lastUpdate: { error: null, at: 1 } }), { kind: 'play', disabled: false }],
    ['ready but not playable', facts({ canPlay: false }), { kind: 'play', disabled: true }],
    ['ready while another game runs', facts({ otherActive: true }), { kind: 'play', disabled: true }],
    ['a stopped game with an error', facts({ game: game('stopped', crash) }), { kind: 'play', disabled: false }],
  ])('for %s', (_, given, expected) => {
    expect(play_button_model(given)).toEqual(expected);
  });

  it('keeps the busy fill visible below 3 %', () => {
    expect([0, 2, 3, 57, 100].map(busy_fill_percent)).toEqual([3, 3, 3, 57, 100]);
  });
});

describe('status area', () => {
  const progress = { ...EMPTY_PROGRESS };
  it.each([
    ['no stage yet', facts({ game: game('installing') }), progress, microsoft, undefined, { kind: 'progress', label: 'Préparation', detail: 'Connexion aux serveurs Mojang…' }],
    ['files only', facts({ game: game('installing') }), { ...progress, stage: 'libraries' as const, doneFiles: 3, totalFiles: 40 }, microsoft, undefined, { kind: 'progress', label: 'Bibliothèques', detail: '3 fichiers sur 40' }],
    ['bytes known', facts({ game: game('updating') }), { ...progress, stage: 'client' as const, doneFiles: 1, totalFiles: 2, doneBytes: 1536, totalBytes: 1048576 }, microsoft, undefined, { kind: 'progress', label: 'Téléchargement du jeu', detail: '1,5 Ko sur 1,0 Mo' }],
    ['a crash', facts({ game: game('stopped', crash) }), null, microsoft, 'offline' as const, { kind: 'error', error: crash }],
    ['a failed update', facts({ installStatus: update_available, lastUpdate: { error: crash, at: 1 } }), null, microsoft, undefined, { kind: 'error', error: crash }],
    ['no account', facts(), null, null, 'maintenance' as const, { kind: 'text', text: 'Ajoute un compte pour jouer.' }],
    ['an account of the wrong kind', facts(), null, offline, undefined, { kind: 'text', text: 'Ce serveur demande un compte Microsoft.' }],
    ['maintenance', facts(), null, microsoft, 'maintenance' as const, { kind: 'maintenance' }],
    ['offline', facts(), null, microsoft, 'offline' as const, { kind: 'offline' }],
    ['nothing to say', facts(), null, microsoft, 'online' as const, null],
  ])('shows %s', (_, given, record, account, server, expected) => {
    expect(status_area(given, record, account, server)).toEqual(expected);
  });
});

describe('rail', () => {
  it('picks the first matching status line', () => {
    expect(rail_status({ ...mode, available: false }, 'maintenance', 4)).toEqual({ kind: 'soon' });
    expect(rail_status(mode, 'maintenance', 4)).toEqual({ kind: 'maintenance' });
    expect(rail_status(mode, 'offline', 4)).toEqual({ kind: 'offline' });
    expect(rail_status(mode, 'online', 0)).toEqual({ kind: 'live', count: 0 });
    expect(rail_status(mode, undefined, undefined)).toEqual({ kind: 'unknown' });
  });

  it('marks a running update before a failed one', () => {
    const failed = { installStatus: update_available, lastUpdate: { error: crash, at: 1 } };
    expect(rail_indicator(true, failed)).toBe('updating');
    expect(rail_indicator(false, failed)).toBe('retry');
    expect(rail_indicator(false, { installStatus: { state: 'ready' }, lastUpdate: { error: crash, at: 1 } })).toBe('chevron');
  });
});

describe('mode menu', () => {
  it('exists for an installed mode or a game under way, and offers repair only when idle', () => {
    expect(mode_menu_shown({ installStatus: null, game: null })).toBe(false);
    expect(mode_menu_shown({ installStatus: { state: 'notInstalled' }, game: game('stopped') })).toBe(false);
    expect(mode_menu_shown({ installStatus: { state: 'notInstalled' }, game: game('installing') })).toBe(true);
    expect(mode_menu_shown({ installStatus: { state: 'ready' }, game: null })).toBe(true);
    expect([null, game('stopped'), game('running'), game('verifying')].map(mode_is_idle)).toEqual([true, true, false, false]);
  });
});

describe('formats', () => {
  it.each([
    [59_000, '1 min de jeu'],
    [10 * 60_000, '10 min de jeu'],
    [3_600_000, '1 h de jeu'],
    [5_400_000, '1,5 h de jeu'],
    [36_000_000, '10 h de jeu'],
    [12.4 * 3_600_000, '12 h de jeu'],
  ])('playtime of %d ms is %s', (ms, text) => {
    expect(format_playtime(ms)).toBe(text);
  });

  it.each([
    [-5, '0 o'],
    [0, '0 o'],
    [1023, '1023 o'],
    [1536, '1,5 Ko'],
    [1048576, '1,0 Mo'],
    [5 * 1024 ** 3, '5,0 Go'],
    [3 * 1024 ** 4, '3072,0 Go'],
  ])('%d bytes is %s', (bytes, text) => {
    expect(format_bytes(bytes)).toBe(text);
  });
});
