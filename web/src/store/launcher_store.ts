// The main window's one state: what the launcher knows (modes, accounts, settings), what the current
// game operation is doing, and the network data of the main screen. Screens read slices of it and
// change it only through its actions; every action replaces the keys it changes with new values.
import { create } from 'zustand';
import { DEFAULT_SETTINGS, is_busy_state } from '../api/helpers';
import type {
  AccountsView,
  Account,
  CommandError,
  FeedEntry,
  GameMode,
  GameStatePayload,
  InstallStage,
  InstallStatusView,
  NewsPage,
  ProgressEvent,
  ServerState,
  Settings,
  TessalyProfile,
} from '../api/types';

export interface ProgressRecord {
  stage: InstallStage | null;
  doneFiles: number;
  totalFiles: number;
  doneBytes: number;
  totalBytes: number;
}

export const EMPTY_PROGRESS: ProgressRecord = { stage: null, doneFiles: 0, totalFiles: 0, doneBytes: 0, totalBytes: 0 };

export interface BackgroundUpdate {
  modeId: string;
  percent: number;
}

export interface UpdateOutcome {
  error: CommandError | null;
  at: number;
}

export interface TessalyState {
  uuid: string;
  profile: TessalyProfile | null;
}

export interface LauncherState {
  modes: GameMode[];
  selectedModeId: string | null;
  accounts: AccountsView;
  settings: Settings;
  game: GameStatePayload | null;
  progress: ProgressRecord | null;
  backgroundUpdate: BackgroundUpdate | null;
  lastUpdate: Record<string, UpdateOutcome>;
  players: Record<string, number>;
  serverState: Record<string, ServerState>;
  news: Record<string, NewsPage>;
  feed: FeedEntry[];
  discordOnline: number | null;
  tessaly: TessalyState | null;
  installStatus: Record<string, InstallStatusView>;
  playtime: Record<string, number>;
}

export interface LauncherActions {
  setModes(modes: GameMode[]): void;
  reorderModes(ids: string[]): void;
  selectMode(id: string | null): void;
  setAccounts(view: AccountsView): void;
  setSettings(settings: Settings): void;
  setPlayers(players: Record<string, number>): void;
  setServerState(states: Record<string, ServerState>): void;
  setNews(modeId: string, page: NewsPage): void;
  setFeed(feed: FeedEntry[]): void;
  setDiscordOnline(count: number | null): void;
  setTessaly(tessaly: TessalyState | null): void;
  setInstallStatus(modeId: string, status: InstallStatusView): void;
  setPlaytime(modeId: string, ms: number): void;
  applyGameState(payload: GameStatePayload): void;
  applyProgress(event: ProgressEvent): void;
  selectedMode(): GameMode | null;
  activeAccount(): Account | null;
  canPlay(modeId: string): boolean;
  progressPercent(): number;
  activityPercent(modeId: string): number;
}

export type LauncherStore = LauncherState & LauncherActions;

/** done out of total as a whole percentage, halves rounded up, never above 100. */
export function percent_of(done: number, total: number): number {
  if (total <= 0) return 0;
  return Math.min(100, Math.round((done * 100) / total));
}

export function progress_percent(record: ProgressRecord): number {
  return record.totalBytes > 0
    ? percent_of(record.doneBytes, record.totalBytes)
    : percent_of(record.doneFiles, record.totalFiles);
}

export function initial_launcher_state(): LauncherState {
  return {
    modes: [],
    selectedModeId: null,
    accounts: { active: null, accounts: [] },
    settings: DEFAULT_SETTINGS,
    game: null,
    progress: null,
    backgroundUpdate: null,
    lastUpdate: {},
    players: {},
    serverState: {},
    news: {},
    feed: [],
    discordOnline: null,
    tessaly: null,
    installStatus: {},
    playtime: {},
  };
}

function background_game_state(state: LauncherState, payload: GameStatePayload): Partial<LauncherState> {
  if (payload.state === 'updating') return { backgroundUpdate: { modeId: payload.modeId, percent: 0 } };
  if (payload.state !== 'stopped') return {};
  const backgroundUpdate = state.backgroundUpdate?.modeId === payload.modeId ? null : state.backgroundUpdate;
  // A skipped run has no outcome: the mode's last one stands.
  if (payload.skipped) return { backgroundUpdate };
  return {
    backgroundUpdate,
    lastUpdate: { ...state.lastUpdate, [payload.modeId]: { error: payload.error ?? null, at: Date.now() } },
  };
}

