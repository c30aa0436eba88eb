import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launch_browser, type Browser } from './browser';
import type { HarnessCommand } from './harness';

let browser: Browser;
let page: Page;

beforeAll(async () => {
  browser = await launch_browser();
});
afterAll(() => browser.close());

async function open_harness(): Promise<Page> {
  page = await browser.open('/e2e/harness.html');
  await page.locator('#open-popover').waitFor();
  return page;
}

function focused_id(): Promise<string> {
  return page.evaluate(() => {
    const active = document.activeElement;
    return active?.id || active?.getAttribute('role') || active?.tagName || '';
  });
}

function steer(command: HarnessCommand): Promise<void> {
  return page.evaluate((detail) => void window.dispatchEvent(new CustomEvent('harness', { detail })), command);
}

const dialog = () => page.getByRole('dialog');

describe('escape layers and dialogs', () => {
  beforeAll(open_harness);

  it('closes the last opened layer first and gives the focus back to its opener', async () => {
    await page.click('#open-popover');
    await page.click('#open-dialog');
    await dialog().waitFor();
    expect(await dialog().getAttribute('aria-labelledby')).toBe('dialog-title');
    expect(await dialog().getAttribute('aria-modal')).toBe('true');

    await page.keyboard.press('Escape');
    await dialog().waitFor({ state: 'detached' });
    expect(await page.locator('#popover').isVisible()).toBe(true);
    expect(await focused_id()).toBe('open-dialog');

    await page.keyboard.press('Escape');
    await page.locator('#popover').waitFor({ state: 'detached' });
  });

  it('keeps the focus inside the panel and wraps it at both ends', async () => {
    await page.click('#open-popover');
    await page.click('#open-dialog');
    await dialog().waitFor();
    expect(await focused_id()).toBe('dialog');

    await page.keyboard.press('Shift+Tab');
    expect(await focused_id()).toBe('dialog-last');
    await page.keyboard.press('Tab');
    expect(await focused_id()).toBe('field-first');
    await page.keyboard.press('Shift+Tab');
    expect(await focused_id()).toBe('dialog-last');
    await page.keyboard.press('Shift+Tab');
    expect(await focused_id()).toBe('field-escape');
  });

  it('leaves the layers open when a field consumed Escape', async () => {
    await page.focus('#field-escape');
    await page.keyboard.press('Escape');
    expect(await dialog().isVisible()).toBe(true);
    await page.focus('#field-first');
    await page.keyboard.press('Escape');
    await dialog().waitFor({ state: 'detached' });
    await page.keyboard.press('Escape');
    await page.locator('#popover').waitFor({ state: 'detached' });
  });

  it('closes on a press on the backdrop, not on the panel', async () => {
    await page.click('#open-popover');
    await page.click('#open-dialog');
    await dialog().waitFor();
    await page.click('#dialog-title');
    expect(await dialog().isVisible()).toBe(true);
    await page.mouse.click(5, 5);
    await dialog().waitFor({ state: 'detached' });
    expect(await focused_id()).toBe('open-dialog');
    await page.keyboard.press('Escape');
  });

  it('keeps the focus on a panel that holds nothing focusable', async () => {
    await page.click('#open-empty');
    await dialog().waitFor();
    await page.keyboard.press('Tab');
    expect(await focused_id()).toBe('dialog');
    await page.keyboard.press('Shift+Tab');
    expect(await focused_id()).toBe('dialog');
    await page.keyboard.press('Escape');
    await dialog().waitFor({ state: 'detached' });
    expect(await focused_id()).toBe('open-empty');
  });
});

describe('confirmation', () => {
  beforeAll(open_harness);

  it('is cancelled by its button, by Escape and by the backdrop', async () => {
    for (const dismiss of [
      () => page.getByRole('button', { name: 'Annuler' }).click(),
      () => page.keyboard.press('Escape'),
      () => page.mouse.click(5, 5),
    ]) {
      await page.click('#open-confirm');
      await dialog().waitFor();
      expect(await dialog().getByRole('heading').textContent()).toBe('Désinstaller ce mode ?');
      await dismiss();
      await dialog().waitFor({ state: 'detached' });
      expect(await focused_id()).toBe('open-confirm');
    }
    expect(await page.textContent('#confirmed')).toBe('0');
  });

  it('cannot be dismissed while busy, and closes when the caller is done', async () => {
    await page.click('#open-confirm');
    const confirm = dialog().getByRole('button', { name: 'Désinstaller' });
    await confirm.click();
    expect(await page.textContent('#confirmed')).toBe('1');
    expect(await confirm.isDisabled()).toBe(true);
    expect(await dialog().getByRole('button', { name: 'Annuler' }).isDisabled()).toBe(true);
    expect(await confirm.locator('svg.animate-spin').count()).toBe(1);

    await page.keyboard.press('Escape');
    await page.mouse.click(5, 5);
    expect(await dialog().isVisible()).toBe(true);

    await steer({ finish: true });
    await dialog().waitFor({ state: 'detached' });
    expect(await focused_id()).toBe('open-confirm');
  });
});

describe('live counts', () => {
  const N = '\u202f';
  const badge = () => page.locator('#badge');

  async function strips(): Promise<number> {
    return badge().locator('.rolling-window').count();
  }

  it('shows grouped digits with narrow no-break spaces and keeps the strips of a growing number', async () => {
    await open_harness();
    expect(await badge().locator('.sr-only').textContent()).toBe(`1${N}234${N}567`);
    expect(await badge().locator('[title="Membres connectés"] .live-dot-sm').count()).toBe(1);

    await steer({ count: 999 });
    await page.waitForFunction(() => document.querySelector('#badge .sr-only')?.textContent === '999');
    await badge().locator('.rolling-window').evaluateAll((windows) =>
      windows.forEach((element, index) => element.setAttribute('data-was', String(index))),
    );
    await steer({ count: 1000 });
    await page.waitForFunction(() => document.querySelector('#badge .sr-only')?.textContent === `1\u202f000`);
    expect(await strips()).toBe(4);
    const marks = await badge().locator('.rolling-window').evaluateAll((windows) => windows.map((w) => w.getAttribute('data-was')));
    expect(marks).toEqual([null, '0', '1', '2']);
  });

  it('shows 0, and nothing for an unknown count', async () => {
    await steer({ count: 0 });
    await page.waitForFunction(() => document.querySelector('#badge .sr-only')?.textContent === '0');
    await steer({ count: null });
    await page.waitForFunction(() => document.querySelector('#badge [title]') === null);
    expect((await badge().textContent())?.trim()).toBe('En ligne');
  });

  it('shows the plain grouped text when the system asks for reduced motion', async () => {
    await open_harness();
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await steer({ count: 45000 });
    await page.waitForFunction(() => document.querySelector('#badge .rolling-number')?.textContent === `45\u202f000`);
    expect(await strips()).toBe(0);
  });
});
