import type { Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Account, AccountsView, Settings } from '../src/api/types';
import { bridge_calls, launch_browser, native_event, release, set_answer, set_failure, settle, type Browser, type OpenOptions } from './browser';
import { mode } from './fixtures';

let browser: Browser;

beforeAll(async () => {
  browser = await launch_browser();
});
afterAll(() => browser.close());

const SETTINGS: Settings = {
  memoryAuto: true,
  maxMemoryMb: 8192,
  perMode: {},
  modeOrder: ['sky'],
  launchAtLogin: true,
  closeToTray: true,
  discordPresence: true,
};

const ALEX: Account = { kind: 'offline', username: 'Alex', uuid: 'u-alex' };
const ZOE: Account = { kind: 'microsoft', username: 'Zoé', uuid: 'u-zoe' };

function accounts(...list: Account[]): AccountsView {
  return { active: list[0]?.uuid ?? null, accounts: list };
}

async function open_page(answers: Record<string, unknown>, options: OpenOptions = {}, on: Browser = browser): Promise<Page> {
  const page = await on.open(
    '/e2e/dialogs_harness.html',
    {
      get_modes: [mode('sky', 'Skyblock')],
      get_accounts: accounts(),
      get_settings: SETTINGS,
      get_memory_budget: { totalMb: 16384, maxMb: 12288 },
      get_launcher_version: '0.1.16',
      ...answers,
    },
    options,
  );
  await page.locator('#open-account').waitFor();
  return page;
}

async function commands(page: Page, cmd: string): Promise<Record<string, unknown>[]> {
  return (await bridge_calls(page)).filter((call) => call.cmd === cmd).map((call) => call.args);
}

const dialog = (page: Page) => page.getByRole('dialog');

describe('account dialog', () => {
  it('adds an offline account on first run, where it cannot be dismissed', async () => {
    const page = await open_page({ add_offline_account: ALEX });
    await page.click('#open-account');
    await dialog(page).waitFor();
    expect(await dialog(page).getByRole('heading').textContent()).toBe('Bienvenue');
    expect(await dialog(page).getByRole('button', { name: 'Fermer' }).count()).toBe(0);
    await page.keyboard.press('Escape');
    await page.mouse.click(5, 5);
    expect(await page.textContent('#open-kind')).toBe('account');

    await dialog(page).getByRole('button', { name: 'Jouer hors ligne' }).click();
    const field = page.locator('#onboarding-username');
    expect(await page.evaluate(() => document.activeElement?.id)).toBe('onboarding-username');
    const submit = dialog(page).getByRole('button', { name: 'Continuer' });
    await field.fill(' ab ');
    expect(await submit.isDisabled()).toBe(true);
    await field.fill('Alex');
    expect(await submit.isDisabled()).toBe(false);

    await set_answer(page, 'get_accounts', accounts(ALEX));
    await field.press('Enter');
    await dialog(page).getByText('Bienvenue, Alex').waitFor();
    await dialog(page).waitFor({ state: 'detached' });
    expect(await page.textContent('#open-kind')).toBe('none');
    expect(await page.textContent('#account-names')).toBe('Alex');
    expect(await commands(page, 'add_offline_account')).toEqual([{ username: 'Alex' }]);
  });

  it('signs in with Microsoft: opens the page with the code, shows it, and closes after the success event', async () => {
    const code = {
      userCode: 'WXYZ-1234',
      verificationUri: 'https://microsoft.example/link',
      directUri: 'https://microsoft.example/link?otc=WXYZ-1234',
      expiresInSecs: 900,
    };
    const page = await open_page({ get_accounts: accounts(ALEX), begin_microsoft_login: code, open_external: null });
    await page.click('#open-account');
    await dialog(page).getByRole('heading', { name: 'Ajouter un compte' }).waitFor();
    await dialog(page).getByRole('button', { name: 'Continuer avec Microsoft' }).click();

    await dialog(page).getByTestId('user-code').waitFor();
    expect(await dialog(page).getByTestId('user-code').textContent()).toContain('WXYZ-1234');
    await dialog(page).getByText('En attente de ta connexion…').waitFor();
    expect(await commands(page, 'open_external')).toEqual([{ url: code.directUri }]);

    await set_answer(page, 'get_accounts', accounts(ZOE, ALEX));
    await native_event(page, 'tess://ms-login', { state: 'success', account: ZOE });
    await dialog(page).getByText('Bienvenue, Zoé').waitFor();
    await dialog(page).waitFor({ state: 'detached' });
    expect(await page.textContent('#account-names')).toBe('Zoé,Alex');
    expect(await commands(page, 'cancel_microsoft_login')).toEqual([]);
  });

  it('says the Microsoft page opened only once it has', async () => {
    const page = await open_page({ get_accounts: accounts(ALEX) });
    await page.click('#open-account');
    await set_failure(page, 'begin_microsoft_login', { code: 'network', message: 'unreachable' });
    await dialog(page).getByRole('button', { name: 'Continuer avec Microsoft' }).click();
    await dialog(page).getByRole('alert').getByText('Impossible de joindre Microsoft. Vérifie ta connexion et réessaie.').waitFor();
    expect(await dialog(page).getByText("La page Microsoft s'est ouverte", { exact: false }).count()).toBe(0);
  });

  it('shows a refused sign-in under the code, and cancels the attempt when closed', async () => {
    const code = { userCode: 'AAAA-BBBB', verificationUri: 'u', directUri: 'https://microsoft.example/d', expiresInSecs: 900 };
    const page = await open_page({
      get_accounts: accounts(ALEX),
      begin_microsoft_login: code,
      open_external: null,
      cancel_microsoft_login: null,
    });
    await page.click('#open-account');
    await dialog(page).getByRole('button', { name: 'Continuer avec Microsoft' }).click();
    await dialog(page).getByTestId('user-code').waitFor();
    await native_event(page, 'tess://ms-login', { state: 'error', error: { code: 'account', message: 'expired' } });
    expect(await dialog(page).getByRole('alert').textContent()).toBe(
      "Microsoft n'a pas validé ce compte. Vérifie qu'il possède Minecraft Java Edition.",
    );
    expect(await dialog(page).getByTestId('user-code').isVisible()).toBe(true);
    expect(await dialog(page).getByText('En attente de ta connexion…').count()).toBe(0);

    await page.keyboard.press('Escape');
    await dialog(page).waitFor({ state: 'detached' });
    expect(await commands(page, 'cancel_microsoft_login')).toEqual([{}]);

    // Reopening starts again from the choice.
    await page.click('#open-account');
    await dialog(page).getByRole('heading', { name: 'Ajouter un compte' }).waitFor();
    expect(await dialog(page).getByRole('alert').count()).toBe(0);
  });
});

