// The network's latest events in the top right corner: pills that arrive one by one and rotate.
import { UsersRound } from 'lucide-react';
import { AnimatePresence, motion } from 'motion/react';
import { useState } from 'react';
import { avatar_url_for_uuid } from '../../api/helpers';
import type { FeedEntry } from '../../api/types';
import { composited } from '../../components/compositing';
import { use_reduced_motion } from '../../components/reduced_motion';
import { use_launcher_store } from '../../store/launcher_store';
import { feed_entry_parts, feed_entry_tooltip } from './feed_text';
import { use_feed_rotation } from './feed_rotation';
import { FEED_FADE_MS, type ShownPill, use_leaving_pills } from './leaving_pills';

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

const PILL_CLASS = 'flex max-w-full items-center gap-2 rounded-full py-1 pl-1 pr-3 text-[11.5px] text-[var(--ink-2)] backdrop-blur-md';

function PillContent({ entry }: { entry: FeedEntry }) {
  return (
    <>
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
    </>
  );
}

// A pill that comes in from the right while its orange fades to black, leaves to the right, and glides.
function MovingPill({ entry }: { entry: FeedEntry }) {
  return (
    <motion.li
      layout
      data-feed={entry.id}
      title={feed_entry_tooltip(entry)}
      className={PILL_CLASS}
      initial={{ opacity: 0, x: 24, scale: 0.96, backgroundColor: '#e8752a66' }}
      animate={{
        opacity: 1,
        x: 0,
        scale: 1,
        backgroundColor: '#00000080',
        transition: { type: 'spring', stiffness: 380, damping: 30, backgroundColor: { duration: 1.2 } },
      }}
      exit={{ opacity: 0, x: 16, scale: 0.96, transition: { duration: 0.35 } }}
    >
      <PillContent entry={entry} />
    </motion.li>
  );
}

// Reduced motion, or without compositing: a pill that only fades in and out, the stylesheet's fades (in two
// steps without compositing). A plain list item: the feed turns every few seconds while nobody uses the
// window, and without compositing a motion component's turn costs the page about twice a plain item's.
function FadingPill({ pill }: { pill: ShownPill }) {
  const { entry, leaving } = pill;
  return (
    <li
      data-feed={entry.id}
      title={feed_entry_tooltip(entry)}
      className={`${PILL_CLASS} bg-[#00000080] ${leaving ? 'feed-pill-leave' : 'feed-pill-enter'}`}
    >
      <PillContent entry={entry} />
    </li>
  );
}

function FadingPills({ shown }: { shown: FeedEntry[] }) {
  const pills = use_leaving_pills(shown, FEED_FADE_MS);
  return pills.map((pill) => <FadingPill key={pill.entry.id} pill={pill} />);
}

export function FeedTicker() {
  const feed = use_launcher_store((state) => state.feed);
  const shown = use_feed_rotation(feed);
  const moving = composited && !use_reduced_motion();
  if (shown.length === 0) return null;
  return (
    <ul aria-hidden="true" data-testid="feed" className="pointer-events-none fixed right-7 top-[60px] z-20 flex w-[380px] flex-col items-end gap-1.5">
      {moving ? (
        <AnimatePresence initial={false}>
          {shown.map((entry) => (
            <MovingPill key={entry.id} entry={entry} />
          ))}
        </AnimatePresence>
      ) : (
        <FadingPills shown={shown} />
      )}
    </ul>
  );
}
