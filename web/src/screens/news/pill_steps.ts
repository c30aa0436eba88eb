// Draws the feed's pills in steps (see pill_motion.ts): one timer for the whole list, which writes every
// pill's look in the same step, so each step is one picture of the window, and stops once all are still.
import { useEffect, useLayoutEffect, useRef } from 'react';
import { ms_to_step_after } from '../../components/step_clock';
import type { ShownPill } from './leaving_pills';
import { FILL_STEP_MS, glide, PILL_PHASE_MS, PILL_STEP_MS, pill_look, type PillFills, type PillTrack } from './pill_motion';

class PillSteps {
  private readonly tracks = new Map<string, PillTrack>();
  private readonly tops = new Map<string, number>();
  private fills: PillFills = { entering: '', resting: '' };
  private started = false;
  private timer: number | undefined;
  private readonly elements = new Set<HTMLElement>();
  /** Lets go at once of the pills that left (the list's own). */
  let_go: () => void = () => {};

  /** The ref of every pill's element. */
  readonly register = (element: HTMLElement | null) => {
    if (!element) return;
    this.elements.add(element);
    return () => {
      this.elements.delete(element);
    };
  };

  /** After each render: a pill new to the list comes in (but the first ones, drawn in place), one that
   *  leaves goes, and one whose place changed glides there. */
  update(pills: readonly ShownPill[], fills: PillFills): void {
    const now = performance.now();
    const leaving = new Map(pills.map((pill) => [pill.entry.id, pill.leaving]));
    const drawn = new Set<string>();
    for (const element of this.elements) {
      const id = element.dataset.feed!;
      const top = element.offsetTop;
      const before = this.tracks.get(id);
      let track = before ?? { entered: this.started ? now : null, left: null, glide_from: 0, glide_at: now };
      if (before && track.left !== null && !leaving.get(id)) track = { ...track, entered: now, left: null };
      if (before && this.tops.get(id) !== top) track = glide(track, top - this.tops.get(id)!, now);
      if (leaving.get(id) && track.left === null) track = { ...track, left: now };
      this.tracks.set(id, track);
      this.tops.set(id, top);
      drawn.add(id);
    }
    for (const id of [...this.tracks.keys()].filter((id) => !drawn.has(id))) {
      this.tracks.delete(id);
      this.tops.delete(id);
    }
    this.fills = fills;
    this.started = true;
    this.draw(now);
  }

  stop(): void {
    window.clearTimeout(this.timer);
    this.timer = undefined;
  }

  // A step of the timer. The pills that are gone are let go first: the list without them is drawn by its
  // new render (update), in this step's picture.
  private readonly step = () => {
    this.timer = undefined;
    const now = performance.now();
    if (this.looks(now).some(({ drawn }) => drawn.gone)) this.let_go();
    if (this.timer === undefined) this.draw(now, true);
  };

  private looks(now: number) {
    return [...this.elements].flatMap((element) => {
      const track = this.tracks.get(element.dataset.feed!);
      return track ? [{ element, drawn: pill_look(track, this.fills, now) }] : [];
    });
  }

  private draw(now: number, stepped = false): void {
    this.stop();
    let moving = false;
    let filling = false;
    let gone = false;
    for (const { element, drawn } of this.looks(now)) {
      element.style.transform = `translate(${drawn.look.x}px, ${drawn.look.y}px) scale(${drawn.look.scale})`;
      element.style.opacity = String(drawn.look.opacity);
      element.style.backgroundColor = drawn.look.background;
      moving ||= drawn.moving;
      filling ||= drawn.filling;
      gone ||= drawn.gone;
    }
    // A pill gone outside a step is let go at the next one. A step never comes sooner than half a step
    // after the last picture (a new pill drawn off the clock, or the movement's last step before the
    // fill's slower ones): a picture of its own for a change hardly seen.
    if (moving || filling || (gone && !stepped)) {
      const step = moving || gone ? PILL_STEP_MS : FILL_STEP_MS;
      this.timer = window.setTimeout(this.step, ms_to_step_after(step / 2, step, PILL_PHASE_MS));
    }
  }
}

/** Draws `pills` in steps, and lets go of those that left with `let_go` (see use_pill_list) once they are
 *  gone; answers the ref to give each pill's element (which carries the entry's id in "data-feed"). */
export function use_pill_steps(pills: readonly ShownPill[], fills: PillFills, let_go: () => void): (element: HTMLElement | null) => void {
  const steps = useRef<PillSteps | null>(null);
  steps.current ??= new PillSteps();
  steps.current.let_go = let_go;
  useLayoutEffect(() => steps.current!.update(pills, fills));
  useEffect(() => () => steps.current!.stop(), []);
  return steps.current.register;
}
