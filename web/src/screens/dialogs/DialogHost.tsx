// Draws the main window's dialogs from the dialog state. Every dialog stays mounted and follows its
// open flag, so that closing animates and the install wizard keeps its run while hidden.
import { useDialogs } from '../../main/dialog_state';
import { AddAccountDialog } from './account/AddAccountDialog';
import { SettingsDialog } from './settings/SettingsDialog';

export function DialogHost() {
  const open = useDialogs((state) => state.open);
  const close = useDialogs((state) => state.closeDialog);
  return (
    <>
      <AddAccountDialog open={open?.kind === 'account'} onClose={close} />
      <SettingsDialog open={open?.kind === 'settings'} onClose={close} />
    </>
  );
}
