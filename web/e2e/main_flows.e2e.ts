// Flows of the main window, each on a fresh page of its own with the scripted native side.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Account, Settings } from '../src/api/types';
import { bridge_calls, launch_browser, native_event, release, set_answer, set_failure, settle, type Browser, type OpenOptions } from './browser';
import { mode } from './fixtures';

let browser: Browser;

beforeAll(async () => {
  browser = await launch_browser();
});
afterAll(() => browser.close());

const ZOE: Account = { kind: 'offline', username: 'Zoé', uuid: 'u1' };
const MAX: Account = { kind: 'offline', username: 'Max', uuid: 'u2' };
const LEA: Account = { kind: 'microsoft', username: 'Léa', uuid: 'u3' };
// What the network's account link answers for Léa: a member with 1 250 Quelt.
const LEA_MEMBER = {
  state: 'member',
  profile: {
    uuid: 'u3',
    name: 'Léa',
    quelt: 1250,
    credits: 0,
    rank: { id: 1, name: 'Membre', colorHtml: null, expiresAt: null },
    boost: { active: false, until: null },
    leveling: { level: 1, experience: 0, requiredExperience: 10 },
    clan: null,
  },
};

const SETTINGS: Settings = {
  memoryAuto: true,
  maxMemoryMb: 4096,
  perMode: {},
  modeOrder: ['sky', 'cave', 'ile'],
  launchAtLogin: true,
  closeToTray: true,
  discordPresence: true,
};

/** The main page with the scripted native side, as soon as it is opened. */
function open_page(answers: Record<string, unknown> = {}, options: OpenOptions = {}): Promise<Page> {
  return browser.open(
    '/index.html',
    {
      get_modes: [mode('sky', 'Skyblock'), mode('cave', 'Cavernes'), mode('ile', 'Île')],
      get_accounts: { active: 'u1', accounts: [ZOE, MAX, LEA] },
      get_settings: SETTINGS,
      get_game: null,
      get_install_status: { state: 'ready' },
      get_playtime: 0,
      get_player_counts: { players: {}, status: {} },
      get_discord_online: null,
      get_feed: [],
      get_mode_news: { synced: true, items: [] },
      get_memory_budget: { totalMb: 16384, maxMb: 12288 },
      get_launcher_version: '0.1.16',
      set_mode_order: null,
      set_settings: SETTINGS,
      'window.is_maximized': false,
      ...answers,
    },
    options,
  );
}

/** The main page once it shows its first mode. */
async function open_main(answers: Record<string, unknown> = {}, options: OpenOptions = {}): Promise<Page> {
  const page = await open_page(answers, options);
  await page.locator('li[data-mode="sky"]').waitFor();
  return page;
}

async function commands(page: Page, cmd: string): Promise<Record<string, unknown>[]> {
  return (await bridge_calls(page)).filter((call) => call.cmd === cmd).map((call) => call.args);
}

const panel = (page: Page) => page.locator('main section');
const gear = (page: Page) => page.getByRole('button', { name: 'Réglages de Skyblock' });

