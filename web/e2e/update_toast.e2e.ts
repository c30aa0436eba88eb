import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { bridge_calls, launch_browser, native_event, set_answer, set_failure, type Browser } from './browser';
import { mode } from './fixtures';

let browser: Browser;
let page: Page;

const RELEASE = { version: '0.1.17', currentVersion: '0.1.16', date: null, body: null, rawJson: {} };
const toast = () => page.locator('[data-update-toast]');
const game_state = (state: string) =>
  native_event(page, 'tess://game-state', { modeId: 'sky', state, background: false });

beforeAll(async () => {
  browser = await launch_browser();
  page = await browser.open('/index.html', {
    get_modes: [mode('sky', 'Skyblock')],
    get_accounts: { active: 'u1', accounts: [{ kind: 'offline', username: 'Zoé', uuid: 'u1' }] },
    'updater.check': RELEASE,
  });
});
afterAll(() => browser.close());

describe('update toast', () => {
  it('offers the release with a countdown that pauses while a mode installs', async () => {
    await toast().getByText('Mise à jour 0.1.17').waitFor();
    await toast().getByRole('button', { name: /Mettre à jour \(\d+\ss\)/ }).waitFor();
    // The title holds on one line beside its button.
    const [height, line] = await toast()
      .getByText('Mise à jour 0.1.17')
      .evaluate((title) => [title.getBoundingClientRect().height, parseFloat(getComputedStyle(title).lineHeight)]);
    expect(height).toBeLessThan(1.5 * line);

    await game_state('installing');
    await toast().getByText("En pause pendant l'installation en cours").waitFor();
    const frozen = await toast().getByRole('button', { name: /Mettre à jour/ }).textContent();
    await page.waitForTimeout(1500);
    expect(await toast().getByRole('button', { name: /Mettre à jour/ }).textContent()).toBe(frozen);
    await game_state('stopped');
  });

  it('shows a failed installation with a retry, then installs and restarts', async () => {
    await set_failure(page, 'updater.download_and_install', 'update signature does not match the file');
    await toast().getByRole('button', { name: /Mettre à jour/ }).click();
    await toast().getByText('update signature does not match the file').waitFor();

    await set_answer(page, 'updater.download_and_install', null);
    await set_answer(page, 'process.restart', null);
    await toast().getByRole('button', { name: 'Réessayer' }).click();
    await page.getByText('Redémarrage…').waitFor();
    await page.waitForFunction(() => window.__bridge_calls.some((call) => call.cmd === 'process.restart'));
    expect((await bridge_calls(page)).filter((call) => call.cmd === 'updater.download_and_install')).toHaveLength(2);
  });
});

describe('update countdown', () => {
  it('downloads, installs and restarts by itself when the count reaches zero', async () => {
    // A browser of its own: the page's clock is faked for its whole context.
    const own = await launch_browser();
    try {
      const timed = await own.open(
        '/index.html',
        {
          get_modes: [mode('sky', 'Skyblock')],
          get_accounts: { active: 'u1', accounts: [{ kind: 'offline', username: 'Zoé', uuid: 'u1' }] },
          'updater.check': RELEASE,
          'updater.download_and_install': null,
          'process.restart': null,
        },
        { fakeClock: true },
      );
      const button = timed.locator('[data-update-toast]').getByRole('button', { name: /Mettre à jour/ });
      await button.waitFor();
      const called = async (cmd: string) => (await bridge_calls(timed)).filter((call) => call.cmd === cmd).length;
      // Each second is counted once the page has drawn the last: time goes on a second at a time.
      const advance_until = (reached: () => Promise<boolean>) =>
        expect
          .poll(
            async () => {
              await timed.clock.runFor(1000);
              return reached();
            },
            { timeout: 90_000, interval: 10 },
          )
          .toBe(true);
      await advance_until(async () => /\(1\ss\)/.test((await button.textContent()) ?? ''));
      expect(await called('updater.download_and_install')).toBe(0);
      await advance_until(async () => (await called('process.restart')) === 1);
      expect(await called('updater.download_and_install')).toBe(1);
    } finally {
      await own.close();
    }
  }, 120_000);
});
