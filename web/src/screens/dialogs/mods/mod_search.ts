// Modrinth search for the "Explorer" section: typed queries wait 350 ms, an emptied field searches at
// once by downloads, and only the latest request may change the list; a newer search, or the section
// gone, gives the one before up.
import { useCallback, useEffect, useRef, useState } from 'react';
import { LauncherApi } from '../../../api/launcher_api';
import type { SearchHitView } from '../../../api/types';
import { mods_error_text } from '../../../errors/error_titles';

export const SEARCH_PAGE_SIZE = 24;
export const SEARCH_DELAY_MS = 350;

export const MOD_CATEGORIES: readonly { label: string; slug: string | null }[] = [
  { label: 'Tous', slug: null },
  { label: 'Perfs', slug: 'optimization' },
  { label: 'Visuel', slug: 'decoration' },
  { label: 'Pratique', slug: 'utility' },
  { label: 'Sons', slug: 'audio' },
  { label: 'Jeu', slug: 'game-mechanics' },
];

export function search_sort(query: string): 'downloads' | 'relevance' {
  return query.trim() === '' ? 'downloads' : 'relevance';
}

export interface ModSearch {
  hits: SearchHitView[];
  total: number;
  loading: boolean;
  error: string | null;
  query: string;
  setQuery(query: string): void;
  category: string | null;
  setCategory(category: string | null): void;
  hasMore: boolean;
  loadMore(): void;
}

export function use_mod_search(modeId: string): ModSearch {
  const [query, setQuery] = useState('');
  const [category, setCategory] = useState<string | null>(null);
  const [hits, set_hits] = useState<SearchHitView[]>([]);
  const [total, set_total] = useState(0);
  const [offset, set_offset] = useState(0);
  const [loading, set_loading] = useState(true);
  const [error, set_error] = useState<string | null>(null);
  const latest = useRef(0);
  const reading = useRef<AbortController | null>(null);
  const trimmed = query.trim();
  const sort = search_sort(query);

  const search = useCallback(
    async (at: number) => {
      const request = ++latest.current;
      reading.current?.abort();
      const controller = new AbortController();
      reading.current = controller;
      set_loading(true);
      set_error(null);
      try {
        const page = await LauncherApi.modsSearch(modeId, trimmed, category, sort, at, controller.signal);
        if (request !== latest.current) return;
        set_hits((old) => (at === 0 ? page.hits : [...old, ...page.hits]));
        set_total(page.total);
        set_offset(at);
      } catch (failure) {
        if (request === latest.current) set_error(mods_error_text(failure));
      } finally {
        if (request === latest.current) set_loading(false);
      }
    },
    [modeId, trimmed, category, sort],
  );
  const latest_search = useRef(search);
  latest_search.current = search;

  useEffect(() => {
    if (query === '') {
      latest_search.current(0);
      return;
    }
    const timer = setTimeout(() => latest_search.current(0), SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [modeId, query, category, sort]);

  // Answers that arrive once the section is gone are dropped.
  useEffect(
    () => () => {
      latest.current += 1;
      reading.current?.abort();
    },
    [],
  );

  return {
    hits,
    total,
    loading,
    error,
    query,
    setQuery,
    category,
    setCategory,
    hasMore: hits.length < total,
    loadMore: () => void search(offset + SEARCH_PAGE_SIZE),
  };
}
