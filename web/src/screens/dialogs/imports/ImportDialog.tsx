// "Importer · {name}": one category at a time from the player's other launchers into an installed mode.
import { Check, LoaderCircle, X } from 'lucide-react';
import { useEffect, useId, useRef, useState } from 'react';
import { LauncherApi } from '../../../api/launcher_api';
import type { GameMode, PackKind } from '../../../api/types';
import { Button } from '../../../components/Button';
import { ConfirmDialog } from '../../../components/ConfirmDialog';
import { IconButton } from '../../../components/IconButton';
import { ModalDialog } from '../../../components/ModalDialog';
import { NO_SOURCE_HINT } from '../mods/ModImporterSection';
import { SectionTabs, TabCount } from '../SectionTabs';
import { ModImportList } from '../mods/ModImportList';
import { has_entries, toggled } from '../mods/import_rules';
import { overview_of, use_mods_panel_store } from '../mods/mods_panel_store';
import { browse_options_file } from './browse_options';
import { CATEGORY_ICONS } from './InstallWizard';
import { OptionsSourcePicker, PackPicker, SelectAllControl } from './ImportPickers';
import {
  CATEGORY_LABELS,
  IMPORT_CATEGORIES,
  all_mods,
  all_packs,
  category_count,
  default_packs,
  empty_selection,
  mods_notice,
  pack_notice,
  type ImportCategory,
  type ImportSelection,
} from './import_rules';
import { use_import_sources } from './import_run';

export interface ImportDialogProps {
  open: boolean;
  mode: GameMode;
  onClose: () => void;
}

interface Notice {
  section: ImportCategory;
  text: string;
}

