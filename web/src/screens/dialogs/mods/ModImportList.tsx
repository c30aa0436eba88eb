// The mod jars found on the computer, grouped by source: those Modrinth has for this Minecraft, to
// tick, and those it has not, to force.
import { AlertTriangle, Check, LoaderCircle } from 'lucide-react';
import { motion } from 'motion/react';
import type { ModImportSource } from '../../../api/types';
import { use_launcher_store } from '../../../store/launcher_store';
import { OWN_LAUNCHER_LABEL, forced_alert, forced_key, has_entries } from './import_rules';
import { ModIcon } from './ModIcon';

export interface ModImportListProps {
  sources: readonly ModImportSource[];
  minecraft: string;
  mine: ReadonlySet<string>;
  selected: ReadonlySet<string>;
  forced: ReadonlySet<string>;
  busy: string | null;
  onToggle: (project: string) => void;
  onToggleForced: (key: string) => void;
  /** A source with no jar to tick or force (only jars Modrinth does not know): left out, shown by its
   *  header alone (which counts the unknown jars), or with "Rien à importer." under it. */
  emptySources: 'hidden' | 'header' | 'noted';
}

export function Tick({ on }: { on: boolean }) {
  return <span className="pick-box">{on && <Check aria-hidden="true" className="size-3.5" strokeWidth={3} />}</span>;
}

export function ModImportList({ sources, minecraft, mine, selected, forced, busy, onToggle, onToggleForced, emptySources }: ModImportListProps) {
  const modes = use_launcher_store((state) => state.modes);
  const instance_label = (source: ModImportSource) =>
    source.launcher === OWN_LAUNCHER_LABEL ? (modes.find((mode) => mode.id === source.instance)?.name ?? source.instance) : source.instance;

  return (
    <div className="flex flex-col gap-4">
      {forced.size > 0 && (
        <p role="alert" className="flex items-center gap-2 rounded-xl bg-[#e6951326] px-4 py-2.5 text-[13px] text-[var(--brand-amber)]">
          <AlertTriangle aria-hidden="true" className="size-4" />
          {forced_alert(forced.size)}
        </p>
      )}
      {sources.map((source, index) => {
        const empty = !has_entries(source);
        if (empty && emptySources === 'hidden') return null;
        const instance = source.instance ? instance_label(source) : '';
        const label = instance ? `${source.launcher} / ${instance}` : source.launcher;
        return (
          <motion.section
            key={source.path}
            aria-label={label}
            initial={{ opacity: 0, y: 8 }}
            animate={{ opacity: 1, y: 0 }}
            transition={{ delay: Math.min(index, 6) * 0.04 }}
          >
            <header className="mb-2 flex items-center justify-between text-[13px]" title={source.path}>
              <span className="font-semibold">
                {source.launcher}
                {instance && <span className="text-[var(--ink-3)]"> / {instance}</span>}
              </span>
              {source.skipped > 0 && (
                <span className="text-[12px] text-[var(--ink-3)]" title="Jars inconnus de Modrinth">
                  {source.skipped} {source.skipped > 1 ? 'inconnus' : 'inconnu'}
                </span>
              )}
            </header>
            {empty && emptySources === 'noted' && <p className="text-[12.5px] text-[var(--ink-3)]">Rien à importer.</p>}
            {source.mods.length > 0 && (
              <ul className="flex flex-col gap-1.5">
                {source.mods.map((entry) => {
                  const installed = entry.state === 'installed' || mine.has(entry.project);
                  const selectable = entry.state !== 'inPack' && !installed && busy !== entry.project;
                  const on = selectable && selected.has(entry.project);
                  return (
                    <li key={entry.fileName}>
                      <label
                        className="pick-row flex items-center gap-3 px-3 py-2"
                        data-selectable={selectable || undefined}
                        data-on={on || undefined}
                        style={{ opacity: selectable ? 1 : 0.55 }}
                      >
                        <input
                          type="checkbox"
                          className="sr-only"
                          aria-label={`Importer ${entry.title}`}
                          checked={on}
                          disabled={!selectable}
                          onChange={() => onToggle(entry.project)}
                        />
                        <Tick on={on} />
                        <ModIcon url={entry.iconUrl} size={32} />
                        <span className="min-w-0 flex-1">
                          <span className="block truncate text-[13.5px] font-semibold">{entry.title}</span>
                          <span className="block truncate text-[11.5px] text-[var(--ink-3)]">{entry.fileName}</span>
                        </span>
                        <span className="shrink-0 text-[12px] text-[var(--ink-3)]">
                          {busy === entry.project ? (
                            <span className="inline-flex items-center gap-1.5">
                              <LoaderCircle aria-hidden="true" className="size-3.5 animate-spin" />
                              Installation…
                            </span>
                          ) : entry.state === 'inPack' ? (
                            'Dans le pack'
                          ) : installed ? (
                            <span className="inline-flex items-center gap-1 text-[var(--live)]">
                              <Check aria-hidden="true" className="size-3.5" />
                              Installé
                            </span>
                          ) : (
                            entry.versionNumber
                          )}
                        </span>
                      </label>
                    </li>
                  );
                })}
              </ul>
            )}
            {source.incompatible.length > 0 && (
              <ul className="mt-1.5 flex flex-col gap-1.5" aria-label={`Sans version pour ${minecraft}`}>
                {source.incompatible.map((entry) => {
                  const key = forced_key(source, entry);
                  const on = forced.has(key);
                  return (
                    <li key={entry.fileName}>
                      <label
                        className="pick-row flex items-center gap-3 px-3 py-2"
                        data-selectable
                        data-forced={on || undefined}
                        style={{ opacity: on ? 1 : 0.55 }}
                      >
                        <input
                          type="checkbox"
                          className="sr-only"
                          aria-label={`Forcer ${entry.title}`}
                          checked={on}
                          onChange={() => onToggleForced(key)}
                        />
                        <Tick on={on} />
                        <ModIcon url={entry.iconUrl} size={32} grey={!on} />
                        <span className="min-w-0 flex-1">
                          <span className="block truncate text-[13.5px] font-semibold">{entry.title}</span>
                          <span className="block truncate text-[11.5px] text-[var(--ink-3)]">{entry.fileName}</span>
                        </span>
                        <span className="shrink-0 text-[12px]">
                          {on ? (
                            <span className="inline-flex items-center gap-1 text-[var(--brand-amber)]">
                              <AlertTriangle aria-hidden="true" className="size-3.5" />
                              Forcé
                            </span>
                          ) : (
                            <span className="text-[var(--ink-3)]">Pas pour {minecraft}</span>
                          )}
                        </span>
                      </label>
                    </li>
                  );
                })}
              </ul>
            )}
          </motion.section>
        );
      })}
    </div>
  );
}
