import type { MotionValue } from 'motion/react';
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// The offsets the parallax takes while the pointer goes to the window's left edge, half-way down a
// 1280 x 800 window, then stays there; and whether the spring still runs 8 s later.
async function follow_pointer(compositing: 'off' | undefined) {
  if (compositing) document.documentElement.dataset.compositing = compositing;
  vi.resetModules();
  const { use_parallax } = await import('./parallax');
  let offsets: { x: MotionValue<number>; y: MotionValue<number> } | undefined;
  function Layer() {
    offsets = use_parallax(false);
    return null;
  }
  const root: Root = createRoot(document.createElement('div'));
  act(() => root.render(<Layer />));
  const seen: number[] = [];
  offsets!.x.on('change', (x) => seen.push(x));
  window.dispatchEvent(Object.assign(new Event('pointermove'), { clientX: 0, clientY: 400 }));
  for (let ms = 0; ms < 8000; ms += 16) vi.advanceTimersByTime(16);
  const running = seen.length;
  vi.advanceTimersByTime(1000);
  act(() => root.unmount());
  return { seen, settled: seen.length === running, last: seen.at(-1) };
}

describe('the backdrop parallax', () => {
  // One clock for the whole file: the animation library keeps the frame scheduler it found when first loaded.
  beforeAll(() => {
    Object.defineProperty(window, 'innerWidth', { configurable: true, value: 1280 });
    Object.defineProperty(window, 'innerHeight', { configurable: true, value: 800 });
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame', 'performance'] });
  });
  afterEach(() => {
    delete document.documentElement.dataset.compositing;
  });
  afterAll(() => {
    vi.useRealTimers();
  });

  it('glides smoothly to 14 px opposite the pointer where the window composites', async () => {
    const { seen, settled, last } = await follow_pointer(undefined);
    expect(last).toBe(14);
    expect(settled).toBe(true);
    expect(seen.some((x) => !Number.isInteger(x))).toBe(true);
    expect(seen.length).toBeGreaterThan(30);
  });

  it('without compositing, moves in whole pixels, one change per pixel, and comes to rest', async () => {
    const { seen, settled, last } = await follow_pointer('off');
    expect(last).toBe(14);
    expect(settled).toBe(true);
    expect(seen).toEqual(Array.from({ length: 14 }, (_, i) => i + 1));
  });
});
