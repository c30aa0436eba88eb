import { describe, expect, it } from 'vitest';
import { soft_blob } from './soft_blob';

const BLUR_PX = 40;

// The blob as it was drawn before: a radial gradient from a third of full opacity (0x55) in the middle to
// transparent at 70 % of the way to the closest side, under a 40 px Gaussian blur. Its opacity (0 to 255)
// at (x, y) px from the blob's centre, the blur summed directly over a 2 px grid out to three deviations.
function blurred_original(width: number, height: number, x: number, y: number): number {
  const reach = 3 * BLUR_PX;
  let sum = 0;
  let total = 0;
  for (let dy = -reach; dy <= reach; dy += 2) {
    for (let dx = -reach; dx <= reach; dx += 2) {
      const weight = Math.exp(-(dx * dx + dy * dy) / (2 * BLUR_PX * BLUR_PX));
      const t = Math.hypot((x + dx) / (width / 2), (y + dy) / (height / 2));
      sum += weight * 0x55 * Math.max(0, 1 - t / 0.7);
      total += weight;
    }
  }
  return sum / total;
}

function stops(background: string): { alpha: number; at: number }[] {
  return [...background.matchAll(/#[0-9a-f]{6}([0-9a-f]{2}) ([\d.]+)%/g)].map((m) => ({ alpha: parseInt(m[1]!, 16), at: Number(m[2]) / 100 }));
}

describe('an aurora blob', () => {
  it.each([
    [900, 700],
    [740, 580],
    [580, 460],
  ])('%i × %i px looks as the blurred gradient did, along both axes', (width, height) => {
    const background = soft_blob('#e8752a', width, height);
    expect(background.startsWith('radial-gradient(closest-side, #e8752a')).toBe(true);
    const drawn = stops(background);
    expect(drawn).toHaveLength(21);
    for (const { alpha, at } of drawn) {
      expect(Math.abs(alpha - blurred_original(width, height, (at * width) / 2, 0))).toBeLessThanOrEqual(2);
      expect(Math.abs(alpha - blurred_original(width, height, 0, (at * height) / 2))).toBeLessThanOrEqual(2);
    }
    // The blob's box ends where the gradient does: a stop left above zero there would draw a rim.
    expect(drawn.at(-1)).toEqual({ alpha: 0, at: 1 });
  });
});