describe('settings dialog', () => {
  it('saves the edits as they come, and what is still unsaved when it closes', async () => {
    // A browser of its own, whose clock goes only as told: the save delay is the page's own timer, so
    // what is done while the clock stands still is done within the delay, however slow the machine.
    const own = await launch_browser();
    try {
      const stored = { ...SETTINGS, maxMemoryMb: 16384 };
      const manual = { ...stored, memoryAuto: false, maxMemoryMb: 12288 };
      const page = await open_page({ get_settings: stored, set_settings: manual }, { fakeClock: true, clockPaused: true }, own);
      const saves = () => commands(page, 'set_settings');
      // Lets the page's time go on until the saves are `count` in all.
      const saved = (count: number) =>
        expect.poll(async () => {
          await page.clock.runFor(50);
          return (await saves()).length;
        }).toBe(count);

      await page.click('#open-settings');
      // The dialog's code is fetched on its first opening, and what it suspended shows on the page's timer.
      const heading = dialog(page).getByRole('heading', { name: 'Paramètres' });
      await expect
        .poll(async () => {
          await page.clock.runFor(50);
          return heading.isVisible();
        })
        .toBe(true);
      await dialog(page).getByText('Tessaly 0.1.16').waitFor();
      // The words of this system: its session and its notification area.
      await dialog(page).getByRole('switch', { name: /^Ouvrir au démarrage de la session.*zone de notification\.$/ }).waitFor();
      await dialog(page).getByRole('switch', { name: /^Garder ouvert dans la zone de notification/ }).waitFor();
      const auto = dialog(page).getByRole('switch', { name: /Mémoire automatique/ });
      await expect
        .poll(() => auto.textContent())
        .toContain("16 Go détectés sur cet ordinateur. Chaque mode reçoit ce qu'il lui faut, jusqu'à 12 Go.");

      // Off: the global value is brought within the budget, 12 Go, and saved once the delay is over.
      await auto.click();
      const slider = page.locator('#max-memory');
      await slider.waitFor();
      expect(await dialog(page).getByTestId('max-memory-value').textContent()).toBe('12 Go');
      expect(await saves()).toEqual([]);
      await saved(1);
      expect((await saves())[0]).toEqual({ settings: manual });

      // Two steps within the delay are one save.
      await set_answer(page, 'set_settings', { ...manual, maxMemoryMb: 11264 });
      await slider.focus();
      await page.keyboard.press('ArrowLeft');
      await page.keyboard.press('ArrowLeft');
      expect(await dialog(page).getByTestId('max-memory-value').textContent()).toBe('11 Go');
      expect(await saves()).toHaveLength(1);
      await saved(2);
      await page.clock.runFor(1000);
      expect((await saves()).slice(1)).toEqual([{ settings: { ...manual, maxMemoryMb: 11264 } }]);

      // A change closed within the delay is saved at once, and only then.
      const closed = { ...stored, memoryAuto: false, maxMemoryMb: 11264, discordPresence: false };
      await set_answer(page, 'set_settings', closed);
      await dialog(page).getByRole('switch', { name: /Discord/ }).click();
      await dialog(page).getByRole('button', { name: 'Fermer' }).click();
      await expect.poll(saves).toHaveLength(3);
      await page.clock.runFor(1000);
      await dialog(page).waitFor({ state: 'detached' });
      expect((await saves()).slice(2)).toEqual([{ settings: closed }]);
    } finally {
      await own.close();
    }
  }, 120_000);

  it('keeps the deletion confirmation open with the reason when the deletion is refused', async () => {
    const page = await open_page({});
    await page.click('#open-settings');
    await dialog(page).getByRole('button', { name: 'Supprimer toutes mes données' }).click();
    const confirm = page.getByRole('dialog', { name: 'Supprimer toutes tes données ?' });
    await confirm.waitFor();
    await confirm.getByRole('button', { name: 'Tout supprimer' }).click();
    await confirm.getByRole('alert').waitFor();
    expect(await confirm.getByRole('alert').textContent()).toBe(
      "Tout n'a pas pu être supprimé. Réessaie après avoir redémarré l'ordinateur.",
    );
    expect(await commands(page, 'purge_data')).toEqual([{}]);
    await confirm.getByRole('button', { name: 'Annuler' }).click();
    await confirm.waitFor({ state: 'detached' });
    expect(await page.getByRole('dialog', { name: 'Paramètres' }).isVisible()).toBe(true);
  });
});

