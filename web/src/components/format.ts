// Number texts of the page: French digit grouping, whose separator is a narrow no-break space.

export const NARROW_NBSP = '\u202f';

export function format_grouped(value: number): string {
  const sign = value < 0 ? '-' : '';
  const digits = String(Math.round(Math.abs(value)));
  return sign + digits.replace(/\B(?=(\d{3})+(?!\d))/g, NARROW_NBSP);
}

const COMPACT_UNITS: readonly [number, string][] = [
  [1_000_000_000, 'Md'],
  [1_000_000, 'M'],
  [1_000, 'k'],
];

/** Large counts in a few characters: "1,5 k", "25 k", "1 M". */
export function format_compact_count(value: number): string {
  for (const [unit, suffix] of COMPACT_UNITS) {
    if (value < unit) continue;
    const quotient = value / unit;
    const text =
      quotient >= 10 || Number.isInteger(quotient) ? String(Math.round(quotient)) : quotient.toFixed(1).replace('.', ',');
    return `${text} ${suffix}`;
  }
  return format_grouped(value);
}
