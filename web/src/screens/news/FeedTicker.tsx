// The network's latest events in the top right corner: pills that arrive one by one and rotate.
import { UsersRound } from 'lucide-react';
import { AnimatePresence, motion } from 'motion/react';
import { useContext, useMemo, useState } from 'react';
import type { FeedEntry } from '../../api/types';
import { composited, opaque_over } from '../../components/compositing';
import { use_reduced_motion } from '../../components/reduced_motion';
import { use_launcher_store } from '../../store/launcher_store';
import { backdrop_tint } from '../modes/mode_art';
import { FeedHeads, feed_avatar_url, head_failed, use_preloaded_avatars } from './feed_avatars';
import { feed_entry_parts, feed_entry_tooltip } from './feed_text';
import { use_feed_rotation } from './feed_rotation';
import { FEED_FADE_MS, type ShownPill, use_leaving_pills, use_pill_list } from './leaving_pills';
import type { PillFills } from './pill_motion';
import { use_pill_steps } from './pill_steps';

// A head that cannot be fetched (offline, unknown player) falls back to the generic figure, never a broken picture.
export function FeedAvatar({ entry }: { entry: FeedEntry }) {
  const url = feed_avatar_url(entry);
  const heads = useContext(FeedHeads);
  const [failed, set_failed] = useState(() => url !== null && head_failed(heads.get(url)));
  if (!url || failed) return <UsersRound size={14} className="size-5 shrink-0 p-0.5 text-[var(--ink-3)]" />;
  return (
    <img
      alt=""
      src={url}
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

// The pill's fill as it comes in, and at rest: over the blur of the backdrop, the orange at alpha "66" turning
// to black at 50 %. Without compositing, where no blur is drawn, the same tints laid over the backdrop's own
// tint (which a blur of the mode's art comes close to), opaque: the art does not read through.
function pill_fills(backdrop_tint: string): PillFills {
  const entering = '#e8752a66';
  const resting = '#00000080';
  if (composited) return { entering, resting };
  return { entering: opaque_over(entering, backdrop_tint), resting: opaque_over(resting, backdrop_tint) };
}

// A pill that comes in from the right while its orange fades to black, leaves to the right, and glides.
function MovingPill({ entry, fills }: { entry: FeedEntry; fills: PillFills }) {
  return (
    <motion.li
      layout
      data-feed={entry.id}
      title={feed_entry_tooltip(entry)}
      className={PILL_CLASS}
      initial={{ opacity: 0, x: 24, scale: 0.96, backgroundColor: fills.entering }}
      animate={{
        opacity: 1,
        x: 0,
        scale: 1,
        backgroundColor: fills.resting,
        transition: { type: 'spring', stiffness: 380, damping: 30, backgroundColor: { duration: 1.2 } },
      }}
      exit={{ opacity: 0, x: 16, scale: 0.96, transition: { duration: 0.35 } }}
    >
      <PillContent entry={entry} />
    </motion.li>
  );
}

// Without compositing: the same motion, drawn in steps (see pill_motion.ts) on plain list items.
function SteppedPills({ shown, fills }: { shown: FeedEntry[]; fills: PillFills }) {
  const { pills, let_go } = use_pill_list(shown);
  const register = use_pill_steps(pills, fills, let_go);
  return pills.map(({ entry }) => (
    <li key={entry.id} ref={register} data-feed={entry.id} title={feed_entry_tooltip(entry)} className={PILL_CLASS}>
      <PillContent entry={entry} />
    </li>
  ));
}

// Reduced motion: a pill that only fades in and out, the stylesheet's fades (in two steps without
// compositing).
function FadingPill({ pill, fill }: { pill: ShownPill; fill: string }) {
  const { entry, leaving } = pill;
  return (
    <li
      data-feed={entry.id}
      title={feed_entry_tooltip(entry)}
      className={`${PILL_CLASS} ${leaving ? 'feed-pill-leave' : 'feed-pill-enter'}`}
      style={{ backgroundColor: fill }}
    >
      <PillContent entry={entry} />
    </li>
  );
}

function FadingPills({ shown, fill }: { shown: FeedEntry[]; fill: string }) {
  const pills = use_leaving_pills(shown, FEED_FADE_MS);
  return pills.map((pill) => <FadingPill key={pill.entry.id} pill={pill} fill={fill} />);
}

export function FeedTicker() {
  const feed = use_launcher_store((state) => state.feed);
  const shown = use_feed_rotation(feed);
  const heads = use_preloaded_avatars(feed);
  const reduced = use_reduced_motion();
  const tint = use_launcher_store((state) => backdrop_tint(state.selectedMode()));
  const fills = useMemo(() => pill_fills(tint), [tint]);
  if (shown.length === 0) return null;
  return (
    <FeedHeads value={heads}>
      <ul aria-hidden="true" data-testid="feed" className="pointer-events-none fixed right-7 top-[60px] z-20 flex w-[380px] flex-col items-end gap-1.5">
        {reduced ? (
          <FadingPills shown={shown} fill={fills.resting} />
        ) : composited ? (
          <AnimatePresence initial={false}>
            {shown.map((entry) => (
              <MovingPill key={entry.id} entry={entry} fills={fills} />
            ))}
          </AnimatePresence>
        ) : (
          <SteppedPills shown={shown} fills={fills} />
        )}
      </ul>
    </FeedHeads>
  );
}
