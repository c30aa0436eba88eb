// One stack of Escape handlers for the whole page: the most recently opened layer closes first.
import { useEffect, useRef } from 'react';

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
