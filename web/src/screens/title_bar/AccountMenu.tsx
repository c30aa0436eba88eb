// The account button of the title bar: the active player, and a menu to switch, remove or add accounts.
import { Check, ChevronDown, Plus, Trash2, UserRound } from 'lucide-react';
import { useRef, useState } from 'react';
import { LauncherApi } from '../../api/launcher_api';
import type { Account } from '../../api/types';
import { class_names } from '../../components/Button';
import { use_popover_escape } from '../../components/escape_layer';
import { use_outside_press } from '../../components/outside_press';
import { useDialogs } from '../../main/dialog_state';
import { use_launcher_store } from '../../store/launcher_store';
import { AccountAvatar } from './AccountAvatar';
import { QueltBalanceButton } from './QueltBalanceButton';

/** The balance to show: only the profile read for the account that is still the active one. */
export function shown_balance(tessaly: { uuid: string; profile: { quelt: number } | null } | null, active: string | null): number | null {
  if (!tessaly?.profile || tessaly.uuid !== active) return null;
  return tessaly.profile.quelt;
}

async function refresh_accounts(): Promise<void> {
  use_launcher_store.getState().setAccounts(await LauncherApi.getAccounts());
}

// A failed change may still have changed something (a removed account whose tokens could not be
// dropped is gone all the same): the menu then shows what the launcher really holds.
function reread_accounts(): void {
  refresh_accounts().catch((failure) => console.error('accounts could not be read', failure));
}

function AccountRow({ account, active, onPick, onRemove }: { account: Account; active: boolean; onPick: () => void; onRemove: () => void }) {
  return (
    <li className="group relative flex items-center" data-account={account.uuid}>
      <button type="button" className="menu-item" style={{ height: 'auto', padding: '6px 48px 6px 10px' }} onClick={onPick}>
        <AccountAvatar account={account} size={32} />
        <span className="flex min-w-0 flex-1 flex-col items-start text-left">
          <span className="truncate font-semibold text-[var(--ink)]">{account.username}</span>
          <span className="text-[12px] text-[var(--ink-3)]">{account.kind === 'offline' ? 'Hors ligne' : 'Microsoft'}</span>
        </span>
        {active && <Check size={16} className="shrink-0 text-[var(--brand-gold)]" aria-label="Compte actif" />}
      </button>
      <button
        type="button"
        aria-label={`Retirer ${account.username}`}
        title="Retirer ce compte"
        className="icon-btn danger absolute right-1 opacity-0 group-hover:opacity-100 focus-visible:opacity-100"
        onClick={onRemove}
      >
        <Trash2 size={15} />
      </button>
    </li>
  );
}

export function AccountMenu() {
  const accounts = use_launcher_store((state) => state.accounts);
  const tessaly = use_launcher_store((state) => state.tessaly);
  const openDialog = useDialogs((state) => state.openDialog);
  const [open, set_open] = useState(false);
  const [message, set_message] = useState<string | null>(null);
  const button = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  use_popover_escape(open, { trigger: button, content: menu }, () => set_open(false));
  use_outside_press(open, [button, menu], () => set_open(false));

  const active = accounts.accounts.find((account) => account.uuid === accounts.active) ?? null;
  const balance = shown_balance(tessaly, accounts.active);
  const any = accounts.accounts.length > 0;

  const toggle = () => {
    if (!any) {
      openDialog({ kind: 'account' });
      return;
    }
    set_message(null);
    set_open((was) => !was);
  };

  const pick = async (uuid: string) => {
    set_message(null);
    try {
      await LauncherApi.setActiveAccount(uuid);
      await refresh_accounts();
      set_open(false);
    } catch {
      set_message('Impossible de changer de compte.');
      reread_accounts();
    }
  };

  const remove = async (uuid: string) => {
    set_message(null);
    try {
      await LauncherApi.removeAccount(uuid);
      await refresh_accounts();
    } catch {
      set_message("Ce compte n'a pas pu être retiré.");
      reread_accounts();
    }
  };

  return (
    <div className="relative flex items-center gap-2">
      {balance !== null && (
        <>
          <QueltBalanceButton value={balance} username={active?.username ?? null} />
          <span className="h-5 w-px bg-[var(--line)]" aria-hidden="true" />
        </>
      )}
      <button
        ref={button}
        type="button"
        aria-haspopup={any ? 'menu' : 'dialog'}
        aria-expanded={any ? open : undefined}
        className="flex h-9 items-center gap-2 rounded-xl px-2 text-[13.5px] font-semibold text-[var(--ink)] hover:bg-[var(--glass-hi)]"
        onClick={toggle}
      >
        {active ? (
          <AccountAvatar account={active} size={24} />
        ) : (
          <span className="flex size-6 items-center justify-center rounded-md bg-[var(--glass-hi)]">
            <UserRound size={15} />
          </span>
        )}
        <span data-testid="account-name">{active?.username ?? 'Ajouter un compte'}</span>
        {any && <ChevronDown size={14} className={class_names('transition-transform', open && 'rotate-180')} />}
      </button>
      {open && (
        <div ref={menu} className="glass absolute right-0 top-[calc(100%+8px)] z-40 w-[288px] rounded-2xl p-1.5 uncomposited:bg-[#140a12]" role="menu" aria-label="Comptes">
          <ul>
            {accounts.accounts.map((account) => (
              <AccountRow
                key={account.uuid}
                account={account}
                active={account.uuid === accounts.active}
                onPick={() => void pick(account.uuid)}
                onRemove={() => void remove(account.uuid)}
              />
            ))}
          </ul>
          {message && (
            <p role="alert" className="px-3 py-2 text-[13px] text-[#ffb4ad]">
              {message}
            </p>
          )}
          <div className="menu-sep" />
          <button
            type="button"
            className="menu-item w-full gap-3"
            onClick={() => {
              set_open(false);
              openDialog({ kind: 'account' });
            }}
          >
            <span className="flex size-8 items-center justify-center rounded-lg bg-[var(--brand-orange)]">
              <Plus size={16} className="text-[#120a10]" />
            </span>
            Ajouter un compte
          </button>
        </div>
      )}
    </div>
  );
}
