/*
 * The page's only door to the native side (app/src/desktop/). Every other module goes through here.
 *
 * Bridge contract:
 * - Calls: `window.webkit.messageHandlers.tess.postMessage({ cmd, args })`, a script message handler
 *   registered with a reply, so postMessage returns a promise. A call the page may give up names itself
 *   with `call` (a text unique in this page); `postMessage({ cancel: call })` then tells the native side
 *   that its answer is no longer needed (a read ends with the error "cancelled").
 *   `cmd` is a launcher command name ("get_modes", "play", ...) or a window operation
 *   ("window.minimize", "window.toggle_maximize", "window.close", "window.is_maximized",
 *   "window.start_dragging"); `args` is always an object ({} when there are none) whose keys are the
 *   dispatcher's camelCase argument keys.
 * - Replies: the promise always resolves with an envelope, `{ "ok": value }` on success or
 *   `{ "err": rejection }` on failure, where the rejection is the CommandError {code, message} or a
 *   plain text of the framework (unknown command, undecodable argument, refused operation).
 *   `invoke` resolves with `ok` and rejects with `err` untouched; should the native side reject the
 *   promise itself, the rejection becomes a plain text.
 * - Events: the native side evaluates `window.__tess_event && window.__tess_event(name, payload)` in
 *   the target web view, the payload being the emitted JSON (null when there is none). This module
 *   defines that function; listening and unlistening are local to the page.
 * - Custom schemes: `scheme_src` gives "<scheme>://localhost/<path percent-encoded once>".
 * - Drag regions: a primary-button press on an element marked `data-drag-region` (outside its
 *   buttons, links and fields) asks for "window.start_dragging"; a double click toggles maximise.
 */

export type Unlisten = () => void;
type Listener = (payload: unknown) => void;

type NativeMessage = { cmd: string; args: Record<string, unknown>; call?: string } | { cancel: string };

interface NativeHandler {
  postMessage(message: NativeMessage): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { tess?: NativeHandler } };
    __tess_event?: (name: string, payload: unknown) => void;
  }
}

const listeners = new Map<string, Set<Listener>>();
let calls_named = 0;

function native_handler(): NativeHandler | undefined {
  return window.webkit?.messageHandlers?.tess;
}

function is_record(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null;
}

/**
 * Sends one call over the bridge; resolves with the answer, rejects with the native rejection. When
 * `signal` aborts first, the native side is told to give the call up.
 */
export async function invoke<T>(cmd: string, args: Record<string, unknown> = {}, signal?: AbortSignal): Promise<T> {
  const handler = native_handler();
  if (!handler) throw `native bridge unavailable (${cmd})`;
  const call = signal ? String(++calls_named) : undefined;
  const give_up = () => {
    if (call !== undefined) handler.postMessage({ cancel: call }).catch(() => undefined);
  };
  let reply: unknown;
  try {
    const answer = handler.postMessage(call === undefined ? { cmd, args } : { cmd, args, call });
    if (signal?.aborted) give_up();
    else signal?.addEventListener('abort', give_up, { once: true });
    reply = await answer;
  } catch (failure) {
    throw failure instanceof Error ? failure.message : String(failure);
  } finally {
    signal?.removeEventListener('abort', give_up);
  }
  if (is_record(reply) && 'ok' in reply) return reply.ok as T;
  if (is_record(reply) && 'err' in reply) throw reply.err;
  throw `malformed reply to ${cmd}`;
}

function dispatch(name: string, payload: unknown): void {
  for (const listener of [...(listeners.get(name) ?? [])]) {
    // One faulty screen must not keep the event from the others, nor fail the native evaluation.
    try {
      listener(payload);
    } catch (failure) {
      console.error(`listener of ${name} failed`, failure);
    }
  }
}

function install_event_sink(): void {
  if (window.__tess_event === dispatch) return;
  Object.defineProperty(window, '__tess_event', { value: dispatch, writable: false, configurable: true });
}

/** Registers a listener for a native event; the promise yields its unsubscribe function. */
export function listen(name: string, listener: Listener): Promise<Unlisten> {
  install_event_sink();
  const set = listeners.get(name) ?? new Set<Listener>();
  listeners.set(name, set);
  // A fresh wrapper per registration, so the same callback registered twice is removed once per call.
  const entry: Listener = (payload) => listener(payload);
  set.add(entry);
  return Promise.resolve(() => {
    set.delete(entry);
  });
}

/** The address of a custom-scheme resource as the web view loads it. */
export function scheme_src(scheme: string, path: string): string {
  return `${scheme}://localhost/${encodeURIComponent(path)}`;
}

export type WindowOperation = 'minimize' | 'toggle_maximize' | 'close' | 'is_maximized' | 'start_dragging';

/** One operation on the window that runs this page. */
export function window_operation<T = null>(operation: WindowOperation): Promise<T> {
  return invoke<T>(`window.${operation}`);
}

/** Resizes of the window that runs this page, as the page itself sees them. */
export function listen_resized(callback: () => void): Promise<Unlisten> {
  const handler = () => callback();
  window.addEventListener('resize', handler);
  return Promise.resolve(() => window.removeEventListener('resize', handler));
}

const NOT_DRAG = 'button, a, input, textarea, select, [role="button"], [data-no-drag]';

function drag_target(event: MouseEvent): boolean {
  const target = event.target;
  if (!(target instanceof Element) || event.button !== 0) return false;
  return target.closest('[data-drag-region]') !== null && target.closest(NOT_DRAG) === null;
}

function request(operation: WindowOperation): void {
  window_operation(operation).catch((failure: unknown) => console.warn(`window ${operation} refused`, failure));
}

/** Lets elements marked `data-drag-region` move the window, as a system title bar would. */
export function enable_drag_regions(): void {
  document.addEventListener('mousedown', (event) => {
    if (drag_target(event) && event.detail === 1) request('start_dragging');
  });
  document.addEventListener('dblclick', (event) => {
    if (drag_target(event)) request('toggle_maximize');
  });
}
