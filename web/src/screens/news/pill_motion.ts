// The feed's pill motion sampled at a given moment, for a window drawn without compositing: there every
// frame costs a whole new picture of the window in two processes however little changed, and the motion
// drawn at each display refresh (about 70 frames a turn of the feed) kept the idle window at 7 to 10 % of a
// core. The same springs and fades, drawn by one timer every PILL_STEP_MS while anything moves, then every
// FILL_STEP_MS for the rest of the fill's fade (a few levels a step), take about 12. They fall at
// PILL_PHASE_MS on the page's step clock (step_clock.ts), between the live dots' steps (every 600 ms): a
// pill's step and a ring's in one frame would cost the repaint of the box from the rail to the feed.
import { cubicBezier, easeOut, mix, spring } from 'motion';

export const PILL_STEP_MS = 100;
export const FILL_STEP_MS = 200;
export const PILL_PHASE_MS = 50;
// How long a leaving pill takes to go (16 px to the right at 96 %, fading out).
export const PILL_LEAVE_MS = 350;
const FILL_MS = 1200;
const GLIDE_MS = 450;
const ENTER = { stiffness: 380, damping: 30 };
const glide_ease = cubicBezier(0.4, 0, 0.1, 1);

// What one pill did, in times of performance.now(): when it came in (none for the pills drawn in place, as
// the first ones), when it began to leave, and the offset it glides back from to its place in the list.
export interface PillTrack {
  entered: number | null;
  left: number | null;
  glide_from: number;
  glide_at: number;
}

export interface PillFills {
  entering: string;
  resting: string;
}

export interface PillLook {
  x: number;
  y: number;
  scale: number;
  opacity: number;
  background: string;
}

const sprung = (from: number, to: number, ms: number) => spring({ keyframes: [from, to], ...ENTER }).next(ms);

function glide_offset(track: PillTrack, now: number): number {
  const done = Math.min(1, (now - track.glide_at) / GLIDE_MS);
  return track.glide_from * (1 - glide_ease(done));
}

/** The pill's look at `now`, whether it still moves, whether its fill still fades, and whether it has
 *  left and is gone. */
export function pill_look(
  track: PillTrack,
  fills: PillFills,
  now: number,
): { look: PillLook; moving: boolean; filling: boolean; gone: boolean } {
  const y = glide_offset(track, now);
  const look = { x: 0, y, scale: 1, opacity: 1, background: fills.resting };
  let moving = y !== 0;
  let filling = false;
  let gone = false;
  if (track.entered !== null) {
    const since = now - track.entered;
    const x = sprung(24, 0, since);
    const scale = sprung(0.96, 1, since);
    const opacity = sprung(0, 1, since);
    const filled = Math.min(1, since / FILL_MS);
    look.x = x.value;
    look.scale = scale.value;
    look.opacity = Math.min(1, opacity.value);
    if (filled < 1) look.background = mix(fills.entering, fills.resting)(easeOut(filled));
    moving ||= !(x.done && scale.done && opacity.done);
    filling = filled < 1;
  }
  if (track.left !== null) {
    const done = Math.min(1, (now - track.left) / PILL_LEAVE_MS);
    const away = easeOut(done);
    look.x += (16 - look.x) * away;
    look.scale += (0.96 - look.scale) * away;
    look.opacity *= 1 - away;
    moving ||= done < 1;
    gone = done === 1;
  }
  return { look, moving, filling, gone };
}

/** A pill that moved `by` pixels in the list (up is negative) glides there from where it was drawn. */
export function glide(track: PillTrack, by: number, now: number): PillTrack {
  return { ...track, glide_from: glide_offset(track, now) - by, glide_at: now };
}
