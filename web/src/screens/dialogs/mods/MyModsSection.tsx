// "Mes mods": the mods the player added to the mode, with their updates, versions, switches and
// removal, and the jars dropped by hand into the mods folder.
import { FileBox } from 'lucide-react';
import { AnimatePresence, motion } from 'motion/react';
import { useEffect, useState } from 'react';
import { LauncherApi } from '../../../api/launcher_api';
import type { GameMode } from '../../../api/types';
import { mods_error_text } from '../../../errors/error_titles';
import { parse_jar_name } from './jar_name';
import { ModCard } from './ModCard';
import { overview_of, use_mods_panel_store } from './mods_panel_store';
import { ModVersionPicker } from './ModVersionPicker';

export function my_mods_line(mods: number, updates: number): string {
  const count = `${mods} ${mods === 1 ? 'mod' : 'mods'}`;
  if (updates === 0) return `${count} · tout est à jour`;
  return updates === 1 ? `${count} · 1 mise à jour disponible` : `${count} · ${updates} mises à jour disponibles`;
}

export function MyModsSection({ mode }: { mode: GameMode }) {
  const overview = use_mods_panel_store((s) => overview_of(s, mode.id));
  const busy = use_mods_panel_store((s) => s.busy);
  const [updates, set_updates] = useState<{ modeId: string; map: Record<string, string> } | null>(null);
  const [error, set_error] = useState<string | null>(null);
  const [picking, set_picking] = useState<string | null>(null);
  const installed = overview?.installed ?? [];
  const manual = overview?.manual ?? [];
  const pairs = installed.map((mod) => `${mod.project}@${mod.version}`).join(',');
  useEffect(() => {
    const modeId = mode.id;
    // The section gone, or the mods changed, gives the read up.
    const reading = new AbortController();
    LauncherApi.modsUpdates(modeId, reading.signal).then(
      (map) => {
        if (!reading.signal.aborted) set_updates({ modeId, map });
      },
      () => {},
    );
    return () => reading.abort();
  }, [mode.id, pairs]);

  const map = updates?.modeId === mode.id ? updates.map : {};
  const update_count = installed.filter((mod) => Object.hasOwn(map, mod.project)).length;

  const act = async (action: () => Promise<void>) => {
    set_error(null);
    try {
      await action();
    } catch (failure) {
      set_error(mods_error_text(failure));
    }
  };
  const store = () => use_mods_panel_store.getState();

  return (
    <div className="flex flex-col gap-3">
      {(installed.length > 0 || manual.length > 0) && (
        <div>
          <h3 className="text-[16px] font-semibold">Ajoutés par toi</h3>
          <p data-testid="my-mods-line" className="text-[12.5px] text-[var(--ink-3)]">
            {my_mods_line(installed.length, update_count)}
          </p>
        </div>
      )}
      {error !== null && (
        <div role="alert" className="flex items-center justify-between gap-3 rounded-xl bg-[#e6951326] px-4 py-2.5 text-[13px] text-[var(--brand-amber)]">
          {error}
          <button type="button" className="underline" onClick={() => set_error(null)}>
            Masquer l'erreur
          </button>
        </div>
      )}
      <ul aria-label="Mods ajoutés" className="flex flex-col gap-2">
        <AnimatePresence initial={false}>
          {installed.map((mod) => (
            <ModCard
              key={mod.project}
              mod={mod}
              busy={busy === mod.project}
              held={busy !== null}
              update={map[mod.project]}
              picking={picking === mod.project}
              onPicking={(open) => set_picking(open ? mod.project : null)}
              picker={
                <ModVersionPicker
                  modeId={mode.id}
                  mod={mod}
                  disabled={busy !== null}
                  onPick={(version) => {
                    set_picking(null);
                    void act(() => store().mutate(mode.id, mod.project, () => LauncherApi.modsSetVersion(mode.id, mod.project, version)));
                  }}
                />
              }
              onToggle={(enabled) =>
                void act(() => store().mutate(mode.id, mod.project, () => LauncherApi.modsSetEnabled(mode.id, mod.project, enabled)))
              }
              onUpdate={() => void act(() => store().mutate(mode.id, mod.project, () => LauncherApi.modsUpdate(mode.id, mod.project)))}
              onRemove={() => void act(() => store().remove(mode.id, mod.project))}
            />
          ))}
        </AnimatePresence>
      </ul>
      {installed.length === 0 && manual.length === 0 && (
        <motion.div initial={{ opacity: 0 }} animate={{ opacity: 1 }} transition={{ delay: 0.4 }} className="py-10 text-center">
          <p className="text-[16px] font-semibold">Aucun mod perso</p>
          <p className="mt-1 text-[13px] text-[var(--ink-3)]">Le pack du mode est déjà installé. Passe par Explorer pour ajouter les tiens.</p>
        </motion.div>
      )}
      {manual.length > 0 && (
        <>
          <h3 className="mt-3 text-[14px] font-semibold">Déposés dans le dossier</h3>
          <ul className="flex flex-col gap-1.5" aria-label="Déposés dans le dossier">
            {manual.map((file) => (
              <li key={file} className="flex items-center gap-3 rounded-xl px-3 py-2 text-[13px]">
                <FileBox aria-hidden="true" className="size-4 text-[var(--ink-3)]" />
                <span className="flex-1 truncate">{parse_jar_name(file).name}</span>
                <span className="text-[12px] text-[var(--ink-3)]">Le launcher n'y touche pas</span>
              </li>
            ))}
          </ul>
        </>
      )}
    </div>
  );
}