describe('start-up', () => {
  it('shows "Arrêter" for a game the shell took over, unless an event told otherwise first', async () => {
    const running = { modeId: 'sky', state: 'running', background: false };
    const taken_over = await open_main({ get_game: running });
    await taken_over.getByRole('button', { name: 'Arrêter' }).waitFor();

    const page = await open_main({}, { held: ['get_game'] });
    await page.waitForFunction(() => window.__bridge_calls.some((call) => call.cmd === 'get_game'));
    await native_event(page, 'tess://game-state', { modeId: 'sky', state: 'installing', background: false });
    await page.getByTestId('play-progress').getByText('Installation · 0 %').waitFor();
    await release(page, 'get_game', running);
    await settle(page);
    expect(await page.getByRole('button', { name: 'Arrêter' }).count()).toBe(0);
    expect(await page.getByTestId('play-progress').textContent()).toContain('Installation');
  });

  it('folds in the events that come while the modes are still being read', async () => {
    const page = await open_page({}, { held: ['get_modes'] });
    await page.waitForFunction(() => window.__bridge_calls.some((call) => call.cmd === 'get_modes'));
    await native_event(page, 'tess://game-state', { modeId: 'sky', state: 'updating', background: true });
    await native_event(page, 'tess://progress', {
      kind: 'files',
      done_files: 1,
      total_files: 4,
      done_bytes: 50,
      total_bytes: 100,
      background: true,
    });
    await native_event(page, 'tess://modes-changed', null);
    await release(page, 'get_modes', [mode('sky', 'Skyblock')]);
    await release(page, 'get_modes', [mode('sky', 'Skyblock'), mode('neo', 'Néo')]);
    await page.locator('li[data-mode="neo"]').waitFor({ timeout: 10_000 });
    await panel(page).getByText('Mise à jour en arrière-plan · 50 %').waitFor({ timeout: 10_000 });
  });

  it('draws its title bar, with "Fermer", when the start-up reads never answer', async () => {
    const page = await open_page({}, { held: ['get_modes', 'get_accounts', 'get_settings', 'get_game'] });
    await page.getByRole('button', { name: 'Fermer' }).waitFor({ timeout: 10_000 });
    await page.getByRole('button', { name: 'Paramètres' }).waitFor({ timeout: 10_000 });
  });
});

describe('animations', () => {
  it('plays the entrances, mode switches and dialogs itself, handing none to the engine', async () => {
    const page = await open_main();
    // Counts what reaches the engine's Element.animate from the page's first script on.
    await page.addInitScript(() => {
      const animate = Element.prototype.animate;
      const counted = { calls: 0 };
      Object.defineProperty(window, '__engine_animations', { value: counted });
      Element.prototype.animate = function (...args: Parameters<Element['animate']>) {
        counted.calls += 1;
        return animate.apply(this, args);
      };
    });
    await page.reload();
    await page.locator('li[data-mode="sky"]').waitFor();
    await page.locator('li[data-mode="ile"] button').first().click();
    await page.getByRole('button', { name: 'Paramètres' }).click();
    await page.getByRole('dialog', { name: 'Paramètres' }).waitFor();
    await page.keyboard.press('Escape');
    await page.locator('li[data-mode="sky"] button').first().click();
    await settle(page);
    const calls = await page.evaluate(() => (window as unknown as { __engine_animations: { calls: number } }).__engine_animations.calls);
    expect(calls).toBe(0);
  });
});

describe('account menu', () => {
  it('switches and removes accounts, tells what failed and shows what is really stored', async () => {
    const page = await open_main({ set_active_account: null, remove_account: null });
    await page.getByTestId('account-name').click();
    const menu = page.getByRole('menu', { name: 'Comptes' });
    const names = () => menu.locator('li[data-account]').evaluateAll((rows) => rows.map((row) => row.textContent));

    await set_failure(page, 'set_active_account', { code: 'account', message: 'unknown account' });
    await menu.getByText('Max').click();
    expect(await menu.getByRole('alert').textContent()).toBe('Impossible de changer de compte.');

    // The active account goes: the list is read again and the menu stays open.
    await set_answer(page, 'get_accounts', { active: 'u2', accounts: [MAX, LEA] });
    await menu.getByRole('button', { name: 'Retirer Zoé' }).click();
    await expect.poll(names).toEqual([expect.stringContaining('Max'), expect.stringContaining('Léa')]);
    expect(await menu.getByRole('alert').count()).toBe(0);
    expect(await page.getByTestId('account-name').textContent()).toBe('Max');

    // The keyring refused to drop Léa's tokens after the account itself was removed: the menu says so
    // and lists what the launcher really holds.
    await set_failure(page, 'remove_account', { code: 'keyring_unavailable', message: 'prompt dismissed' });
    await set_answer(page, 'get_accounts', { active: 'u2', accounts: [MAX] });
    await menu.getByRole('button', { name: 'Retirer Léa' }).click();
    await menu.getByRole('alert').getByText("Ce compte n'a pas pu être retiré.").waitFor();
    await expect.poll(names).toEqual([expect.stringContaining('Max')]);
    expect(await commands(page, 'remove_account')).toEqual([{ uuid: 'u1' }, { uuid: 'u3' }]);

    // The plus sign stands out on its orange square.
    const plus = menu.getByRole('button', { name: 'Ajouter un compte' }).locator('svg');
    expect(await plus.evaluate((icon) => getComputedStyle(icon).color)).toBe('rgb(18, 10, 16)');
  });
});

