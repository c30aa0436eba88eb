// An aurora blob: a radial gradient of its colour, at a third of full opacity in the middle and gone at 70 %
// of the way to the blob's closest side, softened as a 40 px Gaussian blur would soften it. The blur is
// worked out once into the gradient's stops, so painting the blob costs what any gradient costs, where a
// blur filter would redo the blur over the whole blob on every repaint (a large share of a core when the
// page is drawn without a GPU).

const BLUR_PX = 40;
const CENTRE_ALPHA = 0x55;
const FADED_AT = 0.7; // where the unblurred gradient reaches transparent, as a share of the gradient's ray
const STOPS = 20;

// A discretised standard normal: offsets (in standard deviations) and their weights.
const SAMPLES = Array.from({ length: 13 }, (_, i) => {
  const offset = (i - 6) / 2;
  return { offset, weight: Math.exp((-offset * offset) / 2) };
});

// The unblurred gradient's opacity (0 to 1) at `t` along its ray.
function sharp(t: number): number {
  return Math.max(0, 1 - t / FADED_AT);
}

// The blurred opacity at `t` along the ray: the unblurred one averaged around the point, in both directions,
// with `spread` the blur's standard deviation as a share of the ray.
function blurred(t: number, spread: number): number {
  let sum = 0;
  let total = 0;
  for (const across of SAMPLES) {
    for (const along of SAMPLES) {
      const weight = across.weight * along.weight;
      sum += weight * sharp(Math.hypot(t + spread * along.offset, spread * across.offset));
      total += weight;
    }
  }
  return sum / total;
}

// The CSS background of a `width` × `height` blob of `colour` ("#rrggbb").
export function soft_blob(colour: string, width: number, height: number): string {
  const spread = BLUR_PX / Math.sqrt((width / 2) * (height / 2));
  const stops = Array.from({ length: STOPS + 1 }, (_, i) => {
    const alpha = Math.round(CENTRE_ALPHA * blurred(i / STOPS, spread));
    return `${colour}${alpha.toString(16).padStart(2, '0')} ${(100 * i) / STOPS}%`;
  });
  return `radial-gradient(closest-side, ${stops.join(', ')})`;
}
