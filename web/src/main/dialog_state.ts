// Which dialog of the main window is open. One dialog at a time: menus open one, the dialog host renders
// it, and closing it (or opening another) replaces the whole record.
import { create } from 'zustand';

export type DialogKind = 'account' | 'settings' | 'install' | 'import' | 'memory' | 'mods' | 'myMods';

export interface OpenDialog {
  kind: DialogKind;
  modeId?: string;
}

export interface DialogState {
  open: OpenDialog | null;
  openDialog(dialog: OpenDialog): void;
  closeDialog(): void;
}

export const useDialogs = create<DialogState>()((set) => ({
  open: null,
  openDialog: (dialog) => set({ open: { ...dialog } }),
  closeDialog: () => set({ open: null }),
}));
