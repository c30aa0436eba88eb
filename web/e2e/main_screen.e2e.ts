import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { FeedEntry, GameStatePayload, NewsPage, ProgressEvent } from '../src/api/types';
import { bridge_calls, launch_browser, native_event, policy_violations, set_answer, set_failure, type Browser } from './browser';
import { mode } from './fixtures';

let browser: Browser;
let page: Page;

const ZOE = { kind: 'offline', username: 'Zoé', uuid: 'u1' };
const MAX = { kind: 'microsoft', username: 'Max', uuid: 'u2' };

const hour_ago = new Date(Date.now() - 3_600_000).toISOString();
const news: NewsPage = {
  synced: true,
  items: [
    {
      id: 'n1',
      category: 'changelog',
      kind: 'update',
      title: '🎉 Saison 3',
      excerpt: 'Tout est neuf',
      content: 'Ligne un\nLigne deux',
      thumbnail: null,
      images: [],
      publishedAt: hour_ago,
      editedAt: null,
      url: null,
    },
  ],
};

// How often the page asks for the player counts and the feed, and how far apart new entries come in.
const COUNTS_POLL_MS = 20_000;
const FEED_STAGGER_MS = 900;

const feed: FeedEntry[] = [{ id: 'f1', at: hour_ago, player: 'Lina', uuid: null, kind: 'shopPurchase', label: 'Grade Or' }];

const state = (modeId: string, change: Partial<GameStatePayload>): GameStatePayload => ({
  modeId,
  state: 'stopped',
  background: false,
  ...change,
});

const progress = (event: ProgressEvent) => native_event(page, 'tess://progress', event);
const game_state = (payload: GameStatePayload) => native_event(page, 'tess://game-state', payload);
const tile = (id: string) => page.locator(`li[data-mode="${id}"]`);
const panel = () => page.locator('main section');
const calls_of = async (cmd: string) => (await bridge_calls(page)).filter((call) => call.cmd === cmd);

beforeAll(async () => {
  browser = await launch_browser();
  page = await browser.open('/index.html', {
    get_modes: [mode('sky', 'Skyblock'), mode('cave', 'Cavernes', { available: false }), mode('ile', 'Île', { accounts: ['microsoft'] })],
    get_accounts: { active: 'u1', accounts: [ZOE, MAX] },
    get_settings: {
      memoryAuto: true,
      maxMemoryMb: 4096,
      perMode: {},
      modeOrder: [],
      launchAtLogin: true,
      closeToTray: true,
      discordPresence: true,
    },
    get_game: null,
    get_install_status: { state: 'ready' },
    get_playtime: 5_400_000,
    get_player_counts: { players: { sky: 12 }, status: { sky: 'online', ile: 'maintenance' } },
    get_discord_online: 321,
    get_feed: feed,
    get_mode_news: news,
    play: null,
    stop_game: null,
    open_console: null,
    set_mode_order: null,
    set_active_account: null,
    'window.is_maximized': false,
  });
  await tile('sky').waitFor();
});
afterAll(() => browser.close());

