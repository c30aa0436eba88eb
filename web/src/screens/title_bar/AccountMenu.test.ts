import { describe, expect, it } from 'vitest';
import { shown_balance } from './AccountMenu';

describe('balance', () => {
  it('shows only the profile read for the account still active', () => {
    const read = { uuid: 'a', profile: { quelt: 1500 } };
    expect(shown_balance(read, 'a')).toBe(1500);
    expect(shown_balance(read, 'b')).toBeNull();
    expect(shown_balance({ uuid: 'a', profile: null }, 'a')).toBeNull();
    expect(shown_balance(null, 'a')).toBeNull();
  });
});
