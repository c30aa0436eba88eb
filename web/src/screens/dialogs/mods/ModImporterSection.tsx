// "Importer": the jars of the player's other launchers and of the launcher's other modes, installed
// from Modrinth in their version for this mode, or forced as they are.
import { useEffect, useState } from 'react';
import { LauncherApi } from '../../../api/launcher_api';
import type { GameMode, ModImportSource } from '../../../api/types';
import { Button } from '../../../components/Button';
import { mods_error_text } from '../../../errors/error_titles';
import { incompatible_count, installable_mods, installable_projects, toggled } from './import_rules';
import { ModImportList } from './ModImportList';
import { overview_of, use_mods_panel_store } from './mods_panel_store';

export const NO_SOURCE_HINT =
  'Minecraft, Lunar, Feather, Prism, PolyMC, MultiMC, Modrinth App, CurseForge, ATLauncher, GDLauncher, FTB, Technic, XMCL et les autres modes.';

export function importer_summary(importable: number, incompatible: number): string {
  const head = importable === 0 ? 'Tout est déjà là' : importable === 1 ? '1 mod compatible' : `${importable} mods compatibles`;
  if (incompatible === 0) return head;
  return `${head} · ${incompatible} ${incompatible > 1 ? 'incompatibles' : 'incompatible'}`;
}

export interface ModImporterSectionProps {
  mode: GameMode;
  onImport: (projects: string[], forced: string[]) => Promise<void>;
}

export function ModImporterSection({ mode, onImport }: ModImporterSectionProps) {
  const overview = use_mods_panel_store((s) => overview_of(s, mode.id));
  const busy = use_mods_panel_store((s) => s.busy);
  const [sources, set_sources] = useState<ModImportSource[] | null>(null);
  const [error, set_error] = useState<string | null>(null);
  const [selected, set_selected] = useState<ReadonlySet<string>>(new Set());
  const [forced, set_forced] = useState<ReadonlySet<string>>(new Set());
  const [importing, set_importing] = useState(false);
  useEffect(() => {
    set_sources(null);
    set_error(null);
    // The section gone, or another mode, gives the read up and drops its late answer.
    const reading = new AbortController();
    LauncherApi.modsImportSources(mode.id, reading.signal).then(
      (answer) => {
        if (reading.signal.aborted) return;
        set_sources(answer);
        set_selected(new Set(answer.flatMap((source) => source.mods.filter((m) => m.state === 'installable').map((m) => m.project))));
      },
      (failure) => {
        if (!reading.signal.aborted) set_error(mods_error_text(failure));
      },
    );
    return () => reading.abort();
  }, [mode.id]);

  if (error !== null) return <p className="text-[13.5px] text-[#ffb4a8]">{error}</p>;
  if (sources === null) return <p className="text-[13.5px] text-[var(--ink-3)]">Recherche…</p>;
  if (sources.length === 0) {
    return (
      <div className="py-10 text-center">
        <p className="text-[16px] font-semibold">Aucun mod trouvé sur ce PC</p>
        <p className="mt-1 text-[13px] text-[var(--ink-3)]">{NO_SOURCE_HINT}</p>
      </div>
    );
  }

  const mine = new Set((overview?.installed ?? []).map((mod) => mod.project));
  const importable = installable_mods(sources, mine);
  const chosen = importable.filter((entry) => selected.has(entry.project));
  const all_chosen = importable.length > 0 && chosen.length === importable.length;
  const count = chosen.length + forced.size;
  const held = importing || busy !== null;

  const run_import = async () => {
    if (chosen.length === 0 && forced.size === 0) return;
    set_importing(true);
    try {
      await onImport(
        chosen.map((entry) => entry.project),
        [...forced],
      );
      set_selected(new Set());
      set_forced(new Set());
    } finally {
      set_importing(false);
    }
  };

  return (
    <div className="flex flex-col gap-4">
      <div className="flex items-center justify-between gap-3">
        <span data-testid="importer-summary" className="text-[13.5px] text-[var(--ink-2)]">
          {importer_summary(importable.length, incompatible_count(sources))}
        </span>
        {importable.length > 0 && (
          <span className="flex items-center gap-2">
            <Button
              size="sm"
              aria-pressed={all_chosen}
              disabled={held}
              onClick={() => set_selected(all_chosen ? new Set() : new Set(installable_projects(sources, mine)))}
            >
              {all_chosen ? 'Aucun' : 'Tous'}
            </Button>
            <Button size="sm" variant="primary" disabled={held || count === 0} onClick={run_import}>
              {importing ? 'Importation…' : count > 0 ? `Importer ${count}` : 'Importer'}
            </Button>
          </span>
        )}
      </div>
      <ModImportList
        sources={sources}
        minecraft={mode.minecraft}
        mine={mine}
        selected={selected}
        forced={forced}
        busy={busy}
        onToggle={(project) => set_selected((current) => toggled(current, project))}
        onToggleForced={(key) => set_forced((current) => toggled(current, key))}
        emptySources="noted"
      />
    </div>
  );
}