describe('main screen', () => {
  it('lists the modes in the rail with their state, and shows the selected one', async () => {
    await tile('sky').getByText('connectés').waitFor();
    expect(await tile('sky').innerText()).toContain('12');
    expect(await tile('cave').innerText()).toContain('Pas encore ouvert');
    expect(await tile('ile').innerText()).toContain('En maintenance');
    await panel().getByText('1,5 h de jeu').waitFor();
    expect(await panel().getAttribute('aria-label')).toBe('Skyblock');
    expect(await page.getByRole('button', { name: 'Jouer' }).isEnabled()).toBe(true);
    expect(await page.getByTitle('Membres connectés sur Discord').innerText()).toContain('321');
    expect(await policy_violations(page)).toEqual([]);
  });

  it('selects another mode by its tile', async () => {
    await tile('cave').locator('button').click();
    await panel().getByText('Le mode Cavernes').waitFor();
    expect(await page.getByRole('button', { name: 'Bientôt disponible' }).isDisabled()).toBe(true);
    await tile('ile').locator('button').click();
    await panel().getByText('Ce serveur demande un compte Microsoft.').waitFor();
    expect(await page.getByRole('button', { name: 'Jouer' }).isDisabled()).toBe(true);
    await tile('sky').locator('button').click();
    await panel().getByText('Le mode Skyblock').waitFor();
  });

  it('plays: the button follows the progress, then the running game can be stopped', async () => {
    // Two clicks in one go: the second comes while the first command is still out.
    await page.getByRole('button', { name: 'Jouer' }).evaluate((button: HTMLElement) => {
      button.click();
      button.click();
    });
    await game_state(state('sky', { state: 'installing' }));
    const button = page.getByTestId('play-progress');
    await button.getByText('Installation · 0 %').waitFor();
    expect(await calls_of('play')).toEqual([{ cmd: 'play', args: { modeId: 'sky' } }]);
    expect(await page.getByTestId('play-status').innerText()).toBe('Préparation\nConnexion aux serveurs Mojang…');

    await progress({ kind: 'stage', stage: 'client', background: false });
    await progress({ kind: 'files', done_files: 1, total_files: 2, done_bytes: 524_288, total_bytes: 1_048_576, background: false });
    await button.getByText('Installation · 50 %').waitFor();
    expect(await page.getByTestId('play-status').innerText()).toBe('Téléchargement du jeu\n512,0 Ko sur 1,0 Mo');

    await game_state(state('sky', { state: 'running' }));
    await page.getByRole('button', { name: 'Arrêter' }).click();
    await page.waitForFunction(() => window.__bridge_calls.some((call) => call.cmd === 'stop_game'));
    await game_state(state('sky', { state: 'stopped', exitCode: 0 }));
    await page.getByRole('button', { name: 'Jouer' }).waitFor();
  });

  it('shows the French title of a failed play under the button', async () => {
    await set_failure(page, 'play', { code: 'java', message: 'no runtime for linux-x64' });
    await page.getByRole('button', { name: 'Jouer' }).click();
    const alert = panel().getByRole('alert');
    await alert.getByText("Java n'a pas pu être installé.").waitFor();
    expect(await page.getByRole('button', { name: 'Jouer' }).isEnabled()).toBe(true);
  });

  it('offers the console after a crash', async () => {
    await game_state(state('sky', { error: { code: 'game_crashed', message: 'Exception in thread "main"' } }));
    await panel().getByText("Le jeu s'est fermé tout seul.").waitFor();
    expect(await panel().getByRole('alert').innerText()).toContain('Exception in thread "main"');
    await page.getByRole('button', { name: 'Ouvrir la console' }).click();
    await page.waitForFunction(() => window.__bridge_calls.some((call) => call.cmd === 'open_console'));
  });

  it('shows the news tiles and opens every post in the side sheet', async () => {
    const tile_button = page.getByRole('button', { name: 'Nouveau : Mise à jour, Saison 3' });
    await tile_button.waitFor();
    await tile_button.click();
    const sheet = page.getByRole('dialog', { name: 'Actualités de Skyblock' });
    await sheet.getByRole('heading', { name: 'Saison 3' }).waitFor();
    expect(await sheet.locator('.news-md p').innerHTML()).toContain('Ligne un<br>');
    await page.keyboard.press('Escape');
    await sheet.getByRole('tab', { name: 'Mises à jour 1' }).waitFor();
    await page.keyboard.press('Escape');
    await sheet.waitFor({ state: 'detached' });
    await page.getByRole('button', { name: 'Mise à jour, Saison 3' }).waitFor();
  });

  it('shows the live feed', async () => {
    const pill = page.locator('[data-feed="f1"]');
    await pill.waitFor();
    expect(await pill.getAttribute('title')).toBe('Lina a acheté Grade Or');
  });

  it('switches accounts from the menu', async () => {
    await page.getByTestId('account-name').click();
    const menu = page.getByRole('menu', { name: 'Comptes' });
    expect(await menu.locator('li').allInnerTexts()).toEqual([expect.stringContaining('Zoé'), expect.stringContaining('Max')]);
    await set_answer(page, 'get_accounts', { active: 'u2', accounts: [ZOE, MAX] });
    await menu.getByText('Max').click();
    await menu.waitFor({ state: 'detached' });
    expect(await page.getByTestId('account-name').innerText()).toBe('Max');
    expect(await calls_of('set_active_account')).toEqual([{ cmd: 'set_active_account', args: { uuid: 'u2' } }]);
  });

  it('moves a mode with Alt and the arrow keys and saves the order', async () => {
    await tile('cave').locator('button').focus();
    await page.keyboard.press('Alt+ArrowUp');
    await page.waitForFunction(() => window.__bridge_calls.some((call) => call.cmd === 'set_mode_order'));
    expect(await calls_of('set_mode_order')).toEqual([{ cmd: 'set_mode_order', args: { order: ['cave', 'sky', 'ile'] } }]);
    expect(await page.locator('li[data-mode]').evaluateAll((items) => items.map((item) => item.getAttribute('data-mode')))).toEqual([
      'cave',
      'sky',
      'ile',
    ]);
  });
});

