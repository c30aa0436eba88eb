// What the account dialog shows, as one value changed by named steps, so that the sign-in attempt's
// states can be followed apart from the screen.
import { is_command_error } from '../../../api/helpers';
import type { DeviceCodeView } from '../../../api/types';

export type AccountStep = 'choose' | 'microsoft' | 'offline';

export interface AccountFlow {
  step: AccountStep;
  code: DeviceCodeView | null;
  username: string;
  error: string | null;
  welcomeName: string | null;
}

export type AccountAction =
  | { type: 'reset' }
  | { type: 'startMicrosoft' }
  | { type: 'code'; code: DeviceCodeView }
  | { type: 'failed'; error: string }
  | { type: 'cancelled' }
  | { type: 'back' }
  | { type: 'offline' }
  | { type: 'username'; value: string }
  | { type: 'submitting' }
  | { type: 'welcome'; name: string };

export const OFFLINE_NAME_RULE = 'Un pseudo fait 3 à 16 caractères : lettres, chiffres ou _.';

export const INITIAL_ACCOUNT_FLOW: AccountFlow = { step: 'choose', code: null, username: '', error: null, welcomeName: null };

export function account_flow(state: AccountFlow, action: AccountAction): AccountFlow {
  switch (action.type) {
    case 'reset':
      return INITIAL_ACCOUNT_FLOW;
    case 'startMicrosoft':
      return { ...state, step: 'microsoft', error: null };
    case 'code':
      return { ...state, code: action.code };
    case 'failed':
      return { ...state, error: action.error };
    case 'cancelled':
    case 'back':
      // The typed name survives a trip back to the choice.
      return { ...state, step: 'choose', code: null, error: null };
    case 'offline':
      return { ...state, step: 'offline' };
    case 'username':
      return { ...state, username: action.value };
    case 'submitting':
      return { ...state, error: null };
    case 'welcome':
      return { ...state, welcomeName: action.name };
  }
}

/** The offline form accepts a name once it has three characters besides the surrounding spaces. */
export function offline_name_ready(username: string): boolean {
  return username.trim().length >= 3;
}

/** The core refuses a name with a command error whatever the reason: the rule is then recalled. */
export function offline_error_text(failure: unknown): string {
  return is_command_error(failure) ? OFFLINE_NAME_RULE : String(failure);
}

/** Whether closing the dialog now abandons a Microsoft attempt that the core must stop. */
export function closing_cancels_attempt(state: AccountFlow): boolean {
  return state.step === 'microsoft' && state.welcomeName === null;
}
