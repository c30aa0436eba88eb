// The pictures and tiles of the news strip: a post's thumbnail (or the mode's art in its place),
// a post tile and the tile that opens every post.
import { ArrowRight, CalendarDays, Clapperboard, Gift, Megaphone, ScrollText, type LucideIcon } from 'lucide-react';
import { useState, type CSSProperties } from 'react';
import type { GameMode, NewsItem } from '../../api/types';
import { resolve_mode_art } from '../modes/mode_art';
import { more_tile_text, news_focus_point, news_kind, news_kind_label, news_title, relative_time } from './news_text';

const KIND_ICONS: Readonly<Record<NonNullable<NewsItem['kind']>, LucideIcon>> = {
  update: ScrollText,
  announcement: Megaphone,
  event: CalendarDays,
  giveaway: Gift,
  teaser: Clapperboard,
};

const failed_pictures = new Set<string>();

export function NewsThumbnail({ item, mode }: { item: NewsItem; mode: GameMode }) {
  const thumbnail = item.thumbnail?.url ?? null;
  const [, set_failures] = useState(0);
  if (thumbnail && !failed_pictures.has(thumbnail)) {
    return (
      <img
        alt=""
        loading="lazy"
        src={thumbnail}
        className="media-img"
        onError={() => {
          failed_pictures.add(thumbnail);
          set_failures((n) => n + 1);
        }}
      />
    );
  }
  const art = resolve_mode_art(mode);
  const Icon = KIND_ICONS[news_kind(item)];
  const focus = news_focus_point(item.id);
  return (
    <div className="relative size-full overflow-hidden">
      {art.backdrop.kind === 'image' ? (
        <img
          alt=""
          src={art.backdrop.src}
          className="media-img"
          style={{ objectPosition: focus, transformOrigin: focus, transform: 'scale(1.5)', filter: 'blur(3px) saturate(0.85) brightness(0.5)' }}
        />
      ) : (
        <div className="size-full" style={{ background: `radial-gradient(circle at 30% 20%, ${art.tint[1]}55, ${art.tint[0]})` }} />
      )}
      <Icon size={26} strokeWidth={1.6} className="absolute right-3 top-3 opacity-90" style={{ color: mode.accent }} aria-hidden="true" />
    </div>
  );
}

export function NewsTile({ item, mode, unread, now, onOpen }: { item: NewsItem; mode: GameMode; unread: boolean; now: number; onOpen: () => void }) {
  const title = news_title(item);
  const label = news_kind_label(item);
  return (
    <button
      type="button"
      className="media-tile text-left"
      data-unread={unread ? '' : undefined}
      data-read={unread ? undefined : ''}
      aria-label={`${unread ? 'Nouveau : ' : ''}${label}, ${title}`}
      onClick={onOpen}
    >
      <NewsThumbnail item={item} mode={mode} />
      <span className="media-veil" />
      {unread && <span className="media-new-chip absolute left-2.5 top-2.5">Nouveau</span>}
      <span className="absolute inset-x-3 bottom-3 flex flex-col gap-1">
        <span className="media-meta">{`${label} · ${relative_time(item.publishedAt, new Date(now))}`}</span>
        <span className="media-title line-clamp-2" title={title}>
          {title}
        </span>
      </span>
      {unread && <span className="media-bar" />}
    </button>
  );
}

export function MoreTile({ unread, count, tint, onOpen }: { unread: number; count: number; tint: string; onOpen: () => void }) {
  return (
    <button
      type="button"
      className="media-more group flex flex-col justify-between p-3 text-left"
      style={{ '--backdrop-tint': tint } as CSSProperties}
      onClick={onOpen}
    >
      <span className={unread > 0 ? 'media-new text-[12.5px]' : 'text-[12.5px] text-[var(--ink-3)]'}>{more_tile_text(unread, count)}</span>
      <span className="flex flex-col gap-1 text-[13px] font-semibold text-[var(--ink)]">
        <ArrowRight size={16} className="transition-transform group-hover:translate-x-1" />
        Toutes les actus
      </span>
    </button>
  );
}
