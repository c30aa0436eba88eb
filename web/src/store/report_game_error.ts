// A failed game operation as the main window shows it: a stopped state carrying the error, under the
// mode's play button.
import { as_command_error } from '../errors/error_titles';
import { use_launcher_store } from './launcher_store';

/** Shows a failed game operation under the mode's play button, as a stopped state carrying the error. */
export function report_game_error(modeId: string, failure: unknown): void {
  const error = as_command_error(failure);
  console.error(`${error.code}: ${error.message}`);
  const store = use_launcher_store.getState();
  const game = store.game;
  const own_operation_under_way =
    game !== null && game.modeId === modeId && game.state !== 'stopped' && ['already_running', 'busy'].includes(error.code);
  if (own_operation_under_way) return;
  store.applyGameState({ modeId, state: 'stopped', background: false, error });
}
