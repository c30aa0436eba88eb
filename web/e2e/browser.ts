// Debian's Chromium driven through playwright-core, with a scripted native bridge in every page.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium, type BrowserContext, type Page } from 'playwright-core';
import { inject } from 'vitest';

export interface OpenOptions {
  /** Commands whose calls wait, from the page's start, until the test releases them. */
  held?: string[];
  /** Timers and clocks of the page run only as the test advances them (page.clock). */
  fakeClock?: boolean;
  /** With the fake clock: time stands still from the page's start until the test advances it. */
  clockPaused?: boolean;
  /** The page is drawn as in a window without compositing (no GPU): the shell marks it before it loads. */
  uncomposited?: boolean;
}

export interface Browser {
  open(path: string, answers?: Record<string, unknown>, options?: OpenOptions): Promise<Page>;
  close(): Promise<void>;
}

export interface BridgeCall {
  cmd: string;
  args: Record<string, unknown>;
}

declare global {
  interface Window {
    __bridge_calls: BridgeCall[];
    __bridge_answers: Record<string, unknown>;
    __bridge_failures: Record<string, unknown>;
    __bridge_held: string[];
    __bridge_waiting: { cmd: string; args: Record<string, unknown>; answer: (reply: unknown) => void }[];
    __policy_violations: string[];
  }
}

// What the native side does for the page: answers by command name in the reply envelope, and
// "Command {} not found" for the rest. Calls of a held command wait until the test releases them.
function install_bridge({ answers, held }: { answers: Record<string, unknown>; held: string[] }): void {
  window.__bridge_calls = [];
  window.__bridge_answers = answers;
  window.__bridge_failures = {};
  window.__bridge_held = held;
  window.__bridge_waiting = [];
  window.__policy_violations = [];
  document.addEventListener('securitypolicyviolation', (event) =>
    window.__policy_violations.push(`${event.violatedDirective} ${event.blockedURI}`),
  );
  const post = async (message: BridgeCall) => {
    window.__bridge_calls.push(message);
    if (window.__bridge_held.includes(message.cmd)) {
      return new Promise((answer) => window.__bridge_waiting.push({ ...message, answer }));
    }
    const scripted = window.__bridge_answers;
    if (Object.hasOwn(window.__bridge_failures, message.cmd)) return { err: window.__bridge_failures[message.cmd] };
    return Object.hasOwn(scripted, message.cmd) ? { ok: scripted[message.cmd] } : { err: `Command ${message.cmd} not found` };
  };
  Object.defineProperty(window, 'webkit', { value: { messageHandlers: { tess: { postMessage: post } } } });
  Object.defineProperty(window, '__tess_network', {
    value: { site: 'https://tessaly.example', discordInvite: 'https://discord.gg/tessaly' },
  });
}

// Marks the document as drawn without compositing as soon as its root element exists.
function mark_uncomposited(): void {
  const mark = () => {
    if (document.documentElement) document.documentElement.dataset.compositing = 'off';
    return document.documentElement !== null;
  };
  if (!mark()) new MutationObserver((_, observer) => mark() && observer.disconnect()).observe(document, { childList: true });
}

export async function launch_browser(): Promise<Browser> {
  const profile = await mkdtemp(join(tmpdir(), 'tess-web-chromium-'));
  const context: BrowserContext = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
  // Pictures of outside hosts (player heads, thumbnails) are refused here: nothing leaves the machine.
  await context.route(/^https?:\/\/(?!127\.0\.0\.1[:/])/, (route) => route.abort());
  const base_url = inject('base_url');
  return {
    async open(path, answers = {}, options = {}) {
      const page = await context.newPage();
      page.on('pageerror', (error) => console.error(`page error in ${path}:`, error));
      if (options.fakeClock) await page.clock.install();
      if (options.fakeClock && options.clockPaused) await page.clock.pauseAt(Date.now() + 1000);
      await page.addInitScript(install_bridge, { answers, held: options.held ?? [] });
      if (options.uncomposited) await page.addInitScript(mark_uncomposited);
      await page.goto(base_url + path);
      return page;
    },
    async close() {
      await context.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}

/** Calls the page made over the bridge, in order. */
export function bridge_calls(page: Page): Promise<BridgeCall[]> {
  return page.evaluate(() => window.__bridge_calls);
}

/** Changes what the scripted native side answers to one command from now on. */
export function set_answer(page: Page, cmd: string, value: unknown): Promise<void> {
  return page.evaluate(
    ([c, v]) => {
      delete window.__bridge_failures[c as string];
      window.__bridge_answers[c as string] = v;
    },
    [cmd, value] as const,
  );
}

/** Makes the scripted native side reject one command from now on with the given rejection. */
export function set_failure(page: Page, cmd: string, rejection: unknown): Promise<void> {
  return page.evaluate(([c, r]) => void (window.__bridge_failures[c as string] = r), [cmd, rejection] as const);
}

/** What the page's content security policy refused since the page started loading. */
export function policy_violations(page: Page): Promise<string[]> {
  return page.evaluate(() => window.__policy_violations);
}

/** Delivers an event the way the native side does. */
export function native_event(page: Page, name: string, payload: unknown): Promise<void> {
  return page.evaluate(([n, p]) => window.__tess_event?.(n as string, p), [name, payload] as const);
}

/** Answers the oldest waiting call of a held command whose arguments include `args`, once one has
 *  come. The command stays held. */
export async function release(page: Page, cmd: string, value: unknown, args: Record<string, unknown> = {}): Promise<void> {
  await page.waitForFunction(
    ([c, a, v]) => {
      const index = window.__bridge_waiting.findIndex(
        (call) => call.cmd === c && Object.entries(a).every(([key, wanted]) => call.args[key] === wanted),
      );
      if (index < 0) return false;
      window.__bridge_waiting.splice(index, 1)[0]?.answer({ ok: v });
      return true;
    },
    [cmd, args, value] as const,
  );
}

/** Waits until what the page was handed has been drawn. */
export function settle(page: Page): Promise<void> {
  return page.evaluate(() => new Promise<void>((done) => requestAnimationFrame(() => requestAnimationFrame(() => done()))));
}
