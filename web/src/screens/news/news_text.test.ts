import { describe, expect, it } from 'vitest';
import type { NewsItem } from '../../api/types';
import {
  is_news_unread,
  media_columns,
  more_tile_text,
  news_date,
  news_focus_point,
  news_kind_label,
  news_tile_count,
  news_timestamp,
  news_title,
  relative_time,
} from './news_text';

function item(change: Partial<NewsItem> = {}): NewsItem {
  return {
    id: 'p1',
    category: 'news',
    kind: null,
    title: null,
    excerpt: '',
    content: '',
    thumbnail: null,
    images: [],
    publishedAt: '2026-03-05T10:00:00Z',
    editedAt: null,
    url: null,
    ...change,
  };
}

const HOUR = 3_600_000;
const now = new Date('2026-06-20T12:00:00Z');
const ago = (ms: number) => new Date(now.getTime() - ms).toISOString();

describe('news words', () => {
  it('labels the kind, falling back on the category', () => {
    expect(news_kind_label(item({ kind: 'giveaway' }))).toBe('Giveaway');
    expect(news_kind_label(item({ category: 'changelog' }))).toBe('Mise à jour');
    expect(news_kind_label(item())).toBe('Annonce');
  });

  it.each([
    ['', ''],
    [ago(30_000), "à l'instant"],
    [ago(59 * 60_000), 'il y a 59 min'],
    [ago(23 * HOUR), 'il y a 23 h'],
    [ago(30 * HOUR), 'hier'],
    [ago(6 * 24 * HOUR), 'il y a 6 j'],
    [ago(8 * 24 * HOUR), 'le 12 juin'],
    ['2025-12-31T12:00:00Z', 'le 31 décembre 2025'],
    ['pas une date', ''],
  ])('says %s as "%s"', (date, text) => {
    expect(relative_time(date, now)).toBe(text);
  });

  it('writes the French long date and the time', () => {
    expect(news_date(new Date(2026, 2, 5), new Date(2026, 5, 1))).toBe('5 mars');
    expect(news_timestamp(new Date(2025, 0, 9, 7, 4).toISOString(), new Date(2026, 5, 1))).toBe('9 janvier 2025 à 07:04');
    expect(news_timestamp('nope')).toBe('');
  });

  it('cleans a title and falls back on the excerpt, then the kind and date', () => {
    expect(news_title(item({ title: '🎉✨ \u200d Grande fête ' }))).toBe('Grande fête');
    expect(news_title(item({ title: '🔥🔥', excerpt: ' Première ligne \nsuite' }))).toBe('Première ligne');
    const long = `${'a'.repeat(88)} ${'b'.repeat(6)}`;
    expect(news_title(item({ excerpt: long }))).toBe(`${'a'.repeat(88)}…`);
    expect(news_title(item({ excerpt: 'x'.repeat(90) }))).toBe('x'.repeat(90));
    expect(news_title(item({ kind: 'event', publishedAt: `${new Date().getFullYear()}-03-05T10:00:00Z` }))).toBe('Événement du 5 mars');
  });

  it('calls a post new for 14 days unless it was read', () => {
    const at = now.getTime();
    expect(is_news_unread(item({ publishedAt: ago(13 * 24 * HOUR) }), new Set(), at)).toBe(true);
    expect(is_news_unread(item({ publishedAt: ago(14 * 24 * HOUR + 60_000) }), new Set(), at)).toBe(false);
    expect(is_news_unread(item({ publishedAt: ago(HOUR) }), new Set(['p1']), at)).toBe(false);
    expect(is_news_unread(item({ publishedAt: 'nope' }), new Set(), at)).toBe(false);
  });

  it('gives each post a stable focus point within the art', () => {
    expect(news_focus_point('')).toBe('15% 25%');
    expect(news_focus_point('a')).toBe(`${15 + (97 % 71)}% 25%`);
    const point = news_focus_point('1234567890123456789');
    expect(news_focus_point('1234567890123456789')).toBe(point);
    const [x, y] = point.split(' ').map((part) => Number.parseInt(part, 10));
    expect(x).toBeGreaterThanOrEqual(15);
    expect(x).toBeLessThanOrEqual(85);
    expect(y).toBeGreaterThanOrEqual(25);
    expect(y).toBeLessThanOrEqual(75);
  });
});

describe('strip layout', () => {
  it.each([
    [900, 6, true, 3],
    [900, 6, false, 4],
    [400, 6, true, 1],
    [2000, 2, false, 2],
    [900, 0, true, 0],
  ])('a strip %d px wide with %d posts and trailer %s holds %d tiles', (width, items, trailer, tiles) => {
    expect(news_tile_count(width, items, trailer)).toBe(tiles);
  });

  it('lays the columns out as trailer, posts, then the more tile', () => {
    expect(media_columns(2, true)).toBe('minmax(240px, 1.5fr) minmax(0, 1fr) minmax(0, 1fr) 108px');
    expect(media_columns(0, true)).toBe('minmax(240px, 1.5fr)');
    expect(media_columns(1, false)).toBe('minmax(0, 1fr) 108px');
  });

  it('counts the unread posts on the more tile', () => {
    expect([more_tile_text(1, 9), more_tile_text(3, 9), more_tile_text(0, 9)]).toEqual(['1 nouvelle', '3 nouvelles', '9 posts']);
  });
});
