// Every post of a mode in a side sheet: a filtered list, and a reader for one post.
import { ArrowLeft, X } from 'lucide-react';
import { AnimatePresence, motion } from 'motion/react';
import { lazy, Suspense, useState } from 'react';
import { createPortal } from 'react-dom';
import { LauncherApi } from '../../api/launcher_api';
import type { GameMode, NewsImage, NewsItem } from '../../api/types';
import { use_escape_layer } from '../../components/escape_layer';
import { use_focus_trap } from '../../components/focus_trap';
import { IconButton } from '../../components/IconButton';
import { DiscordMark } from '../title_bar/DiscordMark';
import { mode_accent_style, resolve_mode_art } from '../modes/mode_art';
import { use_minute_clock } from './news_hooks';
import { NewsThumbnail } from './news_pieces';
import { is_news_unread, news_kind_label, news_timestamp, news_title, relative_time } from './news_text';

// The reader's markdown library is loaded when a post is first opened, not with the main screen.
const NewsMarkdown = lazy(() => import('./NewsMarkdown').then((m) => ({ default: m.NewsMarkdown })));

export type NewsFilter = 'all' | 'news' | 'changelog';

const TABS: readonly { filter: NewsFilter; label: string }[] = [
  { filter: 'all', label: 'Tout' },
  { filter: 'news', label: 'Annonces' },
  { filter: 'changelog', label: 'Mises à jour' },
];

export function filter_news(items: NewsItem[], filter: NewsFilter): NewsItem[] {
  return filter === 'all' ? items : items.filter((item) => item.category === filter);
}

function NewsList({ items, mode, read, onPost }: { items: NewsItem[]; mode: GameMode; read: ReadonlySet<string>; onPost: (id: string) => void }) {
  const now = use_minute_clock();
  if (items.length === 0) return <p className="p-6 text-[14px] text-[var(--ink-3)]">Rien de publié ici pour l'instant.</p>;
  return (
    <ul className="flex flex-col gap-1 overflow-y-auto p-2">
      {items.map((item) => {
        const unread = is_news_unread(item, read, now);
        const title = news_title(item);
        return (
          <li key={item.id}>
            <button
              type="button"
              className="news-row flex w-full gap-3 rounded-xl p-2 text-left hover:bg-[var(--glass-hi)]"
              data-unread={unread ? '' : undefined}
              data-read={unread ? undefined : ''}
              onClick={() => onPost(item.id)}
            >
              <span className="h-[72px] w-[116px] shrink-0 overflow-hidden rounded-lg">
                <NewsThumbnail item={item} mode={mode} />
              </span>
              <span className="flex min-w-0 flex-1 flex-col gap-0.5">
                <span className="flex items-center gap-2 text-[11.5px] font-semibold">
                  {unread && <span className="media-new">Nouveau</span>}
                  <span className="text-[var(--accent)]">{news_kind_label(item)}</span>
                  <span className="ml-auto text-[var(--ink-3)]">{relative_time(item.publishedAt, new Date(now))}</span>
                </span>
                <span className={`line-clamp-2 text-[14px] font-semibold ${unread ? 'text-[var(--ink)]' : 'text-[var(--ink-2)]'}`}>{title}</span>
                {item.excerpt && item.excerpt !== title && <span className="line-clamp-2 text-[12.5px] text-[var(--ink-3)]">{item.excerpt}</span>}
              </span>
            </button>
          </li>
        );
      })}
    </ul>
  );
}