function hit(project: string, title: string, state: 'installable' | 'installed' | 'inPack' = 'installable') {
  return { project, slug: project, title, description: `${title}, en mieux.`, iconUrl: null, downloads: 1500, author: 'Auteur', state };
}

const LITHIUM = { project: 'lithium', slug: 'lithium', title: 'Lithium', iconUrl: null, fileName: 'lithium.jar', versionNumber: '0.14', state: 'installable' };

// Starts the import of `count` mods in Skyblock's import dialog and closes the dialog while it runs.
async function import_then_close(page: Page, count: number): Promise<Locator> {
  await page.click('#open-import');
  const dialog_ = page.getByRole('dialog', { name: 'Importer · Skyblock' });
  await dialog_.getByRole('tab', { name: /Mods/ }).click();
  await dialog_.getByRole('button', { name: `Importer ${count}` }).click();
  await dialog_.getByRole('button', { name: 'Importation…' }).waitFor();
  await page.keyboard.press('Escape');
  await dialog_.waitFor({ state: 'detached' });
  return dialog_;
}

function installed_mod(project: string, name: string, version = 'v1') {
  return {
    project,
    slug: project,
    name,
    description: '',
    iconUrl: null,
    version,
    enabled: true,
    explicit: true,
    stale: false,
    providedByPack: false,
  };
}

const OVERVIEW = {
  minecraft: '1.21.4',
  loader: '0.16.9',
  pack: { name: 'Pack Skyblock', versionNumber: '3.2', modCount: 2, files: ['examplemod-fabric-1.2.3.jar', 'MyMod.jar.disabled'] },
  installed: [installed_mod('iris', 'Iris')],
  manual: [],
  pending: false,
};

