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

/** The containers of `element` below the page body, nearest first. */
function containers_of(element: Element | null): HTMLElement[] {
  const found: HTMLElement[] = [];
  for (let at = element?.parentElement; at && at !== document.body; at = at.parentElement) found.push(at);
  return found;
}

/** Gives the focus back to the element that had it before the trap. When what the trap did took that
 *  element away (an uninstall removes the gear that opened its confirmation), the focus goes to the first
 *  control of the element's nearest container still shown, rather than falling to the page body. */
function give_focus_back(previous: Element | null, containers: HTMLElement[], root: HTMLElement): void {
  if (previous instanceof HTMLElement && previous.isConnected) {
    previous.focus();
    return;
  }
  for (const container of containers) {
    if (!container.isConnected) continue;
    const control = focusables(container).find((item) => !root.contains(item));
    if (control) {
      control.focus();
      return;
    }
  }
}

/** Attach the returned reference to the element that holds the focus (give it tabIndex -1). */
export function use_focus_trap<T extends HTMLElement>(active: boolean): RefObject<T | null> {
  const ref = useRef<T>(null);
  useEffect(() => {
    const root = ref.current;
    if (!active || !root) return;
    const previous = document.activeElement;
    const containers = containers_of(previous);
    if (!root.contains(previous)) root.focus();
    const on_key_down = (event: KeyboardEvent) => trap_tab(root, event);
    root.addEventListener('keydown', on_key_down);
    return () => {
      root.removeEventListener('keydown', on_key_down);
      give_focus_back(previous, containers, root);
    };
  }, [active]);
  return ref;
}
