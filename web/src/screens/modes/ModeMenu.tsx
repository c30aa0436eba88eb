// The gear beside the play button: console, imports, memory, file check and uninstall of one mode.
import { FolderInput, Settings, ShieldCheck, SlidersHorizontal, SquareTerminal, Trash2 } from 'lucide-react';
import { useRef, useState } from 'react';
import { LauncherApi } from '../../api/launcher_api';
import type { GameMode } from '../../api/types';
import { class_names } from '../../components/Button';
import { ConfirmDialog } from '../../components/ConfirmDialog';
import { use_popover_escape } from '../../components/escape_layer';
import { use_outside_press } from '../../components/outside_press';
import { as_command_error, describe_command_error } from '../../errors/error_titles';
import { report_game_error } from '../../store/report_game_error';
import { useDialogs } from '../../main/dialog_state';
import { use_launcher_store } from '../../store/launcher_store';
import { mode_is_idle, mode_menu_shown } from './mode_text';
import { use_mode_facts } from './use_mode_facts';

function UninstallConfirm({ mode, open, onClose }: { mode: GameMode; open: boolean; onClose: () => void }) {
  const [busy, set_busy] = useState(false);
  const [error, set_error] = useState<string | null>(null);

  const confirm = async () => {
    set_busy(true);
    set_error(null);
    try {
      await LauncherApi.uninstall(mode.id);
      const status = await LauncherApi.getInstallStatus(mode.id);
      use_launcher_store.getState().setInstallStatus(mode.id, status);
      onClose();
    } catch (failure) {
      set_error(describe_command_error(as_command_error(failure)).title);
    } finally {
      set_busy(false);
    }
  };

  return (
    <ConfirmDialog
      open={open}
      title={`Désinstaller ${mode.name} ?`}
      confirmLabel="Oui, désinstaller"
      busy={busy}
      onConfirm={() => void confirm()}
      onCancel={() => {
        set_error(null);
        onClose();
      }}
    >
      <p>
        {`Les réglages, sauvegardes, captures d'écran et resource packs de ${mode.name} seront supprimés. Java et les fichiers du jeu sont partagés avec les autres modes : ils restent, et réinstaller sera rapide.`}
      </p>
      {error && (
        <p role="alert" className="mt-3 font-semibold text-[#ffb4ad]">
          {error}
        </p>
      )}
    </ConfirmDialog>
  );
}

export function ModeMenu({ mode }: { mode: GameMode }) {
  const facts = use_mode_facts(mode);
  const openDialog = useDialogs((state) => state.openDialog);
  const [open, set_open] = useState(false);
  const [confirming, set_confirming] = useState(false);
  const trigger = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  const close = () => set_open(false);
  use_popover_escape(open, { trigger, content: menu }, close);
  use_outside_press(open, [trigger, menu], close);

  if (!mode_menu_shown(facts) && !confirming) return null;
  const idle = mode_is_idle(facts.game);

  // The focus goes back to the gear before the menu goes, so that a dialog opened from the menu gives
  // it back to the gear when it closes.
  const choose = (action: () => void) => () => {
    trigger.current?.focus();
    close();
    action();
  };

  return (
    <div className="relative">
      <button
        ref={trigger}
        type="button"
        aria-label={`Réglages de ${mode.name}`}
        title={`Réglages de ${mode.name}`}
        aria-expanded={open}
        data-active={open}
        className={class_names('btn flex size-[62px] items-center justify-center !p-0')}
        onClick={() => set_open((was) => !was)}
      >
        <Settings size={22} />
      </button>
      {open && (
        <div
          ref={menu}
          role="menu"
          aria-label={`Actions pour ${mode.name}`}
          className="absolute bottom-[calc(100%+10px)] left-0 z-40 w-[258px] rounded-2xl border border-[var(--line)] bg-[#120a10e6] p-1.5 shadow-[var(--shadow)] backdrop-blur-xl uncomposited:bg-[#120a10]"
        >
          <button
            type="button"
            role="menuitem"
            className="menu-item"
            onClick={choose(() => void LauncherApi.openConsole().catch((failure) => console.error('console refused', failure)))}
          >
            <SquareTerminal size={17} /> Console
          </button>
          <button type="button" role="menuitem" className="menu-item" onClick={choose(() => openDialog({ kind: 'import', modeId: mode.id }))}>
            <FolderInput size={17} /> Importer
          </button>
          <button type="button" role="menuitem" className="menu-item" onClick={choose(() => openDialog({ kind: 'memory', modeId: mode.id }))}>
            <SlidersHorizontal size={17} /> Personnalisation
          </button>
          {idle && (
            <>
              <button
                type="button"
                role="menuitem"
                className="menu-item"
                onClick={choose(() => void LauncherApi.repair(mode.id).catch((failure) => report_game_error(mode.id, failure)))}
              >
                <ShieldCheck size={17} /> Vérifier les fichiers
              </button>
              <div className="menu-sep" />
              <button type="button" role="menuitem" className="menu-item danger" onClick={choose(() => set_confirming(true))}>
                <Trash2 size={17} /> Désinstaller
              </button>
            </>
          )}
        </div>
      )}
      <UninstallConfirm mode={mode} open={confirming} onClose={() => set_confirming(false)} />
    </div>
  );
}
