import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launch_browser, native_event, type Browser } from './browser';

let browser: Browser;

beforeAll(async () => {
  browser = await launch_browser();
});
afterAll(() => browser.close());

describe('console window', () => {
  it('shows the game state, filters, clears for a new operation and on request', async () => {
    const page = await browser.open('/console.html', {
      'window.is_maximized': false,
      get_game: { modeId: 'sky', state: 'running', background: false },
    });
    const label = page.getByTestId('console-state');
    await label.getByText('En jeu').waitFor();

    await native_event(page, 'tess://game-log', [
      { stream: 'stdout', line: '[main/INFO] ready' },
      { stream: 'stdout', line: '[main/ERROR] boom' },
      { stream: 'stdout', line: 'Error: second' },
    ]);
    const log = page.getByRole('log');
    await log.getByText('ready').waitFor();
    await page.fill('#console-filter', 'error');
    await page.waitForFunction(() => document.querySelectorAll('[data-stream]').length === 2);
    await page.fill('#console-filter', 'absent');
    await log.getByText('Aucune ligne ne correspond au filtre.').waitFor();
    await page.fill('#console-filter', '');

    // A background update neither changes the title bar nor clears the view.
    await native_event(page, 'tess://game-state', { modeId: 'cave', state: 'updating', background: true });
    await native_event(page, 'tess://game-state', { modeId: 'sky', state: 'stopped', background: false, exitCode: 1 });
    await label.getByText('Arrêté · code 1').waitFor();
    expect(await log.locator('[data-stream]').count()).toBe(3);

    expect(await page.getByTestId('console-reason').count()).toBe(0);

    // A failed operation says why, in the page's words for its error.
    await native_event(page, 'tess://game-state', {
      modeId: 'sky',
      state: 'stopped',
      background: false,
      error: { code: 'disk_full', message: 'not enough disk space' },
    });
    await page.getByRole('alert').getByText("Il n'y a plus assez de place sur le disque. Libère au moins 2 Go, puis réessaie.").waitFor();

    await native_event(page, 'tess://game-state', { modeId: 'sky', state: 'installing', background: false });
    await log.getByText('En attente de la sortie du jeu…').waitFor();
    await label.getByText('Installation').waitFor();
    expect(await page.getByTestId('console-reason').count()).toBe(0);

    await native_event(page, 'tess://game-log', [{ stream: 'stderr', line: 'again' }]);
    await log.getByText('again').waitFor();
    await page.getByRole('button', { name: 'Vider' }).click();
    await log.getByText('En attente de la sortie du jeu…').waitFor();
  });

  it('stops following when scrolled up and follows again on request', async () => {
    const page = await browser.open('/console.html', { 'window.is_maximized': false, get_game: null });
    const lines = Array.from({ length: 200 }, (_, n) => ({ stream: 'stdout', line: `line ${n}` }));
    await native_event(page, 'tess://game-log', lines);
    const log = page.getByRole('log');
    await log.getByText('line 199').waitFor();
    await page.waitForFunction(() => {
      const view = document.querySelector('[role="log"]') as HTMLElement;
      return view.scrollHeight - view.scrollTop - view.clientHeight < 40;
    });
    await log.evaluate((view) => view.scrollTo({ top: 0 }));
    const follow = page.getByRole('button', { name: 'Suivre la sortie' });
    await follow.waitFor();
    await native_event(page, 'tess://game-log', [{ stream: 'stdout', line: 'more' }]);
    await log.getByText('more').waitFor();
    expect(await log.evaluate((view) => view.scrollTop)).toBe(0);
    await follow.click();
    await follow.waitFor({ state: 'detached' });
    expect(await log.evaluate((view) => view.scrollHeight - view.scrollTop - view.clientHeight)).toBeLessThan(40);
  });
});
