// Under the mode's panel: its trailer and latest posts as tiles, and the sheet of every post.
import { motion } from 'motion/react';
import { useState } from 'react';
import type { GameMode } from '../../api/types';
import { backdrop_tint } from '../modes/mode_art';
import { use_element_width, use_minute_clock } from './news_hooks';
import { MoreTile, NewsTile } from './news_pieces';
import { NewsPanel } from './NewsPanel';
import { is_news_unread, media_columns, news_tile_count } from './news_text';
import { mark_news_read, use_read_news } from './read_news';
import { TrailerTile } from './TrailerTile';
import { use_mode_news } from './use_mode_news';

const TRAILER_ONLY_MAX_PX = 420;

export function MediaStrip({ mode, trailer }: { mode: GameMode; trailer: string | null }) {
  const page = use_mode_news(mode.id);
  const read = use_read_news();
  const now = use_minute_clock();
  const [strip, width] = use_element_width<HTMLDivElement>();
  const [panel_open, set_panel_open] = useState(false);
  const [post, set_post] = useState<string | null>(null);

  const items = page?.synced ? page.items : [];
  const tiles = news_tile_count(width, items.length, trailer !== null);
  const unread = items.filter((item) => is_news_unread(item, read, now)).length;

  const open_post = (id: string | null) => {
    if (id !== null) mark_news_read(id);
    set_post(id);
    set_panel_open(true);
  };

  const drawn = trailer !== null || tiles > 0;
  return (
    <div ref={strip} className="w-full">
      {drawn && (
        <motion.ul
          aria-label="Vidéo et actualités"
          className="media-row grid gap-3"
          style={{ gridTemplateColumns: media_columns(tiles, trailer !== null), maxWidth: tiles === 0 ? TRAILER_ONLY_MAX_PX : undefined }}
          initial={{ opacity: 0, y: 10 }}
          animate={{ opacity: 1, y: 0 }}
          transition={{ duration: 0.45 }}
        >
          {trailer !== null && (
            <li className="grid">
              <TrailerTile videoId={trailer} modeName={mode.name} />
            </li>
          )}
          {items.slice(0, tiles).map((item) => (
            <li key={item.id} className="grid">
              <NewsTile item={item} mode={mode} unread={is_news_unread(item, read, now)} now={now} onOpen={() => open_post(item.id)} />
            </li>
          ))}
          {tiles > 0 && (
            <li className="grid">
              <MoreTile
                unread={unread}
                count={items.length}
                tint={backdrop_tint(mode)}
                onOpen={() => {
                  set_post(null);
                  set_panel_open(true);
                }}
              />
            </li>
          )}
        </motion.ul>
      )}
      <NewsPanel
        open={panel_open}
        mode={mode}
        items={items}
        read={read}
        postId={post}
        onPost={(id) => open_post(id)}
        onClose={() => set_panel_open(false)}
      />
    </div>
  );
}
