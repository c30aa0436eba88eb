import { beforeEach, describe, expect, it, vi } from 'vitest';
import { answer, calls, emit, reset_desktop_mock } from '../../../api/__mocks__/desktop';
import type { InstalledModView, InstallPlan, ModImportSource, ModsOverview, SearchHitView } from '../../../api/types';
import { initial_launcher_state, use_launcher_store } from '../../../store/launcher_store';
import { forced_key, incompatible_count, installable_mods, installable_projects } from './import_rules';
import { install_mod_batch, plan_warnings } from './install_batch';
import { parse_jar_name } from './jar_name';
import { hit_card_state } from './ModBrowser';
import { importer_summary } from './ModImporterSection';
import { mods_footer } from './ModsPanel';
import { error_of, initial_mods_panel_state, overview_of, use_mods_panel_store } from './mods_panel_store';
import { my_mods_line } from './MyModsSection';
import { search_sort } from './mod_search';

vi.mock('../../../api/desktop');

function mod(project: string, name = project, version = 'v1'): InstalledModView {
  return { project, slug: project, name, description: '', iconUrl: null, version, enabled: true, explicit: true, stale: false, providedByPack: false };
}

function overview(...installed: InstalledModView[]): ModsOverview {
  return { minecraft: '1.21.4', loader: '0.16.9', pack: null, installed, manual: [], pending: false };
}

const EMPTY_PLAN: InstallPlan = { adds: [], blockers: [], conflicts: [], installable: true };

beforeEach(() => {
  reset_desktop_mock();
  use_mods_panel_store.setState(initial_mods_panel_state());
  use_launcher_store.setState(initial_launcher_state());
});

describe('jar names', () => {
  it.each([
    ['examplemod-fabric-1.2.3.jar', 'Examplemod', '1.2.3'],
    ['MyMod.jar.disabled', 'MyMod', null],
    ['sodium-fabric-v0.6.0+mc1.21.4.JAR', 'Sodium', '0.6.0+mc1.21.4'],
    ['fabric-api-0.110.5.jar', 'Fabric api', '0.110.5'],
    ['lithium_fabric-forge-0.14.jar', 'Lithium', '0.14'],
    ['1.21-thing.jar', '1.21 thing', null],
    ['modmenu-v12.0.jar', 'Modmenu', '12.0'],
    ['fabric.jar', 'Fabric', null],
  ])('%s is %s %s', (file, name, version) => {
    expect(parse_jar_name(file)).toEqual({ name, version });
  });
});

describe('plan warnings', () => {
  it('tells conflicts first, then missing dependencies and unreachable projects, by display name', () => {
    const plan: InstallPlan = {
      adds: ['a'],
      conflicts: [{ project: 'a', with: 'b' }],
      blockers: [
        { kind: 'noCompatibleVersion', project: 'x' },
        { kind: 'alreadyInPack', project: 'y' },
        { kind: 'missingDependency', project: 'a', dep: 'lib' },
        { kind: 'unavailable', project: 'c' },
      ],
      installable: true,
    };
    const names: Record<string, string> = { a: 'Alpha', b: 'Beta' };
    expect(plan_warnings(plan, (project) => names[project] ?? project)).toEqual([
      'Alpha est incompatible avec Beta, qui est installé. Garder les deux fera probablement planter le jeu.',
      'lib est requis par Alpha mais introuvable pour cette version : le mod peut ne pas fonctionner.',
      "Modrinth n'a pas répondu pour c, réessaie plus tard.",
    ]);
  });
});

