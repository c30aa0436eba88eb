// The live dot: a dot with a ring that grows to twice its size and fades, every 1.8 s.
//
// Composited, the stylesheet's animation draws the ring smoothly at little cost. Without compositing the
// page pays for every frame it draws in two processes however little of the window changes, and for as
// long as any animation of the stylesheet runs the engine wakes at every display refresh, frame or not.
// So there the rings are stepped by one timer for the page: three steps a period, every ring in the same
// phase on the document's clock, so the six down the rail and the one in the title bar change in the
// same frames, and nothing runs between the steps nor while the page is hidden. A ring's bounds stay put
// (it grows by a clip, see the stylesheet), so a step repaints only the box around the dots.
import { useLayoutEffect, useRef } from 'react';
import { composited } from './compositing';
import { still_beneath_veil } from './veil';

const RING_PERIOD_MS = 1800;
const RING_STEPS = 3;
const STEP_MS = RING_PERIOD_MS / RING_STEPS;

const rings = new Set<HTMLElement>();
let next_step: number | undefined;

function step_now(): number {
  return Math.floor((performance.now() % RING_PERIOD_MS) / STEP_MS);
}

// The stylesheet draws the ring as far into its growth as --ring-progress says (0 to 1).
function show_step(dot: HTMLElement, step: number): void {
  dot.style.setProperty('--ring-progress', String(step / RING_STEPS));
}

function step_rings(): void {
  const step = step_now();
  if (!still_beneath_veil()) for (const dot of rings) show_step(dot, step);
  schedule_step();
}

function schedule_step(): void {
  window.clearTimeout(next_step);
  next_step = undefined;
  if (rings.size === 0 || document.hidden) return;
  next_step = window.setTimeout(step_rings, STEP_MS - (performance.now() % STEP_MS) + 1);
}

function step_ring(dot: HTMLElement): () => void {
  rings.add(dot);
  show_step(dot, step_now());
  if (rings.size === 1) {
    document.addEventListener('visibilitychange', step_rings);
    schedule_step();
  }
  return () => {
    rings.delete(dot);
    if (rings.size > 0) return;
    document.removeEventListener('visibilitychange', step_rings);
    schedule_step();
  };
}

export function LiveDot({ small = false }: { small?: boolean }) {
  const dot = useRef<HTMLSpanElement>(null);
  useLayoutEffect(() => (composited || !dot.current ? undefined : step_ring(dot.current)), []);
  return <span ref={dot} className={small ? 'live-dot-sm' : 'live-dot'} aria-hidden="true" />;
}
