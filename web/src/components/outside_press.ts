// Closes a popover or menu when the mouse is pressed outside the elements that make it up.
import { useEffect, useRef, type RefObject } from 'react';

export function use_outside_press(active: boolean, inside: RefObject<HTMLElement | null>[], close: () => void): void {
  const latest = useRef({ inside, close });
  useEffect(() => {
    latest.current = { inside, close };
  });
  useEffect(() => {
    if (!active) return;
    const on_press = (event: MouseEvent) => {
      const target = event.target;
      if (!(target instanceof Node)) return;
      if (latest.current.inside.some((ref) => ref.current?.contains(target))) return;
      latest.current.close();
    };
    document.addEventListener('mousedown', on_press);
    return () => document.removeEventListener('mousedown', on_press);
  }, [active]);
}
