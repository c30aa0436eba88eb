import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { GameMode } from '../api/types';
import { initial_launcher_state, use_launcher_store } from '../store/launcher_store';
import { useDialogs } from './dialog_state';
import { answer_page_idle, hold_page, page_idle, resume_shown_mode } from './page_release';

vi.mock('../api/desktop');

const store = () => use_launcher_store.getState();

function mode(id: string): GameMode {
  return {
    id,
    name: id,
    tagline: '',
    minecraft: '1.21.4',
    server: { host: `${id}.example`, port: 25565 },
    accounts: ['offline'],
    accent: '#e8752a',
    recommendedRamMb: 4096,
    available: true,
    art: { icon: '', logoHeight: 40, backdrop: { kind: 'aurora', base: '#000', blobs: [] }, tint: ['#000', '#111'] },
  };
}

beforeEach(() => {
  use_launcher_store.setState(initial_launcher_state());
  useDialogs.getState().closeDialog();
  hold_page('update', false);
  document.body.replaceChildren();
  sessionStorage.clear();
});

describe('page release', () => {
  it('is idle only with nothing open, under way or held', () => {
    expect(page_idle()).toBe(true);
    const busy: [string, () => void, () => void][] = [
      ['a dialog', () => useDialogs.getState().openDialog({ kind: 'settings' }), () => useDialogs.getState().closeDialog()],
      [
        'an install',
        () => store().applyGameState({ modeId: 'sky', state: 'installing', background: false }),
        () => store().applyGameState({ modeId: 'sky', state: 'stopped', background: false }),
      ],
      [
        'a background update',
        () => store().applyGameState({ modeId: 'sky', state: 'updating', background: true }),
        () => store().applyGameState({ modeId: 'sky', state: 'stopped', background: true }),
      ],
      ['a menu', () => document.body.insertAdjacentHTML('beforeend', '<div role="menu"></div>'), () => document.body.replaceChildren()],
      ['a panel', () => document.body.insertAdjacentHTML('beforeend', '<div role="dialog"></div>'), () => document.body.replaceChildren()],
      ['an offered update', () => hold_page('update', true), () => hold_page('update', false)],
    ];
    for (const [what, start, end] of busy) {
      start();
      expect(page_idle(), what).toBe(false);
      expect(answer_page_idle(), what).toBe(false);
      end();
      expect(page_idle(), `after ${what}`).toBe(true);
    }
    store().applyGameState({ modeId: 'sky', state: 'running', background: false });
    expect(page_idle()).toBe(true);
  });

  it('leaves the shown mode to the next load of the window, once, and only when idle', () => {
    store().setModes([mode('sky'), mode('cave')]);
    store().selectMode('cave');
    hold_page('update', true);
    expect(answer_page_idle()).toBe(false);
    expect(sessionStorage.length).toBe(0);
    hold_page('update', false);
    expect(answer_page_idle()).toBe(true);

    // The page loaded anew: the mode comes back once the modes are read.
    use_launcher_store.setState(initial_launcher_state());
    resume_shown_mode();
    store().setModes([mode('sky'), mode('cave')]);
    expect(store().selectedModeId).toBe('cave');
    use_launcher_store.setState(initial_launcher_state());
    resume_shown_mode();
    store().setModes([mode('sky'), mode('cave')]);
    expect(store().selectedModeId).toBe('sky');
  });
});
