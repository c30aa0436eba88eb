// The state of the update toast: which release is offered, where its installation stands, and which
// version the player dismissed (kept for the life of the page only).
import { is_command_error } from '../../api/helpers';
import type { DownloadEvent, PendingUpdate } from '../../api/updater';
import { describe_command_error } from '../../errors/error_titles';

export const UPDATE_CHECK_MS = 900_000;
export const UPDATE_COUNTDOWN_S = 60;

export type UpdatePhase = 'idle' | 'available' | 'downloading' | 'ready' | 'error';

export interface UpdateFlow {
  update: PendingUpdate | null;
  phase: UpdatePhase;
  percent: number;
  total: number;
  received: number;
  error: string | null;
  dismissed: string | null;
}

export const INITIAL_FLOW: UpdateFlow = {
  update: null,
  phase: 'idle',
  percent: 0,
  total: 0,
  received: 0,
  error: null,
  dismissed: null,
};

export type UpdateAction =
  | { type: 'found'; update: PendingUpdate }
  | { type: 'download' }
  | { type: 'event'; event: DownloadEvent }
  | { type: 'installed' }
  | { type: 'failed'; error: string }
  | { type: 'dismiss' };

export function update_flow(flow: UpdateFlow, action: UpdateAction): UpdateFlow {
  switch (action.type) {
    case 'found':
      // A check that ends after the player acted, or offers the dismissed version, changes nothing.
      if (flow.phase !== 'idle' || action.update.version === flow.dismissed) return flow;
      return { ...flow, update: action.update, phase: 'available' };
    case 'download':
      if (flow.update === null) return flow;
      return { ...flow, phase: 'downloading', error: null, total: 0, received: 0, percent: 0 };
    case 'event':
      return with_download_event(flow, action.event);
    case 'installed':
      return { ...flow, phase: 'ready' };
    case 'failed':
      return { ...flow, phase: 'error', error: action.error };
    case 'dismiss':
      return { ...flow, phase: 'idle', dismissed: flow.update?.version ?? flow.dismissed, update: null };
  }
}

function with_download_event(flow: UpdateFlow, event: DownloadEvent): UpdateFlow {
  switch (event.event) {
    case 'Started':
      return { ...flow, total: event.data.contentLength ?? 0 };
    case 'Progress': {
      const received = flow.received + event.data.chunkLength;
      const percent = flow.total > 0 ? Math.min(100, Math.round((received * 100) / flow.total)) : flow.percent;
      return { ...flow, received, percent };
    }
    case 'Finished':
      return { ...flow, percent: 100 };
  }
}

/** The failure's text as the toast shows it. */
/** What the toast says of a failed install: a native error by its French title, a framework refusal as it came. */
export function failure_text(failure: unknown): string {
  if (is_command_error(failure)) return describe_command_error(failure).title;
  if (typeof failure === 'string') return failure;
  if (failure instanceof Error) return failure.message;
  if (typeof failure === 'object' && failure !== null && 'message' in failure) return String(failure.message);
  return '';
}
