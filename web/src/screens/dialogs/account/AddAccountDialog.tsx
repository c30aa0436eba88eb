// Adds an account: Microsoft sign-in by device code, or an offline name. While the launcher has no
// account the dialog cannot be dismissed.
import { ArrowLeft, Check, Copy, ExternalLink, LoaderCircle, X } from 'lucide-react';
import { useEffect, useId, useReducer, useRef, useState, type FormEvent, type ReactNode } from 'react';
import { LauncherApi } from '../../../api/launcher_api';
import type { MsLoginEvent } from '../../../api/types';
import { Button } from '../../../components/Button';
import { use_escape_layer } from '../../../components/escape_layer';
import { IconButton } from '../../../components/IconButton';
import { ModalDialog } from '../../../components/ModalDialog';
import { ms_login_error_text } from '../../../errors/error_titles';
import { use_launcher_store } from '../../../store/launcher_store';
import {
  INITIAL_ACCOUNT_FLOW,
  account_flow,
  closing_cancels_attempt,
  offline_error_text,
  offline_name_ready,
} from './account_flow';

const MICROSOFT_CLOSE_DELAY_MS = 1100;
const OFFLINE_CLOSE_DELAY_MS = 900;
const COPIED_MS = 1500;

export interface AddAccountDialogProps {
  open: boolean;
  onClose: () => void;
}

function ignore(): void {}

function MicrosoftLogo({ size = 20 }: { size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 21 21" aria-hidden="true">
      <rect x="0" y="0" width="10" height="10" fill="#f25022" />
      <rect x="11" y="0" width="10" height="10" fill="#7fba00" />
      <rect x="0" y="11" width="10" height="10" fill="#00a4ef" />
      <rect x="11" y="11" width="10" height="10" fill="#ffb900" />
    </svg>
  );
}

function Waiting({ children }: { children: ReactNode }) {
  return (
    <p className="mt-5 flex items-center justify-center gap-2 text-[14px] text-[var(--ink-3)]">
      <LoaderCircle aria-hidden="true" className="size-4 animate-spin" />
      {children}
    </p>
  );
}

async function reload_accounts(): Promise<void> {
  use_launcher_store.getState().setAccounts(await LauncherApi.getAccounts());
}