describe('mods panel store', () => {
  it('keeps the last overview on screen when only the re-read after a change fails, and passes the failure on', async () => {
    use_mods_panel_store.setState({ overviews: { sky: overview(mod('a')) } });
    answer('mods_overview', () => {
      throw { code: 'network', message: 'down' };
    });
    const failed = use_mods_panel_store.getState().mutate('sky', 'a', () => Promise.reject({ code: 'io', message: 'disk' }));
    expect(use_mods_panel_store.getState()).toMatchObject({ busy: 'a', progress: 0 });
    await expect(failed).rejects.toEqual({ code: 'io', message: 'disk' });
    expect(use_mods_panel_store.getState()).toMatchObject({ overviews: { sky: overview(mod('a')) }, errors: {}, busy: null, progress: null });
  });

  it('shows the error of a failed first read', async () => {
    answer('mods_overview', () => {
      throw { code: 'mods', message: 'bad lock' };
    });
    await use_mods_panel_store.getState().refresh('sky');
    expect(use_mods_panel_store.getState()).toMatchObject({ overviews: {}, loading: false, errors: { sky: "Les mods de ce mode n'ont pas pu être lus." } });
  });

  it('removes at once, and puts the mod back when the removal and the re-read fail', async () => {
    const before = overview(mod('a'), mod('b'));
    use_mods_panel_store.setState({ overviews: { sky: before } });
    let release: () => void = () => {};
    answer('mods_remove', () => new Promise((_, reject) => (release = () => reject({ code: 'busy', message: 'x' }))));
    answer('mods_overview', () => {
      throw { code: 'network', message: 'down' };
    });
    const removal = use_mods_panel_store.getState().remove('sky', 'a');
    expect(use_mods_panel_store.getState().overviews.sky?.installed.map((m) => m.project)).toEqual(['b']);
    await vi.waitFor(() => expect(calls.some((call) => call.cmd === 'mods_remove')).toBe(true));
    release();
    await expect(removal).rejects.toMatchObject({ code: 'busy' });
    expect(use_mods_panel_store.getState().overviews.sky).toBe(before);
  });

  it("keeps each mode's overview and error apart, whatever order the reads end in", async () => {
    const late: { release: () => void } = { release: () => {} };
    answer('mods_overview', ({ modeId }) =>
      modeId === 'sky'
        ? new Promise((resolve) => (late.release = () => resolve(overview(mod('sky-mod')))))
        : overview(mod('cave-mod')),
    );
    const sky = use_mods_panel_store.getState().refresh('sky');
    await use_mods_panel_store.getState().refresh('cave');
    late.release();
    await sky;
    answer('mods_overview', () => {
      throw { code: 'mods', message: 'bad lock' };
    });
    await use_mods_panel_store.getState().refresh('sky');
    const state = use_mods_panel_store.getState();
    expect(overview_of(state, 'cave')?.installed.map((m) => m.project)).toEqual(['cave-mod']);
    expect(overview_of(state, 'sky')?.installed.map((m) => m.project)).toEqual(['sky-mod']);
    expect([error_of(state, 'cave'), error_of(state, 'sky')]).toEqual([null, "Les mods de ce mode n'ont pas pu être lus."]);
  });
});

describe('install batch', () => {
  it('installs one project after the other, forces the jars, and reports every warning once', async () => {
    const installed: string[] = [];
    answer('mods_install', ({ project }) => {
      if (project === 'broken') throw { code: 'network', message: 'down' };
      installed.push(project as string);
      return project === 'a' ? { ...EMPTY_PLAN, conflicts: [{ project: 'a', with: 'iris' }] } : EMPTY_PLAN;
    });
    answer('mods_force_import', () => ['x.jar', 'y.jar']);
    answer('mods_overview', () => overview(mod('a', 'Alpha'), mod('iris', 'Iris')));

    await install_mod_batch('sky', ['a', 'broken', 'c'], ['/p/x.jar', '/p/y.jar'], { c: 'Charlie' });
    expect(installed).toEqual(['a', 'c']);
    expect(calls.find((call) => call.cmd === 'mods_force_import')?.args).toEqual({ modeId: 'sky', paths: ['/p/x.jar', '/p/y.jar'] });
    expect(use_mods_panel_store.getState()).toMatchObject({
      busy: null,
      progress: null,
      batchRunning: false,
      warnings: [
        'Alpha est incompatible avec Iris, qui est installé. Garder les deux fera probablement planter le jeu.',
        '2 mods ont été forcés sans version pour ce Minecraft : si le jeu refuse de démarrer, retire-les dans Mes mods.',
        "Un mod n'a pas pu être installé. Réessaie depuis Explorer.",
      ],
    });
  });

  it('counts every forced jar of a failed forced import, and ignores a second batch while one runs', async () => {
    let finish: () => void = () => {};
    answer('mods_install', () => new Promise((done) => (finish = () => done(EMPTY_PLAN))));
    answer('mods_force_import', () => {
      throw { code: 'io', message: 'x' };
    });
    answer('mods_overview', () => overview());
    const first = install_mod_batch('sky', ['a'], ['/p/x.jar', '/p/y.jar'], {});
    await install_mod_batch('sky', ['b'], [], {});
    await vi.waitFor(() => expect(calls.filter((call) => call.cmd === 'mods_install')).toHaveLength(1));
    finish();
    await first;
    expect(calls.filter((call) => call.cmd === 'mods_install').map((call) => call.args.project)).toEqual(['a']);
    expect(use_mods_panel_store.getState().warnings).toEqual(["2 mods n'ont pas pu être installés. Réessaie depuis Explorer."]);
  });

  it("moves the mod's bar only with the mods stage of a foreground sync while no game install runs", async () => {
    let finish: () => void = () => {};
    answer('mods_install', () => new Promise((done) => (finish = () => done(EMPTY_PLAN))));
    answer('mods_overview', () => overview());
    const batch = install_mod_batch('sky', ['a'], [], {});
    await vi.waitFor(() => expect(calls.some((call) => call.cmd === 'mods_install')).toBe(true));
    const progress = () => use_mods_panel_store.getState().progress;
    const files = (done: number, total: number, background = false) =>
      emit('tess://progress', { kind: 'files', done_files: 0, total_files: 1, done_bytes: done, total_bytes: total, background });

    files(50, 100);
    expect(progress()).toBe(0);
    emit('tess://progress', { kind: 'stage', stage: 'mods', background: false });
    files(25, 100, true);
    files(10, 0);
    expect(progress()).toBe(0);
    files(25, 100);
    expect(progress()).toBe(0.25);
    use_launcher_store.setState({ game: { modeId: 'cave', state: 'installing', background: false } });
    files(75, 100);
    expect(progress()).toBe(0.25);
    use_launcher_store.setState({ game: null });
    files(150, 100);
    expect(progress()).toBe(1);
    emit('tess://progress', { kind: 'stage', stage: 'loader', background: false });
    files(10, 100);
    expect(progress()).toBe(1);

    finish();
    await batch;
    files(50, 100);
    expect(progress()).toBeNull();
  });
});

