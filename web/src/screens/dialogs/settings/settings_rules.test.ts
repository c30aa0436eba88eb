import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FALLBACK_MEMORY_BUDGET } from '../../../api/helpers';
import type { GameMode, Settings } from '../../../api/types';
import { DebouncedSave } from './debounced_save';
import {
  global_memory,
  memory_auto_hint,
  memory_fill_percent,
  purge_error_text,
  session_words,
  stored_mode_memory,
  with_memory_auto,
  with_mode_memory,
} from './settings_rules';

const SETTINGS: Settings = {
  memoryAuto: true,
  maxMemoryMb: 8192,
  perMode: { cave: { maxMemoryMb: 3072 } },
  modeOrder: ['sky', 'cave'],
  launchAtLogin: true,
  closeToTray: false,
  discordPresence: true,
};

const SKY = { id: 'sky', name: 'Skyblock', recommendedRamMb: 6144 } as GameMode;

describe('memory ranges', () => {
  it.each([
    [1024, 16384, 0],
    [16384, 16384, 100],
    [4096, 7168, 50],
    [1024, 1024, 100],
  ])('%i Mo of %i Mo fills %f %% of the track', (value, max, fill) => {
    expect(memory_fill_percent(value, max)).toBe(fill);
  });

  it('brings the global value within the budget when automatic memory is switched', () => {
    const off = with_memory_auto(SETTINGS, false, { totalMb: 8000, maxMb: 6144 });
    expect(off).toMatchObject({ memoryAuto: false, maxMemoryMb: 6144 });
    expect(with_memory_auto({ ...SETTINGS, maxMemoryMb: 4096 }, false, FALLBACK_MEMORY_BUDGET).maxMemoryMb).toBe(4096);
  });

  it('tells the detected memory rounded to 512 Mo, and nothing when it is unknown', () => {
    expect(memory_auto_hint({ totalMb: 16236, maxMb: 12288 })).toBe(
      "16 Go détectés sur cet ordinateur. Chaque mode reçoit ce qu'il lui faut, jusqu'à 12 Go.",
    );
    expect(memory_auto_hint({ totalMb: 7900, maxMb: 6144 })).toMatch(/^7,5 Go détectés/);
    expect(memory_auto_hint(FALLBACK_MEMORY_BUDGET)).toBe("Chaque mode reçoit ce qu'il lui faut, jusqu'à 16 Go.");
  });

  it('gives a mode the recommended value in automatic memory, else the global value within the budget', () => {
    const budget = { totalMb: 16384, maxMb: 12288 };
    expect(global_memory(SETTINGS, SKY, budget)).toEqual({ value: 6144, word: 'automatique' });
    expect(global_memory({ ...SETTINGS, memoryAuto: false, maxMemoryMb: 16384 }, SKY, budget)).toEqual({
      value: 12288,
      word: 'global',
    });
  });

  it('replaces one mode memory and keeps every other key', () => {
    expect(stored_mode_memory(SETTINGS, 'sky')).toBeNull();
    const pinned = with_mode_memory(SETTINGS, 'sky', 5120);
    expect(pinned.perMode).toEqual({ cave: { maxMemoryMb: 3072 }, sky: { maxMemoryMb: 5120 } });
    expect(stored_mode_memory(pinned, 'sky')).toBe(5120);
    expect(with_mode_memory(pinned, 'cave', null).perMode.cave).toEqual({ maxMemoryMb: null });
    expect(pinned.modeOrder).toBe(SETTINGS.modeOrder);
  });
});

describe('data deletion failures', () => {
  it.each([
    ['already_running', 'Arrête la partie ou l\'installation en cours, puis réessaie.'],
    ['busy', 'Arrête la partie ou l\'installation en cours, puis réessaie.'],
    ['io', "Tout n'a pas pu être supprimé. Réessaie après avoir redémarré l'ordinateur."],
  ])('%s', (code, text) => {
    expect(purge_error_text({ code, message: 'm' })).toBe(text);
  });

  it('treats a refusal that is not a command error as a failed deletion', () => {
    expect(purge_error_text('Command purge_data not found')).toMatch(/^Tout n'a pas pu/);
  });
});

describe('saving as the player edits', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('sends one save for changes within 250 ms, the last value', () => {
    const saved: number[] = [];
    const saver = new DebouncedSave<number>((value) => saved.push(value));
    saver.change(2048, false);
    vi.advanceTimersByTime(100);
    saver.change(2560, false);
    vi.advanceTimersByTime(100);
    saver.change(3072, false);
    vi.advanceTimersByTime(249);
    expect(saved).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(saved).toEqual([3072]);
    saver.flush();
    expect(saved).toEqual([3072]);
  });

  it('saves at once on close, and never what equals the stored value', () => {
    const saved: number[] = [];
    const saver = new DebouncedSave<number>((value) => saved.push(value));
    saver.change(4096, false);
    vi.advanceTimersByTime(100);
    saver.flush();
    expect(saved).toEqual([4096]);
    vi.advanceTimersByTime(500);
    expect(saved).toEqual([4096]);

    saver.change(5120, false);
    saver.change(4096, true);
    vi.advanceTimersByTime(500);
    saver.flush();
    expect(saved).toEqual([4096]);
  });
});

describe('words of the system', () => {
  it.each([
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Edg/131.0', 'Ouvrir au démarrage de Windows', 'Garder ouvert dans la barre des tâches'],
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)', 'Ouvrir au démarrage de la session', 'Garder ouvert dans la zone de notification'],
  ])('%s', (agent, launch, tray) => {
    const words = session_words(agent);
    expect([words.launchAtLogin, words.closeToTray]).toEqual([launch, tray]);
  });
});
