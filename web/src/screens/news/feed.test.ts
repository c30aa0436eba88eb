import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FeedEntry } from '../../api/types';
import { FeedRotation } from './feed_rotation';
import { feed_entry_parts, feed_entry_text, feed_entry_tooltip } from './feed_text';

const base = { at: '2026-06-20T12:00:00Z', player: 'Zoé', uuid: null };
const entry = (id: string): FeedEntry => ({ ...base, id, kind: 'vote', service: 'top' });

describe('feed sentences', () => {
  it.each<[FeedEntry, string]>([
    [{ ...base, id: '1', kind: 'firstJoin', memberNumber: 12 }, "s'est connecté"],
    [{ ...base, id: '2', kind: 'shopPurchase', label: 'Grade Or' }, 'a acheté Grade Or'],
    [{ ...base, id: '3', kind: 'vote', service: 'top' }, 'a voté pour le serveur'],
    [{ ...base, id: '4', kind: 'clanCreated', name: 'Les Loups' }, "Le clan Les Loups vient d'être fondé"],
    [{ ...base, id: '5', kind: 'coinflip', pot: 25_000, loser: 'Max' }, 'rafle 25 k à Max'],
    [{ ...base, id: '6', kind: 'auctionSold', price: 1500, item: 'Diamant', count: 1, buyer: 'B' }, 'vend Diamant pour 1,5 k'],
    [{ ...base, id: '7', kind: 'auctionSold', price: 20, item: 'Pomme', count: 3, buyer: 'B' }, 'vend 3× Pomme pour 20'],
  ])('writes %o as "%s"', (given, text) => {
    expect(feed_entry_text(given)).toBe(text);
  });

  it('highlights only the values and names the player in the tooltip', () => {
    const parts = feed_entry_parts({ ...base, id: '6', kind: 'auctionSold', price: 1500, item: 'Diamant', count: 1, buyer: 'B' });
    expect(parts.filter((part) => part.highlight).map((part) => part.text)).toEqual(['1,5 k']);
    expect(feed_entry_tooltip(entry('x'))).toBe('Zoé a voté pour le serveur');
    expect(feed_entry_tooltip({ ...entry('x'), player: null })).toBe('a voté pour le serveur');
  });
});

describe('feed rotation', () => {
  let shown: string[];
  let rotation: FeedRotation;

  beforeEach(() => {
    vi.useFakeTimers();
    shown = [];
    rotation = new FeedRotation((entries) => (shown = entries.map((e) => e.id)));
  });
  afterEach(() => {
    rotation.stop();
    vi.useRealTimers();
  });

  it('brings the first three in one by one, then turns through the rest', () => {
    const list = ['a', 'b', 'c', 'd', 'e'].map(entry);
    rotation.update(list);
    expect(shown).toEqual(['c']);
    vi.advanceTimersByTime(900);
    expect(shown).toEqual(['b', 'c']);
    vi.advanceTimersByTime(900);
    expect(shown).toEqual(['a', 'b', 'c']);
    vi.advanceTimersByTime(6000 - 1800);
    expect(shown).toEqual(['b', 'c', 'd']);
    vi.advanceTimersByTime(6000);
    expect(shown).toEqual(['c', 'd', 'e']);
    vi.advanceTimersByTime(6000);
    expect(shown).toEqual(['d', 'e', 'a']);
  });

  it('puts new entries of a later poll on top, 900 ms apart', () => {
    rotation.update(['a', 'b', 'c'].map(entry));
    vi.advanceTimersByTime(2000);
    rotation.update(['x', 'y', 'a', 'b', 'c'].map(entry));
    expect(shown).toEqual(['y', 'a', 'b']);
    vi.advanceTimersByTime(900);
    expect(shown).toEqual(['x', 'y', 'a']);
  });

  it('does not rotate three or fewer entries, and empties with an empty list', () => {
    rotation.update(['a', 'b'].map(entry));
    vi.advanceTimersByTime(60_000);
    expect(shown).toEqual(['a', 'b']);
    rotation.update([]);
    expect(shown).toEqual([]);
    rotation.update(['a'].map(entry));
    expect(shown).toEqual(['a']);
  });

  it('cancels pending arrivals when a new list comes', () => {
    rotation.update(['a', 'b', 'c'].map(entry));
    rotation.update([]);
    vi.advanceTimersByTime(5000);
    expect(shown).toEqual([]);
  });
});
