// The aurora's slow drift: each blob goes out and back along its own offset, easing in and out at both
// ends. A blob moves at most 5 pixels a second, under a heavy blur, in a gradient that changes by about
// one shade in ten pixels: a new position every two seconds looks the same as one at the display's rate.
// Without compositing each step repaints most of the window (the blobs span it, and all that lies above
// them is drawn again), tens of milliseconds of work: there a blob takes a step every five seconds, a
// couple of shades at most, and its steps fall on the page's step clock between the live dots' and the
// feed's (step_clock.ts), so that no frame repaints the box around a blob and a ring. Nothing moves while
// the page is hidden.
import { type RefObject, useEffect } from 'react';
import { composited } from '../../components/compositing';
import { ms_to_next_step } from '../../components/step_clock';
import { still_beneath_veil } from '../../components/veil';

export const DRIFT_STEP_MS = composited ? 2000 : 5000;
const DRIFT_PHASE_MS = 25;

export interface Drift {
  x: number;
  y: number;
  seconds: number;
}

// The offset at `elapsed_ms` into the drift: there and back once a period, eased in and out.
export function drift_offset(drift: Drift, elapsed_ms: number): { x: number; y: number } {
  const phase = (elapsed_ms / (drift.seconds * 1000)) % 1;
  const leg = phase < 0.5 ? phase * 2 : (1 - phase) * 2;
  const eased = (1 - Math.cos(Math.PI * leg)) / 2;
  return { x: drift.x * eased, y: drift.y * eased };
}

export function use_drift(target: RefObject<HTMLElement | null>, drift: Drift, still: boolean): void {
  const { x, y, seconds } = drift;
  useEffect(() => {
    const element = target.current;
    if (still || element === null) return;
    const began = performance.now();
    let timer: number | undefined;
    const place = () => {
      if (still_beneath_veil()) return;
      const at = drift_offset({ x, y, seconds }, performance.now() - began);
      element.style.transform = `translate(${at.x.toFixed(1)}px, ${at.y.toFixed(1)}px)`;
    };
    const step = () => {
      place();
      timer = window.setTimeout(step, ms_to_next_step(DRIFT_STEP_MS, DRIFT_PHASE_MS));
    };
    const follow_visibility = () => {
      window.clearTimeout(timer);
      timer = undefined;
      if (!document.hidden) step();
    };
    follow_visibility();
    document.addEventListener('visibilitychange', follow_visibility);
    return () => {
      window.clearTimeout(timer);
      document.removeEventListener('visibilitychange', follow_visibility);
      element.style.transform = '';
    };
  }, [target, x, y, seconds, still]);
}
