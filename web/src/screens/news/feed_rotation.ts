// Which live-feed entries show: new ones arrive on top one by one, then the list turns slowly
// through the older entries while there are more than fit. Nobody sees a hidden page: the list stays as it
// is there, and turns again once the page is shown.
import { useEffect, useRef, useState } from 'react';
import type { FeedEntry } from '../../api/types';

export const FEED_SHOWN = 3;
export const FEED_STAGGER_MS = 900;
export const FEED_ROTATE_MS = 6000;

export class FeedRotation {
  private shown: FeedEntry[] = [];
  private entries: FeedEntry[] = [];
  private index = -1;
  private readonly seen = new Set<string>();
  private pending: ReturnType<typeof setTimeout>[] = [];
  private rotation: ReturnType<typeof setInterval> | null = null;
  private paused = false;

  constructor(
    private readonly changed: (shown: FeedEntry[]) => void,
    private readonly size = FEED_SHOWN,
  ) {}

  update(entries: FeedEntry[]): void {
    this.stop();
    this.entries = entries;
    if (entries.length === 0) {
      this.seen.clear();
      this.index = -1;
      this.show([]);
      return;
    }
    const fresh = (this.seen.size === 0 ? entries : entries.filter((entry) => !this.seen.has(entry.id))).slice(0, this.size);
    for (const entry of entries) this.seen.add(entry.id);
    if (fresh.length > 0) this.index = Math.min(this.size, entries.length) - 1;
    fresh.reverse().forEach((entry, order) => {
      if (order === 0) this.put_on_top(entry);
      else this.pending.push(setTimeout(() => this.put_on_top(entry), order * FEED_STAGGER_MS));
    });
    this.start_rotation();
  }

  // A paused list keeps what it shows; resumed, it turns again a whole period later.
  set_paused(paused: boolean): void {
    this.paused = paused;
    this.stop_rotation();
    this.start_rotation();
  }

  stop(): void {
    for (const timer of this.pending) clearTimeout(timer);
    this.pending = [];
    this.stop_rotation();
  }

  private start_rotation(): void {
    if (this.paused || this.rotation !== null || this.entries.length <= this.size) return;
    this.rotation = setInterval(() => this.rotate(), FEED_ROTATE_MS);
  }

  private stop_rotation(): void {
    if (this.rotation !== null) clearInterval(this.rotation);
    this.rotation = null;
  }

  private put_on_top(entry: FeedEntry): void {
    this.show([entry, ...this.shown.filter((shown) => shown.id !== entry.id)].slice(0, this.size));
  }

  private rotate(): void {
    if (this.shown.length < this.size) return;
    this.index = (this.index + 1) % this.entries.length;
    const next = this.entries[this.index];
    if (!next || this.shown.some((shown) => shown.id === next.id)) return;
    this.show([...this.shown.slice(1), next]);
  }

  private show(shown: FeedEntry[]): void {
    this.shown = shown;
    this.changed(shown);
  }
}

export function use_feed_rotation(entries: FeedEntry[], size = FEED_SHOWN): FeedEntry[] {
  const [shown, set_shown] = useState<FeedEntry[]>([]);
  const rotation = useRef<FeedRotation | null>(null);
  useEffect(() => {
    const own = new FeedRotation(set_shown, size);
    rotation.current = own;
    const follow_visibility = () => own.set_paused(document.hidden);
    follow_visibility();
    document.addEventListener('visibilitychange', follow_visibility);
    return () => {
      document.removeEventListener('visibilitychange', follow_visibility);
      own.stop();
      rotation.current = null;
    };
  }, [size]);
  useEffect(() => {
    rotation.current?.update(entries);
  }, [entries]);
  return shown;
}
