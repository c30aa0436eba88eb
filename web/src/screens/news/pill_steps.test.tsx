import { act, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FeedEntry } from '../../api/types';
import { opaque_over } from '../../components/compositing';
import { use_pill_list } from './leaving_pills';
import { glide, PILL_LEAVE_MS, PILL_PHASE_MS, PILL_STEP_MS, pill_look, type PillTrack } from './pill_motion';
import { use_pill_steps } from './pill_steps';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const FILLS = { entering: '#68351a', resting: '#090508' };
const entry = (id: string): FeedEntry => ({ id, at: '2026-06-20T12:00:00Z', player: 'Zoé', uuid: null, kind: 'vote', service: 'top' });

// A feed list drawn in steps, whose entries the test sets; each pill's style as it is drawn.
function stepped_list(first: string[]) {
  let set: (ids: string[]) => void = () => {};
  function List() {
    const [shown, set_shown] = useState(() => first.map(entry));
    set = (ids) => set_shown(ids.map(entry));
    const { pills, let_go } = use_pill_list(shown);
    const register = use_pill_steps(pills, FILLS, let_go);
    return pills.map(({ entry }) => <li key={entry.id} ref={register} data-feed={entry.id} />);
  }
  const container = document.createElement('ul');
  const root = createRoot(container);
  act(() => root.render(<List />));
  const look = (id: string) => (container.querySelector(`[data-feed="${id}"]`) as HTMLElement | null)?.style.cssText ?? null;
  return { set: (ids: string[]) => act(() => set(ids)), look, unmount: () => act(() => root.unmount()) };
}

describe('the feed drawn in steps', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance'] });
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it('draws the first pills in place, then brings a new one in from the right in few pictures, and stops', () => {
    const list = stepped_list(['a', 'b']);
    expect(list.look('a')).toBe('transform: translate(0px, 0px) scale(1); opacity: 1; background-color: rgb(9, 5, 8);');
    expect(vi.getTimerCount()).toBe(0);

    // The pill comes 10 ms before a step of the clock: its first step is the one after (a step so soon
    // would be a picture of its own for a pill that has hardly moved).
    act(() => vi.advanceTimersByTime(40));
    list.set(['c', 'a', 'b']);
    expect(list.look('c')).toBe('transform: translate(24px, 0px) scale(0.96); opacity: 0; background-color: rgb(104, 53, 26);');
    const pictures = [list.look('c')];
    const moments: number[] = [];
    for (let ms = 0; ms < 2000; ms += 1) {
      act(() => vi.advanceTimersByTime(1));
      if (list.look('c') !== pictures.at(-1)) {
        pictures.push(list.look('c'));
        moments.push(performance.now());
      }
    }
    // The steps fall on the page's step clock between the live dots' rings' (just past each multiple of
    // 300 ms), so no frame draws both a pill and a ring.
    expect(moments[0]! - 40).toBeGreaterThanOrEqual(PILL_STEP_MS / 2);
    expect(moments.length).toBeGreaterThan(5);
    expect(moments.filter((at) => (at - 1) % 300 < 30)).toEqual([]);
    expect(pictures.at(-1)).toBe('transform: translate(0px, 0px) scale(1); opacity: 1; background-color: rgb(9, 5, 8);');
    // The spring overshoots on its way, and the fill fades for 1.2 s, in steps (fewer once only the fill
    // changes): each a whole new picture of the window, where a picture at every display refresh would be
    // some 70.
    expect(pictures.some((look) => look!.includes('translate(-'))).toBe(true);
    expect(pictures.length).toBeLessThanOrEqual(13);
    expect(vi.getTimerCount()).toBe(0);
    list.unmount();
  });

  it('sends a pill that leaves to the right, fading, and lets it go in the first step after it is gone', () => {
    const list = stepped_list(['a', 'b']);
    act(() => vi.advanceTimersByTime(17));
    list.set(['b']);
    act(() => vi.advanceTimersByTime(PILL_LEAVE_MS - 10));
    expect(list.look('a')).toMatch(/^transform: translate\(1\d\.\d+px, 0px\) scale\(0\.96\d*\); opacity: 0\.[01]\d+;/);
    // Every change of the list, the pill let go among them, falls in a step of the pills' clock: letting
    // it go 350 ms after it began to leave would draw a picture of its own.
    const changes: number[] = [];
    let drawn = list.look('a');
    while (drawn !== null && changes.length < 10) {
      act(() => vi.advanceTimersByTime(1));
      if (list.look('a') !== drawn) changes.push(performance.now());
      drawn = list.look('a');
    }
    expect(drawn).toBeNull();
    expect(performance.now()).toBeGreaterThanOrEqual(17 + PILL_LEAVE_MS);
    expect(changes.filter((at) => (at - 1 - PILL_PHASE_MS) % PILL_STEP_MS !== 0)).toEqual([]);
    list.unmount();
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('a pill gliding to its new place', () => {
  const still: PillTrack = { entered: null, left: null, glide_from: 0, glide_at: 0 };

  it('is drawn where it was, then glides there in 0.45 s, and a second move starts from where it is drawn', () => {
    const moved = glide(still, -34, 1000);
    expect(pill_look(moved, FILLS, 1000).look.y).toBe(34);
    const half = pill_look(moved, FILLS, 1200);
    expect(half.look.y).toBeGreaterThan(0);
    expect(half.look.y).toBeLessThan(34);
    expect(pill_look(moved, FILLS, 1450)).toEqual({
      look: { x: 0, y: 0, scale: 1, opacity: 1, background: FILLS.resting },
      moving: false,
      filling: false,
      gone: false,
    });
    expect(pill_look(glide(moved, -34, 1200), FILLS, 1200).look.y).toBeCloseTo(half.look.y + 34);
  });
});

describe('a tint laid over another', () => {
  it.each([
    ['#00000080', '#1f7a4d', '#0f3d26'],
    ['#e8752a66', '#120a10', '#68351a'],
    ['#fffbebff', '#000000', '#fffbeb'],
    ['#12345600', '#abcdef', '#abcdef'],
  ])('%s over %s is %s', (colour, base, flat) => {
    expect(opaque_over(colour, base)).toBe(flat);
  });
});
