// The main window: start-up and the store's upkeep, then the screen from back to front.
import { useEffect } from 'react';
import { DialogHost } from '../screens/dialogs/DialogHost';
import { ModeBackdrop } from '../screens/modes/ModeBackdrop';
import { ModePanel } from '../screens/modes/ModePanel';
import { ModeRail } from '../screens/modes/ModeRail';
import { FeedTicker } from '../screens/news/FeedTicker';
import { TitleBar } from '../screens/title_bar/TitleBar';
import { UpdateToast } from '../screens/update/UpdateToast';
import { use_launcher_store } from '../store/launcher_store';
import { useDialogs } from './dialog_state';
import { use_install_refresh, use_network_poll, use_start_up, use_tessaly_account_poll } from './launcher_sync';

// Entrance animations play once, when the page mounts.
const INTRO = true;

/** A first run without any account asks for one as soon as the start-up reads have settled. */
function use_first_account_prompt(loaded: boolean): void {
  const no_account = use_launcher_store((state) => state.accounts.accounts.length === 0);
  useEffect(() => {
    if (loaded && no_account) useDialogs.getState().openDialog({ kind: 'account' });
  }, [loaded, no_account]);
}

export function LauncherApp({ startUp }: { startUp: Promise<void> }) {
  const loaded = use_start_up(startUp);
  use_install_refresh();
  use_network_poll();
  use_tessaly_account_poll();
  use_first_account_prompt(loaded);

  return (
    <div className="relative flex h-full flex-col">
      <ModeBackdrop intro={INTRO} />
      <TitleBar intro={INTRO} />
      <main className="relative z-10 flex min-h-0 flex-1 gap-4 px-7 pb-8 pt-4">
        <ModeRail intro={INTRO} />
        <ModePanel intro={INTRO} />
      </main>
      <FeedTicker />
      <DialogHost />
      <UpdateToast />
    </div>
  );
}