describe('mods panel', () => {
  it('searches Modrinth, installs a result and warns of the conflict its plan reports', async () => {
    const page = await open_page({
      mods_overview: OVERVIEW,
      mods_search: { hits: [hit('sodium', 'Sodium'), hit('lithium', 'Lithium', 'inPack')], total: 2, offset: 0 },
      mods_install: { adds: ['sodium'], blockers: [], conflicts: [{ project: 'sodium', with: 'iris' }], installable: true },
      mods_updates: {},
    });
    await page.click('#open-mods');
    const panel = page.getByRole('dialog', { name: 'Mods · Skyblock' });
    await panel.waitFor();
    await panel.locator('li[data-project="sodium"]').waitFor();
    expect(await panel.getByTestId('mods-versions').textContent()).toBe('1.21.4 · Fabric 0.16.9');
    expect(await panel.getByTestId('mods-footer').textContent()).toBe('2 mods du pack, 1 ajouté');
    expect(await panel.locator('li[data-project="lithium"]').textContent()).toContain('Dans le pack');
    expect((await commands(page, 'mods_search'))[0]).toEqual({ modeId: 'sky', query: '', category: null, sort: 'downloads', offset: 0 });

    await panel.getByPlaceholder('Chercher un mod pour 1.21.4').fill('sodium');
    await expect.poll(async () => (await commands(page, 'mods_search')).at(-1)).toEqual({
      modeId: 'sky',
      query: 'sodium',
      category: null,
      sort: 'relevance',
      offset: 0,
    });
    await panel.getByRole('button', { name: 'Perfs' }).click();
    await expect.poll(async () => (await commands(page, 'mods_search')).at(-1)?.category).toBe('optimization');

    // A card turning "Installé" (its bin is taller than "Installer") keeps its row's height.
    const card_height = async () => (await panel.locator('li[data-project="sodium"]').boundingBox())?.height;
    const installable_height = await card_height();
    await set_answer(page, 'mods_overview', { ...OVERVIEW, installed: [installed_mod('iris', 'Iris'), installed_mod('sodium', 'Sodium')] });
    await panel.locator('li[data-project="sodium"]').getByRole('button', { name: 'Installer' }).click();
    await panel.getByRole('button', { name: 'Retirer Sodium' }).waitFor();
    expect(await card_height()).toBe(installable_height);
    expect(await commands(page, 'mods_install')).toEqual([{ modeId: 'sky', project: 'sodium' }]);
    expect(await panel.getByTestId('mods-warnings').textContent()).toContain(
      'Sodium est incompatible avec Iris, qui est installé. Garder les deux fera probablement planter le jeu.',
    );
    expect(await panel.getByTestId('mods-footer').textContent()).toBe('2 mods du pack, 2 ajoutés');

    await panel.getByRole('tab', { name: /Pack du mode/ }).click();
    expect(await panel.getByRole('list', { name: 'Mods du pack' }).locator('li').allTextContents()).toEqual(['Examplemod1.2.3', 'MyMod']);
    await panel.getByRole('button', { name: 'Terminé' }).click();
    await panel.waitFor({ state: 'detached' });
  });

  it("shows only the mode's own mods when an earlier mode's read ends late", async () => {
    const page = await open_page(
      {
        get_modes: [mode('sky', 'Skyblock'), mode('cave', 'Cavernes')],
        mods_updates: {},
        mods_search: { hits: [], total: 0, offset: 0 },
        mods_remove: [],
      },
      { held: ['mods_overview'] },
    );
    await page.click('#open-my-mods');
    await page.getByRole('dialog', { name: 'Mods · Skyblock' }).getByText('Lecture des mods…').waitFor();
    await page.keyboard.press('Escape');
    await page.getByRole('dialog').waitFor({ state: 'detached' });

    await page.click('#open-my-mods-cave');
    const panel = page.getByRole('dialog', { name: 'Mods · Cavernes' });
    await release(page, 'mods_overview', { ...OVERVIEW, installed: [installed_mod('lithium', 'Lithium')] }, { modeId: 'cave' });
    await panel.getByRole('button', { name: 'Retirer Lithium' }).waitFor();
    await release(page, 'mods_overview', OVERVIEW, { modeId: 'sky' });
    await settle(page);
    expect(await panel.getByRole('button', { name: 'Retirer Iris' }).count()).toBe(0);

    await panel.getByRole('button', { name: 'Retirer Lithium' }).click();
    await expect.poll(() => commands(page, 'mods_remove')).toEqual([{ modeId: 'cave', project: 'lithium' }]);
  });

  it('lists the added mods with their updates, and updates one', async () => {
    const page = await open_page({
      mods_overview: { ...OVERVIEW, installed: [installed_mod('iris', 'Iris'), installed_mod('sodium', 'Sodium')], manual: ['journeymap-1.21.4-6.0.jar'] },
      mods_updates: { sodium: 'v2' },
      mods_update: null,
      mods_search: { hits: [], total: 0, offset: 0 },
    });
    await page.click('#open-my-mods');
    const panel = page.getByRole('dialog', { name: 'Mods · Skyblock' });
    await panel.getByTestId('my-mods-line').waitFor();
    await expect.poll(() => panel.getByTestId('my-mods-line').textContent()).toBe('2 mods · 1 mise à jour disponible');
    expect(await panel.getByRole('list', { name: 'Déposés dans le dossier' }).textContent()).toContain('Journeymap');

    // The update changes the installed version, so the updates are read again.
    await set_answer(page, 'mods_updates', {});
    await set_answer(page, 'mods_overview', { ...OVERVIEW, installed: [installed_mod('iris', 'Iris'), installed_mod('sodium', 'Sodium', 'v2')] });
    await panel.locator('li[data-project="sodium"]').getByRole('button', { name: 'Mettre à jour' }).click();
    await expect.poll(() => panel.getByTestId('my-mods-line').textContent()).toBe('2 mods · tout est à jour');
    expect(await commands(page, 'mods_update')).toEqual([{ modeId: 'sky', project: 'sodium' }]);
  });
});

