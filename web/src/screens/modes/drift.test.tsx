import { act, useRef } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DRIFT_STEP_MS, use_drift } from './drift';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

function Blob({ still }: { still: boolean }) {
  const ref = useRef<HTMLDivElement>(null);
  use_drift(ref, { x: 40, y: -20, seconds: 20 }, still);
  return <div ref={ref} data-testid="blob" />;
}

function set_hidden(hidden: boolean) {
  Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
  document.dispatchEvent(new Event('visibilitychange'));
}

describe('the aurora drift', () => {
  let root: Root;
  let host: HTMLDivElement;
  const blob = () => host.querySelector<HTMLDivElement>('[data-testid="blob"]')!;

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance'] });
    host = document.createElement('div');
    document.body.append(host);
    root = createRoot(host);
  });
  afterEach(() => {
    act(() => root.unmount());
    host.remove();
    set_hidden(false);
    delete document.documentElement.dataset.compositing;
    vi.useRealTimers();
  });

  it('goes out to its offset and back once a period, a step at a time on the page\'s step clock', () => {
    act(() => root.render(<Blob still={false} />));
    expect(blob().style.transform).toBe('translate(0.0px, 0.0px)');
    // Its steps fall 25 ms past each multiple of the step (2 s here) on the document's clock.
    act(() => vi.advanceTimersByTime(10_025));
    expect(blob().style.transform).not.toBe('translate(40.0px, -20.0px)');
    act(() => vi.advanceTimersByTime(1));
    expect(blob().style.transform).toBe('translate(40.0px, -20.0px)');
    act(() => vi.advanceTimersByTime(10_000));
    expect(blob().style.transform).toMatch(/^translate\(0\.0px, -?0\.0px\)$/);
    expect(vi.getTimerCount()).toBe(1);
  });

  it('schedules nothing while the page is hidden and goes on when it shows again', () => {
    act(() => root.render(<Blob still={false} />));
    act(() => set_hidden(true));
    expect(vi.getTimerCount()).toBe(0);
    const frozen = blob().style.transform;
    act(() => vi.advanceTimersByTime(5_000));
    expect(blob().style.transform).toBe(frozen);
    act(() => set_hidden(false));
    expect(vi.getTimerCount()).toBe(1);
    expect(blob().style.transform).toBe('translate(20.0px, -10.0px)');
    act(() => vi.advanceTimersByTime(DRIFT_STEP_MS));
    expect(blob().style.transform).not.toBe('translate(20.0px, -10.0px)');
  });

  it('without compositing, holds still beneath a dialog\'s veil and goes on once it has gone', async () => {
    document.documentElement.dataset.compositing = 'off';
    vi.resetModules();
    const uncomposited = await import('./drift');
    function Veiled() {
      const ref = useRef<HTMLDivElement>(null);
      uncomposited.use_drift(ref, { x: 40, y: -20, seconds: 20 }, false);
      return <div ref={ref} data-testid="blob" />;
    }
    act(() => root.render(<Veiled />));
    const veil = document.createElement('div');
    veil.dataset.veil = '';
    document.body.append(veil);
    act(() => vi.advanceTimersByTime(2 * uncomposited.DRIFT_STEP_MS));
    expect(blob().style.transform).toBe('translate(0.0px, 0.0px)');
    veil.remove();
    act(() => vi.advanceTimersByTime(uncomposited.DRIFT_STEP_MS + 26));
    expect(blob().style.transform).toBe('translate(19.8px, -9.9px)'); // 15.026 s into its 20 s period
  });

  it('stays put with reduced motion', () => {
    act(() => root.render(<Blob still />));
    act(() => vi.advanceTimersByTime(5_000));
    expect(blob().style.transform).toBe('');
    expect(vi.getTimerCount()).toBe(0);
  });
});