describe('veils without compositing', () => {
  // The blur that the page lays beneath a veil, and the veil's opacity, at the given share of the fade
  // that runs now: every animation of the page is stopped there (the page's animation clock stands still).
  const at_share = (shown: Page, share: number) =>
    shown.evaluate((part) => {
      for (const animation of document.getAnimations()) {
        const duration = Number(animation.effect?.getComputedTiming().duration ?? 0);
        animation.pause();
        animation.currentTime = duration * part;
      }
      const veil = document.querySelector<HTMLElement>('body > [data-veil]');
      return { blur: getComputedStyle(document.getElementById('root')!).filter, veil: veil && getComputedStyle(veil).opacity };
    }, share);

  it.each([
    { veil: "the trailer's", open: 'Lire la bande-annonce de Skyblock', dialog: 'Bande-annonce de Skyblock', blur: 10 },
    { veil: "a dialog's", open: 'Paramètres', dialog: 'Paramètres', blur: 8 },
  ])('blurs the screen beneath $veil veil as the veil fades in and out', async ({ open, dialog, blur }) => {
    const trailer = mode('sky', 'Skyblock');
    const shown = await browser.open('/index.html', {
      get_modes: [{ ...trailer, art: { ...trailer.art, trailer: 'dQw4w9WgXcQ' } }],
      get_accounts: { active: 'u1', accounts: [ZOE] },
      get_settings: { memoryAuto: true, maxMemoryMb: 4096, perMode: {}, modeOrder: [], launchAtLogin: true, closeToTray: true, discordPresence: true },
      get_memory_budget: { totalMb: 16384, maxMb: 12288 },
    });
    const animations = await shown.context().newCDPSession(shown);
    try {
      await shown.evaluate(() => (document.documentElement.dataset.compositing = 'off'));
      await shown.getByRole('button', { name: open }).waitFor();
      await animations.send('Animation.enable');
      await animations.send('Animation.setPlaybackRate', { playbackRate: 0 });
      expect(await at_share(shown, 0)).toEqual({ blur: 'none', veil: null });

      await shown.getByRole('button', { name: open }).click();
      await shown.getByRole('dialog', { name: dialog }).waitFor();
      expect(await at_share(shown, 0)).toEqual({ blur: 'blur(0px)', veil: '0' });
      expect(await at_share(shown, 0.5)).toEqual({ blur: `blur(${blur / 2}px)`, veil: '0.5' });
      expect(await at_share(shown, 1)).toEqual({ blur: `blur(${blur}px)`, veil: '1' });

      await shown.keyboard.press('Escape');
      await shown.locator('body > [data-veil="leaving"]').waitFor();
      expect(await at_share(shown, 0.5)).toEqual({ blur: `blur(${blur / 2}px)`, veil: '0.5' });

      await animations.send('Animation.setPlaybackRate', { playbackRate: 1 });
      await shown.evaluate(() => document.getAnimations().forEach((animation) => animation.play()));
      await shown.getByRole('dialog').waitFor({ state: 'detached' });
      expect(await at_share(shown, 1)).toEqual({ blur: 'none', veil: null });
    } finally {
      await animations.detach();
      await shown.close();
    }
  });
});

