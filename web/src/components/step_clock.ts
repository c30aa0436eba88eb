// The page's shared clock for what is drawn in steps without compositing (the live dots' rings, the feed's
// pills, the aurora's drift). Without compositing the engine repaints at once the box around everything
// that changed since its last picture: two far-apart things that step in the same moment cost the repaint
// of all that lies between them (over the backdrop), where each alone repaints its own small box. So each
// kind of step falls on a fixed phase of the document's clock, chosen so that different kinds never meet.
// Within a kind, every step falls in one frame: each frame costs a new picture of the window in two
// processes however little changed, far more than a narrow box (all the rings, the title bar's too).

/** How far into its current period (of `period_ms`, shifted by `phase_ms`) the document's clock is. */
export function ms_into(period_ms: number, phase_ms = 0): number {
  const into = (performance.now() - phase_ms) % period_ms;
  return into < 0 ? into + period_ms : into;
}

/** The delay until just past the next step of `step_ms` at `phase_ms` on the document's clock. */
export function ms_to_next_step(step_ms: number, phase_ms = 0): number {
  return ms_to_step_after(1, step_ms, phase_ms);
}

/** The delay until just past the first step of `step_ms` at `phase_ms` that comes `wait_ms` or more from
 *  now on the document's clock. */
export function ms_to_step_after(wait_ms: number, step_ms: number, phase_ms = 0): number {
  return wait_ms + ((step_ms - ms_into(step_ms, phase_ms - wait_ms)) % step_ms) + 1;
}
