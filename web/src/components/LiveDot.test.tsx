import { act, type ComponentType } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// Two dots shown in a page drawn with or without compositing, 5 s after the document began.
async function two_dots(compositing: 'off' | undefined) {
  if (compositing) document.documentElement.dataset.compositing = compositing;
  vi.advanceTimersByTime(5000);
  vi.resetModules();
  const { LiveDot } = (await import('./LiveDot')) as { LiveDot: ComponentType<{ small?: boolean }> };
  const container = document.createElement('div');
  const root: Root = createRoot(container);
  act(() =>
    root.render(
      <>
        <LiveDot small />
        <LiveDot />
      </>,
    ),
  );
  expect([...container.children].map((dot) => dot.className)).toEqual(['live-dot-sm', 'live-dot']);
  // The step is the ring's alone: the dot's own style never changes.
  const steps = () =>
    [...container.children].map((dot) => {
      expect((dot as HTMLElement).style.length).toBe(0);
      return (dot.firstElementChild as HTMLElement).style.getPropertyValue('--ring-progress');
    });
  return { steps, unmount: () => act(() => root.unmount()) };
}

describe('the live dot', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance'] });
  });
  afterEach(() => {
    delete document.documentElement.dataset.compositing;
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it('leaves the ring to the stylesheet where the window composites', async () => {
    const { steps } = await two_dots(undefined);
    expect(steps()).toEqual(['', '']);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('without compositing, steps every ring together on the document clock, and stops with the last dot', async () => {
    const { steps, unmount } = await two_dots('off');
    expect(steps()).toEqual([String(2 / 3), String(2 / 3)]); // 5000 ms is 1400 ms into a 1.8 s period: its last step
    vi.advanceTimersByTime(401);
    expect(steps()).toEqual(['0', '0']);
    vi.advanceTimersByTime(600);
    expect(steps()).toEqual([String(1 / 3), String(1 / 3)]);
    expect(vi.getTimerCount()).toBe(1);
    unmount();
    expect(vi.getTimerCount()).toBe(0);
  });

  it('without compositing, sets no timer while the page is hidden and steps again once it shows', async () => {
    const hidden = vi.spyOn(document, 'hidden', 'get').mockReturnValue(true);
    const { steps } = await two_dots('off');
    expect(vi.getTimerCount()).toBe(0);
    vi.advanceTimersByTime(1000);
    expect(steps()).toEqual([String(2 / 3), String(2 / 3)]);
    hidden.mockReturnValue(false);
    act(() => void document.dispatchEvent(new Event('visibilitychange')));
    expect(steps()).toEqual([String(1 / 3), String(1 / 3)]); // 6000 ms: 600 ms into the period
    expect(vi.getTimerCount()).toBe(1);
  });

  it('without compositing, holds the rings still beneath a dialog\'s veil and steps them again once it has gone', async () => {
    const { steps } = await two_dots('off');
    const veil = Object.assign(document.createElement('div'), { className: 'modal-backdrop' });
    veil.dataset.veil = '';
    document.body.append(veil);
    vi.advanceTimersByTime(1200);
    expect(steps()).toEqual([String(2 / 3), String(2 / 3)]); // as drawn at 5000 ms
    veil.remove();
    vi.advanceTimersByTime(1200);
    expect(steps()).toEqual(['0', '0']); // 7400 ms: 200 ms into the period
  });
});
