// Saving as the player edits, without a save button: a change waits 250 ms for the next one, and
// closing the dialog saves at once whatever still waits.
import { useEffect, useRef } from 'react';

export const SAVE_DELAY_MS = 250;

export class DebouncedSave<T> {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private unsaved: { value: T } | null = null;

  constructor(
    private readonly save: (value: T) => void,
    private readonly delay_ms = SAVE_DELAY_MS,
  ) {}

  /** A new edited value; `stored` says whether it equals what is already saved. */
  change(value: T, stored: boolean): void {
    this.cancel_timer();
    if (stored) {
      this.unsaved = null;
      return;
    }
    this.unsaved = { value };
    this.timer = setTimeout(() => {
      this.timer = null;
      this.unsaved = null;
      this.save(value);
    }, this.delay_ms);
  }

  /** Saves what waits, now. */
  flush(): void {
    this.cancel_timer();
    const unsaved = this.unsaved;
    this.unsaved = null;
    if (unsaved) this.save(unsaved.value);
  }

  private cancel_timer(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }
}

/** While open, each change of `value` is compared with the store and saved when it differs. */
export function use_debounced_save<T>(open: boolean, value: T, is_stored: (value: T) => boolean, save: (value: T) => void): void {
  const latest = useRef({ is_stored, save });
  latest.current = { is_stored, save };
  const saver = useRef<DebouncedSave<T> | null>(null);
  saver.current ??= new DebouncedSave<T>((v) => latest.current.save(v));

  const was_open = useRef(false);
  useEffect(() => {
    if (open) saver.current?.change(value, latest.current.is_stored(value));
    else if (was_open.current) saver.current?.flush();
    was_open.current = open;
  }, [open, value]);
}