function Gallery({ pictures }: { pictures: NewsImage[] }) {
  const [selected, set_selected] = useState(0);
  const [failed, set_failed] = useState(false);
  const picture = pictures[selected];
  if (!picture || failed) return null;
  return (
    <div className="flex flex-col gap-2">
      <img
        alt=""
        src={picture.url}
        className="max-h-[340px] w-full rounded-xl object-cover"
        style={{ aspectRatio: `${picture.width} / ${picture.height}` }}
        onError={() => set_failed(true)}
      />
      {pictures.length > 1 && (
        <div className="flex gap-2">
          {pictures.map((entry, index) => (
            <button
              key={`${entry.url}-${index}`}
              type="button"
              aria-label={`Image ${index + 1} sur ${pictures.length}`}
              className="h-[56px] w-[96px] overflow-hidden rounded-lg"
              style={index === selected ? { boxShadow: '0 0 0 2px var(--accent)' } : { opacity: 0.55 }}
              onClick={() => set_selected(index)}
            >
              <img alt="" src={entry.url} className="size-full object-cover" onError={() => set_failed(true)} />
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

export function NewsPostView({ post, onBack }: { post: NewsItem; onBack: () => void }) {
  const pictures = post.images.length > 0 ? post.images : post.thumbnail ? [post.thumbnail] : [];
  const url = post.url;
  return (
    <article className="flex flex-col gap-4 overflow-y-auto p-5">
      <button type="button" className="flex items-center gap-1.5 self-start text-[13px] font-semibold text-[var(--ink-2)] hover:text-[var(--ink)]" onClick={onBack}>
        <ArrowLeft size={15} /> Toutes les actualités
      </button>
      <Gallery key={post.id} pictures={pictures} />
      <div className="text-[12.5px] text-[var(--ink-3)]">
        <span className="font-semibold text-[var(--accent)]">{news_kind_label(post)}</span>
        {' · '}
        {news_timestamp(post.publishedAt)}
        {post.editedAt && <span title={`Modifié le ${news_timestamp(post.editedAt)}`}>, modifié</span>}
      </div>
      <h3 className="display text-[25px] font-bold leading-tight" style={{ textWrap: 'balance' }}>
        {news_title(post)}
      </h3>
      {post.content.trim() !== '' && (
        <Suspense fallback={null}>
          <NewsMarkdown content={post.content} />
        </Suspense>
      )}
      {url && (
        <footer>
          <button type="button" className="btn btn-sm" onClick={() => void LauncherApi.openExternal(url).catch(() => {})}>
            <DiscordMark size={14} /> Voir sur Discord
          </button>
        </footer>
      )}
    </article>
  );
}

export interface NewsPanelProps {
  open: boolean;
  mode: GameMode;
  items: NewsItem[];
  read: ReadonlySet<string>;
  postId: string | null;
  onPost: (id: string | null) => void;
  onClose: () => void;
}

export function NewsPanel({ open, mode, items, read, postId, onPost, onClose }: NewsPanelProps) {
  const [filter, set_filter] = useState<NewsFilter>('all');
  const panel = use_focus_trap<HTMLDivElement>(open);
  const post = items.find((item) => item.id === postId) ?? null;
  use_escape_layer(open, () => (post ? onPost(null) : onClose()));
  const art = resolve_mode_art(mode);
  const shown = filter_news(items, filter);

  return createPortal(
    <AnimatePresence>
      {open && (
        <motion.div
          key="news-backdrop"
          className="fixed inset-0 z-40"
          style={{ background: 'rgba(8,4,8,.42)' }}
          initial={{ opacity: 0 }}
          animate={{ opacity: 1 }}
          exit={{ opacity: 0 }}
          onMouseDown={(event) => {
            if (event.target === event.currentTarget) onClose();
          }}
        >
          <motion.div
            ref={panel}
            tabIndex={-1}
            role="dialog"
            aria-modal="true"
            aria-label={`Actualités de ${mode.name}`}
            className="glass absolute bottom-4 right-4 top-[60px] flex flex-col overflow-hidden rounded-3xl bg-(--glass-strong) uncomposited:bg-[#140a12]"
            style={{ width: 'min(580px, calc(100vw - 32px))', ...mode_accent_style(mode) }}
            initial={{ x: 48, opacity: 0 }}
            animate={{ x: 0, opacity: 1, transition: { type: 'spring', stiffness: 340, damping: 34 } }}
            exit={{ x: 32, opacity: 0, transition: { duration: 0.2 } }}
          >
            <header className="flex items-center gap-3 border-b border-[var(--line)] p-4">
              {art.icon && <img src={art.icon} alt="" className="size-9 rounded-xl object-cover" />}
              <div className="flex flex-1 flex-col">
                <span className="display text-[17px] font-bold">Actualités</span>
                <span className="text-[12.5px] text-[var(--ink-3)]">{mode.name}</span>
              </div>
              <IconButton label="Fermer les actualités" onClick={onClose}>
                <X size={18} />
              </IconButton>
            </header>
            <AnimatePresence mode="wait" initial={false}>
              {post ? (
                <motion.div key={`post-${post.id}`} className="flex min-h-0 flex-1 flex-col" initial={{ opacity: 0, x: 24 }} animate={{ opacity: 1, x: 0 }} exit={{ opacity: 0, x: 24 }} transition={{ duration: 0.3 }}>
                  <NewsPostView post={post} onBack={() => onPost(null)} />
                </motion.div>
              ) : (
                <motion.div key="list" className="flex min-h-0 flex-1 flex-col" initial={{ opacity: 0, x: -24 }} animate={{ opacity: 1, x: 0 }} exit={{ opacity: 0, x: -24 }} transition={{ duration: 0.3 }}>
                  <div role="tablist" aria-label="Type de publication" className="flex gap-1 px-4 pt-3">
                    {TABS.map((tab) => (
                      <button
                        key={tab.filter}
                        type="button"
                        role="tab"
                        aria-selected={filter === tab.filter}
                        className="relative rounded-full px-3 py-1.5 text-[13px] font-semibold"
                        onClick={() => set_filter(tab.filter)}
                      >
                        {filter === tab.filter && <motion.span layoutId={`news-tab-${mode.id}`} className="absolute inset-0 rounded-full bg-[var(--glass-hi)]" />}
                        <span className="relative">
                          {tab.label} <span className="text-[var(--ink-3)]">{filter_news(items, tab.filter).length}</span>
                        </span>
                      </button>
                    ))}
                  </div>
                  <NewsList items={shown} mode={mode} read={read} onPost={(id) => onPost(id)} />
                </motion.div>
              )}
            </AnimatePresence>
          </motion.div>
        </motion.div>
      )}
    </AnimatePresence>,
    document.body,
  );
}
