// The toast that offers a newer launcher: found by a check at mount, every 15 minutes and on focus; it
// counts down a minute (frozen while a mode installs, updates or verifies), then downloads, installs and
// restarts. The player can install at once or dismiss the release.
import { AnimatePresence, motion } from 'motion/react';
import { X } from 'lucide-react';
import { useCallback, useEffect, useReducer, useRef } from 'react';
import { is_busy_state } from '../../api/helpers';
import { check_for_update, restart_app } from '../../api/updater';
import { use_countdown } from '../../components/use_countdown';
import { use_launcher_store } from '../../store/launcher_store';
import { failure_text, INITIAL_FLOW, update_flow, UPDATE_CHECK_MS, UPDATE_COUNTDOWN_S } from './update_flow';

const RISE = { type: 'spring', stiffness: 340, damping: 30 } as const;

export function UpdateToast() {
  const [flow, dispatch] = useReducer(update_flow, INITIAL_FLOW);
  const busy = use_launcher_store((state) => is_busy_state(state.game?.state));
  const phase = useRef(flow.phase);
  phase.current = flow.phase;
  const mounted = useRef(true);

  const check = useCallback(async () => {
    if (phase.current !== 'idle') return;
    try {
      const update = await check_for_update();
      if (update !== null && mounted.current) dispatch({ type: 'found', update });
    } catch (failure) {
      console.warn('update check failed', failure);
    }
  }, []);

  useEffect(() => {
    mounted.current = true;
    void check();
    const timer = window.setInterval(() => void check(), UPDATE_CHECK_MS);
    const on_focus = () => void check();
    window.addEventListener('focus', on_focus);
    return () => {
      mounted.current = false;
      window.clearInterval(timer);
      window.removeEventListener('focus', on_focus);
    };
  }, [check]);

  const install = useCallback(async () => {
    const update = flow.update;
    if (update === null) return;
    dispatch({ type: 'download' });
    try {
      await update.downloadAndInstall((event) => dispatch({ type: 'event', event }));
      dispatch({ type: 'installed' });
      await restart_app();
    } catch (failure) {
      dispatch({ type: 'failed', error: failure_text(failure) });
    }
  }, [flow.update]);

  const left = use_countdown(UPDATE_COUNTDOWN_S, flow.phase === 'available', busy, () => void install());
  const shown = flow.phase !== 'idle' && flow.update !== null;

  return (
    <AnimatePresence>
      {shown && (
        <motion.div
          role="status"
          data-update-toast
          className="fixed right-5 bottom-5 z-40 w-max min-w-[300px] max-w-[min(440px,calc(100vw-40px))] overflow-hidden rounded-[14px] border border-[color-mix(in_srgb,var(--ink)_10%,transparent)] bg-[rgba(18,10,16,.92)] px-4 py-3 shadow-[0_24px_60px_rgba(0,0,0,.55)] backdrop-blur-[16px] uncomposited:bg-[rgb(18,10,16)]"
          initial={{ opacity: 0, y: 16 }}
          animate={{ opacity: 1, y: 0 }}
          exit={{ opacity: 0, y: 16 }}
          transition={RISE}
        >
          <div className="flex items-start gap-3">
            <div className="min-w-0 flex-1">
              <p className="whitespace-nowrap text-[13.5px] font-semibold">
                {flow.phase === 'ready' ? 'Redémarrage…' : `Mise à jour ${flow.update?.version}`}
              </p>
              <SecondLine phase={flow.phase} percent={flow.percent} error={flow.error} busy={busy} />
            </div>
            {(flow.phase === 'available' || flow.phase === 'error') && (
              <div className="flex items-center gap-1.5">
                <button type="button" className="btn btn-primary btn-sm" onClick={() => void install()}>
                  {flow.phase === 'error' ? 'Réessayer' : `Mettre à jour (${left}\u00a0s)`}
                </button>
                <button
                  type="button"
                  className="icon-btn"
                  aria-label="Fermer et annuler la mise à jour automatique"
                  title="Fermer et annuler la mise à jour automatique"
                  onClick={() => dispatch({ type: 'dismiss' })}
                >
                  <X size={14} />
                </button>
              </div>
            )}
          </div>
          {flow.phase === 'available' && (
            <div
              data-testid="update-countdown-line"
              className="absolute bottom-0 left-0 h-[1.5px] bg-[var(--brand-gold)] opacity-55"
              style={{
                width: `${(left / UPDATE_COUNTDOWN_S) * 100}%`,
                transition: busy ? 'none' : 'width 1s linear',
              }}
            />
          )}
        </motion.div>
      )}
    </AnimatePresence>
  );
}

function SecondLine({ phase, percent, error, busy }: { phase: string; percent: number; error: string | null; busy: boolean }) {
  if (phase === 'downloading') return <p className="text-[12px] text-[var(--ink-3)]">Téléchargement · {percent} %</p>;
  if (phase === 'error') {
    return <p className="text-[12px] text-[#ffb4ad]">{error ? error : 'La mise à jour a échoué.'}</p>;
  }
  if (busy) return <p className="text-[12px] text-[var(--ink-3)]">En pause pendant l'installation en cours</p>;
  return null;
}
