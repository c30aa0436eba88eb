// The mode's main button: install, update, play or stop, and the progress of a game operation.
import { Clock, Download, LoaderCircle, Play, RefreshCw, Square } from 'lucide-react';
import { motion } from 'motion/react';
import { useRef, useState } from 'react';
import { LauncherApi } from '../../api/launcher_api';
import type { GameMode } from '../../api/types';
import { Button } from '../../components/Button';
import { report_game_error } from '../../store/report_game_error';
import { useDialogs } from '../../main/dialog_state';
import { busy_fill_percent, play_button_model } from './mode_text';
import { use_mode_facts } from './use_mode_facts';

/** Runs one command at a time: clicks while one is pending are ignored. */
function use_command_guard(modeId: string): [boolean, (command: () => Promise<unknown>) => void] {
  const pending = useRef(false);
  const [busy, set_busy] = useState(false);
  const run = (command: () => Promise<unknown>) => {
    if (pending.current) return;
    pending.current = true;
    set_busy(true);
    command()
      .catch((failure: unknown) => report_game_error(modeId, failure))
      .finally(() => {
        pending.current = false;
        set_busy(false);
      });
  };
  return [busy, run];
}

export function PlayButton({ mode }: { mode: GameMode }) {
  const facts = use_mode_facts(mode);
  const openDialog = useDialogs((state) => state.openDialog);
  const [pending, run] = use_command_guard(mode.id);
  const model = play_button_model(facts);

  switch (model.kind) {
    case 'soon':
      return (
        <Button variant="primary" size="xl" disabled>
          <Clock size={20} /> Bientôt disponible
        </Button>
      );
    case 'stop':
      return (
        <Button variant="danger" size="xl" disabled={pending} onClick={() => run(() => LauncherApi.stopGame())}>
          <Square size={18} fill="currentColor" /> Arrêter
        </Button>
      );
    case 'busy':
      return (
        <Button
          variant="primary"
          size="xl"
          disabled
          data-testid="play-progress"
          className="relative min-w-[260px] overflow-hidden"
          style={{ cursor: 'wait', opacity: 1 }}
        >
          <motion.span
            aria-hidden="true"
            className="absolute inset-y-0 left-0 bg-[#fffbeb40]"
            initial={false}
            animate={{ width: `${busy_fill_percent(model.percent)}%` }}
            transition={{ duration: 0.35 }}
          />
          <LoaderCircle size={20} className="relative animate-spin" />
          <span className="relative">{`${model.label} · ${model.percent} %`}</span>
        </Button>
      );
    case 'install':
      return (
        <Button variant="primary" size="xl" sheen disabled={model.disabled} onClick={() => openDialog({ kind: 'install', modeId: mode.id })}>
          <Download size={20} /> Installer
        </Button>
      );
    case 'update':
      return (
        <Button variant="primary" size="xl" sheen disabled={model.disabled || pending} onClick={() => run(() => LauncherApi.install(mode.id))}>
          <RefreshCw size={20} /> Mettre à jour
        </Button>
      );
    case 'play':
      return (
        <Button variant="primary" size="xl" sheen disabled={model.disabled || pending} onClick={() => run(() => LauncherApi.play(mode.id))}>
          <Play size={20} fill="currentColor" /> Jouer
        </Button>
      );
  }
}
