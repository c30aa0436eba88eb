import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Account, AccountsView, GameMode, Settings } from '../src/api/types';
import { bridge_calls, launch_browser, native_event, set_answer, type Browser } from './browser';

let browser: Browser;

beforeAll(async () => {
  browser = await launch_browser();
});
afterAll(() => browser.close());

function mode(id: string, name: string): GameMode {
  return {
    id,
    name,
    tagline: `Le mode ${name}`,
    minecraft: '1.21.4',
    server: { host: `${id}.example`, port: 25565 },
    accounts: ['microsoft', 'offline'],
    accent: '#e8752a',
    recommendedRamMb: 4096,
    available: true,
    art: {
      icon: 'data:image/png;base64,iVBORw0KGgo=',
      logoHeight: 40,
      backdrop: { kind: 'aurora', base: '#120a10', blobs: [] },
      tint: ['#000000', '#111111'],
    },
  };
}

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

async function open_page(answers: Record<string, unknown>): Promise<Page> {
  const page = await browser.open('/e2e/dialogs_harness.html', {
    get_modes: [mode('sky', 'Skyblock')],
    get_accounts: accounts(),
    get_settings: SETTINGS,
    get_memory_budget: { totalMb: 16384, maxMb: 12288 },
    get_launcher_version: '0.1.16',
    ...answers,
  });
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
    expect(await dialog(page).isVisible()).toBe(true);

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
    const stored = { ...SETTINGS, maxMemoryMb: 16384 };
    const manual = { ...stored, memoryAuto: false, maxMemoryMb: 12288 };
    const page = await open_page({ get_settings: stored, set_settings: manual });
    await page.click('#open-settings');
    await dialog(page).getByRole('heading', { name: 'Paramètres' }).waitFor();
    expect(await dialog(page).getByTestId('launcher-version').textContent()).toBe('Tessaly 0.1.16');
    const auto = dialog(page).getByRole('switch', { name: /Mémoire automatique/ });
    expect(await auto.textContent()).toContain("16 Go détectés sur cet ordinateur. Chaque mode reçoit ce qu'il lui faut, jusqu'à 12 Go.");

    // Off: the global value is brought within the budget, 12 Go.
    await auto.click();
    const slider = page.locator('#max-memory');
    await slider.waitFor();
    expect(await dialog(page).getByTestId('max-memory-value').textContent()).toBe('12 Go');
    const last_save = () => page.evaluate(() => window.__bridge_calls.filter((call) => call.cmd === 'set_settings').at(-1)?.args);
    await expect.poll(last_save).toEqual({ settings: manual });

    await set_answer(page, 'set_settings', { ...manual, maxMemoryMb: 11264 });
    await slider.focus();
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('ArrowLeft');
    expect(await dialog(page).getByTestId('max-memory-value').textContent()).toBe('11 Go');
    await expect.poll(last_save).toEqual({ settings: { ...manual, maxMemoryMb: 11264 } });

    // A change closed within the delay is saved at once.
    const before = (await commands(page, 'set_settings')).length;
    await set_answer(page, 'set_settings', { ...stored, memoryAuto: false, maxMemoryMb: 11264, discordPresence: false });
    await dialog(page).getByRole('switch', { name: /Discord/ }).click();
    await dialog(page).getByRole('button', { name: 'Fermer' }).click();
    await dialog(page).waitFor({ state: 'detached' });
    const saves = await commands(page, 'set_settings');
    expect(saves).toHaveLength(before + 1);
    expect(saves.at(-1)).toEqual({ settings: { ...stored, memoryAuto: false, maxMemoryMb: 11264, discordPresence: false } });
  });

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

    await set_answer(page, 'mods_overview', { ...OVERVIEW, installed: [installed_mod('iris', 'Iris'), installed_mod('sodium', 'Sodium')] });
    await panel.locator('li[data-project="sodium"]').getByRole('button', { name: 'Installer' }).click();
    await panel.getByRole('button', { name: 'Retirer Sodium' }).waitFor();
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
