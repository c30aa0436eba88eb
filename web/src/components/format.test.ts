import { describe, expect, it } from 'vitest';
import { format_compact_count, format_grouped } from './format';

const N = '\u202f';

describe('format_grouped', () => {
  it.each([
    [0, '0'],
    [999, '999'],
    [1000, `1${N}000`],
    [1234567, `1${N}234${N}567`],
    [-45000, `-45${N}000`],
  ])('%i is %j', (value, text) => {
    expect(format_grouped(value)).toBe(text);
  });
});

describe('format_compact_count', () => {
  it.each([
    [0, '0'],
    [999, '999'],
    [1000, '1 k'],
    [1500, '1,5 k'],
    [9949, '9,9 k'],
    [25_000, '25 k'],
    [25_600, '26 k'],
    [999_499, '999 k'],
    [1_000_000, '1 M'],
    [2_500_000, '2,5 M'],
    [12_345_678, '12 M'],
    [1_000_000_000, '1 Md'],
    [3_200_000_000, '3,2 Md'],
  ])('%i is %j', (value, text) => {
    expect(format_compact_count(value)).toBe(text);
  });
});
