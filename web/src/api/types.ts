// The JSON records exchanged with the native side, key for key as the shell writes them.

export interface CommandError {
  code: string;
  message: string;
}

export type AccountKind = 'microsoft' | 'offline';

export interface Account {
  kind: AccountKind;
  username: string;
  uuid: string;
}

export interface AccountsView {
  active: string | null;
  accounts: Account[];
}

export interface DeviceCodeView {
  userCode: string;
  verificationUri: string;
  directUri: string;
  expiresInSecs: number;
}

export type MsLoginEvent =
  | { state: 'success'; account: Account }
  | { state: 'error'; error: CommandError }
  | { state: 'cancelled' };

export interface ModeSettings {
  maxMemoryMb: number | null;
}

export interface Settings {
  memoryAuto: boolean;
  maxMemoryMb: number;
  perMode: Record<string, ModeSettings>;
  modeOrder: string[];
  launchAtLogin: boolean;
  closeToTray: boolean;
  discordPresence: boolean;
}

export interface MemoryBudget {
  totalMb: number;
  maxMb: number;
}

export type Backdrop =
  | { kind: 'image'; src: string; focus: string; zoom?: number }
  | { kind: 'aurora'; base: string; blobs: string[] };

export interface ModeArt {
  icon: string;
  logo?: string;
  logoHeight: number;
  backdrop: Backdrop;
  tint: [string, string];
  badge?: string;
  trailer?: string;
}

export interface GameMode {
  id: string;
  name: string;
  tagline: string;
  minecraft: string;
  server: { host: string; port: number };
  accounts: AccountKind[];
  accent: string;
  recommendedRamMb: number;
  available: boolean;
  art: ModeArt;
}

export type GameState = 'installing' | 'updating' | 'verifying' | 'running' | 'stopped';

export interface GameStatePayload {
  modeId: string;
  state: GameState;
  background: boolean;
  exitCode?: number;
  error?: CommandError;
  /** A background run given up without failing (no network, quitting): it neither failed nor updated. */
  skipped?: boolean;
}

export type InstallStage =
  | 'resolving_version'
  | 'java'
  | 'loader'
  | 'client'
  | 'libraries'
  | 'assets'
  | 'mods'
  | 'launching';

export type InstallProgress =
  | { kind: 'stage'; stage: InstallStage }
  | { kind: 'files'; done_files: number; total_files: number; done_bytes: number; total_bytes: number }
  | { kind: 'finished' };

export type ProgressEvent = InstallProgress & { background: boolean };

export interface LogLine {
  stream: 'stdout' | 'stderr';
  line: string;
}

export type InstallStatusView =
  | { state: 'notInstalled' }
  | { state: 'ready' }
  | { state: 'updateAvailable'; installed: string };

export interface NewsImage {
  url: string;
  width: number;
  height: number;
}

export interface NewsItem {
  id: string;
  category: 'news' | 'changelog';
  kind: 'update' | 'announcement' | 'event' | 'giveaway' | 'teaser' | null;
  title: string | null;
  excerpt: string;
  content: string;
  thumbnail: NewsImage | null;
  images: NewsImage[];
  publishedAt: string;
  editedAt: string | null;
  url: string | null;
}

export interface NewsPage {
  synced: boolean;
  items: NewsItem[];
}

export interface TessalyProfile {
  uuid: string;
  name: string;
  quelt: number;
  credits: number;
  rank: { id: number; name: string; colorHtml: string | null; expiresAt: string | null };
  boost: { active: boolean; until: string | null };
  leveling: { level: number; experience: number; requiredExperience: number };
  clan: { name: string; tag: string | null } | null;
}

export type AccountLink = { state: 'offline' } | { state: 'notMember' } | { state: 'member'; profile: TessalyProfile };

export type ServerState = 'online' | 'offline' | 'maintenance';

export interface PlayersView {
  players: Record<string, number>;
  status: Record<string, ServerState>;
}

interface FeedEntryBase {
  id: string;
  at: string;
  player: string | null;
  uuid: string | null;
}

export type FeedEntry = FeedEntryBase &
  (
    | { kind: 'firstJoin'; memberNumber: number }
    | { kind: 'shopPurchase'; label: string }
    | { kind: 'vote'; service: string }
    | { kind: 'clanCreated'; name: string }
    | { kind: 'coinflip'; pot: number; loser: string }
    | { kind: 'auctionSold'; price: number; item: string; count: number; buyer: string }
  );

export interface PingResult {
  online: number;
  max: number;
  latencyMs: number;
  version: string;
}

export interface OptionsSource {
  source: string;
  profile: string | null;
  path: string;
  modifiedMs: number;
  language: string | null;
}

export type PackKind = 'resource' | 'shader';

export interface PackSource {
  kind: PackKind;
  source: string;
  profile: string | null;
  name: string;
  path: string;
  sizeBytes: number;
  description: string;
  icon: string | null;
  format: number | null;
  compat: 'compatible' | 'older' | 'newer' | 'unknown';
  enabled: boolean;
  already: boolean;
  modifiedMs: number;
}

export interface PackImportFailure {
  name: string;
  code: string;
}

export interface PackImportResult {
  copied: string[];
  kept: string[];
  enabled: string[];
  failed: PackImportFailure[];
}

export interface PackView {
  name: string;
  versionNumber: string;
  modCount: number;
  files: string[];
}

export interface InstalledModView {
  project: string;
  slug: string;
  name: string;
  description: string;
  iconUrl: string | null;
  version: string;
  enabled: boolean;
  explicit: boolean;
  stale: boolean;
  providedByPack: boolean;
}

export interface ModsOverview {
  minecraft: string;
  loader: string | null;
  pack: PackView | null;
  installed: InstalledModView[];
  manual: string[];
  pending: boolean;
}

export type HitState = 'installable' | 'installed' | 'inPack';

export interface SearchHitView {
  project: string;
  slug: string;
  title: string;
  description: string;
  iconUrl: string | null;
  downloads: number;
  author: string;
  state: HitState;
}

export interface SearchPageView {
  hits: SearchHitView[];
  total: number;
  offset: number;
}

export interface VersionView {
  id: string;
  name: string;
  versionType: string;
  datePublished: string;
}

export interface ProjectVersionsView {
  project: string;
  versions: VersionView[];
}

export type InstallBlocker =
  | { kind: 'noCompatibleVersion'; project: string }
  | { kind: 'alreadyInPack'; project: string }
  | { kind: 'missingDependency'; project: string; dep: string }
  | { kind: 'unavailable'; project: string };

export interface InstallPlan {
  adds: string[];
  blockers: InstallBlocker[];
  conflicts: { project: string; with: string }[];
  installable: boolean;
}

export interface ModImportCandidate {
  project: string;
  slug: string;
  title: string;
  iconUrl: string | null;
  fileName: string;
  versionNumber: string;
  state: HitState;
}

export interface ModImportEntry {
  project: string;
  title: string;
  iconUrl: string | null;
  fileName: string;
  versionNumber: string;
}

export interface ModImportSource {
  launcher: string;
  instance: string;
  path: string;
  mods: ModImportCandidate[];
  incompatible: ModImportEntry[];
  skipped: number;
}
