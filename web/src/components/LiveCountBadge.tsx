// A live count in running text (the title bar's): a pulsing dot and the rolling number.
import { LiveDot } from './LiveDot';
import { RollingNumber } from './RollingNumber';

export function LiveCountBadge({ value, title }: { value: number | null; title?: string }) {
  if (value === null) return null;
  return (
    <span title={title} className="inline-flex items-center gap-1.5 text-[12px] font-medium text-[var(--ink-3)]">
      <LiveDot small />
      <RollingNumber value={value} />
    </span>
  );
}
