// The pills a feed draws: the shown entries, and until it is let go each entry that just left, where it
// stood: after the shown pill it followed, or on top.
import { useCallback, useEffect, useState } from 'react';
import { flushSync } from 'react-dom';
import type { FeedEntry } from '../../api/types';

// As long as the stylesheet's fades of the pills (feed-pill-enter, feed-pill-leave).
export const FEED_FADE_MS = 200;

export interface ShownPill {
  entry: FeedEntry;
  leaving: boolean;
}

export function with_leaving(previous: ShownPill[], shown: FeedEntry[]): ShownPill[] {
  const kept = new Set(shown.map((entry) => entry.id));
  const pills = shown.map((entry) => ({ entry, leaving: false }));
  let after: string | null = null;
  for (const pill of previous) {
    if (pill.leaving) continue;
    if (kept.has(pill.entry.id)) {
      after = pill.entry.id;
      continue;
    }
    const at = after === null ? 0 : pills.findIndex((other) => other.entry.id === after) + 1;
    pills.splice(at, 0, { entry: pill.entry, leaving: true });
    after = pill.entry.id;
  }
  return pills;
}

/** The pills to draw, and what lets go at once of those that left (their removal drawn in the same
 *  picture as whatever the caller changes in the same task). */
export function use_pill_list(shown: FeedEntry[]): { pills: ShownPill[]; let_go: () => void } {
  const [pills, set_pills] = useState<ShownPill[]>(() => with_leaving([], shown));
  const [drawn, set_drawn] = useState(shown);
  if (drawn !== shown) {
    set_drawn(shown);
    set_pills(with_leaving(pills, shown));
  }
  const let_go = useCallback(() => flushSync(() => set_pills((current) => current.filter((pill) => !pill.leaving))), []);
  return { pills, let_go };
}

/** The pills to draw; those that left are let go `fade_ms` later. */
export function use_leaving_pills(shown: FeedEntry[], fade_ms: number): ShownPill[] {
  const { pills, let_go } = use_pill_list(shown);
  useEffect(() => {
    if (!pills.some((pill) => pill.leaving)) return;
    const timer = window.setTimeout(let_go, fade_ms);
    return () => window.clearTimeout(timer);
  }, [pills, fade_ms, let_go]);
  return pills;
}
