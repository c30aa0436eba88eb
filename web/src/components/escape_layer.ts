// One stack of Escape handlers for the whole page: the most recently opened layer closes first.
import { useEffect, useRef, type RefObject } from 'react';

interface EscapeEntry {
  handler: () => void;
}

const stack: EscapeEntry[] = [];

function on_key_down(event: KeyboardEvent): void {
  if (event.key !== 'Escape' || event.defaultPrevented) return;
  const top = stack.at(-1);
  if (!top) return;
  event.preventDefault();
  top.handler();
}

// The listener sits in the bubbling phase on the window, after the focused element's own handlers,
// so that a field that consumes Escape (and suppresses its default) keeps the layers open.
function push(entry: EscapeEntry): void {
  stack.push(entry);
  if (stack.length === 1) window.addEventListener('keydown', on_key_down);
}

function remove(entry: EscapeEntry): void {
  const index = stack.lastIndexOf(entry);
  if (index >= 0) stack.splice(index, 1);
  if (stack.length === 0) window.removeEventListener('keydown', on_key_down);
}

/** While active, the handler is on the Escape stack; it always runs its latest version. */
export function use_escape_layer(active: boolean, handler: () => void): void {
  const entry = useRef<EscapeEntry>({ handler });
  useEffect(() => {
    entry.current.handler = handler;
  });
  useEffect(() => {
    if (!active) return;
    const current = entry.current;
    push(current);
    return () => remove(current);
  }, [active]);
}

/** The control that opens a menu, picker or popover, and what it opens. */
export interface PopoverParts {
  trigger: RefObject<HTMLElement | null>;
  content: RefObject<HTMLElement | null>;
}

/** Escape closes a menu, picker or popover on a layer of its own, before the dialog or screen around it.
 *  A focus inside what closes would fall to the page body, out of that dialog's trap: it goes back to the
 *  control that opened it. */
export function use_popover_escape(active: boolean, parts: PopoverParts, close: () => void): void {
  use_escape_layer(active, () => {
    const focus = document.activeElement;
    if (!focus || focus === document.body || parts.content.current?.contains(focus)) parts.trigger.current?.focus();
    close();
  });
}
