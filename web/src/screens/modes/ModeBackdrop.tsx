// The selected mode's art behind the whole window, cross-fading between modes, with a slow
// parallax that follows the pointer.
import { AnimatePresence, motion } from 'motion/react';
import { useMemo, useRef, useState } from 'react';
import type { ModeArt } from '../../api/types';
import { use_reduced_motion } from '../../components/reduced_motion';
import { use_launcher_store } from '../../store/launcher_store';
import { AuroraGrid } from './aurora_grid';
import { use_drift } from './drift';
import { resolve_mode_art } from './mode_art';
import { use_parallax } from './parallax';
import { soft_blob } from './soft_blob';

function AuroraBlob({ colour, index, still }: { colour: string; index: number; still: boolean }) {
  const blob = useRef<HTMLDivElement>(null);
  use_drift(blob, { x: 40 - 30 * index, y: -30 + 18 * index, seconds: 26 + 8 * index }, still);
  const width = 900 - 160 * index;
  const height = 700 - 120 * index;
  const background = useMemo(() => soft_blob(colour, width, height), [colour, width, height]);
  return (
    <div
      ref={blob}
      className="absolute rounded-full"
      style={{ width, height, left: `${18 + 28 * index}%`, top: `${-10 + 22 * index}%`, background }}
    />
  );
}

function Aurora({ base, blobs, still }: { base: string; blobs: string[]; still: boolean }) {
  return (
    <div className="absolute inset-0 overflow-hidden" style={{ background: base }}>
      {blobs.map((colour, i) => (
        <AuroraBlob key={i} colour={colour} index={i} still={still} />
      ))}
      <AuroraGrid />
    </div>
  );
}

function BackdropImage({ src, focus, zoom }: { src: string; focus: string; zoom?: number }) {
  const [failed, set_failed] = useState(false);
  if (failed) return null;
  return (
    <img
      alt=""
      src={src}
      className="absolute inset-0 size-full object-cover"
      style={{ objectPosition: focus, transform: zoom ? `scale(${zoom})` : undefined, transformOrigin: focus }}
      onError={() => set_failed(true)}
    />
  );
}

function Layer({ art, still }: { art: ModeArt; still: boolean }) {
  const [first, second] = art.tint;
  return (
    <div className="absolute inset-0" style={{ background: `radial-gradient(circle at 70% 35%, ${second}40, ${first})` }}>
      {art.backdrop.kind === 'image' ? (
        <BackdropImage src={art.backdrop.src} focus={art.backdrop.focus} zoom={art.backdrop.zoom} />
      ) : (
        <Aurora base={art.backdrop.base} blobs={art.backdrop.blobs} still={still} />
      )}
    </div>
  );
}

export function ModeBackdrop({ intro }: { intro: boolean }) {
  const mode = use_launcher_store((state) => state.selectedMode());
  const still = use_reduced_motion();
  const art = resolve_mode_art(mode);
  const { x, y } = use_parallax(still);

  const [first] = art.tint;
  return (
    <div className="pointer-events-none fixed inset-0 overflow-hidden" aria-hidden="true">
      <motion.div className="absolute -inset-6" style={still ? undefined : { x, y }}>
        <AnimatePresence initial={intro}>
          <motion.div
            key={mode?.id ?? ''}
            className="absolute inset-0"
            initial={{ opacity: 0, scale: 1.12 }}
            animate={{ opacity: 1, scale: 1.06, transition: { opacity: { duration: 0.9 }, scale: { duration: 1.8 } } }}
            exit={{ opacity: 0, scale: 1.02, transition: { duration: 0.9 } }}
          >
            <Layer art={art} still={still} />
          </motion.div>
        </AnimatePresence>
      </motion.div>
      <div
        className="absolute inset-0"
        style={{ background: `linear-gradient(90deg, ${first}e6 0%, ${first}99 34%, ${first}1a 62%, transparent 100%)` }}
      />
      <div
        className="absolute inset-0"
        style={{ background: `linear-gradient(180deg, #00000099 0%, transparent 22%, transparent 55%, ${first}f2 100%)` }}
      />
    </div>
  );
}