export function ImportDialog({ open, mode, onClose }: ImportDialogProps) {
  const [section, set_section] = useState<ImportCategory>('options');
  const [selection, set_selection] = useState<ImportSelection>(empty_selection);
  const [notice, set_notice] = useState<Notice | null>(null);
  const [busy, set_busy] = useState<ImportCategory | null>(null);
  const [installing, set_installing] = useState<string | null>(null);
  const [confirm, set_confirm] = useState(false);
  const installed = use_mods_panel_store((s) => overview_of(s, mode.id)?.installed);
  const scan = use_import_sources(mode.id, open);
  const title_id = useId();
  const mine = new Set((installed ?? []).map((mod) => mod.project));
  const mine_ref = useRef(mine);
  mine_ref.current = mine;
  // An import goes on when the dialog is opened for another mode meanwhile: what it tells at its end is for
  // its own mode's dialog only.
  const shown_mode = useRef(mode.id);
  shown_mode.current = mode.id;
  const tell = (for_mode: string, next: Notice) => {
    if (shown_mode.current === for_mode) set_notice(next);
  };

  useEffect(() => {
    if (!open) return;
    set_section('options');
    set_selection(empty_selection());
    set_notice(null);
    void use_mods_panel_store.getState().refresh(mode.id);
  }, [open, mode.id]);

  // Each result of a category, also after a reload, resets that category's choice to its default.
  useEffect(() => {
    if (scan.resource) set_selection((old) => ({ ...old, resource: default_packs(scan.resource!) }));
  }, [scan.resource]);
  useEffect(() => {
    if (scan.shader) set_selection((old) => ({ ...old, shader: default_packs(scan.shader!) }));
  }, [scan.shader]);
  useEffect(() => {
    if (scan.mods) set_selection((old) => ({ ...old, mods: all_mods(scan.mods!, mine_ref.current) }));
  }, [scan.mods]);

  const count_of = (category: ImportCategory) => category_count(scan, category, mine);

  const replace_options = async () => {
    const path = selection.options;
    if (path === null) return;
    const for_mode = mode.id;
    set_busy('options');
    try {
      await LauncherApi.importOptions(for_mode, path);
      tell(for_mode, { section: 'options', text: 'Réglages remplacés.' });
      if (shown_mode.current === for_mode) set_selection((old) => ({ ...old, options: null }));
    } catch {
      tell(for_mode, { section: 'options', text: "Les réglages n'ont pas pu être remplacés." });
    } finally {
      set_busy(null);
      set_confirm(false);
    }
  };

  const import_packs = async (kind: PackKind) => {
    const paths = [...selection[kind]];
    if (paths.length === 0) return;
    const for_mode = mode.id;
    set_busy(kind);
    try {
      const result = await LauncherApi.packsImport(for_mode, kind, paths);
      tell(for_mode, { section: kind, text: pack_notice(result) });
      scan.reload(kind);
    } catch {
      tell(for_mode, { section: kind, text: "L'importation a échoué." });
    } finally {
      set_busy(null);
    }
  };

  const import_mods = async () => {
    const projects = [...selection.mods];
    const forced = [...selection.forced];
    const total = projects.length + forced.length;
    if (total === 0) return;
    const for_mode = mode.id;
    set_busy('mods');
    let failures = 0;
    try {
      for (const project of projects) {
        set_installing(project);
        try {
          await LauncherApi.modsInstall(for_mode, project);
        } catch (failure) {
          console.error(`mod ${project}:`, failure);
          failures += 1;
        }
      }
      set_installing(null);
      if (forced.length > 0) {
        try {
          await LauncherApi.modsForceImport(for_mode, forced);
        } catch (failure) {
          console.error('forced jars:', failure);
          failures += forced.length;
        }
      }
      tell(for_mode, { section: 'mods', text: mods_notice(total - failures, total) });
      if (shown_mode.current === for_mode) set_selection((old) => ({ ...old, forced: new Set() }));
      await use_mods_panel_store.getState().refresh(for_mode);
      scan.reload('mods');
    } finally {
      set_installing(null);
      set_busy(null);
    }
  };

  const count = count_of(section);
  const loading = count === null;
  const list_empty = section === 'options' ? (scan.options ?? []).length === 0 : (scan[section] ?? []).length === 0;
  const chosen = section === 'options' ? 0 : selection[section].size;
  const n = section === 'mods' ? selection.mods.size + selection.forced.size : chosen;

  return (
    <>
      <ModalDialog open={open} onClose={onClose} width={960} height={640} padded={false} labelledBy={title_id}>
        <div className="flex h-full flex-col">
          <header className="flex items-center justify-between border-b border-[var(--line)] px-6 py-4">
            <h2 id={title_id} className="display text-[22px] font-bold">
              Importer · {mode.name}
            </h2>
            <IconButton label="Fermer" onClick={onClose}>
              <X className="size-5" />
            </IconButton>
          </header>
          <div className="flex min-h-0 flex-1">
            <SectionTabs
              tabs={IMPORT_CATEGORIES.map((category) => {
                const tab_count = count_of(category);
                return {
                  id: category,
                  label: CATEGORY_LABELS[category],
                  icon: CATEGORY_ICONS[category],
                  trailing: tab_count === null ? <LoaderCircle aria-hidden="true" className="size-3.5 animate-spin" /> : <TabCount value={tab_count} />,
                };
              })}
              selected={section}
              onSelect={set_section}
            />
            <section className="flex min-h-0 flex-1 flex-col p-5">
              <div className="flex min-h-[36px] items-center justify-between gap-3">
                <span className="flex items-center gap-3 text-[13.5px] text-[var(--ink-2)]">
                  <span>{loading ? 'Recherche…' : count === 0 ? 'Rien à importer' : section === 'options' ? 'Une source' : ''}</span>
                  {notice?.section === section && (
                    <span data-testid="import-notice" className="inline-flex items-center gap-1.5 text-[var(--live)]">
                      <Check aria-hidden="true" className="size-4" />
                      {notice.text}
                    </span>
                  )}
                </span>
                {!loading && count > 0 && section === 'options' && (
                  <Button variant="primary" size="sm" disabled={selection.options === null || busy !== null} onClick={() => set_confirm(true)}>
                    Remplacer les réglages
                  </Button>
                )}
                {!loading && count > 0 && section !== 'options' && (
                  <span className="flex items-center gap-3">
                    <SelectAllControl
                      chosen={chosen}
                      total={count}
                      disabled={busy !== null}
                      onNone={() => set_selection((old) => ({ ...old, [section]: new Set() }))}
                      onAll={() =>
                        set_selection((old) =>
                          section === 'mods' ? { ...old, mods: all_mods(scan.mods ?? [], mine) } : { ...old, [section]: all_packs(scan[section] ?? []) },
                        )
                      }
                    />
                    <Button
                      variant="primary"
                      size="sm"
                      disabled={n === 0 || busy !== null}
                      onClick={() => void (section === 'mods' ? import_mods() : import_packs(section))}
                    >
                      {busy === section ? 'Importation…' : n > 0 ? `Importer ${n}` : 'Importer'}
                    </Button>
                  </span>
                )}
              </div>
              <div className="mt-4 min-h-0 flex-1 overflow-y-auto pr-1">
                {loading ? (
                  <p className="text-[13.5px] text-[var(--ink-3)]">Recherche…</p>
                ) : count === 0 && list_empty ? (
                  <div className="py-10 text-center">
                    <p className="text-[16px] font-semibold">Rien trouvé sur ce PC</p>
                    <p className="mt-1 text-[13px] text-[var(--ink-3)]">
                      {section === 'mods' && scan.modsError === 'network' ? 'Pas de connexion à Modrinth.' : NO_SOURCE_HINT}
                    </p>
                  </div>
                ) : section === 'options' ? (
                  <OptionsSourcePicker
                    sources={scan.options ?? []}
                    chosen={selection.options}
                    onChoose={(path) => set_selection((old) => ({ ...old, options: path }))}
                    onBrowse={() => void browse_options_file((path) => set_selection((old) => ({ ...old, options: path })))}
                  />
                ) : section === 'mods' ? (
                  <ModImportList
                    sources={scan.mods ?? []}
                    minecraft={mode.minecraft}
                    mine={mine}
                    selected={selection.mods}
                    forced={selection.forced}
                    busy={installing}
                    onToggle={(project) => set_selection((old) => ({ ...old, mods: toggled(old.mods, project) }))}
                    onToggleForced={(key) => set_selection((old) => ({ ...old, forced: toggled(old.forced, key) }))}
                    // Sources of unknown jars only are left out beside sources to import from; when there
                    // are no others, their headers, which count the jars Modrinth does not know, are the
                    // answer to "why is there nothing to import" (the bar above already says there is none).
                    emptySources={(scan.mods ?? []).some(has_entries) ? 'hidden' : 'header'}
                  />
                ) : (
                  <PackPicker
                    packs={scan[section] ?? []}
                    minecraft={mode.minecraft}
                    selected={selection[section]}
                    onToggle={(path) => set_selection((old) => ({ ...old, [section]: toggled(old[section], path) }))}
                  />
                )}
              </div>
            </section>
          </div>
        </div>
      </ModalDialog>
      <ConfirmDialog
        open={confirm}
        title={`Remplacer les réglages de ${mode.name} ?`}
        confirmLabel="Oui, remplacer"
        busy={busy === 'options'}
        onConfirm={() => void replace_options()}
        onCancel={() => set_confirm(false)}
      >
        Les touches, le son, la langue et les graphismes de {mode.name} seront écrasés par ceux du fichier choisi. Les autres modes ne
        bougent pas.
      </ConfirmDialog>
    </>
  );
}
