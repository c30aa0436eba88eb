// The mode's trailer: a tile with the video's picture, and a dialog that plays it embedded.
import { ExternalLink, Play, X } from 'lucide-react';
import { AnimatePresence, motion } from 'motion/react';
import { useState } from 'react';
import { createPortal } from 'react-dom';
import { LauncherApi } from '../../api/launcher_api';
import { use_escape_layer } from '../../components/escape_layer';
import { use_focus_trap } from '../../components/focus_trap';
import { IconButton } from '../../components/IconButton';
import { Veil } from '../../components/Veil';

// The video site's hosts; the pages' policy and the shell's allowed sites must admit them.
export const VIDEO_THUMBNAIL_HOST = 'https://i.ytimg.com';
export const VIDEO_EMBED_HOST = 'https://www.youtube-nocookie.com';
export const VIDEO_WATCH_HOST = 'https://www.youtube.com';

const NARROW_PICTURE_PX = 120;

export function trailer_pictures(id: string): string[] {
  const video = encodeURIComponent(id);
  return [`${VIDEO_THUMBNAIL_HOST}/vi/${video}/maxresdefault.jpg`, `${VIDEO_THUMBNAIL_HOST}/vi/${video}/hqdefault.jpg`];
}

function TrailerPicture({ id }: { id: string }) {
  const pictures = trailer_pictures(id);
  const [attempt, set_attempt] = useState(0);
  const src = pictures[attempt];
  if (!src) return null;
  const next = () => set_attempt(attempt + 1);
  return (
    <img
      alt=""
      src={src}
      className="media-img"
      onError={next}
      onLoad={(event) => {
        // The service answers a missing size with a small placeholder rather than an error.
        if (event.currentTarget.naturalWidth <= NARROW_PICTURE_PX) next();
      }}
    />
  );
}

export function TrailerDialog({ open, videoId, modeName, onClose }: { open: boolean; videoId: string; modeName: string; onClose: () => void }) {
  use_escape_layer(open, onClose);
  const panel = use_focus_trap<HTMLDivElement>(open);
  const video = encodeURIComponent(videoId);
  return createPortal(
    <AnimatePresence>
      {open && (
        <Veil
          className="trailer-backdrop fixed inset-0 z-50 flex items-center justify-center"
          onMouseDown={(event) => {
            if (event.target === event.currentTarget) onClose();
          }}
        >
          <motion.div
            ref={panel}
            tabIndex={-1}
            role="dialog"
            aria-modal="true"
            aria-label={`Bande-annonce de ${modeName}`}
            className="flex flex-col gap-3"
            style={{ width: 'min(1100px, 86vw)' }}
            initial={{ scale: 0.96, y: 12 }}
            animate={{ scale: 1, y: 0 }}
            exit={{ scale: 0.96, y: 12 }}
            transition={{ type: 'spring', stiffness: 300, damping: 30 }}
          >
            <div className="flex items-center justify-between">
              <span className="display text-[18px] font-bold">{modeName}</span>
              <IconButton label="Fermer la bande-annonce" title="Fermer (Échap)" onClick={onClose}>
                <X size={18} />
              </IconButton>
            </div>
            <div className="aspect-video w-full overflow-hidden rounded-2xl bg-black">
              <iframe
                className="size-full"
                src={`${VIDEO_EMBED_HOST}/embed/${video}?autoplay=1&rel=0&modestbranding=1`}
                title={`Bande-annonce de ${modeName}`}
                allow="autoplay; encrypted-media; picture-in-picture; fullscreen"
                allowFullScreen
                referrerPolicy="strict-origin-when-cross-origin"
              />
            </div>
            <button
              type="button"
              className="flex items-center gap-1.5 self-end text-[13px] font-semibold text-[var(--ink-2)] hover:text-[var(--ink)]"
              onClick={() => void LauncherApi.openExternal(`${VIDEO_WATCH_HOST}/watch?v=${video}`).catch(() => {})}
            >
              <ExternalLink size={14} /> Regarder sur YouTube
            </button>
          </motion.div>
        </Veil>
      )}
    </AnimatePresence>,
    document.body,
  );
}

export function TrailerTile({ videoId, modeName }: { videoId: string; modeName: string }) {
  const [open, set_open] = useState(false);
  return (
    <>
      <button type="button" className="media-tile trailer-tile text-left" aria-label={`Lire la bande-annonce de ${modeName}`} onClick={() => set_open(true)}>
        <TrailerPicture id={videoId} />
        <span className="media-veil" />
        <span className="absolute inset-0 flex items-center justify-center">
          <span className="trailer-play size-12">
            <Play size={20} fill="currentColor" />
          </span>
        </span>
        <span className="absolute inset-x-3 bottom-3 flex flex-col gap-1">
          <span className="media-meta">Vidéo</span>
          <span className="media-title">Bande-annonce</span>
        </span>
      </button>
      <TrailerDialog open={open} videoId={videoId} modeName={modeName} onClose={() => set_open(false)} />
    </>
  );
}