describe('live feed without compositing', () => {
  it('brings a new pill in from the right and fades its orange fill to black, in a few steps', async () => {
    // A browser of its own: the page's clock is faked for its whole context; here time goes only as told.
    const own = await launch_browser();
    try {
      const two: FeedEntry[] = [feed[0]!, { id: 'f2', at: hour_ago, player: 'Noé', uuid: null, kind: 'vote', service: 'top' }];
      const timed = await own.open(
        '/index.html',
        { get_modes: [mode('sky', 'Skyblock')], get_accounts: { active: 'u1', accounts: [ZOE] }, get_feed: two },
        { fakeClock: true, clockPaused: true, uncomposited: true },
      );
      const pills = timed.locator('[data-testid="feed"] li');
      await pills.first().waitFor();
      // The top pill's offset to the right, its scale and its fill, as drawn.
      const top = () =>
        pills.first().evaluate((pill) => {
          const style = getComputedStyle(pill);
          const matrix = new DOMMatrix(style.transform);
          return { id: pill.dataset.feed, x: Math.round(matrix.e), scale: Math.round(matrix.a * 100) / 100, fill: style.backgroundColor };
        });
      const first = await top();
      const pictures = [first];
      for (let ms = 0; ms < 2500; ms += 20) {
        await timed.clock.runFor(20);
        const now = await top();
        if (JSON.stringify(now) !== JSON.stringify(pictures.at(-1))) pictures.push(now);
      }
      const coming = pictures.filter((picture) => picture.id !== first.id);
      // Drawn from 24 px to the right at 96 %, on its spring, then in place; its fill ends darker than it came.
      expect(coming[0]).toMatchObject({ x: 24, scale: 0.96 });
      expect(coming.some((picture) => picture.x > 0 && picture.x < 24)).toBe(true);
      expect(coming.at(-1)).toMatchObject({ x: 0, scale: 1 });
      expect(coming[0]!.fill).not.toBe(coming.at(-1)!.fill);
      // One picture per step of the timer, not one per display refresh.
      expect(coming.length).toBeLessThanOrEqual(20);
    } finally {
      await own.close();
    }
  }, 60_000);
});

