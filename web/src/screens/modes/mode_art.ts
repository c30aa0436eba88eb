// A mode's art with its pictures turned into addresses the web view loads from the art cache.
import { art_url } from '../../api/helpers';
import type { CSSProperties, SyntheticEvent } from 'react';
import type { GameMode, ModeArt } from '../../api/types';

export const DEFAULT_MODE_ART: ModeArt = {
  icon: '',
  logoHeight: 0,
  backdrop: { kind: 'aurora', base: '#120a10', blobs: ['#3a1027', '#e8752a', '#1d1030'] },
  tint: ['#120a10', '#e8752a'],
};

export function resolve_mode_art(mode: GameMode | null): ModeArt {
  if (!mode) return DEFAULT_MODE_ART;
  const art = mode.art;
  return {
    ...art,
    icon: art_url(art.icon),
    ...(art.logo ? { logo: art_url(art.logo) } : {}),
    backdrop: art.backdrop.kind === 'image' ? { ...art.backdrop, src: art_url(art.backdrop.src) } : art.backdrop,
  };
}

/** The colour that the backdrop drawn for `mode` (or for no mode) comes close to, blurred: an aurora's
 *  base, or the first colour of the tint of the art's picture. */
export function backdrop_tint(mode: GameMode | null): string {
  const art = mode?.art ?? DEFAULT_MODE_ART;
  return art.backdrop.kind === 'aurora' ? art.backdrop.base : art.tint[0];
}

/** The accent variables of a mode's own surfaces (its panel, news panel and install wizard), for
 *  everything drawn inside them: the accent and its glow. */
export function mode_accent_style(mode: GameMode): CSSProperties {
  return { '--accent': mode.accent, '--accent-glow': `${mode.accent}99` } as CSSProperties;
}

/** A mode picture that cannot be loaded leaves its place empty rather than showing a broken image. */
export function hide_picture(event: SyntheticEvent<HTMLImageElement>): void {
  event.currentTarget.style.visibility = 'hidden';
}
