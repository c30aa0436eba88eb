import { act, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { FeedEntry } from '../../api/types';
import { FeedAvatar } from './FeedTicker';
import { FEED_ROTATE_MS, use_feed_rotation } from './feed_rotation';
import { FEED_FADE_MS, type ShownPill, use_leaving_pills, with_leaving } from './leaving_pills';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const entry = (id: string): FeedEntry => ({ id, at: '2026-06-20T12:00:00Z', player: 'Zoé', uuid: null, kind: 'vote', service: 'top' });

function set_hidden(hidden: boolean) {
  Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
  document.dispatchEvent(new Event('visibilitychange'));
}

describe('feed avatar', () => {
  it("shows the player's head, and the generic figure once the head cannot be fetched", () => {
    const container = document.createElement('div');
    act(() => createRoot(container).render(<FeedAvatar entry={entry('1')} />));
    const head = container.querySelector('img');
    expect(head).not.toBeNull();
    act(() => head!.dispatchEvent(new Event('error')));
    expect(container.querySelector('img')).toBeNull();
    expect(container.querySelector('svg')).not.toBeNull();
  });
});

describe('feed rotation on the page', () => {
  afterEach(() => {
    set_hidden(false);
    vi.useRealTimers();
  });

  it('stands still while the page is hidden and turns a whole period after it is shown again', () => {
    vi.useFakeTimers();
    const entries = ['a', 'b', 'c', 'd', 'e'].map(entry);
    const Shown = () => <p>{use_feed_rotation(entries).map((shown) => shown.id).join('')}</p>;
    const container = document.createElement('div');
    const root = createRoot(container);
    act(() => root.render(<Shown />));
    act(() => vi.advanceTimersByTime(1800));
    expect(container.textContent).toBe('abc');
    act(() => set_hidden(true));
    act(() => vi.advanceTimersByTime(10 * FEED_ROTATE_MS));
    expect(container.textContent).toBe('abc');
    act(() => set_hidden(false));
    act(() => vi.advanceTimersByTime(FEED_ROTATE_MS - 1));
    expect(container.textContent).toBe('abc');
    act(() => vi.advanceTimersByTime(1));
    expect(container.textContent).toBe('bcd');
    act(() => root.unmount());
  });
});

describe('fading pills', () => {
  const ids = (pills: ShownPill[]) => pills.map((pill) => pill.entry.id + (pill.leaving ? '-' : '')).join(' ');
  const shown = (text: string) => with_leaving([], text.split('').map(entry));

  it.each([
    ['abc', 'bcd', 'a- b c d'],
    ['abc', 'xab', 'x a b c-'],
    ['abc', 'ac', 'a b- c'],
    ['abc', 'x', 'a- b- c- x'],
  ])('from %s to %s draws %s', (before, after, drawn) => {
    expect(ids(with_leaving(shown(before), after.split('').map(entry)))).toBe(drawn);
  });

  it('forgets the pills still leaving when the list changes again', () => {
    const turned = with_leaving(shown('abc'), ['b', 'c', 'd'].map(entry));
    expect(ids(with_leaving(turned, ['c', 'd', 'e'].map(entry)))).toBe('b- c d e');
  });

  it('drops a leaving pill once its fade is over', () => {
    vi.useFakeTimers();
    let set: (entries: FeedEntry[]) => void = () => {};
    const Pills = () => {
      const [entries, set_entries] = useState(['a', 'b', 'c'].map(entry));
      set = set_entries;
      return <p>{ids(use_leaving_pills(entries, FEED_FADE_MS))}</p>;
    };
    const container = document.createElement('div');
    const root = createRoot(container);
    act(() => root.render(<Pills />));
    act(() => set(['b', 'c', 'd'].map(entry)));
    expect(container.textContent).toBe('a- b c d');
    act(() => vi.advanceTimersByTime(FEED_FADE_MS));
    expect(container.textContent).toBe('b c d');
    act(() => root.unmount());
    vi.useRealTimers();
  });
});
