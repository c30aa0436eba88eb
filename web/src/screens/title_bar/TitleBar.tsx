// The frameless main window's own title bar: emblem, store and Discord, the account menu, settings
// and the window buttons. The bar itself moves the window.
import { Settings as Gear, ShoppingBag } from 'lucide-react';
import { motion } from 'motion/react';
import emblem from '../../../../icons/emblem.svg';
import { LauncherApi } from '../../api/launcher_api';
import { Button } from '../../components/Button';
import { IconButton } from '../../components/IconButton';
import { LiveCountBadge } from '../../components/LiveCountBadge';
import { WindowButtons } from '../../components/WindowButtons';
import { useDialogs } from '../../main/dialog_state';
import { STORE_WINDOW_LABEL, STORE_WINDOW_TITLE, discord_invite_url, store_page_url } from '../../main/network_links';
import { use_launcher_store } from '../../store/launcher_store';
import { AccountMenu } from './AccountMenu';
import { DiscordMark } from './DiscordMark';

function open_store(): void {
  const username = use_launcher_store.getState().activeAccount()?.username ?? null;
  LauncherApi.openWeb(STORE_WINDOW_LABEL, store_page_url(username), STORE_WINDOW_TITLE).catch((failure) =>
    console.error('store page refused', failure),
  );
}

function open_discord(): void {
  LauncherApi.openExternal(discord_invite_url()).catch((failure) => console.error('discord invite refused', failure));
}

export function TitleBar({ intro }: { intro: boolean }) {
  const discord_online = use_launcher_store((state) => state.discordOnline);
  const openDialog = useDialogs((state) => state.openDialog);
  return (
    <motion.header
      data-drag-region
      className="relative z-30 flex h-[54px] shrink-0 items-center justify-between px-4 text-[var(--ink-2)]"
      initial={intro ? { opacity: 0, y: -10 } : false}
      animate={{ opacity: 1, y: 0 }}
      transition={{ duration: 0.6, delay: 0.2 }}
    >
      <div data-drag-region className="flex items-center gap-3">
        <img src={emblem} alt="Tessaly Studios" draggable={false} className="size-7 drop-shadow-[0_0_8px_#e8752aaa]" />
        <span className="h-5 w-px bg-[var(--line)]" aria-hidden="true" />
        <Button size="sm" onClick={open_store}>
          <ShoppingBag size={15} /> Boutique
        </Button>
        {discord_invite_url() !== '' && (
          <Button size="sm" onClick={open_discord}>
            <DiscordMark size={15} /> Discord
          </Button>
        )}
        <LiveCountBadge value={discord_online} title="Membres connectés sur Discord" />
      </div>
      <div className="flex items-center gap-2">
        <AccountMenu />
        <IconButton label="Paramètres" onClick={() => openDialog({ kind: 'settings' })}>
          <Gear size={17} />
        </IconButton>
        <span className="h-5 w-px bg-[var(--line)]" aria-hidden="true" />
        <WindowButtons />
      </div>
    </motion.header>
  );
}
