// Choices over the mod jars found in other launchers: what can be installed from Modrinth, and the
// key of a jar forced without a version for this Minecraft.
import type { ModImportEntry, ModImportSource } from '../../../api/types';

export const OWN_LAUNCHER_LABEL = 'Tessaly';

/** The forced jar's key, which is also the path the core copies it from. */
export function forced_key(source: ModImportSource, entry: ModImportEntry): string {
  return `${source.path}/${entry.fileName}`;
}

/** Whether a source lists any jar to tick or to force (a source may hold only jars Modrinth does not know). */
export function has_entries(source: ModImportSource): boolean {
  return source.mods.length > 0 || source.incompatible.length > 0;
}

/** The "installable" entries of every source whose project the mode does not have yet, in list order. */
export function installable_mods(sources: readonly ModImportSource[], mine: ReadonlySet<string>) {
  return sources.flatMap((source) => source.mods.filter((entry) => entry.state === 'installable' && !mine.has(entry.project)));
}

/** Projects of the installable entries, each once, in list order. */
export function installable_projects(sources: readonly ModImportSource[], mine: ReadonlySet<string>): string[] {
  return [...new Set(installable_mods(sources, mine).map((entry) => entry.project))];
}

export function incompatible_count(sources: readonly ModImportSource[]): number {
  return sources.reduce((sum, source) => sum + source.incompatible.length, 0);
}

export function forced_alert(count: number): string {
  return count === 1 ? 'Un mod forcé : le jeu peut refuser de démarrer.' : `${count} mods forcés : le jeu peut refuser de démarrer.`;
}

export function toggled<T>(set: ReadonlySet<T>, item: T): Set<T> {
  const next = new Set(set);
  if (next.has(item)) next.delete(item);
  else next.add(item);
  return next;
}
