// "Mods · {name}": the Fabric mods of one installed mode on top of its modpack, in four sections.
import { Compass, Download, Layers, Package, X } from 'lucide-react';
import { useEffect, useId, useState, type ReactNode } from 'react';
import type { GameMode } from '../../../api/types';
import { Button } from '../../../components/Button';
import { IconButton } from '../../../components/IconButton';
import { ModalDialog } from '../../../components/ModalDialog';
import { use_launcher_store } from '../../../store/launcher_store';
import { SectionTabs, TabCount } from '../SectionTabs';
import { install_mod_batch } from './install_batch';
import { ModBrowser } from './ModBrowser';
import { ModePackSection } from './ModePackSection';
import { ModImporterSection } from './ModImporterSection';
import { error_of, overview_of, use_mods_panel_store, type ModsSection } from './mods_panel_store';
import { MyModsSection } from './MyModsSection';

export interface ModsPanelProps {
  open: boolean;
  mode: GameMode;
  onClose: () => void;
}

const SECTIONS: { id: ModsSection; label: string; icon: ReactNode }[] = [
  { id: 'browse', label: 'Explorer', icon: <Compass className="size-4" /> },
  { id: 'import', label: 'Importer', icon: <Download className="size-4" /> },
  { id: 'installed', label: 'Mes mods', icon: <Package className="size-4" /> },
  { id: 'pack', label: 'Pack du mode', icon: <Layers className="size-4" /> },
];

export function mods_footer(pack_mods: number, added: number): string {
  return `${pack_mods} mods du pack, ${added} ${added === 1 ? 'ajouté' : 'ajoutés'}`;
}

export function ModsPanel({ open, mode, onClose }: ModsPanelProps) {
  const panel = use_mods_panel_store();
  const running = use_launcher_store((state) => state.game?.modeId === mode.id && state.game.state === 'running');
  // The overview in the store belongs to this mode only once this opening's read has ended.
  const [ready_for, set_ready_for] = useState<string | null>(null);
  const title_id = useId();

  useEffect(() => {
    if (!open) {
      set_ready_for(null);
      return;
    }
    // Closing the panel, or another mode, gives the read up.
    const reading = new AbortController();
    set_ready_for(null);
    const store = use_mods_panel_store.getState();
    store.setWarnings([]);
    store.refresh(mode.id, reading.signal).then(() => {
      if (!reading.signal.aborted) set_ready_for(mode.id);
    });
    return () => reading.abort();
  }, [open, mode.id]);

  const ready = ready_for === mode.id;
  const overview = ready ? overview_of(panel, mode.id) : null;
  const error = error_of(panel, mode.id);
  const installed_count = overview?.installed.length ?? 0;
  const pack_count = overview?.pack?.modCount ?? 0;
  const counts: Partial<Record<ModsSection, number>> = { installed: installed_count, pack: pack_count };

  let body: ReactNode;
  if (!ready) body = <p className="text-[13.5px] text-[var(--ink-3)]">Lecture des mods…</p>;
  else if (error !== null) body = <p className="text-[13.5px] text-[#ffb4a8]">{error}</p>;
  else if (panel.section === 'pack') body = <ModePackSection pack={overview?.pack ?? null} />;
  else if (panel.section === 'installed') body = <MyModsSection mode={mode} />;
  else if (panel.section === 'import')
    body = <ModImporterSection mode={mode} onImport={(projects, forced) => install_mod_batch(mode.id, projects, forced, {})} />;
  else body = <ModBrowser mode={mode} minecraft={overview?.minecraft ?? mode.minecraft} />;

  return (
    <ModalDialog open={open} onClose={onClose} width={1020} height={690} padded={false} labelledBy={title_id}>
      <div className="flex h-full flex-col">
        <header className="flex items-center justify-between gap-4 border-b border-[var(--line)] px-6 py-4">
          <h2 id={title_id} className="display text-[22px] font-bold">
            Mods · {mode.name}
          </h2>
          <div className="flex items-center gap-3">
            <span data-testid="mods-versions" className="text-[13px] text-[var(--ink-3)]">
              {mode.minecraft}
              {overview?.loader ? ` · Fabric ${overview.loader}` : ''}
            </span>
            <IconButton label="Fermer" onClick={onClose}>
              <X className="size-5" />
            </IconButton>
          </div>
        </header>
        <div className="flex min-h-0 flex-1">
          <SectionTabs
            tabs={SECTIONS.map((section) => ({ ...section, trailing: <TabCount value={counts[section.id] ?? 0} /> }))}
            selected={panel.section}
            onSelect={panel.setSection}
          />
          <section className="flex min-h-0 flex-1 flex-col gap-3 p-5">
            {overview?.pending && (
              <p role="status" className="text-[13px] text-[var(--brand-gold)]">
                {running
                  ? 'Redémarrez le jeu pour prendre en compte vos changements.'
                  : 'Vos changements seront appliqués au prochain lancement du jeu.'}
              </p>
            )}
            {panel.warnings.length > 0 && (
              <div data-testid="mods-warnings" className="flex flex-col gap-1.5 rounded-xl bg-[#e6951326] px-4 py-3 text-[13px] text-[var(--brand-amber)]">
                {panel.warnings.map((warning, index) => (
                  <p key={index}>{warning}</p>
                ))}
                <button type="button" className="self-start underline" onClick={() => panel.setWarnings([])}>
                  Masquer l'avertissement
                </button>
              </div>
            )}
            <div className="min-h-0 flex-1 overflow-y-auto">{body}</div>
          </section>
        </div>
        <footer className="flex items-center justify-between border-t border-[var(--line)] px-6 py-3">
          <span data-testid="mods-footer" className="text-[13px] text-[var(--ink-3)]">
            {mods_footer(pack_count, installed_count)}
          </span>
          <Button variant="primary" onClick={onClose}>
            Terminé
          </Button>
        </footer>
      </div>
    </ModalDialog>
  );
}