describe('Escape in the mods panel', () => {
  const focused_label = (page: Page) => page.evaluate(() => document.activeElement?.getAttribute('aria-label') ?? document.activeElement?.textContent);

  it('closes the version picker, then the project detail, each before the panel, and gives the focus back to what opened it', async () => {
    const versions = {
      project: 'iris',
      versions: [
        { id: 'v2', name: 'Iris 1.8', versionType: 'release', datePublished: '2026-03-01T10:00:00Z' },
        { id: 'v1', name: 'Iris 1.7', versionType: 'release', datePublished: '2026-01-10T10:00:00Z' },
      ],
    };
    const page = await open_page({
      mods_overview: { ...OVERVIEW, installed: [installed_mod('iris', 'Iris'), installed_mod('sodium', 'Sodium')] },
      mods_updates: {},
      mods_project: versions,
      mods_search: { hits: [hit('sodium', 'Sodium')], total: 1, offset: 0 },
    });
    await page.click('#open-my-mods');
    const panel = page.getByRole('dialog', { name: 'Mods · Skyblock' });
    await panel.getByRole('button', { name: 'Changer la version de Iris' }).click();
    const picker = panel.getByRole('radiogroup', { name: 'Versions de Iris' });
    await picker.getByRole('radio', { name: /Iris 1\.8/ }).focus();
    await page.keyboard.press('Escape');
    await picker.waitFor({ state: 'detached' });
    expect(await page.textContent('#open-kind')).toBe('myMods');
    expect(await focused_label(page)).toBe('Changer la version de Iris');
    expect(await commands(page, 'mods_set_version')).toEqual([]);

    await panel.getByRole('tab', { name: /Explorer/ }).click();
    await panel.getByRole('button', { name: 'Sodium', exact: true }).click();
    const detail = panel.getByRole('complementary', { name: 'Détail de Sodium' });
    await detail.getByRole('button', { name: 'Fermer le détail' }).focus();
    await page.keyboard.press('Escape');
    await detail.waitFor({ state: 'detached' });
    expect(await page.textContent('#open-kind')).toBe('myMods');
    expect(await focused_label(page)).toBe('Sodium');

    await page.keyboard.press('Escape');
    await panel.waitFor({ state: 'detached' });
  });
});

