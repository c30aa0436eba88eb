import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { answer, calls, reset_desktop_mock } from '../../../api/__mocks__/desktop';
import type { GameMode, InstalledModView, SearchHitView } from '../../../api/types';
import { initial_launcher_state, use_launcher_store } from '../../../store/launcher_store';
import { ModsPanel } from './ModsPanel';
import { initial_mods_panel_state, use_mods_panel_store } from './mods_panel_store';

vi.mock('../../../api/desktop');

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

const MODE: GameMode = {
  id: 'sky',
  name: 'Sky',
  tagline: '',
  minecraft: '1.21.4',
  server: { host: 'sky.example', port: 25565 },
  accounts: ['offline'],
  accent: '#e8752a',
  recommendedRamMb: 4096,
  available: true,
  art: { icon: 'https://web.example/sky.png', logoHeight: 40, backdrop: { kind: 'aurora', base: '#000', blobs: [] }, tint: ['#000', '#111'] },
};

function hit(project: string): SearchHitView {
  return { project, slug: project, title: `Mod ${project}`, description: '', iconUrl: null, downloads: 1, author: 'a', state: 'installable' };
}

function installed(project: string): InstalledModView {
  return { project, slug: project, name: `Mod ${project}`, description: '', iconUrl: null, version: 'v1', enabled: true, explicit: true, stale: false, providedByPack: false };
}

// A read that Modrinth never answers.
const held = () => new Promise<never>(() => {});

/** The signals of the calls of that command, oldest first. */
const signals = (cmd: string) => calls.filter((call) => call.cmd === cmd).map((call) => call.signal);

let root: Root;
let host: HTMLElement;

async function show(open: boolean): Promise<void> {
  await act(async () => root.render(<ModsPanel open={open} mode={MODE} onClose={() => {}} />));
}

/** Closes the panel and waits until its closing animation has taken it away. */
async function close(): Promise<void> {
  await show(false);
  for (let waited = 0; document.querySelector('[role="dialog"]') !== null && waited < 5000; waited += 20) {
    await act(async () => new Promise((resolve) => setTimeout(resolve, 20)));
  }
  expect(document.querySelector('[role="dialog"]')).toBeNull();
}

async function press(text: string): Promise<void> {
  const button = [...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === text);
  expect(button, text).toBeDefined();
  await act(async () => button?.click());
}

beforeEach(() => {
  reset_desktop_mock();
  use_mods_panel_store.setState(initial_mods_panel_state());
  use_launcher_store.setState(initial_launcher_state());
  host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
});

afterEach(async () => {
  await act(async () => root.unmount());
  host.remove();
});

describe('the reads of the mods panel', () => {
  it('are given up when the panel closes before Modrinth answers', async () => {
    answer('mods_overview', held);
    await show(true);
    expect(signals('mods_overview')).toHaveLength(1);
    expect(signals('mods_overview')[0]?.aborted).toBe(false);
    await close();
    expect(signals('mods_overview')[0]?.aborted).toBe(true);

    answer('mods_overview', () => ({ minecraft: '1.21.4', loader: null, pack: null, installed: [], manual: [], pending: false }));
    answer('mods_search', held);
    await show(true);
    expect(signals('mods_search')).toHaveLength(1);
    expect(signals('mods_search')[0]?.aborted).toBe(false);
    await close();
    expect(signals('mods_search')[0]?.aborted).toBe(true);
  });

  it("give up a project's versions when another project is shown, and those shown when the panel closes", async () => {
    answer('mods_overview', () => ({ minecraft: '1.21.4', loader: null, pack: null, installed: [], manual: [], pending: false }));
    answer('mods_search', () => ({ hits: [hit('A'), hit('B')], total: 2, offset: 0 }));
    answer('mods_project', held);
    await show(true);
    await press('Mod A');
    await press('Mod B');
    const [first, second] = signals('mods_project');
    expect(first?.aborted).toBe(true);
    expect(second?.aborted).toBe(false);
    await close();
    expect(second?.aborted).toBe(true);
  });

  it('give up the updates and the import sources when their section is left', async () => {
    answer('mods_overview', () => ({ minecraft: '1.21.4', loader: null, pack: null, installed: [installed('A')], manual: [], pending: false }));
    answer('mods_search', () => ({ hits: [], total: 0, offset: 0 }));
    answer('mods_updates', held);
    answer('mods_import_sources', held);
    await show(true);
    await press('Mes mods1');
    expect(signals('mods_updates')[0]?.aborted).toBe(false);
    await press('Importer');
    expect(signals('mods_updates')[0]?.aborted).toBe(true);
    expect(signals('mods_import_sources')[0]?.aborted).toBe(false);
    await close();
    expect(signals('mods_import_sources')[0]?.aborted).toBe(true);
  });
});
