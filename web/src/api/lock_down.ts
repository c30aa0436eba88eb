// Makes the web view behave like an application window rather than a browser: no page context
// menu, reload, find, print, zoom, developer tools or file drops.

const ALWAYS_BLOCKED = new Set(['F12', 'F5', 'F3', 'F7']);
const BLOCKED_WITH_SHIFT = new Set(['I', 'J', 'C', 'R']);
const BLOCKED_WITH_CONTROL = new Set(['r', 'p', 'f', 'g', 'u', 's', 'o', 'j', '+', '-', '=', '0']);

function suppress(event: Event): void {
  event.preventDefault();
  event.stopPropagation();
}

function is_blocked_key(event: KeyboardEvent): boolean {
  if (ALWAYS_BLOCKED.has(event.key)) return true;
  if (!event.ctrlKey && !event.metaKey) return false;
  if (event.shiftKey && BLOCKED_WITH_SHIFT.has(event.key.toUpperCase())) return true;
  return BLOCKED_WITH_CONTROL.has(event.key.toLowerCase());
}

function allows_context_menu(event: MouseEvent): boolean {
  const target = event.target;
  if (target instanceof Element && target.closest('input, textarea, [contenteditable=""]')) return true;
  const selection = document.getSelection();
  return selection !== null && !selection.isCollapsed && selection.toString().trim() !== '';
}

export function lock_down_webview(): void {
  document.addEventListener('contextmenu', (event) => {
    if (!allows_context_menu(event)) event.preventDefault();
  });
  document.addEventListener(
    'keydown',
    (event) => {
      if (is_blocked_key(event)) suppress(event);
    },
    { capture: true },
  );
  document.addEventListener(
    'wheel',
    (event) => {
      if (event.ctrlKey) event.preventDefault();
    },
    { passive: false },
  );
  document.addEventListener('gesturestart', (event) => event.preventDefault());
  document.addEventListener('dragover', (event) => event.preventDefault());
  document.addEventListener('drop', (event) => event.preventDefault());
}
