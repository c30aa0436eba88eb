// Draws the main window's dialogs from the dialog state. Every dialog stays mounted and follows its
// open flag, so that closing animates and the install wizard keeps its run while hidden.
import { useEffect, useRef } from 'react';
import type { GameMode } from '../../api/types';
import { useDialogs } from '../../main/dialog_state';
import { use_launcher_store } from '../../store/launcher_store';
import { AddAccountDialog } from './account/AddAccountDialog';
import { ImportDialog } from './imports/ImportDialog';
import { InstallWizard } from './imports/InstallWizard';
import { ModsPanel } from './mods/ModsPanel';
import { use_mods_panel_store } from './mods/mods_panel_store';
import { ModeMemoryDialog } from './settings/ModeMemoryDialog';
import { SettingsDialog } from './settings/SettingsDialog';

const MODE_DIALOGS = ['install', 'mods', 'import', 'memory'] as const;
type ModeDialog = (typeof MODE_DIALOGS)[number];

// A mode dialog keeps the last mode it showed, so that it can leave the screen with its content.
function use_dialog_modes(kind: string | undefined, modeId: string | undefined): Partial<Record<ModeDialog, GameMode>> {
  const modes = use_launcher_store((state) => state.modes);
  const last = useRef<Partial<Record<ModeDialog, GameMode>>>({});
  const mode = modes.find((candidate) => candidate.id === modeId);
  const dialog = kind === 'myMods' ? 'mods' : MODE_DIALOGS.find((candidate) => candidate === kind);
  if (dialog && mode) last.current = { ...last.current, [dialog]: mode };
  return last.current;
}

export function DialogHost() {
  const open = useDialogs((state) => state.open);
  const close = useDialogs((state) => state.closeDialog);
  // Read as text: the kinds of mode dialogs are named by the menus that open them.
  const kind: string | undefined = open?.kind;
  const modes = use_dialog_modes(kind, open?.modeId);

  useEffect(() => {
    if (kind === 'myMods') use_mods_panel_store.getState().setSection('installed');
  }, [kind]);

  return (
    <>
      <AddAccountDialog open={kind === 'account'} onClose={close} />
      <SettingsDialog open={kind === 'settings'} onClose={close} />
      {modes.memory && <ModeMemoryDialog open={kind === 'memory'} mode={modes.memory} onClose={close} />}
      {modes.install && <InstallWizard open={kind === 'install'} mode={modes.install} onClose={close} />}
      {modes.import && <ImportDialog open={kind === 'import'} mode={modes.import} onClose={close} />}
      {modes.mods && <ModsPanel open={kind === 'mods' || kind === 'myMods'} mode={modes.mods} onClose={close} />}
    </>
  );
}
