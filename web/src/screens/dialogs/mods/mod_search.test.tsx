import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { answer, calls, reset_desktop_mock } from '../../../api/__mocks__/desktop';
import type { SearchHitView } from '../../../api/types';
import { use_mod_search, type ModSearch } from './mod_search';

vi.mock('../../../api/desktop');

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

function hits(from: number, count: number): SearchHitView[] {
  return Array.from({ length: count }, (_, i) => ({
    project: `p${from + i}`,
    slug: `p${from + i}`,
    title: `P${from + i}`,
    description: '',
    iconUrl: null,
    downloads: 0,
    author: '',
    state: 'installable' as const,
  }));
}

let search: ModSearch;
let unmount: () => void;

function Probe({ modeId }: { modeId: string }) {
  search = use_mod_search(modeId);
  return null;
}

async function settle(ms = 0): Promise<void> {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

const searches = () => calls.filter((call) => call.cmd === 'mods_search').map((call) => call.args);

beforeEach(async () => {
  vi.useFakeTimers();
  reset_desktop_mock();
  answer('mods_search', ({ offset }) => ({ hits: hits(offset as number, 24), total: 60, offset }));
  const root = createRoot(document.createElement('div'));
  await act(async () => root.render(<Probe modeId="sky" />));
  unmount = () => act(() => root.unmount());
  await settle();
});

afterEach(() => {
  unmount();
  vi.useRealTimers();
});

describe('mod search', () => {
  it('searches at once by downloads, and a typed query 350 ms after the last keystroke by relevance', async () => {
    expect(searches()).toEqual([{ modeId: 'sky', query: '', category: null, sort: 'downloads', offset: 0 }]);
    act(() => search.setQuery('s'));
    await settle(200);
    act(() => search.setQuery('so'));
    await settle(349);
    expect(searches()).toHaveLength(1);
    await settle(1);
    expect(searches().at(-1)).toEqual({ modeId: 'sky', query: 'so', category: null, sort: 'relevance', offset: 0 });

    act(() => search.setQuery('s'));
    await settle(100);
    act(() => search.setQuery(''));
    await settle();
    expect(searches().at(-1)).toMatchObject({ query: '', sort: 'downloads' });
    await settle(1000);
    expect(searches()).toHaveLength(3);
  });

  it('waits for a query of spaces and sends it empty, sorted by downloads', async () => {
    act(() => search.setQuery('   '));
    await settle(350);
    expect(searches().at(-1)).toMatchObject({ query: '', sort: 'downloads' });
    expect(searches()).toHaveLength(2);
  });

  it('appends the next page, and starts again at 0 when the category changes', async () => {
    expect(search.hasMore).toBe(true);
    act(() => search.loadMore());
    await settle();
    expect(searches().at(-1)).toMatchObject({ offset: 24 });
    expect(search.hits.map((hit) => hit.project).slice(22, 26)).toEqual(['p22', 'p23', 'p24', 'p25']);

    act(() => search.setCategory('optimization'));
    await settle();
    expect(searches().at(-1)).toMatchObject({ category: 'optimization', offset: 0 });
    expect(search.hits).toHaveLength(24);
  });

  it('keeps only the latest answer', async () => {
    const pending: ((page: unknown) => void)[] = [];
    answer('mods_search', () => new Promise((resolve) => pending.push(resolve)));
    act(() => search.setCategory('audio'));
    await settle();
    act(() => search.setCategory('utility'));
    await settle();
    await act(async () => pending[1]!({ hits: hits(100, 1), total: 1, offset: 0 }));
    await act(async () => pending[0]!({ hits: hits(200, 2), total: 2, offset: 0 }));
    expect(search.hits.map((hit) => hit.project)).toEqual(['p100']);
    expect(search.loading).toBe(false);
  });
});
