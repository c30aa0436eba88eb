import { describe, expect, it } from 'vitest';
import type { DeviceCodeView } from '../../../api/types';
import { ms_login_error_text } from '../../../errors/error_titles';
import {
  INITIAL_ACCOUNT_FLOW,
  OFFLINE_NAME_RULE,
  account_flow,
  closing_cancels_attempt,
  offline_error_text,
  offline_name_ready,
  type AccountAction,
  type AccountFlow,
} from './account_flow';

const CODE: DeviceCodeView = {
  userCode: 'ABCD-EFGH',
  verificationUri: 'https://microsoft.example/link',
  directUri: 'https://microsoft.example/link?otc=ABCD-EFGH',
  expiresInSecs: 900,
};

function run(actions: AccountAction[], from: AccountFlow = INITIAL_ACCOUNT_FLOW): AccountFlow {
  return actions.reduce(account_flow, from);
}

describe('sign-in attempt states', () => {
  it('shows the code of a started attempt and keeps it when the attempt fails', () => {
    const failed = run([
      { type: 'startMicrosoft' },
      { type: 'code', code: CODE },
      { type: 'failed', error: ms_login_error_text({ code: 'account', message: 'expired' }) },
    ]);
    expect(failed).toMatchObject({ step: 'microsoft', code: CODE });
    expect(failed.error).toBe("Microsoft n'a pas validé ce compte. Vérifie qu'il possède Minecraft Java Edition.");
    expect(closing_cancels_attempt(failed)).toBe(true);

    // A new attempt goes through the choice again and starts without the old error.
    const again = run([{ type: 'back' }, { type: 'startMicrosoft' }], failed);
    expect(again).toMatchObject({ step: 'microsoft', code: null, error: null });
  });

  it('goes back to the choice when the core reports the attempt cancelled', () => {
    const state = run([{ type: 'startMicrosoft' }, { type: 'code', code: CODE }, { type: 'cancelled' }]);
    expect(state).toEqual(INITIAL_ACCOUNT_FLOW);
    expect(closing_cancels_attempt(state)).toBe(false);
  });

  it('does not cancel an attempt that already added its account', () => {
    const done = run([{ type: 'startMicrosoft' }, { type: 'code', code: CODE }, { type: 'welcome', name: 'Zoé' }]);
    expect(done.welcomeName).toBe('Zoé');
    expect(closing_cancels_attempt(done)).toBe(false);
  });

  it('keeps the typed name on the way back from the offline form, and forgets everything on reset', () => {
    const typed = run([{ type: 'offline' }, { type: 'username', value: 'Alex' }, { type: 'back' }]);
    expect(typed).toMatchObject({ step: 'choose', username: 'Alex' });
    expect(run([{ type: 'failed', error: 'x' }, { type: 'reset' }], typed)).toEqual(INITIAL_ACCOUNT_FLOW);
  });

  it('clears the error when an offline name is submitted again', () => {
    const state = run([{ type: 'offline' }, { type: 'failed', error: OFFLINE_NAME_RULE }, { type: 'submitting' }]);
    expect(state.error).toBeNull();
  });
});

describe('offline name', () => {
  it.each([
    ['  ab  ', false],
    [' abc ', true],
    ['ab', false],
    ['abc', true],
    ['', false],
  ])('"%s" ready: %s', (name, ready) => {
    expect(offline_name_ready(name)).toBe(ready);
  });

  it('recalls the name rule for any refusal of the core and shows other failures as text', () => {
    expect(offline_error_text({ code: 'invalid_data', message: 'bad name' })).toBe(OFFLINE_NAME_RULE);
    expect(offline_error_text({ code: 'io', message: 'disk' })).toBe(OFFLINE_NAME_RULE);
    expect(offline_error_text('native bridge unavailable')).toBe('native bridge unavailable');
  });
});