describe('currency balance', () => {
  it('shows the plus icon of "Recharger mes Quelt" whole beside its label', async () => {
    const page = await open_main({ get_accounts: { active: 'u3', accounts: [LEA] }, get_tessaly_account: LEA_MEMBER });
    await page.getByRole('button', { name: '1\u202f250 Quelt' }).click();
    const top_up = page.getByRole('dialog', { name: 'Mes Quelt' }).getByRole('button', { name: 'Recharger mes Quelt' });
    const [icon, label] = await top_up.evaluate((button) => {
      const box = (rect: DOMRect) => ({ left: rect.left, right: rect.right, width: rect.width, height: rect.height });
      const range = document.createRange();
      range.selectNodeContents(button);
      range.setStartAfter(button.querySelector('svg')!);
      return [box(button.querySelector('svg')!.getBoundingClientRect()), box(range.getBoundingClientRect())];
    });
    const inner = await top_up.evaluate((button) => {
      const rect = button.getBoundingClientRect();
      const style = getComputedStyle(button);
      return { left: rect.left + parseFloat(style.paddingLeft), right: rect.right - parseFloat(style.paddingRight) };
    });
    expect([icon.width, icon.height]).toEqual([16, 16]);
    // Icon and label sit inside the button's padding, not over it.
    expect(icon.left).toBeGreaterThanOrEqual(inner.left);
    expect(label.right).toBeLessThanOrEqual(inner.right);
  });
});

describe('menus and popovers', () => {
  it('close on Escape and give the focus back to the control that opened them', async () => {
    const page = await open_main({
      get_accounts: { active: 'u3', accounts: [LEA, ZOE] },
      get_tessaly_account: LEA_MEMBER,
    });
    const cases = [
      { trigger: page.getByTestId('account-name'), shown: page.getByRole('menu', { name: 'Comptes' }) },
      { trigger: page.getByRole('button', { name: '1\u202f250 Quelt' }), shown: page.getByRole('dialog', { name: 'Mes Quelt' }) },
      { trigger: gear(page), shown: page.getByRole('menu', { name: 'Actions pour Skyblock' }) },
    ];
    for (const { trigger, shown } of cases) {
      await trigger.click();
      await shown.locator('button').last().focus();
      await page.keyboard.press('Escape');
      await shown.waitFor({ state: 'detached' });
      expect(await trigger.evaluate((element) => element.closest('button')!.contains(document.activeElement))).toBe(true);
    }
  });
});

