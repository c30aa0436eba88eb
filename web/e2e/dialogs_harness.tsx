// A page of the main window's dialogs for the browser tests: the store is filled from the scripted
// bridge as the main window does it, and one button per dialog opens it through the dialog state.
import { useEffect } from 'react';
import { LauncherApi } from '../src/api/launcher_api';
import { mount_page } from '../src/components/mount_page';
import { useDialogs, type OpenDialog } from '../src/main/dialog_state';
import { DialogHost } from '../src/screens/dialogs/DialogHost';
import { use_launcher_store } from '../src/store/launcher_store';

const OPENERS: [string, OpenDialog][] = [
  ['open-account', { kind: 'account' }],
  ['open-settings', { kind: 'settings' }],
  ['open-install', { kind: 'install', modeId: 'sky' }],
  ['open-mods', { kind: 'mods', modeId: 'sky' }],
  ['open-my-mods', { kind: 'myMods', modeId: 'sky' }],
  ['open-my-mods-cave', { kind: 'myMods', modeId: 'cave' }],
  ['open-import', { kind: 'import' as OpenDialog['kind'], modeId: 'sky' }],
  ['open-import-cave', { kind: 'import' as OpenDialog['kind'], modeId: 'cave' }],
];

function load_store(): void {
  const store = use_launcher_store.getState();
  LauncherApi.getModes().then(store.setModes, () => {});
  LauncherApi.getAccounts().then(store.setAccounts, () => {});
  LauncherApi.getSettings().then(store.setSettings, () => {});
}

// The main window follows the game's states and progress; the install wizard waits on them.
function follow_game(): () => void {
  const store = use_launcher_store.getState();
  const states = LauncherApi.onGameState(store.applyGameState);
  const progress = LauncherApi.onProgress(store.applyProgress);
  return () => {
    void states.then((stop) => stop());
    void progress.then((stop) => stop());
  };
}

function Harness() {
  const open = useDialogs((state) => state.open);
  const accounts = use_launcher_store((state) => state.accounts.accounts);
  useEffect(load_store, []);
  useEffect(follow_game, []);
  return (
    <main className="flex flex-wrap gap-3 p-6">
      {OPENERS.map(([id, dialog]) => (
        <button key={id} id={id} className="btn" onClick={() => useDialogs.getState().openDialog(dialog)}>
          {id}
        </button>
      ))}
      <p id="open-kind">{open?.kind ?? 'none'}</p>
      <p id="account-names">{accounts.map((account) => account.username).join(',')}</p>
      <DialogHost />
    </main>
  );
}

mount_page(<Harness />);
