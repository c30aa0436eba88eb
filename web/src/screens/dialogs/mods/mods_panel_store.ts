// The mods panel's one store for the whole page: the last overview read of each mode, the chosen
// section, the mod being changed with its download progress, and the warnings of the last install
// batch. It outlives the panel, and the import dialog reads the installed mods from it too. Overviews
// and read errors are kept per mode, so that a late read of one mode never shows in another's panel.
import { create } from 'zustand';
import { LauncherApi } from '../../../api/launcher_api';
import type { ModsOverview } from '../../../api/types';
import { mods_error_text } from '../../../errors/error_titles';

export type ModsSection = 'browse' | 'import' | 'installed' | 'pack';

export interface ModsPanelState {
  overviews: Readonly<Record<string, ModsOverview>>;
  section: ModsSection;
  loading: boolean;
  errors: Readonly<Record<string, string>>;
  busy: string | null;
  progress: number | null;
  warnings: string[];
  batchRunning: boolean;
}

export interface ModsPanelActions {
  setSection(section: ModsSection): void;
  setBusy(project: string | null): void;
  setProgress(value: number): void;
  setWarnings(warnings: string[]): void;
  refresh(modeId: string, signal?: AbortSignal): Promise<void>;
  mutate(modeId: string, project: string, action: () => Promise<unknown>): Promise<void>;
  remove(modeId: string, project: string): Promise<void>;
}

export type ModsPanelStore = ModsPanelState & ModsPanelActions;

export function initial_mods_panel_state(): ModsPanelState {
  return { overviews: {}, section: 'browse', loading: false, errors: {}, busy: null, progress: null, warnings: [], batchRunning: false };
}

/** The last overview read for the mode, or null. */
export function overview_of(state: ModsPanelState, modeId: string): ModsOverview | null {
  return state.overviews[modeId] ?? null;
}

/** The text of the mode's last failed read, or null once a read succeeded. */
export function error_of(state: ModsPanelState, modeId: string): string | null {
  return state.errors[modeId] ?? null;
}

function without<T>(map: Readonly<Record<string, T>>, key: string): Record<string, T> {
  const { [key]: _, ...rest } = map;
  return rest;
}

export const use_mods_panel_store = create<ModsPanelStore>()((set, get) => ({
  ...initial_mods_panel_state(),

  setSection: (section) => set({ section }),
  setBusy: (project) => set({ busy: project, progress: project === null ? null : 0 }),
  setProgress: (value) => set({ progress: value }),
  setWarnings: (warnings) => set({ warnings }),

  refresh: async (modeId, signal) => {
    set({ loading: true, errors: without(get().errors, modeId) });
    try {
      const overview = await LauncherApi.modsOverview(modeId, signal);
      set({ overviews: { ...get().overviews, [modeId]: overview }, loading: false });
    } catch (failure) {
      // A read given up (its panel closed) says nothing of the mode's mods.
      if (signal?.aborted) set({ loading: false });
      else set({ errors: { ...get().errors, [modeId]: mods_error_text(failure) }, loading: false });
    }
  },

  mutate: async (modeId, project, action) => {
    set({ busy: project, progress: 0 });
    const had_overview = overview_of(get(), modeId) !== null;
    let failure: { value: unknown } | null = null;
    try {
      await action();
    } catch (value) {
      failure = { value };
    }
    await get().refresh(modeId);
    // After a change the list on screen stays when only its re-read failed.
    if (had_overview && error_of(get(), modeId) !== null) set({ errors: without(get().errors, modeId) });
    set({ busy: null, progress: null });
    if (failure) throw failure.value;
  },

  remove: async (modeId, project) => {
    const before = overview_of(get(), modeId);
    const optimistic = before && { ...before, installed: before.installed.filter((mod) => mod.project !== project) };
    if (optimistic) set({ overviews: { ...get().overviews, [modeId]: optimistic } });
    try {
      await get().mutate(modeId, project, () => LauncherApi.modsRemove(modeId, project));
    } catch (failure) {
      if (before && overview_of(get(), modeId) === optimistic) set({ overviews: { ...get().overviews, [modeId]: before } });
      throw failure;
    }
  },
}));
