// What the install wizard and the import dialog offer from the player's other launchers: the four
// categories, which packs can be chosen and which are chosen by default, and the texts of a run.
import type { ModImportSource, OptionsSource, PackImportFailure, PackSource } from '../../../api/types';
import { describe_pack_failures } from '../../../errors/error_titles';
import { installable_projects } from '../mods/import_rules';

export type ImportCategory = 'options' | 'resource' | 'shader' | 'mods';
export type ImportTask = ImportCategory | 'game';

export const IMPORT_CATEGORIES: readonly ImportCategory[] = ['options', 'resource', 'shader', 'mods'];

export const CATEGORY_LABELS: Readonly<Record<ImportTask, string>> = {
  options: 'Réglages',
  resource: 'Resource packs',
  shader: 'Shaders',
  mods: 'Mods',
  game: 'Jeu',
};

export function category_description(category: ImportCategory, minecraft: string): string {
  switch (category) {
    case 'options':
      return 'Touches, son, langue, graphismes.';
    case 'resource':
      return `Cochés : ceux faits pour ${minecraft}.`;
    case 'shader':
      return 'Le shader actif le reste.';
    case 'mods':
      return `Installés dans leur version pour ${minecraft}.`;
  }
}

export interface ImportScan {
  options: OptionsSource[] | null;
  resource: PackSource[] | null;
  shader: PackSource[] | null;
  mods: ModImportSource[] | null;
  modsError: 'network' | 'other' | null;
}

export const EMPTY_SCAN: ImportScan = { options: null, resource: null, shader: null, mods: null, modsError: null };

export interface ImportSelection {
  options: string | null;
  resource: Set<string>;
  shader: Set<string>;
  mods: Set<string>;
  forced: Set<string>;
}

export function empty_selection(): ImportSelection {
  return { options: null, resource: new Set(), shader: new Set(), mods: new Set(), forced: new Set() };
}

export function pack_selectable(pack: PackSource): boolean {
  return !pack.already && pack.compat !== 'newer';
}

/** Packs made for this Minecraft, plus the older ones the player has switched on in their source. */
export function default_packs(packs: readonly PackSource[]): Set<string> {
  return new Set(packs.filter((pack) => pack_selectable(pack) && (pack.compat !== 'older' || pack.enabled)).map((pack) => pack.path));
}

export function all_packs(packs: readonly PackSource[]): Set<string> {
  return new Set(packs.filter(pack_selectable).map((pack) => pack.path));
}

export function all_mods(sources: readonly ModImportSource[], mine: ReadonlySet<string>): Set<string> {
  return new Set(installable_projects(sources, mine));
}

/** How much a category offers; null while its scan runs. */
export function category_count(scan: ImportScan, category: ImportCategory, mine: ReadonlySet<string>): number | null {
  if (category === 'options') return scan.options?.length ?? null;
  if (category === 'mods') return scan.mods ? all_mods(scan.mods, mine).size : null;
  const packs = scan[category];
  return packs ? packs.filter(pack_selectable).length : null;
}

/** The installable entries of the sources, counted entry by entry. */
export function installable_entry_count(sources: readonly ModImportSource[], mine: ReadonlySet<string>): number {
  return sources.reduce(
    (sum, source) => sum + source.mods.filter((entry) => entry.state === 'installable' && !mine.has(entry.project)).length,
    0,
  );
}

export function scan_complete(scan: ImportScan): boolean {
  return IMPORT_CATEGORIES.every((category) => scan[category] !== null);
}

export function source_label(source: { source: string; profile: string | null }): string {
  return source.profile ? `${source.source} · ${source.profile}` : source.source;
}

const SOURCE_DATE = new Intl.DateTimeFormat('fr-FR', { day: 'numeric', month: 'short', year: 'numeric' });

export function source_date(ms: number): string {
  return SOURCE_DATE.format(new Date(ms));
}

export type PackBadge = { text: string; tone: 'muted' | 'warning' | 'live' } | null;

export function pack_badge(pack: PackSource, minecraft: string): PackBadge {
  if (pack.already) return { text: 'Déjà là', tone: 'muted' };
  if (pack.compat === 'newer') return { text: `Pas pour ${minecraft}`, tone: 'muted' };
  if (pack.compat === 'older') return { text: 'Ancien format', tone: 'warning' };
  if (pack.enabled) return { text: 'Activé', tone: 'live' };
  return null;
}

function counted(n: number, noun: string): string {
  return `${n} ${noun}${n > 1 ? 's' : ''}`;
}

export interface RunOutcome {
  states: Partial<Record<ImportTask, TaskState>>;
  failed: ImportTask[];
  lost: PackImportFailure[];
}

export type TaskState = 'pending' | 'running' | 'done' | 'failed' | 'skipped';

/** The wizard's summary of what ended well. */
export function success_summary(states: Partial<Record<ImportTask, TaskState>>, selection: ImportSelection): string {
  const parts: string[] = [];
  if (states.options === 'done') parts.push('Réglages');
  if (states.resource === 'done') parts.push(counted(selection.resource.size, 'resource pack'));
  if (states.shader === 'done') parts.push(counted(selection.shader.size, 'shader'));
  if (states.mods === 'done') parts.push(counted(selection.mods.size + selection.forced.size, 'mod'));
  return parts.length > 0 ? parts.join(' · ') : 'Le jeu est installé.';
}

/** The wizard's amber line on what could not be taken over, or null when everything went through. */
export function failure_line(failed: readonly ImportTask[], lost: readonly PackImportFailure[]): string | null {
  if (failed.includes('game')) return "Le jeu n'a pas pu être installé. Réessaie depuis Installer.";
  if (failed.length === 0 && lost.length === 0) return null;
  const items = failed.map((task) => CATEGORY_LABELS[task].toLowerCase());
  if (lost.length > 0) items.push(describe_pack_failures([...lost]));
  const line = `Pas pu reprendre : ${items.join(', ')}.`;
  return failed.length > 0 ? `${line} Réessaie depuis le menu du mode.` : line;
}

/** The import dialog's notice after a pack import. */
export function pack_notice(result: { copied: string[]; kept: string[]; enabled: string[]; failed: PackImportFailure[] }): string {
  const n = result.copied.length + result.kept.length;
  let text = `${n} ${n > 1 ? 'importés' : 'importé'}`;
  if (result.enabled.length > 0) text += ', activé';
  text += '.';
  if (result.failed.length > 0) text += ` Pas pu : ${describe_pack_failures(result.failed)}.`;
  return text;
}

export function mods_notice(ok: number, total: number): string {
  if (ok === total) return total > 1 ? `${total} mods installés.` : `${total} mod installé.`;
  return `${ok} sur ${total} installés.`;
}
