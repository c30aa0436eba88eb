import { beforeEach, describe, expect, it, vi } from 'vitest';
import * as helpers from './helpers';
import type { Account, GameMode, MemoryBudget, Settings } from './types';

vi.mock('./desktop');

const MODE = { id: 'sky', recommendedRamMb: 6144 } as GameMode;

function settings(overrides: Partial<Settings>): Settings {
  return {
    memoryAuto: true,
    maxMemoryMb: 4096,
    perMode: {},
    modeOrder: [],
    launchAtLogin: true,
    closeToTray: true,
    discordPresence: true,
    ...overrides,
  };
}

describe('failure and state tests', () => {
  it.each([
    [{ code: 'busy', message: 'sky is installing' }, true],
    [{ code: 'busy' }, false],
    [{ message: 'x' }, false],
    ['Command play not found', false],
    [null, false],
    [undefined, false],
    [new Error('x'), false],
  ])('is_command_error(%j) is %s', async (value, expected) => {
    const { is_command_error } = helpers;
    expect(is_command_error(value)).toBe(expected);
  });

  it.each([
    ['installing', true],
    ['updating', true],
    ['verifying', true],
    ['running', false],
    ['stopped', false],
    [undefined, false],
    [null, false],
  ])('is_busy_state(%s) is %s', async (state, expected) => {
    const { is_busy_state } = helpers;
    expect(is_busy_state(state)).toBe(expected);
  });
});

describe('art addresses', () => {
  it('put the art URL, encoded once, in the path of the art scheme', async () => {
    const { art_url } = helpers;
    expect(art_url('https://web.example/m/sky%20icon.webp')).toBe(
      'tess-art://localhost/https%3A%2F%2Fweb.example%2Fm%2Fsky%2520icon.webp',
    );
  });

  it('give the input back when it cannot be converted', async () => {
    const { art_url } = helpers;
    const broken = 'https://web.example/\ud800.png';
    expect(art_url(broken)).toBe(broken);
  });
});

describe('memory arithmetic', () => {
  const budget = (maxMb: number): MemoryBudget => ({ totalMb: 32768, maxMb });

  it.each([
    [512, 16384, 1024],
    [20000, 12288, 12288],
    [4096, 900, 900],
    [6144, 16384, 6144],
  ])('clamp_memory_mb(%i) with a maximum of %i is %i', async (value, max, expected) => {
    const { clamp_memory_mb } = helpers;
    expect(clamp_memory_mb(value, budget(max))).toBe(expected);
  });

  it.each([
    ['the recommendation when automatic', settings({}), 6144],
    ['the global value when not automatic', settings({ memoryAuto: false }), 4096],
    ['the global rule for a null per-mode value', settings({ perMode: { sky: { maxMemoryMb: null } } }), 6144],
    ['the per-mode value whatever memoryAuto says', settings({ perMode: { sky: { maxMemoryMb: 2048 } } }), 2048],
    ['a clamped per-mode value', settings({ memoryAuto: false, perMode: { sky: { maxMemoryMb: 99999 } } }), 8192],
    ['another mode’s value ignored', settings({ memoryAuto: false, perMode: { cave: { maxMemoryMb: 2048 } } }), 4096],
  ])('effective_memory_mb takes %s', async (_, value, expected) => {
    const { effective_memory_mb } = helpers;
    expect(effective_memory_mb(value, MODE, budget(8192))).toBe(expected);
  });

  it('recommended_memory_mb clamps the mode’s recommendation', async () => {
    const { recommended_memory_mb } = helpers;
    expect(recommended_memory_mb(MODE, budget(4096))).toBe(4096);
    expect(recommended_memory_mb({ ...MODE, recommendedRamMb: 256 }, budget(4096))).toBe(1024);
  });

  it.each([
    [1024, '1 Go'],
    [1536, '1,5 Go'],
    [4096, '4 Go'],
    [4608, '4,5 Go'],
    [6000, '5,9 Go'],
    [32768, '32 Go'],
  ])('format_gigabytes(%i) is %s', async (mb, text) => {
    const { format_gigabytes } = helpers;
    expect(format_gigabytes(mb)).toBe(text);
  });
});

describe('load_memory_budget', () => {
  // The budget is kept for the page's life: each test gets fresh modules, the scripted bridge included.
  let desktop: typeof import('./__mocks__/desktop');
  let helpers: typeof import('./helpers');

  beforeEach(async () => {
    vi.resetModules();
    desktop = await import('./__mocks__/desktop');
    helpers = await import('./helpers');
  });

  it('asks once for screens that want it at the same time, after the call returns', async () => {
    const { load_memory_budget } = helpers;
    desktop.answer('get_memory_budget', () => ({ totalMb: 16000, maxMb: 12000 }));
    const first = load_memory_budget();
    const second = load_memory_budget();
    expect(desktop.calls).toHaveLength(0);
    expect(second).toBe(first);
    await expect(Promise.all([first, second])).resolves.toEqual([
      { totalMb: 16000, maxMb: 12000 },
      { totalMb: 16000, maxMb: 12000 },
    ]);
    await load_memory_budget();
    expect(desktop.calls.map((call) => call.cmd)).toEqual(['get_memory_budget']);
  });

  it('falls back on an empty answer and keeps it', async () => {
    const { load_memory_budget, FALLBACK_MEMORY_BUDGET } = helpers;
    desktop.answer('get_memory_budget', () => null);
    await expect(load_memory_budget()).resolves.toEqual(FALLBACK_MEMORY_BUDGET);
    await load_memory_budget();
    expect(desktop.calls).toHaveLength(1);
  });

  it('falls back on a failure without keeping it, so the next call asks again', async () => {
    const { load_memory_budget, FALLBACK_MEMORY_BUDGET } = helpers;
    desktop.answer('get_memory_budget', () => {
      throw { code: 'internal', message: 'state lock poisoned' };
    });
    await expect(load_memory_budget()).resolves.toEqual(FALLBACK_MEMORY_BUDGET);
    desktop.answer('get_memory_budget', () => ({ totalMb: 8000, maxMb: 6000 }));
    await expect(load_memory_budget()).resolves.toEqual({ totalMb: 8000, maxMb: 6000 });
    expect(desktop.calls).toHaveLength(2);
  });
});

describe('player heads', () => {
  const microsoft: Account = { kind: 'microsoft', username: 'Zoé', uuid: '0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0' };
  const offline: Account = { kind: 'offline', username: 'Zoé d/x', uuid: '11111111-2222-3333-4444-555555555555' };

  it('use the uuid without dashes for Microsoft accounts and the encoded name for offline ones', async () => {
    const h = helpers;
    expect(h.avatar_url_for_uuid(microsoft.uuid)).toBe(`${h.AVATAR_SERVICE}/avatar/0f1e2d3c4b5a69788796a5b4c3d2e1f0/32`);
    expect(h.account_avatar_url(microsoft)).toBe(`${h.AVATAR_SERVICE}/avatar/0f1e2d3c4b5a69788796a5b4c3d2e1f0/64`);
    expect(h.account_avatar_url(offline, 24)).toBe(`${h.AVATAR_SERVICE}/avatar/Zo%C3%A9%20d%2Fx/24`);
    expect(h.account_helm_url(offline)).toBe(`${h.HELM_SERVICE}/helm/Zo%C3%A9%20d%2Fx/64.png`);
  });
});
