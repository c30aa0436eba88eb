// The live dot: a dot with a ring that grows to twice its size and fades, every 1.8 s.
//
// Composited, the stylesheet's animation draws the ring smoothly at little cost. Without compositing the
// page pays for every frame it draws in two processes however little of the window changes, and for as
// long as any animation of the stylesheet runs the engine wakes at every display refresh, frame or not.
// So there the rings are stepped by timers: three steps a period, on the document's clock, so that every
// ring of the window (down the rail, and the title bar's) changes in the same frames, and nothing runs
// between the steps nor while the page is hidden. Such a frame repaints the box around all the rings, from
// the title bar down the rail (a tenth of the window, over the backdrop): a frame's own cost is far larger
// than that box's. A ring's bounds stay put (it grows by a clip, see the stylesheet) and a step restyles
// the ring alone, not its dot.
import { useLayoutEffect, useRef } from 'react';
import { composited } from './compositing';
import { ms_into, ms_to_next_step } from './step_clock';
import { still_beneath_veil } from './veil';

const RING_PERIOD_MS = 1800;
const RING_STEPS = 3;
const RING_STEP_MS = RING_PERIOD_MS / RING_STEPS;

// The stylesheet draws the ring as far into its growth as --ring-progress says (0 to 1).
function show_step(ring: HTMLElement, step: number): void {
  ring.style.setProperty('--ring-progress', String(step / RING_STEPS));
}

// Rings that step together, at `phase_ms` on the document's clock.
class RingGroup {
  private readonly rings = new Set<HTMLElement>();
  private timer: number | undefined;

  constructor(private readonly phase_ms: number) {}

  add(ring: HTMLElement): () => void {
    this.rings.add(ring);
    show_step(ring, this.step_now());
    if (this.rings.size === 1) {
      document.addEventListener('visibilitychange', this.step);
      this.schedule();
    }
    return () => {
      this.rings.delete(ring);
      if (this.rings.size > 0) return;
      document.removeEventListener('visibilitychange', this.step);
      this.schedule();
    };
  }

  private step_now(): number {
    return Math.floor(ms_into(RING_PERIOD_MS, this.phase_ms) / RING_STEP_MS);
  }

  private readonly step = () => {
    const step = this.step_now();
    if (!still_beneath_veil()) for (const ring of this.rings) show_step(ring, step);
    this.schedule();
  };

  private schedule(): void {
    window.clearTimeout(this.timer);
    this.timer = undefined;
    if (this.rings.size === 0 || document.hidden) return;
    this.timer = window.setTimeout(this.step, ms_to_next_step(RING_STEP_MS, this.phase_ms));
  }
}

const rings = new RingGroup(0);

export function LiveDot({ small = false }: { small?: boolean }) {
  const ring = useRef<HTMLSpanElement>(null);
  useLayoutEffect(() => (composited || !ring.current ? undefined : rings.add(ring.current)), []);
  return (
    <span className={small ? 'live-dot-sm' : 'live-dot'} aria-hidden="true">
      <span ref={ring} className="live-ring" />
    </span>
  );
}
