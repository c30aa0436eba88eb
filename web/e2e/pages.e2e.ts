import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { LogLine } from '../src/api/types';
import { mode } from './fixtures';
import { bridge_calls, launch_browser, native_event, policy_violations, set_answer, type Browser } from './browser';

let browser: Browser;

beforeAll(async () => {
  browser = await launch_browser();
});
afterAll(() => browser.close());

const rows = (page: Page) => page.locator('li[data-mode]');

describe('main page', () => {
  let page: Page;

  beforeAll(async () => {
    page = await browser.open('/index.html', {
      get_modes: [mode('sky', 'Skyblock'), mode('cave', 'Cavernes')],
      get_accounts: { active: 'u1', accounts: [{ kind: 'offline', username: 'Zoé', uuid: 'u1' }] },
      'window.is_maximized': false,
      'window.minimize': null,
      'window.start_dragging': null,
    });
    await rows(page).first().waitFor();
  });

  it('lists the modes with their names, taglines and icons from the art scheme, within the policy', async () => {
    expect(await page.title()).toBe('Tessaly');
    expect(await policy_violations(page)).toEqual([]);
    expect(await page.getAttribute('html', 'lang')).toBe('fr');
    expect(await rows(page).locator('.display').allTextContents()).toEqual(['Skyblock', 'Cavernes']);
    expect(await rows(page).first().textContent()).toContain('Le mode Skyblock');
    expect(await rows(page).first().locator('img').getAttribute('src')).toBe(
      `tess-art://localhost/${encodeURIComponent('https://web.example/art/sky icône.png')}`,
    );
  });

  it('keeps browser keys and the page menu from the web view, but not copying', async () => {
    await page.evaluate(() => {
      const seen: string[] = [];
      (window as unknown as { __keys: string[] }).__keys = seen;
      window.addEventListener('keydown', (event) => seen.push(event.key));
    });
    for (const key of ['F5', 'F12', 'Control+R', 'Control+Equal', 'Control+Shift+I', 'Control+c']) await page.keyboard.press(key);
    const seen = await page.evaluate(() => ({
      keys: (window as unknown as { __keys: string[] }).__keys.filter((key) => key.length === 1),
      menu_refused: !document.body.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true })),
    }));
    expect(seen).toEqual({ keys: ['c'], menu_refused: true });
  });

  it('reads the modes again when the catalog changed', async () => {
    await set_answer(page, 'get_modes', [mode('cave', 'Cavernes')]);
    await native_event(page, 'tess://modes-changed', null);
    await page.waitForFunction(() => document.querySelectorAll('li[data-mode]').length === 1);
    expect(await rows(page).getAttribute('data-mode')).toBe('cave');
  });

  it('asks the shell for window operations from its own title bar', async () => {
    await page.evaluate(() => {
      window.__bridge_calls.length = 0;
    });
    await page.getByRole('button', { name: 'Réduire' }).click();
    await page.mouse.move(400, 20);
    await page.mouse.down();
    await page.mouse.up();
    await page.waitForFunction(() => window.__bridge_calls.length >= 2);
    expect(await bridge_calls(page)).toEqual([
      { cmd: 'window.minimize', args: {} },
      { cmd: 'window.start_dragging', args: {} },
    ]);
    expect(await page.getByRole('button', { name: 'Agrandir' }).count()).toBe(1);
  });

  it('reads whether the window is maximised again after a resize', async () => {
    await set_answer(page, 'window.is_maximized', true);
    await page.setViewportSize({ width: 1300, height: 820 });
    await page.getByRole('button', { name: 'Restaurer' }).waitFor();
  });
});

describe('console page', () => {
  it('shows the game output lines as they arrive, within the policy', async () => {
    const page = await browser.open('/console.html', { 'window.is_maximized': true });
    expect(await page.title()).toBe('Console du jeu');
    await page.getByText('En attente de la sortie du jeu…').waitFor();
    expect(await page.getByRole('button', { name: 'Restaurer' }).count()).toBe(1);

    const batch: LogLine[] = [
      { stream: 'stdout', line: '[Render thread/INFO]: Setting user: Zoé' },
      { stream: 'stderr', line: 'Exception in thread "main"' },
    ];
    await native_event(page, 'tess://game-log', batch);
    await native_event(page, 'tess://game-log', [{ stream: 'stdout', line: 'fin' }]);
    const log = page.getByRole('log');
    await log.getByText('fin').waitFor();
    expect(await log.locator('[data-stream]').allTextContents()).toEqual([...batch.map((l) => l.line), 'fin']);
    expect(await log.locator('[data-stream="stderr"]').count()).toBe(1);
    expect(await policy_violations(page)).toEqual([]);
  });
});
