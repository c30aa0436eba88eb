// The console's rules: how batches and game states change the held lines, what the filter shows,
// and the colour of a line.
import { is_busy_state } from '../api/helpers';
import type { GameState, GameStatePayload, LogLine } from '../api/types';

export const CONSOLE_MAX_LINES = 3000;
export const CONSOLE_FOLLOW_SLACK_PX = 40;

export const CONSOLE_STATE_LABELS: Readonly<Record<GameState, string>> = {
  installing: 'Installation',
  updating: 'Mise à jour',
  verifying: 'Vérification',
  running: 'En jeu',
  stopped: 'Arrêté',
};

export interface ConsoleState {
  lines: LogLine[];
  game: GameStatePayload | null;
}

export function append_lines(held: LogLine[], batch: LogLine[]): LogLine[] {
  return [...held, ...batch].slice(-CONSOLE_MAX_LINES);
}

/** A foreground state replaces the shown one; the start of a new operation clears the view. */
export function apply_game_state(console: ConsoleState, payload: GameStatePayload): ConsoleState {
  if (payload.background) return console;
  return { game: payload, lines: is_busy_state(payload.state) ? [] : console.lines };
}

export function filter_lines(lines: LogLine[], filter: string): LogLine[] {
  if (filter === '') return lines;
  const needle = filter.toLowerCase();
  return lines.filter((line) => line.line.toLowerCase().includes(needle));
}

export type LineTone = 'stderr' | 'alarm' | 'normal';

export function line_tone(line: LogLine): LineTone {
  if (line.stream === 'stderr') return 'stderr';
  return ['WARN', 'ERROR', 'Exception'].some((word) => line.line.includes(word)) ? 'alarm' : 'normal';
}

export function console_state_text(game: GameStatePayload | null): string {
  if (!game) return CONSOLE_STATE_LABELS.stopped;
  const code = game.state === 'stopped' && game.exitCode !== undefined && game.exitCode !== null ? ` · code ${game.exitCode}` : '';
  return CONSOLE_STATE_LABELS[game.state] + code;
}

/** Following stays on while the view's end is within the slack of its bottom. */
export function is_following(scrollHeight: number, scrollTop: number, clientHeight: number): boolean {
  return scrollHeight - scrollTop - clientHeight < CONSOLE_FOLLOW_SLACK_PX;
}