describe('live feed heads', () => {
  it('fetches the head of every player in the feed as the feed arrives, before their pills come in', async () => {
    // A browser of its own: the page's clock is faked for its whole context; here time goes only as told.
    const own = await launch_browser();
    try {
      const timed = await own.open(
        '/index.html',
        { get_modes: [mode('sky', 'Skyblock')], get_accounts: { active: 'u1', accounts: [ZOE] }, get_feed: feed },
        { fakeClock: true, clockPaused: true },
      );
      await timed.locator('[data-feed="f1"]').waitFor();
      // Heads asked for and refused (nothing leaves the machine here).
      const heads: string[] = [];
      timed.on('requestfailed', (request) => {
        if (request.url().includes('/avatar/')) heads.push(decodeURIComponent(request.url().split('/avatar/')[1]!.split('/')[0]!));
      });
      const players = ['Ana', 'Bo', 'Cyd', 'Dan', 'Eva'];
      const five = players.map((player, i): FeedEntry => ({ id: `h${i}`, at: hour_ago, player, uuid: null, kind: 'vote', service: 'top' }));
      await set_answer(timed, 'get_feed', five);
      await timed.clock.runFor(COUNTS_POLL_MS);
      await timed.locator('[data-testid="feed"] li').first().waitFor();
      await expect.poll(() => [...new Set(heads)].sort(), { timeout: 10_000 }).toEqual(players);
      // New entries come in one by one: the next ones are not shown yet, their heads are at hand. Here no
      // head can be fetched: the next pill shows the generic figure from its first picture, never a
      // picture that fails once it is drawn.
      expect(await timed.locator('[data-feed="h1"]').count()).toBe(0);
      await timed.evaluate(() => {
        const list = document.querySelector('[data-testid="feed"]')!;
        new MutationObserver(() => {
          if (list.querySelector('[data-feed="h1"] img')) list.setAttribute('data-head-drawn', '');
        }).observe(list, { childList: true, subtree: true });
      });
      await timed.clock.runFor(FEED_STAGGER_MS);
      await timed.locator('[data-feed="h1"] svg').waitFor();
      expect(await timed.locator('[data-testid="feed"][data-head-drawn]').count()).toBe(0);
    } finally {
      await own.close();
    }
  }, 60_000);
});

describe('mode rail', () => {
  it('slides its tiles in one after the other, and lifts a dragged tile as soon as the drag starts', async () => {
    // A browser of its own: the page's clock is faked for its whole context; here time goes only as told.
    const own = await launch_browser();
    try {
      const timed = await own.open(
        '/index.html',
        {
          get_modes: [mode('sky', 'Skyblock'), mode('cave', 'Cavernes'), mode('ile', 'Île')],
          get_accounts: { active: 'u1', accounts: [ZOE] },
          set_mode_order: null,
        },
        { fakeClock: true, clockPaused: true },
      );
      const tile = (id: string) => timed.locator(`li[data-mode="${id}"]`);
      // Each tile's offset to the right and its scale, from its transform.
      const placed = () =>
        timed.locator('li[data-mode]').evaluateAll((tiles) =>
          tiles.map((one) => {
            const matrix = new DOMMatrix(getComputedStyle(one).transform);
            return { x: Math.round(matrix.e), scale: Math.round(matrix.a * 1000) / 1000 };
          }),
        );
      await tile('ile').waitFor();
      // The tiles wait where they were drawn, then slide in one after the other: when the first one moves
      // the third, 2 x 0.07 s behind, has not started yet.
      const seen = [];
      for (let ms = 0; ms < 3000; ms += 16) {
        seen.push(await placed());
        await timed.clock.runFor(16);
      }
      expect(seen[0]).toEqual([{ x: -18, scale: 1 }, { x: -18, scale: 1 }, { x: -18, scale: 1 }]);
      const first_moves = seen.findIndex((tiles) => tiles[0]!.x > -18);
      expect(first_moves).toBeGreaterThan(0);
      expect(seen[first_moves]![2]!.x).toBe(-18);
      expect(seen.at(-1)).toEqual([{ x: 0, scale: 1 }, { x: 0, scale: 1 }, { x: 0, scale: 1 }]);

      const box = (await tile('ile').boundingBox())!;
      await timed.mouse.move(box.x + 60, box.y + box.height / 2);
      await timed.mouse.down();
      for (let step = 1; step <= 4; step += 1) {
        await timed.mouse.move(box.x + 60, box.y + box.height / 2 - 6 * step);
        await timed.clock.runFor(16);
      }
      await timed.clock.runFor(250);
      // Lifted 0.27 s into the drag, where the entrance's delay (0.84 s for this tile) once held it back.
      expect(await tile('ile').evaluate((one) => new DOMMatrix(getComputedStyle(one).transform).a)).toBeGreaterThan(1.02);
      await timed.mouse.up();
    } finally {
      await own.close();
    }
  }, 60_000);
});
