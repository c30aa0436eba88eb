// What the main screen says about one mode: stage and state words, playtime and sizes, and the
// first-match rules that pick the rail's status line, the play button and the status area.
import { is_busy_state } from '../../api/helpers';
import type {
  Account,
  CommandError,
  GameMode,
  GameState,
  GameStatePayload,
  InstallStage,
  InstallStatusView,
  ServerState,
} from '../../api/types';
import type { ProgressRecord, UpdateOutcome } from '../../store/launcher_store';

export const STAGE_LABELS: Readonly<Record<InstallStage, string>> = {
  resolving_version: 'Vérification de la version',
  java: 'Préparation de Java',
  loader: 'Installation de Fabric',
  client: 'Téléchargement du jeu',
  libraries: 'Bibliothèques',
  assets: 'Ressources du jeu',
  mods: 'Mods du mode',
  launching: 'Lancement',
};

export const BUSY_STATE_LABELS: Readonly<Partial<Record<GameState, string>>> = {
  installing: 'Installation',
  updating: 'Mise à jour',
  verifying: 'Vérification',
};

export const UPDATE_DONE_FLASH_MS = 4000;

const HOUR_MS = 3_600_000;

export function format_playtime(ms: number): string {
  const hours = ms / HOUR_MS;
  if (hours < 1) return `${Math.max(1, Math.round(ms / 60_000))} min de jeu`;
  if (hours < 10) return `${hours.toFixed(1).replace(/\.0$/, '').replace('.', ',')} h de jeu`;
  return `${Math.round(hours)} h de jeu`;
}

const BYTE_UNITS = ['o', 'Ko', 'Mo', 'Go'] as const;

export function format_bytes(bytes: number): string {
  if (bytes <= 0) return '0 o';
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < BYTE_UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  const text = unit === 0 ? String(Math.round(value)) : value.toFixed(1).replace('.', ',');
  return `${text} ${BYTE_UNITS[unit]}`;
}

/** What one mode looks like to the screen: the store's facts about it, gathered once per render. */
export interface ModeFacts {
  mode: GameMode;
  /** The store's game when it belongs to this mode. */
  game: GameStatePayload | null;
  /** A game of another mode is under way (not stopped). */
  otherActive: boolean;
  installStatus: InstallStatusView | null;
  lastUpdate: UpdateOutcome | null;
  canPlay: boolean;
  percent: number;
}

function update_failed(facts: ModeFacts): boolean {
  return facts.installStatus?.state === 'updateAvailable' && (facts.lastUpdate?.error ?? null) !== null;
}

export type PlayButtonModel =
  | { kind: 'soon' }
  | { kind: 'stop' }
  | { kind: 'busy'; label: string; percent: number }
  | { kind: 'install' | 'update' | 'play'; disabled: boolean };

export function play_button_model(facts: ModeFacts): PlayButtonModel {
  const state = facts.game?.state;
  if (!facts.mode.available) return { kind: 'soon' };
  if (state === 'running') return { kind: 'stop' };
  if (state && is_busy_state(state)) return { kind: 'busy', label: BUSY_STATE_LABELS[state] ?? '', percent: facts.percent };
  const status = facts.installStatus?.state;
  if (status === undefined || status === 'notInstalled') return { kind: 'install', disabled: facts.otherActive };
  if (update_failed(facts)) return { kind: 'update', disabled: facts.otherActive };
  return { kind: 'play', disabled: !facts.canPlay || facts.otherActive };
}

/** The width of the busy button's fill, in percent: never so thin that it cannot be seen. */
export function busy_fill_percent(percent: number): number {
  return Math.max(percent, 3);
}

export type RailStatus =
  | { kind: 'soon' }
  | { kind: 'maintenance' }
  | { kind: 'offline' }
  | { kind: 'live'; count: number }
  | { kind: 'unknown' };

export function rail_status(mode: GameMode, server: ServerState | undefined, players: number | undefined): RailStatus {
  if (!mode.available) return { kind: 'soon' };
  if (server === 'maintenance') return { kind: 'maintenance' };
  if (server === 'offline') return { kind: 'offline' };
  if (players !== undefined) return { kind: 'live', count: players };
  return { kind: 'unknown' };
}

export type RailIndicator = 'updating' | 'retry' | 'chevron';

export function rail_indicator(updating: boolean, facts: Pick<ModeFacts, 'installStatus' | 'lastUpdate'>): RailIndicator {
  if (updating) return 'updating';
  if (facts.installStatus?.state === 'updateAvailable' && (facts.lastUpdate?.error ?? null) !== null) return 'retry';
  return 'chevron';
}

export type StatusArea =
  | { kind: 'progress'; label: string; detail: string }
  | { kind: 'error'; error: CommandError }
  | { kind: 'text'; text: string }
  | { kind: 'maintenance' }
  | { kind: 'offline' }
  | null;

function progress_detail(progress: ProgressRecord): string {
  if (progress.totalBytes > 0) return `${format_bytes(progress.doneBytes)} sur ${format_bytes(progress.totalBytes)}`;
  if (progress.totalFiles > 0) return `${progress.doneFiles} fichiers sur ${progress.totalFiles}`;
  return 'Connexion aux serveurs Mojang…';
}

export function status_area(
  facts: ModeFacts,
  progress: ProgressRecord | null,
  account: Account | null,
  server: ServerState | undefined,
): StatusArea {
  const game = facts.game;
  if (game && is_busy_state(game.state) && progress) {
    return {
      kind: 'progress',
      label: progress.stage ? STAGE_LABELS[progress.stage] : 'Préparation',
      detail: progress_detail(progress),
    };
  }
  if (game?.state === 'stopped' && game.error) return { kind: 'error', error: game.error };
  const update_error = facts.lastUpdate?.error;
  if (facts.installStatus?.state === 'updateAvailable' && update_error) return { kind: 'error', error: update_error };
  if (!account) return { kind: 'text', text: 'Ajoute un compte pour jouer.' };
  if (!facts.mode.accounts.includes(account.kind)) return { kind: 'text', text: 'Ce serveur demande un compte Microsoft.' };
  if (server === 'maintenance') return { kind: 'maintenance' };
  if (server === 'offline') return { kind: 'offline' };
  return null;
}

/** The mode menu exists for an installed mode, or while this mode's game is in any state but stopped. */
export function mode_menu_shown(facts: Pick<ModeFacts, 'installStatus' | 'game'>): boolean {
  const status = facts.installStatus?.state;
  if (status !== undefined && status !== 'notInstalled') return true;
  return facts.game !== null && facts.game.state !== 'stopped';
}

/** Repair and uninstall are offered only while this mode has no game operation under way. */
export function mode_is_idle(game: GameStatePayload | null): boolean {
  return game === null || game.state === 'stopped';
}
