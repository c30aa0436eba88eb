// Small helpers shared by the screens of both windows: failure and state tests, art addresses,
// the heap arithmetic that mirrors the shell's, and player-head addresses.
import { scheme_src } from './desktop';
import { LauncherApi } from './launcher_api';
import type { Account, CommandError, GameMode, GameState, MemoryBudget, Settings } from './types';

export const DEFAULT_SETTINGS: Settings = {
  memoryAuto: true,
  maxMemoryMb: 4096,
  perMode: {},
  modeOrder: [],
  launchAtLogin: true,
  closeToTray: true,
  discordPresence: true,
};

export const MIN_MEMORY_MB = 1024;

export const FALLBACK_MEMORY_BUDGET: MemoryBudget = { totalMb: 0, maxMb: 16384 };

export const BUSY_STATES: readonly GameState[] = ['installing', 'updating', 'verifying'];

// Public player-head renderers; the pages' image policy lists both hosts.
export const AVATAR_SERVICE = 'https://mc-heads.net';
export const HELM_SERVICE = 'https://minotar.net';

export function is_command_error(value: unknown): value is CommandError {
  return typeof value === 'object' && value !== null && 'code' in value && 'message' in value;
}

export function is_busy_state(state: string | null | undefined): boolean {
  return state !== undefined && state !== null && (BUSY_STATES as readonly string[]).includes(state);
}

/** The address under which the web view loads a mode picture from the launcher's art cache. */
export function art_url(url: string): string {
  try {
    return scheme_src('tess-art', url);
  } catch {
    return url;
  }
}

export function clamp_memory_mb(value: number, budget: MemoryBudget): number {
  return Math.min(Math.max(value, MIN_MEMORY_MB), budget.maxMb);
}

export function effective_memory_mb(settings: Settings, mode: GameMode, budget: MemoryBudget): number {
  const own = settings.perMode[mode.id]?.maxMemoryMb;
  if (own !== undefined && own !== null) return clamp_memory_mb(own, budget);
  return clamp_memory_mb(settings.memoryAuto ? mode.recommendedRamMb : settings.maxMemoryMb, budget);
}

export function recommended_memory_mb(mode: GameMode, budget: MemoryBudget): number {
  return clamp_memory_mb(mode.recommendedRamMb, budget);
}

export function format_gigabytes(mb: number): string {
  const gigabytes = mb / 1024;
  const text = mb % 1024 === 0 ? String(gigabytes) : gigabytes.toFixed(1).replace('.', ',');
  return `${text} Go`;
}

let memory_budget: Promise<MemoryBudget> | null = null;

/** The machine's memory budget, asked for once per page however many screens want it. */
export function load_memory_budget(): Promise<MemoryBudget> {
  if (memory_budget) return memory_budget;
  const pending: Promise<MemoryBudget> = Promise.resolve()
    .then(() => LauncherApi.getMemoryBudget())
    .then(
      (budget) => budget ?? FALLBACK_MEMORY_BUDGET,
      () => {
        // A failed answer is not kept: the next caller asks again.
        if (memory_budget === pending) memory_budget = null;
        return FALLBACK_MEMORY_BUDGET;
      },
    );
  memory_budget = pending;
  return pending;
}

function head_key(account: Account): string {
  return encodeURIComponent(account.kind === 'microsoft' ? account.uuid.replaceAll('-', '') : account.username);
}

export function avatar_url_for_uuid(uuid: string, size = 32): string {
  return `${AVATAR_SERVICE}/avatar/${encodeURIComponent(uuid.replaceAll('-', ''))}/${size}`;
}

export function account_avatar_url(account: Account, size = 64): string {
  return `${AVATAR_SERVICE}/avatar/${head_key(account)}/${size}`;
}

export function account_helm_url(account: Account, size = 64): string {
  return `${HELM_SERVICE}/helm/${head_key(account)}/${size}.png`;
}
