// "Paramètres": the launcher-wide settings, saved as they change, and the deletion of all data.
import { Trash2, X } from 'lucide-react';
import { useEffect, useId, useState } from 'react';
import { format_gigabytes } from '../../../api/helpers';
import { LauncherApi } from '../../../api/launcher_api';
import type { Settings } from '../../../api/types';
import { ConfirmDialog } from '../../../components/ConfirmDialog';
import { IconButton } from '../../../components/IconButton';
import { ModalDialog } from '../../../components/ModalDialog';
import { use_launcher_store } from '../../../store/launcher_store';
import { use_debounced_save } from './debounced_save';
import { use_memory_budget } from './memory_budget';
import { MemorySlider, SettingsToggleRow } from './SettingsControls';
import { memory_auto_hint, purge_error_text, session_words, shown_max_memory_mb, with_memory_auto } from './settings_rules';

export interface SettingsDialogProps {
  open: boolean;
  onClose: () => void;
}

type Deletion = 'closed' | 'confirm' | 'running';

export function save_settings(settings: Settings): void {
  LauncherApi.setSettings(settings).then(use_launcher_store.getState().setSettings, (failure) =>
    console.error('settings could not be saved', failure),
  );
}

function Group({ children }: { children: React.ReactNode }) {
  return <div className="mt-4 overflow-hidden rounded-2xl border border-[var(--line)] bg-[var(--glass)]">{children}</div>;
}

const Divider = () => <div className="mx-4 h-px bg-[var(--line)]" />;

export function SettingsDialog({ open, onClose }: SettingsDialogProps) {
  const stored = use_launcher_store((state) => state.settings);
  const [edited, set_edited] = useState<Settings>(stored);
  const [version, set_version] = useState('');
  const [deletion, set_deletion] = useState<Deletion>('closed');
  const [deletion_error, set_deletion_error] = useState<string | null>(null);
  const budget = use_memory_budget();
  const title_id = useId();

  useEffect(() => {
    LauncherApi.getLauncherVersion().then(set_version, () => {});
  }, []);

  useEffect(() => {
    if (open) set_edited(use_launcher_store.getState().settings);
  }, [open]);

  use_debounced_save(
    open,
    edited,
    (value) => JSON.stringify(value) === JSON.stringify(use_launcher_store.getState().settings),
    save_settings,
  );

  const change = (patch: Partial<Settings>) => set_edited((current) => ({ ...current, ...patch }));

  const purge = async () => {
    set_deletion('running');
    set_deletion_error(null);
    try {
      await LauncherApi.purgeData();
      // The launcher ends itself shortly after; the confirmation stays busy until then.
    } catch (failure) {
      set_deletion('confirm');
      set_deletion_error(purge_error_text(failure));
    }
  };

  const shown_memory = shown_max_memory_mb(edited, budget);
  const words = session_words(navigator.userAgent);

  return (
    <>
      <ModalDialog open={open} onClose={onClose} width={420} labelledBy={title_id}>
        <div className="flex items-center justify-between">
          <h2 id={title_id} className="display text-[24px] font-bold">
            Paramètres
          </h2>
          <IconButton label="Fermer" onClick={onClose}>
            <X className="size-5" />
          </IconButton>
        </div>

        <Group>
          <SettingsToggleRow
            label="Mémoire automatique"
            hint={memory_auto_hint(budget)}
            checked={edited.memoryAuto}
            onChange={(on) => set_edited((current) => with_memory_auto(current, on, budget))}
          />
          {!edited.memoryAuto && (
            <>
              <Divider />
              <div className="px-4 py-3">
                <div className="mb-2 flex items-center justify-between text-[14px]">
                  <label htmlFor="max-memory" className="font-semibold">
                    Mémoire allouée au jeu
                  </label>
                  <span data-testid="max-memory-value" className="tabular-nums text-[var(--ink-2)]">
                    {format_gigabytes(shown_memory)}
                  </span>
                </div>
                <MemorySlider id="max-memory" value={shown_memory} maxMb={budget.maxMb} onChange={(mb) => change({ maxMemoryMb: mb })} />
              </div>
            </>
          )}
        </Group>

        <Group>
          <SettingsToggleRow
            label={words.launchAtLogin}
            hint={words.launchAtLoginHint}
            checked={edited.launchAtLogin}
            onChange={(on) => change({ launchAtLogin: on })}
          />
          <Divider />
          <SettingsToggleRow
            label={words.closeToTray}
            hint="Fermer la fenêtre ne quitte pas le launcher."
            checked={edited.closeToTray}
            onChange={(on) => change({ closeToTray: on })}
          />
        </Group>

        <Group>
          <SettingsToggleRow
            label="Afficher mon activité sur Discord"
            hint="Ton profil Discord montre le mode auquel tu joues."
            checked={edited.discordPresence}
            onChange={(on) => change({ discordPresence: on })}
          />
        </Group>

        <div className="mt-5 flex items-center justify-between text-[12.5px] text-[var(--ink-3)]">
          <button type="button" className="inline-flex items-center gap-1.5 hover:text-[var(--ink-2)]" onClick={() => set_deletion('confirm')}>
            <Trash2 aria-hidden="true" className="size-3.5" />
            Supprimer toutes mes données
          </button>
          <span data-testid="launcher-version">{version ? `Tessaly ${version}` : 'Tessaly'}</span>
        </div>
      </ModalDialog>

      <ConfirmDialog
        open={deletion !== 'closed'}
        title="Supprimer toutes tes données ?"
        confirmLabel="Tout supprimer"
        busy={deletion === 'running'}
        onConfirm={purge}
        onCancel={() => {
          set_deletion('closed');
          set_deletion_error(null);
        }}
      >
        Tes comptes, tes réglages, les mondes solo, les mods, les captures d'écran, Java et les fichiers du jeu seront effacés
        de cet ordinateur. Ta progression sur les serveurs n'est pas touchée. Le launcher se fermera ensuite.
        {deletion_error && (
          <p role="alert" className="mt-3 text-[#ff8a7a]">
            {deletion_error}
          </p>
        )}
      </ConfirmDialog>
    </>
  );
}
