// The store's facts about one mode, read as one shallow-compared record.
import { useShallow } from 'zustand/react/shallow';
import type { GameMode } from '../../api/types';
import { use_launcher_store, type LauncherStore } from '../../store/launcher_store';
import type { ModeFacts } from './mode_text';

export function mode_facts(state: LauncherStore, mode: GameMode): ModeFacts {
  const game = state.game;
  return {
    mode,
    game: game?.modeId === mode.id ? game : null,
    otherActive: game !== null && game.state !== 'stopped' && game.modeId !== mode.id,
    installStatus: state.installStatus[mode.id] ?? null,
    lastUpdate: state.lastUpdate[mode.id] ?? null,
    canPlay: state.canPlay(mode.id),
    percent: state.activityPercent(mode.id),
  };
}

export function use_mode_facts(mode: GameMode): ModeFacts {
  return use_launcher_store(useShallow((state) => mode_facts(state, mode)));
}
