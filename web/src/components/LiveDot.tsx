// The live dot: a dot with a ring that grows to twice its size and fades, every 1.8 s.
//
// Composited, the stylesheet's animation draws the ring smoothly at little cost. Without compositing every
// frame repaints the bounds of everything that changed in it, and past five separate changes the engine
// repaints that whole box rather than each change: seven rings stepping together, six down the rail and
// one in the title bar, repaint most of the window (backdrop, aurora, glass) and ship it to the shell at
// each frame. So the ring is drawn in a few steps on the document's clock, the rail's dots together (a
// narrow column) and the title bar's half a step later, in frames of their own.
import type { CSSProperties } from 'react';
import { composited } from './compositing';

const RING_PERIOD_MS = 1800;
const RING_STEPS = 6;

// How far into its period the ring is when the dot appears, on the document's clock.
function ring_delay(offStep: boolean): string {
  const offset = offStep ? RING_PERIOD_MS / RING_STEPS / 2 : 0;
  return `${-((performance.now() + offset) % RING_PERIOD_MS)}ms`;
}

export function LiveDot({ small = false, offStep = false }: { small?: boolean; offStep?: boolean }) {
  const style = composited ? undefined : ({ '--ring-delay': ring_delay(offStep) } as CSSProperties);
  return <span className={small ? 'live-dot-sm' : 'live-dot'} style={style} aria-hidden="true" />;
}