describe('install wizard and import dialog', () => {
  const pack = (name: string, compat: string, extra: Record<string, unknown> = {}) => ({
    kind: 'resource',
    source: 'Prism',
    profile: 'Survie',
    name: `${name}.zip`,
    path: `/prism/survie/resourcepacks/${name}.zip`,
    sizeBytes: 2_621_440,
    description: '',
    icon: null,
    format: 34,
    compat,
    enabled: false,
    already: false,
    modifiedMs: 0,
    ...extra,
  });
  const answers = {
    get_accounts: accounts(ALEX),
    get_options_sources: [
      { source: 'Prism', profile: 'Survie', path: '/prism/survie/options.txt', modifiedMs: Date.UTC(2026, 2, 4), language: 'fr_fr' },
    ],
    packs_sources: [pack('Ciel', 'compatible'), pack('Vieux', 'older'), pack('Futur', 'newer')],
    mods_import_sources: [
      {
        launcher: 'Prism',
        instance: 'Survie',
        path: '/prism/survie/mods',
        mods: [{ project: 'sodium', slug: 'sodium', title: 'Sodium', iconUrl: null, fileName: 'sodium.jar', versionNumber: '0.6', state: 'installable' }],
        incompatible: [],
        skipped: 2,
      },
    ],
    import_options: null,
    packs_import: { copied: ['Ciel.zip'], kept: [], enabled: [], failed: [] },
    install: null,
    mods_install: { adds: ['sodium'], blockers: [], conflicts: [], installable: true },
    play: null,
  };
  // A quarter of the game's files downloaded: the run shows "1,0 Mo / 4,0 Mo" under the game.
  const FILES_PROGRESS = {
    kind: 'files',
    done_files: 3,
    total_files: 10,
    done_bytes: 1_048_576,
    total_bytes: 4_194_304,
    background: false,
  };

  it('takes the chosen imports step by step, installs the game, and ends on a summary with "Jouer"', async () => {
    const page = await open_page(answers);
    await page.click('#open-install');
    const wizard = page.getByRole('dialog', { name: 'Skyblock' });
    await wizard.getByRole('heading', { name: 'Tes affaires sont là.' }).waitFor();
    expect(await wizard.getByRole('list', { name: 'Ce qui a été trouvé' }).locator('[data-testid^="count-"]').allTextContents()).toEqual([
      '1',
      '2',
      '2',
      '1',
    ]);

    await wizard.getByRole('button', { name: 'Choisir' }).click();
    await wizard.getByRole('img', { name: 'Étape 1 sur 4' }).waitFor();
    expect(await wizard.getByRole('button', { name: /Prism · Survie/ }).getAttribute('aria-pressed')).toBe('true');
    await wizard.getByRole('button', { name: 'Continuer' }).click();

    // Resource packs: the one made for this Minecraft is ticked, the older one is not, the newer one cannot be.
    await wizard.getByRole('img', { name: 'Étape 2 sur 4' }).waitFor();
    expect(await wizard.getByLabel('Importer Ciel').isChecked()).toBe(true);
    expect(await wizard.getByLabel('Importer Vieux').isChecked()).toBe(false);
    expect(await wizard.getByLabel('Importer Futur').isDisabled()).toBe(true);
    await wizard.getByText('Vieux', { exact: true }).click();
    expect(await wizard.getByTestId('select-count').textContent()).toBe('2 sur 2');
    await wizard.getByRole('button', { name: 'Continuer' }).click();

    await wizard.getByRole('img', { name: 'Étape 3 sur 4' }).waitFor();
    await wizard.getByRole('button', { name: 'Passer' }).click();

    await wizard.getByRole('img', { name: 'Étape 4 sur 4' }).waitFor();
    expect(await wizard.getByLabel('Importer Sodium').isChecked()).toBe(false);
    await wizard.getByText('Sodium', { exact: true }).click();
    await wizard.getByRole('button', { name: 'Installer' }).click();

    await wizard.getByRole('list', { name: 'Progression' }).waitFor();
    expect(await wizard.getByRole('button', { name: 'Continuer en arrière-plan' }).count()).toBe(1);
    await page.waitForFunction(() => window.__bridge_calls.some((call) => call.cmd === 'install'));
    expect(await wizard.locator('li[data-task]').evaluateAll((rows) => rows.map((row) => row.getAttribute('data-task')))).toEqual([
      'options',
      'resource',
      'game',
      'mods',
    ]);
    await native_event(page, 'tess://game-state', { modeId: 'sky', state: 'installing', background: false });
    await native_event(page, 'tess://progress', { kind: 'stage', stage: 'assets', background: false });
    await native_event(page, 'tess://progress', FILES_PROGRESS);
    await wizard.getByText('1,0 Mo / 4,0 Mo').waitFor();
    await native_event(page, 'tess://game-state', { modeId: 'sky', state: 'stopped', background: false });

    await wizard.getByRole('heading', { name: "C'est prêt." }).waitFor();
    expect(await wizard.getByTestId('run-summary').textContent()).toBe('Réglages · 2 resource packs · 1 mod');
    const calls = await bridge_calls(page);
    expect(calls.filter((call) => call.cmd === 'packs_import').map((call) => call.args)).toEqual([
      { modeId: 'sky', kind: 'resource', paths: ['/prism/survie/resourcepacks/Ciel.zip', '/prism/survie/resourcepacks/Vieux.zip'] },
    ]);
    expect(await commands(page, 'import_options')).toEqual([{ modeId: 'sky', path: '/prism/survie/options.txt' }]);
    expect(await commands(page, 'mods_install')).toEqual([{ modeId: 'sky', project: 'sodium' }]);

    // "Jouer" (extra large) and "Fermer" stand on one line.
    const middle = async (name: string) => {
      const box = await wizard.locator('button', { hasText: name }).boundingBox();
      return box && box.y + box.height / 2;
    };
    expect(await middle('Fermer')).toBe(await middle('Jouer'));
    await wizard.getByRole('button', { name: 'Jouer' }).click();
    await wizard.waitFor({ state: 'detached' });
    expect(await commands(page, 'play')).toEqual([{ modeId: 'sky' }]);
  });

  it('starts the plain install at once when nothing was found, and tells a failed install and why', async () => {
    const page = await open_page({
      ...answers,
      get_modes: [mode('sky', 'Skyblock', { accent: '#3fa9f5' })],
      get_options_sources: [],
      packs_sources: [],
      mods_import_sources: [],
    });
    await page.click('#open-install');
    const wizard = page.getByRole('dialog', { name: 'Skyblock' });
    await page.waitForFunction(() => window.__bridge_calls.some((call) => call.cmd === 'install'));
    expect(await wizard.locator('li[data-task]').evaluateAll((rows) => rows.map((row) => row.getAttribute('data-task')))).toEqual(['game']);
    await native_event(page, 'tess://game-state', { modeId: 'sky', state: 'installing', background: false });
    await native_event(page, 'tess://game-state', {
      modeId: 'sky',
      state: 'stopped',
      background: false,
      error: { code: 'network', message: 'down' },
    });
    await wizard.getByRole('heading', { name: 'Pas cette fois.' }).waitFor();
    expect(await wizard.getByTestId('run-reason').textContent()).toBe('Impossible de joindre les serveurs de téléchargement.');
    expect(await wizard.getByRole('alert').textContent()).toBe(
      "Impossible de joindre les serveurs de téléchargement.Le jeu n'a pas pu être installé. Réessaie depuis Installer.",
    );
    // The wizard covers the whole window, opaque, in the mode's own accent.
    const surface = await wizard.locator('..').evaluate((element) => {
      const style = getComputedStyle(element);
      return [style.getPropertyValue('--accent').trim(), style.backgroundColor];
    });
    expect(surface).toEqual(['#3fa9f5', 'rgb(18, 10, 16)']);
    expect(await wizard.getByRole('button', { name: 'Jouer' }).count()).toBe(0);
  });

  it('goes on with its run while closed, and shows the run again when reopened before it ends', async () => {
    const page = await open_page(answers, { held: ['import_options'] });
    await page.click('#open-install');
    const wizard = page.getByRole('dialog', { name: 'Skyblock' });
    await wizard.getByRole('button', { name: 'Tout reprendre' }).click();
    await wizard.getByRole('list', { name: 'Progression' }).waitFor();
    // The run is sent to the background, never closed by Escape.
    await page.keyboard.press('Escape');
    expect(await page.textContent('#open-kind')).toBe('install');
    await wizard.getByRole('button', { name: 'Continuer en arrière-plan' }).click();
    await wizard.waitFor({ state: 'detached' });

    // Hidden, the run goes on: the options, the two kinds of packs, then the game.
    await release(page, 'import_options', null);
    await page.waitForFunction(() => window.__bridge_calls.some((call) => call.cmd === 'install'));
    expect((await commands(page, 'packs_import')).map((args) => args.kind)).toEqual(['resource', 'shader']);
    await native_event(page, 'tess://game-state', { modeId: 'sky', state: 'installing', background: false });
    await native_event(page, 'tess://progress', FILES_PROGRESS);

    await page.click('#open-install');
    await wizard.getByText('1,0 Mo / 4,0 Mo').waitFor();
    const states = () =>
      wizard.locator('li[data-task]').evaluateAll((rows) => rows.map((row) => `${row.getAttribute('data-task')} ${row.getAttribute('data-state')}`));
    expect(await states()).toEqual(['options done', 'resource done', 'shader done', 'game running']);
    await native_event(page, 'tess://game-state', { modeId: 'sky', state: 'stopped', background: false });
    await wizard.getByRole('heading', { name: "C'est prêt." }).waitFor();
    expect(await wizard.getByTestId('run-summary').textContent()).toBe('Réglages · 1 resource pack · 1 shader');

    // A run that has ended does not survive a reopening.
    await page.keyboard.press('Escape');
    await wizard.waitFor({ state: 'detached' });
    await page.click('#open-install');
    await wizard.getByRole('heading', { name: 'Tes affaires sont là.' }).waitFor();
    expect(await commands(page, 'install')).toEqual([{ modeId: 'sky' }]);
  });

  it('imports packs and mods one category at a time into an installed mode, with a notice per section', async () => {
    const page = await open_page({
      ...answers,
      mods_overview: OVERVIEW,
      packs_import: { copied: ['Ciel.zip'], kept: ['Vieux.zip'], enabled: [], failed: [{ name: '§6Futur.zip', code: 'integrity' }] },
      mods_install: { adds: [], blockers: [], conflicts: [], installable: true },
    });
    await page.click('#open-import');
    const dialog_ = page.getByRole('dialog', { name: 'Importer · Skyblock' });
    await dialog_.getByText('Une source').waitFor();
    expect(await dialog_.getByRole('button', { name: 'Remplacer les réglages' }).isDisabled()).toBe(true);

    await dialog_.getByRole('tab', { name: /Resource packs/ }).click();
    await dialog_.getByRole('button', { name: 'Importer 1' }).click();
    await dialog_.getByTestId('import-notice').waitFor();
    expect(await dialog_.getByTestId('import-notice').textContent()).toBe('2 importés. Pas pu : Futur (fichier corrompu).');

    await dialog_.getByRole('tab', { name: /Mods/ }).click();
    await expect.poll(() => dialog_.getByLabel('Importer Sodium').isChecked()).toBe(true);
    await dialog_.getByRole('button', { name: 'Importer 1' }).click();
    await expect.poll(async () => (await dialog_.getByTestId('import-notice').textContent()) ?? '').toBe('1 mod installé.');
    expect(await commands(page, 'mods_install')).toEqual([{ modeId: 'sky', project: 'sodium' }]);
  });

  it('goes on importing mods while closed, and shows the import under way when reopened', async () => {
    const source = answers.mods_import_sources[0]!;
    const plan = { adds: [], blockers: [], conflicts: [], installable: true };
    const page = await open_page(
      { ...answers, mods_overview: OVERVIEW, mods_import_sources: [{ ...source, mods: [...source.mods, LITHIUM] }] },
      { held: ['mods_install'] },
    );
    const dialog_ = await import_then_close(page, 2);

    // Closed, the import goes on with the next mod.
    await release(page, 'mods_install', plan, { project: 'sodium' });
    await page.waitForFunction(() => window.__bridge_waiting.some((call) => call.cmd === 'mods_install' && call.args.project === 'lithium'));

    await page.click('#open-import');
    await dialog_.getByRole('tab', { name: /Mods/ }).click();
    await dialog_.getByRole('button', { name: 'Importation…' }).waitFor();
    await dialog_.locator('li', { hasText: 'Lithium' }).getByText('Installation…').waitFor();
    await set_answer(page, 'mods_overview', {
      ...OVERVIEW,
      installed: [installed_mod('iris', 'Iris'), installed_mod('sodium', 'Sodium'), installed_mod('lithium', 'Lithium')],
    });
    await release(page, 'mods_install', plan, { project: 'lithium' });
    await expect.poll(async () => (await dialog_.getByTestId('import-notice').textContent()) ?? '').toBe('2 mods installés.');
    expect(await commands(page, 'mods_install')).toEqual([
      { modeId: 'sky', project: 'sodium' },
      { modeId: 'sky', project: 'lithium' },
    ]);
  });

  it("keeps a mods import that ends while another mode's import dialog is open to its own mode", async () => {
    const source = answers.mods_import_sources[0]!;
    const page = await open_page(
      { ...answers, get_modes: [mode('sky', 'Skyblock'), mode('cave', 'Cavernes')], mods_overview: OVERVIEW },
      { held: ['mods_install'] },
    );
    await import_then_close(page, 1);

    await set_answer(page, 'mods_import_sources', [{ ...source, instance: 'Cavernes', mods: [LITHIUM] }]);
    await page.click('#open-import-cave');
    const cave = page.getByRole('dialog', { name: 'Importer · Cavernes' });
    await cave.getByRole('tab', { name: /Mods/ }).click();
    await cave.getByText('Lithium', { exact: true }).waitFor();

    // Skyblock's import ends: its sources are not read into this dialog, nor is its notice told here.
    await set_answer(page, 'mods_import_sources', answers.mods_import_sources);
    await release(page, 'mods_install', { adds: [], blockers: [], conflicts: [], installable: true }, { project: 'sodium' });
    // Its end frees the dialog's import button, after its refresh and its reload of the sources.
    await cave.getByRole('button', { name: 'Importer 1' }).waitFor();
    await settle(page);
    const reads = (await commands(page, 'mods_import_sources')).map((args) => args.modeId);
    expect(reads.slice(reads.indexOf('cave'))).toEqual(['cave']);
    expect(await cave.getByText('Lithium', { exact: true }).count()).toBe(1);
    expect(await cave.getByText('Sodium', { exact: true }).count()).toBe(0);
    expect(await cave.getByTestId('import-notice').count()).toBe(0);
  });

  it('shows the source whose jars Modrinth does not know when it is the only one, with their count and nothing more', async () => {
    const unknown = { launcher: 'Minecraft', instance: '', path: '/home/zoe/.minecraft/mods', mods: [], incompatible: [], skipped: 1 };
    const page = await open_page({ ...answers, mods_overview: OVERVIEW, mods_import_sources: [unknown] });
    await page.click('#open-import');
    const dialog_ = page.getByRole('dialog', { name: 'Importer · Skyblock' });
    await dialog_.getByRole('tab', { name: /Mods/ }).click();
    await dialog_.getByText('Rien à importer', { exact: true }).waitFor();
    const source = dialog_.getByRole('region', { name: 'Minecraft' });
    expect(await source.count()).toBe(1);
    expect(await source.getByTitle('Jars inconnus de Modrinth').textContent()).toBe('1 inconnu');
    // The bar says once that there is nothing to import; the source's unknown jars are not that.
    expect(await dialog_.getByText(/Rien à importer/).count()).toBe(1);
  });
});
