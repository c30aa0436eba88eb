// Draws the main window's dialogs from the dialog state. A dialog is mounted when it is first opened
// and then stays mounted, following its open flag, so that closing animates and the install wizard
// keeps its run while hidden. The large dialogs' code is fetched on their first opening, so the main
// screen starts without it.
import { lazy, Suspense, useEffect, useRef, type ReactNode } from 'react';
import type { GameMode } from '../../api/types';
import { useDialogs } from '../../main/dialog_state';
import { use_launcher_store } from '../../store/launcher_store';
import { AddAccountDialog } from './account/AddAccountDialog';
import { use_mods_panel_store } from './mods/mods_panel_store';

const SettingsDialog = lazy(() => import('./settings/SettingsDialog').then((m) => ({ default: m.SettingsDialog })));
const ModeMemoryDialog = lazy(() => import('./settings/ModeMemoryDialog').then((m) => ({ default: m.ModeMemoryDialog })));
const InstallWizard = lazy(() => import('./imports/InstallWizard').then((m) => ({ default: m.InstallWizard })));
const ImportDialog = lazy(() => import('./imports/ImportDialog').then((m) => ({ default: m.ImportDialog })));
const ModsPanel = lazy(() => import('./mods/ModsPanel').then((m) => ({ default: m.ModsPanel })));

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

// A dialog whose code is still being fetched shows nothing meanwhile, apart from the others.
function Fetched({ children }: { children: ReactNode }) {
  return <Suspense fallback={null}>{children}</Suspense>;
}

// Whether the flag has been true once.
function use_ever(flag: boolean): boolean {
  const ever = useRef(false);
  if (flag) ever.current = true;
  return ever.current;
}

export function DialogHost() {
  const open = useDialogs((state) => state.open);
  const close = useDialogs((state) => state.closeDialog);
  // Read as text: the kinds of mode dialogs are named by the menus that open them.
  const kind: string | undefined = open?.kind;
  const modes = use_dialog_modes(kind, open?.modeId);
  const settings_opened = use_ever(kind === 'settings');

  useEffect(() => {
    if (kind === 'myMods') use_mods_panel_store.getState().setSection('installed');
  }, [kind]);

  return (
    <>
      <AddAccountDialog open={kind === 'account'} onClose={close} />
      <Fetched>{settings_opened && <SettingsDialog open={kind === 'settings'} onClose={close} />}</Fetched>
      <Fetched>{modes.memory && <ModeMemoryDialog open={kind === 'memory'} mode={modes.memory} onClose={close} />}</Fetched>
      <Fetched>{modes.install && <InstallWizard open={kind === 'install'} mode={modes.install} onClose={close} />}</Fetched>
      <Fetched>{modes.import && <ImportDialog open={kind === 'import'} mode={modes.import} onClose={close} />}</Fetched>
      <Fetched>
        {modes.mods && <ModsPanel open={kind === 'mods' || kind === 'myMods'} mode={modes.mods} onClose={close} />}
      </Fetched>
    </>
  );
}