function background_progress(state: LauncherState, event: ProgressEvent): Partial<LauncherState> {
  const update = state.backgroundUpdate;
  if (!update) return {};
  if (event.kind === 'stage') return { backgroundUpdate: { ...update, percent: 0 } };
  if (event.kind !== 'files') return {};
  const percent = progress_percent({
    stage: null,
    doneFiles: event.done_files,
    totalFiles: event.total_files,
    doneBytes: event.done_bytes,
    totalBytes: event.total_bytes,
  });
  return { backgroundUpdate: { ...update, percent } };
}

function foreground_progress(state: LauncherState, event: ProgressEvent): Partial<LauncherState> {
  const current = state.progress ?? EMPTY_PROGRESS;
  if (event.kind === 'stage') return { progress: { ...EMPTY_PROGRESS, stage: event.stage } };
  if (event.kind === 'files') {
    return {
      progress: {
        stage: current.stage,
        doneFiles: event.done_files,
        totalFiles: event.total_files,
        doneBytes: event.done_bytes,
        totalBytes: event.total_bytes,
      },
    };
  }
  return { progress: null };
}

export const use_launcher_store = create<LauncherStore>()((set, get) => ({
  ...initial_launcher_state(),

  setModes: (modes) =>
    set((state) => ({
      modes: [...modes],
      selectedModeId: modes.some((mode) => mode.id === state.selectedModeId)
        ? state.selectedModeId
        : (modes[0]?.id ?? null),
    })),
  reorderModes: (ids) =>
    set((state) => ({
      modes: ids.flatMap((id) => {
        const mode = state.modes.find((candidate) => candidate.id === id);
        return mode ? [mode] : [];
      }),
    })),
  selectMode: (id) => set({ selectedModeId: id }),
  setAccounts: (view) => set({ accounts: view }),
  setSettings: (settings) => set({ settings }),
  setPlayers: (players) => set({ players: { ...players } }),
  setServerState: (states) => set({ serverState: { ...states } }),
  setNews: (modeId, page) => set((state) => ({ news: { ...state.news, [modeId]: page } })),
  setFeed: (feed) => set({ feed: [...feed] }),
  setDiscordOnline: (count) => set({ discordOnline: count }),
  setTessaly: (tessaly) => set({ tessaly }),
  setInstallStatus: (modeId, status) =>
    set((state) => ({ installStatus: { ...state.installStatus, [modeId]: status } })),
  setPlaytime: (modeId, ms) => set((state) => ({ playtime: { ...state.playtime, [modeId]: ms } })),

  applyGameState: (payload) =>
    set((state) => {
      if (payload.background) return background_game_state(state, payload);
      return {
        game: payload,
        progress: is_busy_state(payload.state) ? (state.progress ?? EMPTY_PROGRESS) : null,
      };
    }),
  applyProgress: (event) =>
    set((state) => (event.background ? background_progress(state, event) : foreground_progress(state, event))),

  selectedMode: () => {
    const { modes, selectedModeId } = get();
    return modes.find((mode) => mode.id === selectedModeId) ?? null;
  },
  activeAccount: () => {
    const { active, accounts } = get().accounts;
    return accounts.find((account) => account.uuid === active) ?? null;
  },
  canPlay: (modeId) => {
    const state = get();
    const mode = state.modes.find((candidate) => candidate.id === modeId);
    const account = state.activeAccount();
    if (!mode || !account || !mode.available) return false;
    if (state.game && state.game.state !== 'stopped') return false;
    return mode.accounts.includes(account.kind);
  },
  progressPercent: () => {
    const { progress } = get();
    return progress ? progress_percent(progress) : 0;
  },
  activityPercent: (modeId) => {
    const { progress, backgroundUpdate } = get();
    if (progress && progress.stage !== null) return progress_percent(progress);
    if (backgroundUpdate?.modeId === modeId) return backgroundUpdate.percent;
    return 0;
  },
}));
