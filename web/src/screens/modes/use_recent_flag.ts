// True for a short while after a moment: long enough to flash "À jour" after an update.
import { useEffect, useState } from 'react';
import { UPDATE_DONE_FLASH_MS } from './mode_text';

export function recent_remaining_ms(at: number | null, now: number): number {
  if (at === null) return 0;
  return Math.max(0, at + UPDATE_DONE_FLASH_MS - now);
}

export function use_recent_flag(at: number | null): boolean {
  const [expired_for, set_expired_for] = useState<number | null>(null);
  const remaining = recent_remaining_ms(at, Date.now());
  useEffect(() => {
    if (at === null || remaining <= 0) return;
    const timer = setTimeout(() => set_expired_for(at), remaining);
    return () => clearTimeout(timer);
  }, [at]);
  return at !== null && expired_for !== at && remaining > 0;
}
