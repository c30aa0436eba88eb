// The mods panel's one store for the whole page: the last overview read, the chosen section, the mod
// being changed with its download progress, and the warnings of the last install batch. It outlives
// the panel, and the import dialog reads the installed mods from it too.
import { create } from 'zustand';
import { LauncherApi } from '../../../api/launcher_api';
import type { ModsOverview } from '../../../api/types';
import { mods_error_text } from '../../../errors/error_titles';

export type ModsSection = 'browse' | 'import' | 'installed' | 'pack';

export interface ModsPanelState {
  overview: ModsOverview | null;
  section: ModsSection;
  loading: boolean;
  error: string | null;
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
  refresh(modeId: string): Promise<void>;
  mutate(modeId: string, project: string, action: () => Promise<unknown>): Promise<void>;
  remove(modeId: string, project: string): Promise<void>;
}

export type ModsPanelStore = ModsPanelState & ModsPanelActions;

export function initial_mods_panel_state(): ModsPanelState {
  return { overview: null, section: 'browse', loading: false, error: null, busy: null, progress: null, warnings: [], batchRunning: false };
}

export const use_mods_panel_store = create<ModsPanelStore>()((set, get) => ({
  ...initial_mods_panel_state(),

  setSection: (section) => set({ section }),
  setBusy: (project) => set({ busy: project, progress: project === null ? null : 0 }),
  setProgress: (value) => set({ progress: value }),
  setWarnings: (warnings) => set({ warnings }),

  refresh: async (modeId) => {
    set({ loading: true, error: null });
    try {
      const overview = await LauncherApi.modsOverview(modeId);
      set({ overview, loading: false });
    } catch (failure) {
      set({ error: mods_error_text(failure), loading: false });
    }
  },

  mutate: async (modeId, project, action) => {
    set({ busy: project, progress: 0 });
    const had_overview = get().overview !== null;
    let failure: { value: unknown } | null = null;
    try {
      await action();
    } catch (value) {
      failure = { value };
    }
    await get().refresh(modeId);
    // After a change the list on screen stays when only its re-read failed.
    if (had_overview && get().error !== null) set({ error: null });
    set({ busy: null, progress: null });
    if (failure) throw failure.value;
  },

  remove: async (modeId, project) => {
    const before = get().overview;
    const optimistic = before && { ...before, installed: before.installed.filter((mod) => mod.project !== project) };
    if (optimistic) set({ overview: optimistic });
    try {
      await get().mutate(modeId, project, () => LauncherApi.modsRemove(modeId, project));
    } catch (failure) {
      if (optimistic && get().overview === optimistic) set({ overview: before });
      throw failure;
    }
  },
}));
