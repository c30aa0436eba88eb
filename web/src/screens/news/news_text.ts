// The words and numbers of the news strip: kind labels, titles, French dates, which posts are new,
// and how many post tiles fit beside the trailer.
import type { NewsItem } from '../../api/types';

export const NEWS_POLL_MS = 300_000;
export const NEWS_MIN_AGE_MS = 60_000;
export const NEWS_NEW_FOR_MS = 14 * 24 * 3_600_000;
export const MEDIA_GAP_PX = 12;
export const TRAILER_MIN_WIDTH_PX = 240;
export const NEWS_TILE_MIN_WIDTH_PX = 160;
export const MORE_TILE_WIDTH_PX = 108;
export const MAX_NEWS_TILES = 4;

type KindedItem = Pick<NewsItem, 'kind' | 'category'>;

const KIND_LABELS: Readonly<Record<NonNullable<NewsItem['kind']>, string>> = {
  update: 'Mise à jour',
  announcement: 'Annonce',
  event: 'Événement',
  giveaway: 'Giveaway',
  teaser: 'Teaser',
};

export function news_kind(item: KindedItem): NonNullable<NewsItem['kind']> {
  return item.kind ?? (item.category === 'changelog' ? 'update' : 'announcement');
}

export function news_kind_label(item: KindedItem): string {
  return KIND_LABELS[news_kind(item)];
}

function parse_date(text: string | null | undefined): Date | null {
  if (!text) return null;
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? null : date;
}

export function news_date(date: Date, now: Date = new Date()): string {
  const options: Intl.DateTimeFormatOptions = { day: 'numeric', month: 'long' };
  if (date.getFullYear() !== now.getFullYear()) options.year = 'numeric';
  return new Intl.DateTimeFormat('fr-FR', options).format(date);
}

export function news_timestamp(text: string | null | undefined, now: Date = new Date()): string {
  const date = parse_date(text);
  if (!date) return '';
  const time = `${String(date.getHours()).padStart(2, '0')}:${String(date.getMinutes()).padStart(2, '0')}`;
  return `${news_date(date, now)} à ${time}`;
}

export function relative_time(text: string | null | undefined, now: Date): string {
  const date = parse_date(text);
  if (!date) return '';
  const elapsed = now.getTime() - date.getTime();
  const minutes = Math.floor(elapsed / 60_000);
  if (minutes < 1) return "à l'instant";
  if (minutes < 60) return `il y a ${minutes} min`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `il y a ${hours} h`;
  const days = Math.floor(hours / 24);
  if (days === 1) return 'hier';
  if (days < 7) return `il y a ${days} j`;
  return `le ${news_date(date, now)}`;
}

const LEADING_DECORATION = /^[\p{Extended_Pictographic}\p{Emoji_Modifier}\p{Regional_Indicator}\u{FE0F}\u{200D}\u{20E3}\s]+/u;
const EXCERPT_MAX = 90;

export function news_title(item: Pick<NewsItem, 'title' | 'excerpt' | 'kind' | 'category' | 'publishedAt'>): string {
  const title = (item.title ?? '').replace(LEADING_DECORATION, '').trim();
  if (title) return title;
  const line = (item.excerpt.split(/\r\n|\n|\r/)[0] ?? '').trim();
  const characters = Array.from(line);
  if (characters.length > EXCERPT_MAX) return `${characters.slice(0, EXCERPT_MAX - 1).join('').trimEnd()}…`;
  if (line) return line;
  const date = parse_date(item.publishedAt);
  return `${news_kind_label(item)} du ${date ? news_date(date) : ''}`.trim();
}

export function is_news_unread(item: Pick<NewsItem, 'id' | 'publishedAt'>, read: ReadonlySet<string>, now: number): boolean {
  if (read.has(item.id)) return false;
  const date = parse_date(item.publishedAt);
  return date !== null && now - date.getTime() < NEWS_NEW_FOR_MS;
}

/** A stable spot of the mode art for a post without a picture, so neighbouring tiles differ. */
export function news_focus_point(id: string): string {
  let h = 0;
  for (const character of id) h = (Math.imul(h, 31) + character.charCodeAt(0)) >>> 0;
  return `${15 + (h % 71)}% ${25 + ((h >>> 8) % 51)}%`;
}

/** How many post tiles fit in a strip of the given width. */
export function news_tile_count(width: number, items: number, trailer: boolean): number {
  const available =
    width - (trailer ? TRAILER_MIN_WIDTH_PX + MEDIA_GAP_PX : 0) - (MORE_TILE_WIDTH_PX + MEDIA_GAP_PX) + MEDIA_GAP_PX;
  const fit = Math.max(1, Math.floor(available / (NEWS_TILE_MIN_WIDTH_PX + MEDIA_GAP_PX)));
  return Math.min(items, MAX_NEWS_TILES, fit);
}

/** The grid columns of the strip: trailer, one per post tile, then the more tile. */
export function media_columns(tiles: number, trailer: boolean): string {
  const columns = [
    ...(trailer ? [`minmax(${TRAILER_MIN_WIDTH_PX}px, 1.5fr)`] : []),
    ...Array.from({ length: tiles }, () => 'minmax(0, 1fr)'),
    ...(tiles > 0 ? [`${MORE_TILE_WIDTH_PX}px`] : []),
  ];
  return columns.join(' ');
}

export function more_tile_text(unread: number, count: number): string {
  if (unread > 0) return `${unread} ${unread > 1 ? 'nouvelles' : 'nouvelle'}`;
  return `${count} posts`;
}
