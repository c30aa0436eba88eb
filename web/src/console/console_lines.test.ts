import { describe, expect, it } from 'vitest';
import type { GameStatePayload, LogLine } from '../api/types';
import { append_lines, apply_game_state, console_state_text, filter_lines, is_following, line_tone } from './console_lines';

const out = (line: string): LogLine => ({ stream: 'stdout', line });
const state = (change: Partial<GameStatePayload>): GameStatePayload => ({ modeId: 'sky', state: 'running', background: false, ...change });

describe('console', () => {
  it('keeps the last 3000 lines of what arrives', () => {
    let held: LogLine[] = [];
    for (let batch = 0; batch < 7; batch += 1) held = append_lines(held, Array.from({ length: 500 }, (_, n) => out(String(batch * 500 + n))));
    expect(held).toHaveLength(3000);
    expect(held[0]?.line).toBe('500');
    expect(held.at(-1)?.line).toBe('3499');
  });

  it('clears for a new operation, keeps lines when the game stops, and ignores background updates', () => {
    const held = { lines: [out('a')], game: null };
    expect(apply_game_state(held, state({ state: 'updating', background: true }))).toBe(held);
    expect(apply_game_state(held, state({ state: 'stopped', exitCode: 1 }))).toEqual({ lines: [out('a')], game: state({ state: 'stopped', exitCode: 1 }) });
    for (const start of ['installing', 'updating', 'verifying'] as const) {
      expect(apply_game_state(held, state({ state: start })).lines).toEqual([]);
    }
  });

  it('filters without regard to case', () => {
    const lines = [out('an ERROR here'), out('Error there'), out('fine')];
    expect(filter_lines(lines, 'error').map((line) => line.line)).toEqual(['an ERROR here', 'Error there']);
    expect(filter_lines(lines, '')).toBe(lines);
  });

  it('colours error output and alarming words, case-sensitively', () => {
    expect(line_tone(out('[WARN] low memory'))).toBe('alarm');
    expect(line_tone(out('java.lang.Exception'))).toBe('alarm');
    expect(line_tone({ stream: 'stderr', line: '[WARN] low memory' })).toBe('stderr');
    expect(line_tone(out('warn only in lower case'))).toBe('normal');
  });

  it('says the state, with the exit code of a stopped game', () => {
    expect(console_state_text(null)).toBe('Arrêté');
    expect(console_state_text(state({}))).toBe('En jeu');
    expect(console_state_text(state({ state: 'stopped', exitCode: 137 }))).toBe('Arrêté · code 137');
    expect(console_state_text(state({ state: 'stopped' }))).toBe('Arrêté');
  });

  it('follows while the end is within 40 px', () => {
    expect(is_following(1000, 561, 400)).toBe(true);
    expect(is_following(1000, 560, 400)).toBe(false);
  });
});
