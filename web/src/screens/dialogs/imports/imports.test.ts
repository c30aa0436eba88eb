import { beforeEach, describe, expect, it, vi } from 'vitest';
import { answer, calls, reset_desktop_mock } from '../../../api/__mocks__/desktop';
import type { PackSource } from '../../../api/types';
import { initial_launcher_state, use_launcher_store } from '../../../store/launcher_store';
import { default_packs, all_packs, empty_selection, failure_line, pack_notice, mods_notice, success_summary } from './import_rules';
import { plan_tasks, run_import_plan, wait_for_install_end, type ImportPlan, type TaskReport } from './import_run';

vi.mock('../../../api/desktop');

beforeEach(() => {
  reset_desktop_mock();
  use_launcher_store.setState(initial_launcher_state());
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

function pack(path: string, compat: PackSource['compat'], extra: Partial<PackSource> = {}): PackSource {
  return {
    kind: 'resource',
    source: 'Prism',
    profile: null,
    name: path,
    path,
    sizeBytes: 1,
    description: '',
    icon: null,
    format: null,
    compat,
    enabled: false,
    already: false,
    modifiedMs: 0,
    ...extra,
  };
}

describe('pack selection', () => {
  it('preselects packs for this Minecraft and older ones switched on in their source; never newer or present ones', () => {
    const packs = [
      pack('ok', 'compatible'),
      pack('unknown', 'unknown'),
      pack('old', 'older'),
      pack('old-on', 'older', { enabled: true }),
      pack('new', 'newer', { enabled: true }),
      pack('here', 'compatible', { already: true }),
    ];
    expect([...default_packs(packs)]).toEqual(['ok', 'unknown', 'old-on']);
    expect([...all_packs(packs)]).toEqual(['ok', 'unknown', 'old', 'old-on']);
  });
});

describe('run texts', () => {
  it('sums up what ended well, and says when only the game was installed', () => {
    const selection = { ...empty_selection(), resource: new Set(['a', 'b']), shader: new Set(['s']), mods: new Set(['m']), forced: new Set(['f']) };
    expect(success_summary({ options: 'done', resource: 'done', shader: 'done', mods: 'done', game: 'done' }, selection)).toBe(
      'Réglages · 2 resource packs · 1 shader · 2 mods',
    );
    expect(success_summary({ resource: 'failed', game: 'done' }, selection)).toBe('Le jeu est installé.');
  });

  it('tells the failed tasks and lost packs, and the game failure alone', () => {
    expect(failure_line(['game', 'options'], [])).toBe("Le jeu n'a pas pu être installé. Réessaie depuis Installer.");
    expect(failure_line(['options', 'mods'], [{ name: 'Ciel.zip', code: 'io' }])).toBe(
      "Pas pu reprendre : réglages, mods, Ciel (impossible d'écrire). Réessaie depuis le menu du mode.",
    );
    expect(failure_line([], [{ name: 'Ciel.zip', code: 'integrity' }])).toBe('Pas pu reprendre : Ciel (fichier corrompu).');
    expect(failure_line([], [])).toBeNull();
  });

  it('counts pack and mod imports in the notices', () => {
    expect(pack_notice({ copied: ['a'], kept: ['b'], enabled: [], failed: [{ name: 'c.zip', code: 'integrity' }] })).toBe(
      '2 importés. Pas pu : c (fichier corrompu).',
    );
    expect(pack_notice({ copied: ['a'], kept: [], enabled: ['a'], failed: [] })).toBe('1 importé, activé.');
    expect(mods_notice(1, 1)).toBe('1 mod installé.');
    expect(mods_notice(3, 3)).toBe('3 mods installés.');
    expect(mods_notice(0, 2)).toBe('0 sur 2 installés.');
  });
});

const PLAN: ImportPlan = {
  modeId: 'sky',
  installGame: true,
  options: '/prism/a/options.txt',
  resource: ['/prism/a/resourcepacks/Ciel.zip'],
  shader: [],
  mods: ['sodium', 'iris'],
  forced: ['/prism/a/mods/old.jar'],
};

function game(state: 'installing' | 'stopped', modeId = 'sky', error?: { code: string; message: string }) {
  use_launcher_store.getState().applyGameState({ modeId, state, background: false, ...(error ? { error } : {}) });
}

describe('import plan run', () => {
  it('runs options, packs, the game and then the mods, with their reports', async () => {
    answer('import_options', () => null);
    answer('packs_import', () => ({ copied: [], kept: [], enabled: [], failed: [{ name: 'Ciel.zip', code: 'io' }] }));
    answer('install', () => {
      // The install's states arrive through the store while the command runs.
      setTimeout(() => {
        game('stopped', 'cave');
        game('installing');
        game('stopped');
      });
      return null;
    });
    answer('mods_install', ({ project }) => {
      if (project === 'iris') throw { code: 'network', message: 'down' };
      return { adds: [], blockers: [], conflicts: [], installable: true };
    });
    answer('mods_force_import', () => ['old.jar']);
    const reports: TaskReport[] = [];
    expect(plan_tasks(PLAN)).toEqual(['options', 'resource', 'game', 'mods']);

    expect(await run_import_plan(PLAN, (report) => reports.push(report))).toEqual([]);
    expect(calls.map((call) => call.cmd)).toEqual(['import_options', 'packs_import', 'install', 'mods_install', 'mods_install', 'mods_force_import']);
    expect(reports).toEqual([
      { task: 'options', state: 'running' },
      { task: 'options', state: 'done' },
      { task: 'resource', state: 'running' },
      { task: 'resource', state: 'done', lost: [{ name: 'Ciel.zip', code: 'io' }] },
      { task: 'game', state: 'running' },
      { task: 'game', state: 'done' },
      { task: 'mods', state: 'running' },
      { task: 'mods', state: 'running', detail: '1/2' },
      { task: 'mods', state: 'running', detail: '2/2' },
      { task: 'mods', state: 'done' },
    ]);
  });

  it('skips the mods when the game install fails, and fails the mods task only when every item failed', async () => {
    answer('install', () => {
      setTimeout(() => {
        game('installing');
        game('stopped', 'sky', { code: 'network', message: 'down' });
      });
      return null;
    });
    const reports: TaskReport[] = [];
    const plan = { ...PLAN, options: null, resource: [] };
    expect(await run_import_plan(plan, (report) => reports.push(report))).toEqual(['game']);
    expect(reports.slice(-2)).toEqual([
      { task: 'game', state: 'failed', error: { code: 'network', message: 'down' } },
      { task: 'mods', state: 'skipped' },
    ]);

    answer('mods_install', () => {
      throw { code: 'network', message: 'down' };
    });
    answer('mods_force_import', () => {
      throw { code: 'io', message: 'x' };
    });
    expect(await run_import_plan({ ...plan, installGame: false }, () => {})).toEqual(['mods']);
  });

  it('fails the game task with the command refusal and forgets the wait', async () => {
    answer('install', () => {
      throw { code: 'busy', message: 'other mode' };
    });
    expect(await run_import_plan({ ...PLAN, options: null, resource: [], mods: [], forced: [] }, () => {})).toEqual(['game']);
    game('installing');
    game('stopped');
  });
});

describe('install end', () => {
  it('ignores a stopped state seen before the install was busy, and other modes', async () => {
    game('stopped');
    const wait = wait_for_install_end('sky');
    let settled = false;
    void wait.done.then(() => (settled = true));
    game('stopped');
    game('installing', 'cave');
    game('stopped', 'cave');
    await Promise.resolve();
    expect(settled).toBe(false);
    game('installing');
    game('stopped');
    await wait.done;
    expect(settled).toBe(true);
  });
});
