// The launcher's commands and events as the screens use them. Each method forwards its arguments,
// under the dispatcher's keys, and hands back the native promise as it is: no time-out, no retry,
// no caching; failures are left to the caller. The mods reads take the signal of the view that shows
// them: once it aborts (the view has gone, or shows another project) the launcher gives the read up.
import { invoke, listen, type Unlisten } from './desktop';
import type {
  Account,
  AccountLink,
  AccountsView,
  DeviceCodeView,
  FeedEntry,
  GameMode,
  GameStatePayload,
  InstallPlan,
  InstallStatusView,
  LogLine,
  MemoryBudget,
  ModImportSource,
  ModsOverview,
  MsLoginEvent,
  NewsPage,
  OptionsSource,
  PackImportResult,
  PackKind,
  PackSource,
  PingResult,
  PlayersView,
  ProgressEvent,
  ProjectVersionsView,
  SearchPageView,
  Settings,
} from './types';

const EVENTS = {
  modesChanged: 'tess://modes-changed',
  progress: 'tess://progress',
  gameLog: 'tess://game-log',
  gameState: 'tess://game-state',
  msLogin: 'tess://ms-login',
  visibility: 'tess://visibility',
} as const;

export const LauncherApi = {
  getModes: () => invoke<GameMode[]>('get_modes'),
  setModeOrder: (order: string[]) => invoke<null>('set_mode_order', { order }),
  getAccounts: () => invoke<AccountsView>('get_accounts'),
  addOfflineAccount: (username: string) => invoke<Account>('add_offline_account', { username }),
  setActiveAccount: (uuid: string) => invoke<null>('set_active_account', { uuid }),
  removeAccount: (uuid: string) => invoke<null>('remove_account', { uuid }),
  beginMicrosoftLogin: () => invoke<DeviceCodeView>('begin_microsoft_login'),
  cancelMicrosoftLogin: () => invoke<null>('cancel_microsoft_login'),
  openExternal: (url: string) => invoke<null>('open_external', { url }),
  play: (modeId: string) => invoke<null>('play', { modeId }),
  stopGame: () => invoke<null>('stop_game'),
  getGame: () => invoke<GameStatePayload | null>('get_game'),
  getSettings: () => invoke<Settings>('get_settings'),
  getMemoryBudget: () => invoke<MemoryBudget | null>('get_memory_budget'),
  purgeData: () => invoke<null>('purge_data'),
  setSettings: (settings: Settings) => invoke<Settings>('set_settings', { settings }),
  openWeb: (label: string, url: string, title: string) => invoke<null>('open_web', { label, url, title }),
  getLauncherVersion: () => invoke<string>('get_launcher_version'),
  pingMode: (modeId: string) => invoke<PingResult>('ping_mode', { modeId }),
  getDiscordOnline: () => invoke<number | null>('get_discord_online'),
  getPlayerCounts: () => invoke<PlayersView>('get_player_counts'),
  getFeed: () => invoke<FeedEntry[]>('get_feed'),
  getModeNews: (modeId: string) => invoke<NewsPage>('get_mode_news', { modeId }),
  getTessalyAccount: (uuid: string) => invoke<AccountLink>('get_tessaly_account', { uuid }),
  getInstallStatus: (modeId: string) => invoke<InstallStatusView>('get_install_status', { modeId }),
  install: (modeId: string) => invoke<null>('install', { modeId }),
  repair: (modeId: string) => invoke<null>('repair', { modeId }),
  getPlaytime: (modeId: string) => invoke<number>('get_playtime', { modeId }),
  openConsole: () => invoke<null>('open_console'),
  getOptionsSources: (modeId: string) => invoke<OptionsSource[]>('get_options_sources', { modeId }),
  importOptions: (modeId: string, path: string) => invoke<null>('import_options', { modeId, path }),
  uninstall: (modeId: string) => invoke<null>('uninstall', { modeId }),
  packsSources: (modeId: string, kind: PackKind) => invoke<PackSource[]>('packs_sources', { modeId, kind }),
  packsImport: (modeId: string, kind: PackKind, paths: string[]) =>
    invoke<PackImportResult>('packs_import', { modeId, kind, paths }),
  modsOverview: (modeId: string, signal?: AbortSignal) => invoke<ModsOverview>('mods_overview', { modeId }, signal),
  modsSearch: (modeId: string, query: string, category: string | null, sort: string, offset: number, signal?: AbortSignal) =>
    invoke<SearchPageView>('mods_search', { modeId, query, category, sort, offset }, signal),
  modsImportSources: (modeId: string, signal?: AbortSignal) =>
    invoke<ModImportSource[]>('mods_import_sources', { modeId }, signal),
  modsInstall: (modeId: string, project: string) => invoke<InstallPlan>('mods_install', { modeId, project }),
  modsForceImport: (modeId: string, paths: string[]) => invoke<string[]>('mods_force_import', { modeId, paths }),
  modsRemove: (modeId: string, project: string) => invoke<string[]>('mods_remove', { modeId, project }),
  modsSetEnabled: (modeId: string, project: string, enabled: boolean) =>
    invoke<null>('mods_set_enabled', { modeId, project, enabled }),
  modsProject: (modeId: string, project: string, signal?: AbortSignal) =>
    invoke<ProjectVersionsView>('mods_project', { modeId, project }, signal),
  modsUpdates: (modeId: string, signal?: AbortSignal) => invoke<Record<string, string>>('mods_updates', { modeId }, signal),
  modsUpdate: (modeId: string, project: string) => invoke<null>('mods_update', { modeId, project }),
  modsSetVersion: (modeId: string, project: string, version: string) =>
    invoke<null>('mods_set_version', { modeId, project, version }),

  onModesChanged: (callback: () => void): Promise<Unlisten> => listen(EVENTS.modesChanged, () => callback()),
  onProgress: (callback: (event: ProgressEvent) => void): Promise<Unlisten> =>
    listen(EVENTS.progress, (payload) => callback(payload as ProgressEvent)),
  onGameLog: (callback: (lines: LogLine[]) => void): Promise<Unlisten> =>
    listen(EVENTS.gameLog, (payload) => callback(payload as LogLine[])),
  onGameState: (callback: (payload: GameStatePayload) => void): Promise<Unlisten> =>
    listen(EVENTS.gameState, (payload) => callback(payload as GameStatePayload)),
  onMsLogin: (callback: (event: MsLoginEvent) => void): Promise<Unlisten> =>
    listen(EVENTS.msLogin, (payload) => callback(payload as MsLoginEvent)),
  onVisibility: (callback: (visible: boolean) => void): Promise<Unlisten> =>
    listen(EVENTS.visibility, (payload) => callback((payload as { visible: boolean }).visible)),
};

