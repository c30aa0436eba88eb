// The heads of the feed's players. Each is fetched as soon as the feed holds its entry, long before its pill
// comes in, so that the pill is drawn once as it will stay: with its picture at hand, or with the generic
// figure where the head could not be fetched. A picture that arrives or fails after the pill is drawn would
// draw it again (without compositing, a new picture of the whole window for a pill not yet visible).
import { createContext, useMemo, useRef } from 'react';
import { avatar_url_for_uuid } from '../../api/helpers';
import type { FeedEntry } from '../../api/types';

/** The heads fetched for the feed, by address. */
export const FeedHeads = createContext<ReadonlyMap<string, HTMLImageElement>>(new Map());

/** The address of the entry's head, or null where it names no player. */
export function feed_avatar_url(entry: FeedEntry): string | null {
  const key = entry.uuid ?? entry.player;
  return key ? avatar_url_for_uuid(key, 32) : null;
}

/** Whether the head fetched ahead (if any) is known not to come. */
export function head_failed(head: HTMLImageElement | undefined): boolean {
  return head !== undefined && head.complete && head.naturalWidth === 0;
}

/** Fetches the head of every entry, and holds each for as long as its entry is in the feed. */
export function use_preloaded_avatars(entries: FeedEntry[]): ReadonlyMap<string, HTMLImageElement> {
  const held = useRef(new Map<string, HTMLImageElement>());
  return useMemo(() => {
    const next = new Map<string, HTMLImageElement>();
    for (const url of entries.map(feed_avatar_url)) {
      if (url) next.set(url, held.current.get(url) ?? Object.assign(new Image(), { src: url }));
    }
    held.current = next;
    return next;
  }, [entries]);
}
