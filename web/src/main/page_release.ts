// A main page left in the tray may be released by the launcher (its web process ended) and loaded anew
// when the window shows again. The launcher first asks window.__tess_idle(): true only when a reload would
// lose nothing the player did or waits for: no dialog, panel or menu open, no game operation or background
// update under way, and nothing held by a part of the page (an update offered, downloading or dismissed).
// Answering true also leaves the mode shown for the page's next load in this window.
import { is_busy_state } from '../api/helpers';
import { use_launcher_store } from '../store/launcher_store';
import { useDialogs } from './dialog_state';

const RESUME_MODE_KEY = 'tess.resume-mode';
const OPEN_OVERLAY = '[role="dialog"], [role="menu"]';

const holds = new Set<string>();

/** Marks (or clears) something of the page that a reload would lose, under a name of its own. */
export function hold_page(name: string, holding: boolean): void {
  if (holding) holds.add(name);
  else holds.delete(name);
}

export function page_idle(): boolean {
  if (holds.size > 0 || useDialogs.getState().open !== null) return false;
  const { game, backgroundUpdate } = use_launcher_store.getState();
  if (is_busy_state(game?.state) || backgroundUpdate !== null) return false;
  return document.querySelector(OPEN_OVERLAY) === null;
}

/** The launcher's question: whether the page is idle, leaving the mode it shows when it is. */
export function answer_page_idle(): boolean {
  const idle = page_idle();
  const mode = use_launcher_store.getState().selectedModeId;
  if (idle && mode !== null) sessionStorage.setItem(RESUME_MODE_KEY, mode);
  return idle;
}

/** Selects the mode that the page's last load in this window left, once. */
export function resume_shown_mode(): void {
  const mode = sessionStorage.getItem(RESUME_MODE_KEY);
  sessionStorage.removeItem(RESUME_MODE_KEY);
  if (mode !== null) use_launcher_store.getState().selectMode(mode);
}

export function follow_page_release(): void {
  resume_shown_mode();
  Object.defineProperty(window, '__tess_idle', { value: answer_page_idle });
}
