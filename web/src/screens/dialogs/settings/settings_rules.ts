// The arithmetic and texts of the settings dialogs, apart from the screens: the memory sliders'
// ranges, the global value a mode follows, and the settings records the dialogs save.
import { MIN_MEMORY_MB, format_gigabytes, recommended_memory_mb } from '../../../api/helpers';
import type { GameMode, MemoryBudget, Settings } from '../../../api/types';
import { is_command_error } from '../../../api/helpers';

export const MEMORY_STEP_MB = 512;

/** How much of a memory slider's track is filled, in percent. */
export function memory_fill_percent(value: number, max_mb: number): number {
  if (max_mb <= MIN_MEMORY_MB) return 100;
  return ((value - MIN_MEMORY_MB) / (max_mb - MIN_MEMORY_MB)) * 100;
}

/** The global heap as the slider shows it: never beyond what this computer can give. */
export function shown_max_memory_mb(settings: Settings, budget: MemoryBudget): number {
  return Math.min(settings.maxMemoryMb, budget.maxMb);
}

/** Switching automatic memory also brings a global value the computer cannot give back in range. */
export function with_memory_auto(settings: Settings, on: boolean, budget: MemoryBudget): Settings {
  return { ...settings, memoryAuto: on, maxMemoryMb: shown_max_memory_mb(settings, budget) };
}

export interface SessionWords {
  launchAtLogin: string;
  launchAtLoginHint: string;
  closeToTray: string;
}

/** How the start-at-login and notification-area switches read on the system the launcher runs on:
 *  Windows names them itself; elsewhere they speak of the desktop session and its notification area. */
export function session_words(user_agent: string): SessionWords {
  if (/Windows/.test(user_agent)) {
    return {
      launchAtLogin: 'Ouvrir au démarrage de Windows',
      launchAtLoginHint: 'Démarre réduit dans la barre des tâches.',
      closeToTray: 'Garder ouvert dans la barre des tâches',
    };
  }
  return {
    launchAtLogin: 'Ouvrir au démarrage de la session',
    launchAtLoginHint: 'Démarre réduit dans la zone de notification.',
    closeToTray: 'Garder ouvert dans la zone de notification',
  };
}

export function memory_auto_hint(budget: MemoryBudget): string {
  const detected =
    budget.totalMb > 0
      ? `${format_gigabytes(Math.round(budget.totalMb / MEMORY_STEP_MB) * MEMORY_STEP_MB)} détectés sur cet ordinateur. `
      : '';
  return `${detected}Chaque mode reçoit ce qu'il lui faut, jusqu'à ${format_gigabytes(budget.maxMb)}.`;
}

export function purge_error_text(failure: unknown): string {
  const code = is_command_error(failure) ? failure.code : '';
  return code === 'already_running' || code === 'busy'
    ? 'Arrête la partie ou l\'installation en cours, puis réessaie.'
    : "Tout n'a pas pu être supprimé. Réessaie après avoir redémarré l'ordinateur.";
}

export interface GlobalMemory {
  value: number;
  word: 'automatique' | 'global';
}

/** What a mode gets when it follows the launcher-wide setting. */
export function global_memory(settings: Settings, mode: GameMode, budget: MemoryBudget): GlobalMemory {
  return settings.memoryAuto
    ? { value: recommended_memory_mb(mode, budget), word: 'automatique' }
    : { value: shown_max_memory_mb(settings, budget), word: 'global' };
}

export function stored_mode_memory(settings: Settings, mode_id: string): number | null {
  return settings.perMode[mode_id]?.maxMemoryMb ?? null;
}

/** The settings with one mode's own memory replaced; null makes the mode follow the global setting. */
export function with_mode_memory(settings: Settings, mode_id: string, override: number | null): Settings {
  return { ...settings, perMode: { ...settings.perMode, [mode_id]: { maxMemoryMb: override } } };
}
