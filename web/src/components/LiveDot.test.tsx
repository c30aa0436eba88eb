import { act, type ComponentType } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, describe, expect, it, vi } from 'vitest';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// The page as a window drawn with or without compositing, at a moment of the document's clock: the delay
// each dot gives its ring.
async function delays(compositing: 'off' | undefined, now: number) {
  if (compositing) document.documentElement.dataset.compositing = compositing;
  vi.spyOn(performance, 'now').mockReturnValue(now);
  vi.resetModules();
  const { LiveDot } = (await import('./LiveDot')) as { LiveDot: ComponentType<{ small?: boolean; offStep?: boolean }> };
  const container = document.createElement('div');
  act(() =>
    createRoot(container).render(
      <>
        <LiveDot small />
        <LiveDot offStep />
      </>,
    ),
  );
  expect([...container.children].map((dot) => dot.className)).toEqual(['live-dot-sm', 'live-dot']);
  return [...container.children].map((dot) => (dot as HTMLElement).style.getPropertyValue('--ring-delay'));
}

describe('the live dot', () => {
  afterEach(() => {
    delete document.documentElement.dataset.compositing;
    vi.restoreAllMocks();
  });

  it('leaves the ring to the stylesheet where the window composites', async () => {
    expect(await delays(undefined, 5000)).toEqual(['', '']);
  });

  it('without compositing, sets every ring on the document clock, those off step half a step apart', async () => {
    expect(await delays('off', 5000)).toEqual(['-1400ms', '-1550ms']);
    expect(await delays('off', 3600)).toEqual(['0ms', '-150ms']);
  });
});
