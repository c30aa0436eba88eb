// How the window draws the page. Without a GPU the shell draws its views without compositing and marks
// the document before the first paint ("data-compositing" "off"): the engine then draws no backdrop
// filter, and every frame costs a whole new picture of the window in two processes however little of it
// changed, so motion that runs while nobody uses the window is drawn in as few frames as it can be.
export const composited = document.documentElement.dataset.compositing !== 'off';

/** The opaque colour that the translucent `colour` ("#rrggbbaa") gives laid over the opaque `base`
 *  ("#rrggbb"), as "#rrggbb". */
export function opaque_over(colour: string, base: string): string {
  const channel = (hex: string, at: number) => parseInt(hex.slice(at, at + 2), 16);
  const alpha = channel(colour, 7) / 255;
  return `#${[1, 3, 5]
    .map((at) => Math.round(channel(colour, at) * alpha + channel(base, at) * (1 - alpha)))
    .map((value) => value.toString(16).padStart(2, '0'))
    .join('')}`;
}