describe('mode menu', () => {
  it('gives the focus back to the gear when a dialog opened from its menu closes', async () => {
    const page = await open_main();
    await gear(page).click();
    await page.getByRole('menuitem', { name: 'Personnalisation' }).click();
    await page.getByRole('dialog', { name: 'Personnaliser Skyblock' }).waitFor();
    await page.keyboard.press('Escape');
    await page.getByRole('dialog').waitFor({ state: 'detached' });
    expect(await page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('Réglages de Skyblock');
  });

  it('keeps a refused uninstall open with its reason, and reads the install status after one that worked', async () => {
    const page = await open_main();
    await gear(page).click();
    await page.getByRole('menuitem', { name: 'Désinstaller' }).click();
    const confirm = page.getByRole('dialog', { name: 'Désinstaller Skyblock ?' });
    await set_failure(page, 'uninstall', { code: 'already_running', message: 'a game is running' });
    await confirm.getByRole('button', { name: 'Oui, désinstaller' }).click();
    await confirm.getByRole('alert').getByText('Une partie est déjà lancée.').waitFor();
    expect(await confirm.getByRole('button', { name: 'Oui, désinstaller' }).isEnabled()).toBe(true);

    await set_answer(page, 'uninstall', null);
    await set_answer(page, 'get_install_status', { state: 'notInstalled' });
    await confirm.getByRole('button', { name: 'Oui, désinstaller' }).click();
    await confirm.waitFor({ state: 'detached' });
    await panel(page).getByRole('button', { name: 'Installer' }).waitFor();
    expect(await commands(page, 'uninstall')).toEqual([{ modeId: 'sky' }, { modeId: 'sky' }]);
    expect(await gear(page).count()).toBe(0);
    // The gear that opened the confirmation went with the install: the focus goes to the control that
    // took its place in the row, not to the page body.
    expect(await page.evaluate(() => document.activeElement?.textContent?.trim())).toBe('Installer');
  });
});

describe('news panel', () => {
  it("marks an unread post with a dot that glows in the mode's own accent", async () => {
    const post = {
      id: 'n1',
      category: 'news',
      kind: 'event',
      title: 'Tournoi',
      excerpt: '',
      content: 'Samedi',
      thumbnail: null,
      images: [],
      publishedAt: new Date(Date.now() - 3_600_000).toISOString(),
      editedAt: null,
      url: null,
    };
    const page = await open_main({ get_modes: [mode('sky', 'Skyblock', { accent: '#3fa9f5' })], get_mode_news: { synced: true, items: [post] } });
    await page.getByRole('button', { name: 'Toutes les actus' }).click();
    const sheet = page.getByRole('dialog', { name: 'Actualités de Skyblock' });
    const dot = sheet.locator('.media-new').first();
    await dot.waitFor();
    expect(await dot.evaluate((word) => [getComputedStyle(word).color, getComputedStyle(word, '::before').boxShadow])).toEqual([
      'rgb(63, 169, 245)',
      'rgba(63, 169, 245, 0.6) 0px 0px 8px 0px',
    ]);
  });
});

describe('mode order', () => {
  it('is kept through the settings saves that follow a reorder', async () => {
    const page = await open_main();
    await page.locator('li[data-mode="sky"] button').focus();
    await page.keyboard.press('Alt+ArrowDown');
    await expect.poll(() => commands(page, 'set_mode_order')).toEqual([{ order: ['cave', 'sky', 'ile'] }]);
    const last_save = async () => (await commands(page, 'set_settings')).at(-1)?.settings as Settings | undefined;

    // What the shell answers: the saved record, which holds the order set_mode_order saved.
    await set_answer(page, 'set_settings', { ...SETTINGS, modeOrder: ['cave', 'sky', 'ile'], perMode: { sky: { maxMemoryMb: 4608 } } });
    await gear(page).click();
    await page.getByRole('menuitem', { name: 'Personnalisation' }).click();
    await page.locator('#mode-memory').focus();
    await page.keyboard.press('ArrowRight');
    await expect.poll(async () => (await last_save())?.perMode).toEqual({ sky: { maxMemoryMb: 4608 } });
    expect((await last_save())?.modeOrder).toEqual(['cave', 'sky', 'ile']);
    await page.keyboard.press('Escape');

    await page.getByRole('button', { name: 'Paramètres' }).click();
    await page.getByRole('switch', { name: /Discord/ }).click();
    await expect.poll(async () => (await last_save())?.discordPresence).toBe(false);
    expect((await last_save())?.modeOrder).toEqual(['cave', 'sky', 'ile']);
  });
});

describe('background updates', () => {
  it('shows "À jour" only after an update that ran, and never while the mode is still behind', async () => {
    const page = await open_main();
    const info = page.getByTestId('mode-info');
    const background = async (change: Record<string, unknown>) => {
      await native_event(page, 'tess://game-state', { modeId: 'sky', state: 'updating', background: true });
      await info.getByText('Mise à jour en arrière-plan · 0 %').waitFor();
      await native_event(page, 'tess://game-state', { modeId: 'sky', state: 'stopped', background: true, ...change });
      await info.getByText('Mise à jour en arrière-plan', { exact: false }).waitFor({ state: 'detached' });
    };

    await background({ skipped: true });
    expect(await info.getByText('À jour', { exact: true }).count()).toBe(0);

    await background({});
    await info.getByText('À jour', { exact: true }).waitFor();

    // Still behind after the pass (read again when it ended): no "À jour".
    await set_answer(page, 'get_install_status', { state: 'updateAvailable', installed: '1.20.4' });
    const reads = (await commands(page, 'get_install_status')).length;
    await background({ skipped: true });
    await expect.poll(async () => (await commands(page, 'get_install_status')).length).toBeGreaterThan(reads);
    await settle(page);
    await background({});
    expect(await info.getByText('À jour', { exact: true }).count()).toBe(0);
    expect(await panel(page).getByRole('button', { name: 'Jouer' }).count()).toBe(1);
  });
});

describe('theme and markup', () => {
  const style = (page: Page, selector: string, property: string) =>
    page.locator(selector).first().evaluate((element, key) => getComputedStyle(element).getPropertyValue(key), property);

  it("draws the markup's sizes, spacing and type over the theme's classes", async () => {
    const page = await open_main({ mods_overview: { minecraft: '1.21.4', loader: null, pack: null, installed: [], manual: [], pending: false } });
    const square = await gear(page).boundingBox();
    expect([square?.width, square?.height]).toEqual([62, 62]);
    const account = page.getByTestId('account-name').locator('..');
    expect(await account.evaluate((button) => [getComputedStyle(button).fontSize, getComputedStyle(button).fontWeight])).toEqual([
      '13.5px',
      '600',
    ]);
    expect(await style(page, 'li[data-mode="sky"] button', 'padding')).toBe('10px');
    expect(await style(page, 'li[data-mode="sky"] button', 'cursor')).toBe('grab');

    await page.getByRole('button', { name: 'Paramètres' }).click();
    expect(await style(page, '[role="switch"]', 'padding')).toBe('12px 16px');
    await page.keyboard.press('Escape');

    await panel(page).getByRole('button', { name: 'Mods' }).click();
    const tab = page.getByRole('tab', { name: 'Explorer' });
    expect(await tab.evaluate((element) => [getComputedStyle(element).padding, getComputedStyle(element).borderColor])).toEqual([
      '10px 12px',
      'rgba(0, 0, 0, 0)',
    ]);
    // The chosen section's gold bar shows beside its icon, inside the tab.
    expect(await tab.evaluate((element) => getComputedStyle(element, '::before').backgroundColor)).toBe('rgb(245, 197, 66)');
  });

  it('lets the rail tile go back to its place, without the drag shadow, once dropped', async () => {
    const page = await open_main();
    const tile = page.locator('li[data-mode="ile"]');
    const box = await tile.boundingBox();
    if (!box) throw new Error('no tile');
    await page.mouse.move(box.x + 40, box.y + box.height / 2);
    await page.mouse.down();
    for (let step = 1; step <= 10; step += 1) await page.mouse.move(box.x + 40, box.y + box.height / 2 - step * 12);
    await expect.poll(() => tile.evaluate((item) => getComputedStyle(item).boxShadow)).not.toBe('none');
    await page.mouse.up();
    await expect.poll(() => commands(page, 'set_mode_order')).not.toEqual([]);
    await expect.poll(() => tile.evaluate((item) => getComputedStyle(item).boxShadow)).toBe('none');
  });
});
