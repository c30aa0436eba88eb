// The posts the player has opened, kept across runs in local storage (oldest first, the last 400).
import { useSyncExternalStore } from 'react';

export const NEWS_READ_KEY = 'tess.news.read';
export const NEWS_READ_KEEP = 400;

function load(): string[] {
  try {
    const parsed: unknown = JSON.parse(window.localStorage.getItem(NEWS_READ_KEY) ?? '[]');
    return Array.isArray(parsed) ? parsed.filter((id): id is string => typeof id === 'string') : [];
  } catch {
    return [];
  }
}

let ids: string[] | null = null;
let snapshot: ReadonlySet<string> = new Set();
const subscribers = new Set<() => void>();

function current(): string[] {
  if (ids === null) {
    ids = load();
    snapshot = new Set(ids);
  }
  return ids;
}

export function read_news_set(): ReadonlySet<string> {
  current();
  return snapshot;
}

export function mark_news_read(id: string): void {
  const list = current();
  if (snapshot.has(id)) return;
  ids = [...list, id].slice(-NEWS_READ_KEEP);
  snapshot = new Set(ids);
  try {
    window.localStorage.setItem(NEWS_READ_KEY, JSON.stringify(ids));
  } catch {
    // Without storage the set lives in memory for this run.
  }
  for (const subscriber of [...subscribers]) subscriber();
}

function subscribe(changed: () => void): () => void {
  subscribers.add(changed);
  return () => subscribers.delete(changed);
}

export function use_read_news(): ReadonlySet<string> {
  return useSyncExternalStore(subscribe, read_news_set);
}

/** Forgets what was loaded, so the next read goes back to storage. */
export function reload_read_news(): void {
  ids = null;
}
