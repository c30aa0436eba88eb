// Keeps keyboard focus inside an element while it is active and gives it back afterwards.
import { useEffect, useRef, type RefObject } from 'react';

const FOCUSABLE = [
  'a[href]',
  'button:not([disabled])',
  'input:not([disabled])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  '[tabindex]:not([tabindex="-1"])',
].join(', ');

function focusables(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)];
}

function trap_tab(root: HTMLElement, event: KeyboardEvent): void {
  if (event.key !== 'Tab') return;
  const items = focusables(root);
  const first = items[0];
  const last = items.at(-1);
  const current = document.activeElement;
  if (!first || !last) {
    event.preventDefault();
    root.focus();
  } else if (event.shiftKey && (current === first || current === root)) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && current === last) {
    event.preventDefault();
    first.focus();
  }
}

/** Attach the returned reference to the element that holds the focus (give it tabIndex -1). */
export function use_focus_trap<T extends HTMLElement>(active: boolean): RefObject<T | null> {
  const ref = useRef<T>(null);
  useEffect(() => {
    const root = ref.current;
    if (!active || !root) return;
    const previous = document.activeElement;
    if (!root.contains(previous)) root.focus();
    const on_key_down = (event: KeyboardEvent) => trap_tab(root, event);
    root.addEventListener('keydown', on_key_down);
    return () => {
      root.removeEventListener('keydown', on_key_down);
      if (previous instanceof HTMLElement && previous.isConnected) previous.focus();
    };
  }, [active]);
  return ref;
}