export function AddAccountDialog({ open, onClose }: AddAccountDialogProps) {
  const [flow, dispatch] = useReducer(account_flow, INITIAL_ACCOUNT_FLOW);
  const [copied, set_copied] = useState(false);
  const has_accounts = use_launcher_store((state) => state.accounts.accounts.length > 0);
  const title_id = useId();
  const latest_close = useRef(onClose);
  latest_close.current = onClose;
  const flow_ref = useRef(flow);
  flow_ref.current = flow;

  useEffect(() => {
    if (open) dispatch({ type: 'reset' });
  }, [open]);

  useEffect(() => {
    if (!open) return;
    const on_event = (event: MsLoginEvent) => {
      if (event.state === 'success') {
        reload_accounts().then(() => {
          dispatch({ type: 'welcome', name: event.account.username });
          window.setTimeout(() => latest_close.current(), MICROSOFT_CLOSE_DELAY_MS);
        }, ignore);
      } else if (event.state === 'cancelled') {
        dispatch({ type: 'cancelled' });
      } else {
        dispatch({ type: 'failed', error: ms_login_error_text(event.error) });
      }
    };
    const subscription = LauncherApi.onMsLogin(on_event);
    return () => void subscription.then((stop) => stop());
  }, [open]);

  const cancel_attempt = () => LauncherApi.cancelMicrosoftLogin().catch(ignore);

  const close = () => {
    if (!has_accounts) return;
    if (closing_cancels_attempt(flow_ref.current)) cancel_attempt();
    latest_close.current();
  };

  const start_microsoft = async () => {
    dispatch({ type: 'startMicrosoft' });
    try {
      const code = await LauncherApi.beginMicrosoftLogin();
      dispatch({ type: 'code', code });
      LauncherApi.openExternal(code.directUri).catch(ignore);
    } catch (failure) {
      dispatch({ type: 'failed', error: ms_login_error_text(failure) });
    }
  };

  const back = () => {
    if (flow.step === 'microsoft') cancel_attempt();
    dispatch({ type: 'back' });
  };

  const copy_code = () => {
    const code = flow.code;
    if (!code) return;
    navigator.clipboard.writeText(code.userCode).then(() => {
      set_copied(true);
      window.setTimeout(() => set_copied(false), COPIED_MS);
    }, ignore);
  };

  const submit_offline = async (event: FormEvent) => {
    event.preventDefault();
    const close_after = onClose;
    dispatch({ type: 'submitting' });
    try {
      const account = await LauncherApi.addOfflineAccount(flow.username);
      await reload_accounts();
      dispatch({ type: 'welcome', name: account.username });
      window.setTimeout(close_after, OFFLINE_CLOSE_DELAY_MS);
    } catch (failure) {
      dispatch({ type: 'failed', error: offline_error_text(failure) });
    }
  };

  // Stacked over the panel's own layer: Escape, unlike the backdrop, leaves the done view alone.
  use_escape_layer(open, () => {
    if (flow_ref.current.welcomeName === null) close();
  });

  return (
    <ModalDialog open={open} onClose={close} width={460} labelledBy={title_id}>
      <div className="absolute right-4 top-4 flex gap-1">
        {flow.step !== 'choose' && flow.welcomeName === null && (
          <IconButton label="Retour" onClick={back}>
            <ArrowLeft className="size-5" />
          </IconButton>
        )}
        {has_accounts && (
          <IconButton label="Fermer" onClick={close}>
            <X className="size-5" />
          </IconButton>
        )}
      </div>

      {flow.welcomeName !== null ? (
        <div className="flex flex-col items-center py-6 text-center" data-view="done">
          <span className="flex size-16 items-center justify-center rounded-full bg-[var(--live)] text-[var(--bg-0)]">
            <Check aria-hidden="true" className="size-9" strokeWidth={3} />
          </span>
          <h2 id={title_id} className="display mt-5 text-[24px] font-bold">
            Bienvenue, {flow.welcomeName}
          </h2>
        </div>
      ) : flow.step === 'choose' ? (
        <div className="flex flex-col text-center" data-view="choose">
          <h2 id={title_id} className="display text-[28px] font-bold">
            {has_accounts ? 'Ajouter un compte' : 'Bienvenue'}
          </h2>
          <p className="mt-2 text-[14px] text-[var(--ink-2)]">Connecte-toi pour jouer sur les serveurs Tessaly Studios.</p>
          <Button variant="light" size="xl" className="mt-7 w-full" onClick={start_microsoft}>
            <MicrosoftLogo />
            Continuer avec Microsoft
          </Button>
          <p className="mt-2 text-[12.5px] text-[var(--ink-3)]">Il te faut une licence Minecraft Java Edition.</p>
          <div className="my-5 flex items-center gap-3 text-[12px] text-[var(--ink-3)]" role="separator" aria-label="ou">
            <span className="h-px flex-1 bg-[var(--line)]" />
            ou
            <span className="h-px flex-1 bg-[var(--line)]" />
          </div>
          <Button size="xl" className="w-full" onClick={() => dispatch({ type: 'offline' })}>
            Jouer hors ligne
          </Button>
          <p className="mt-2 text-[12.5px] font-semibold text-[var(--brand-gold)]">Gratuit, aucun compte Microsoft requis !</p>
        </div>
      ) : flow.step === 'microsoft' ? (
        <div className="flex flex-col items-center text-center" data-view="microsoft">
          <MicrosoftLogo size={32} />
          <h2 id={title_id} className="display mt-4 text-[24px] font-bold">
            Connexion Microsoft
          </h2>
          {flow.code ? (
            <>
              {/* Only once there is a code has the page been opened. */}
              <p className="mt-2 text-[14px] text-[var(--ink-2)]">
                La page Microsoft s'est ouverte dans ton navigateur. Entre ce code, puis reviens ici.
              </p>
              <button
                type="button"
                title="Copier le code"
                data-testid="user-code"
                onClick={copy_code}
                className="pick-card mt-6 flex w-full items-center justify-center gap-4 py-4"
              >
                <span className="display text-[30px] font-bold tracking-[0.3em]">{flow.code.userCode}</span>
                {copied ? (
                  <Check aria-hidden="true" className="size-5 text-[var(--live)]" />
                ) : (
                  <Copy aria-hidden="true" className="size-5 text-[var(--ink-3)]" />
                )}
              </button>
              <button
                type="button"
                className="news-link mt-3 inline-flex items-center gap-1.5 text-[13.5px]"
                onClick={() => {
                  if (flow.code) LauncherApi.openExternal(flow.code.directUri).catch(ignore);
                }}
              >
                <ExternalLink aria-hidden="true" className="size-4" />
                Rouvrir la page
              </button>
              {flow.error === null && <Waiting>En attente de ta connexion…</Waiting>}
            </>
          ) : (
            flow.error === null && <Waiting>Préparation du code…</Waiting>
          )}
        </div>
      ) : (
        <form className="flex flex-col" data-view="offline" onSubmit={submit_offline}>
          <h2 id={title_id} className="display text-[24px] font-bold">
            Compte hors ligne
          </h2>
          <p className="mt-2 text-[14px] text-[var(--ink-2)]">Le pseudo que les autres joueurs verront en jeu.</p>
          <input
            id="onboarding-username"
            autoFocus
            className="search-field mt-6 text-[15px] outline-none"
            placeholder="Pseudo"
            aria-label="Pseudo"
            maxLength={16}
            autoComplete="off"
            spellCheck={false}
            value={flow.username}
            onChange={(event) => dispatch({ type: 'username', value: event.target.value })}
          />
          <Button type="submit" variant="primary" size="xl" sheen className="mt-5 w-full" disabled={!offline_name_ready(flow.username)}>
            Continuer
          </Button>
        </form>
      )}

      {flow.error !== null && flow.welcomeName === null && (
        <p role="alert" className="mt-5 rounded-xl border border-[#d24a3a66] bg-[#b52d2433] px-4 py-3 text-[13.5px] text-[#ffb4a8]">
          {flow.error}
        </p>
      )}
    </ModalDialog>
  );
}
