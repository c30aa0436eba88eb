// The network's latest events in the top right corner: pills that arrive one by one and rotate.
import { UsersRound } from 'lucide-react';
import { AnimatePresence, motion } from 'motion/react';
import { useState } from 'react';
import { avatar_url_for_uuid } from '../../api/helpers';
import type { FeedEntry } from '../../api/types';
import { composited, in_steps } from '../../components/compositing';
import { use_reduced_motion } from '../../components/reduced_motion';
import { use_launcher_store } from '../../store/launcher_store';
import { feed_entry_parts, feed_entry_tooltip } from './feed_text';
import { use_feed_rotation } from './feed_rotation';

// A head that cannot be fetched (offline, unknown player) falls back to the generic figure, never a broken picture.
export function FeedAvatar({ entry }: { entry: FeedEntry }) {
  const key = entry.uuid ?? entry.player;
  const [failed, set_failed] = useState(false);
  if (!key || failed) return <UsersRound size={14} className="size-5 shrink-0 p-0.5 text-[var(--ink-3)]" />;
  return (
    <img
      alt=""
      src={avatar_url_for_uuid(key, 32)}
      className="size-5 shrink-0 rounded-full"
      style={{ imageRendering: 'pixelated' }}
      onError={() => set_failed(true)}
    />
  );
}

// How pills come and go. Reduced motion: they fade in and out, without movement. Without compositing the
// same, each fade in two steps: the feed turns every few seconds while nobody uses the window, and each
// frame of a smooth movement would cost a new picture of the window.
type PillMotion = 'full' | 'still' | 'stepped';

const STEPPED_FADE = { duration: 0.2, ease: in_steps(2) };

function Pill({ entry, motion: kind }: { entry: FeedEntry; motion: PillMotion }) {
  const still = kind !== 'full';
  const fade = kind === 'stepped' ? STEPPED_FADE : { duration: 0.2 };
  return (
    <motion.li
      layout={!still}
      data-feed={entry.id}
      title={feed_entry_tooltip(entry)}
      className="flex max-w-full items-center gap-2 rounded-full py-1 pl-1 pr-3 text-[11.5px] text-[var(--ink-2)] backdrop-blur-md"
      initial={still ? { opacity: 0 } : { opacity: 0, x: 24, scale: 0.96, backgroundColor: '#e8752a66' }}
      animate={{
        opacity: 1,
        x: 0,
        scale: 1,
        backgroundColor: '#00000080',
        transition: still ? fade : { type: 'spring', stiffness: 380, damping: 30, backgroundColor: { duration: 1.2 } },
      }}
      exit={still ? { opacity: 0, transition: fade } : { opacity: 0, x: 16, scale: 0.96, transition: { duration: 0.35 } }}
    >
      <FeedAvatar entry={entry} />
      <span className="truncate">
        {entry.player && <span className="font-semibold text-[var(--ink)]">{entry.player} </span>}
        {feed_entry_parts(entry).map((part, index) =>
          part.highlight ? (
            <span key={index} className="font-semibold text-[#e8752a]">
              {part.text}
            </span>
          ) : (
            <span key={index}>{part.text}</span>
          ),
        )}
      </span>
    </motion.li>
  );
}

export function FeedTicker() {
  const feed = use_launcher_store((state) => state.feed);
  const shown = use_feed_rotation(feed);
  const reduced = use_reduced_motion();
  const kind: PillMotion = !composited ? 'stepped' : reduced ? 'still' : 'full';
  if (shown.length === 0) return null;
  return (
    <ul aria-hidden="true" data-testid="feed" className="pointer-events-none fixed right-7 top-[60px] z-20 flex w-[380px] flex-col items-end gap-1.5">
      <AnimatePresence initial={false}>
        {shown.map((entry) => (
          <Pill key={entry.id} entry={entry} motion={kind} />
        ))}
      </AnimatePresence>
    </ul>
  );
}