describe('search and cards', () => {
  it('sorts an empty or blank query by downloads, a typed one by relevance', () => {
    expect(search_sort('')).toBe('downloads');
    expect(search_sort('   ')).toBe('downloads');
    expect(search_sort(' sodium')).toBe('relevance');
  });

  it('shows a card working first, then in the pack, then installed by the overview rather than by the hit', () => {
    const hit = (state: SearchHitView['state']): SearchHitView => ({
      project: 'a',
      slug: 'a',
      title: 'A',
      description: '',
      iconUrl: null,
      downloads: 0,
      author: '',
      state,
    });
    expect(hit_card_state(hit('inPack'), 'a', new Set(['a']))).toBe('working');
    expect(hit_card_state(hit('inPack'), null, new Set(['a']))).toBe('inPack');
    expect(hit_card_state(hit('installable'), 'b', new Set(['a']))).toBe('installed');
    expect(hit_card_state(hit('installed'), null, new Set())).toBe('installable');
  });

  it('counts the footer and the my-mods line in French', () => {
    expect(mods_footer(0, 0)).toBe('0 mods du pack, 0 ajoutés');
    expect(mods_footer(42, 1)).toBe('42 mods du pack, 1 ajouté');
    expect(my_mods_line(1, 0)).toBe('1 mod · tout est à jour');
    expect(my_mods_line(3, 1)).toBe('3 mods · 1 mise à jour disponible');
    expect(my_mods_line(3, 2)).toBe('3 mods · 2 mises à jour disponibles');
  });
});

describe('import sources', () => {
  const source = (path: string, mods: [string, ModImportSource['mods'][number]['state']][], incompatible: string[] = []): ModImportSource => ({
    launcher: 'Prism',
    instance: 'Survie',
    path,
    mods: mods.map(([project, state]) => ({ project, slug: project, title: project, iconUrl: null, fileName: `${project}.jar`, versionNumber: '1', state })),
    incompatible: incompatible.map((project) => ({ project, title: project, iconUrl: null, fileName: `${project}.jar`, versionNumber: '1' })),
    skipped: 0,
  });

  it('offers the installable entries the mode lacks, one project once, and keys forced jars by their path', () => {
    const sources = [
      source('/prism/a', [['sodium', 'installable'], ['lithium', 'inPack'], ['iris', 'installable']], ['old']),
      source('/modrinth/b', [['sodium', 'installable'], ['zoom', 'installed']], ['older', 'oldest']),
    ];
    const mine = new Set(['iris']);
    expect(installable_mods(sources, mine).map((entry) => entry.project)).toEqual(['sodium', 'sodium']);
    expect(installable_projects(sources, mine)).toEqual(['sodium']);
    expect(incompatible_count(sources)).toBe(3);
    expect(forced_key(sources[0]!, sources[0]!.incompatible[0]!)).toBe('/prism/a/old.jar');
    expect(importer_summary(2, 3)).toBe('2 mods compatibles · 3 incompatibles');
    expect(importer_summary(1, 1)).toBe('1 mod compatible · 1 incompatible');
    expect(importer_summary(0, 0)).toBe('Tout est déjà là');
  });
});
