import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { answer, calls, emit, listener_count, reset_desktop_mock } from '../api/__mocks__/desktop';
import type { AccountLink, AccountsView, GameMode, PlayersView, Settings, TessalyProfile } from '../api/types';
import { initial_launcher_state, use_launcher_store } from '../store/launcher_store';
import { COUNTS_POLL_MS, poll_network_counts, poll_tessaly_account, read_start_up, TESSALY_ACCOUNT_POLL_MS } from './launcher_sync';

vi.mock('../api/desktop');

const store = () => use_launcher_store.getState();
const asked = (cmd: string) => calls.filter((call) => call.cmd === cmd).length;
const settle = () => vi.advanceTimersByTimeAsync(0);

const counts: PlayersView = { players: { sky: 12 }, status: { sky: 'online', cave: 'maintenance' } };

beforeEach(() => {
  vi.useFakeTimers();
  reset_desktop_mock();
  use_launcher_store.setState(initial_launcher_state());
  answer('get_player_counts', () => counts);
  answer('get_discord_online', () => 321);
  answer('get_feed', () => []);
});
afterEach(() => vi.useRealTimers());

describe('start-up reads', () => {
  const modes = [{ id: 'sky', name: 'Sky' }, { id: 'cave', name: 'Cave' }] as GameMode[];
  const accounts: AccountsView = { active: null, accounts: [{ kind: 'offline', username: 'Zoé', uuid: 'u1' }] };
  const settings = { closeToTray: false } as unknown as Settings;

  // The page renders once they settle: its first frame must find the modes (one of them selected, for the
  // panel), the accounts and the settings in the store.
  it('fill the store before they settle', async () => {
    answer('get_modes', () => modes);
    answer('get_accounts', () => accounts);
    answer('get_settings', () => settings);
    await read_start_up();
    expect(store().modes).toEqual(modes);
    expect(store().selectedModeId).toBe('sky');
    expect(store().accounts).toEqual(accounts);
    expect(store().settings).toEqual(settings);
  });

  it('settle at the first failure, logged, so that the page still renders', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    answer('get_modes', () => modes);
    answer('get_accounts', () => new Promise<AccountsView>(() => {}));
    answer('get_settings', () => {
      throw { code: 'io', message: 'unreadable' };
    });
    await read_start_up();
    expect(error).toHaveBeenCalledWith('start-up read failed', { code: 'io', message: 'unreadable' });
    expect(store().modes).toEqual(modes);
    error.mockRestore();
  });
});

describe('network poll', () => {
  it('polls at once and every 20 s, pauses while hidden and polls at once when shown again', async () => {
    const stop = poll_network_counts();
    await settle();
    expect(store().players).toEqual({ sky: 12 });
    expect(store().serverState).toEqual(counts.status);
    expect(store().discordOnline).toBe(321);
    await vi.advanceTimersByTimeAsync(COUNTS_POLL_MS);
    expect(asked('get_player_counts')).toBe(2);

    emit('tess://visibility', { visible: false });
    await vi.advanceTimersByTimeAsync(COUNTS_POLL_MS * 3);
    expect(asked('get_player_counts')).toBe(2);
    emit('tess://visibility', { visible: true });
    await settle();
    expect(asked('get_player_counts')).toBe(3);

    stop();
    await vi.advanceTimersByTimeAsync(COUNTS_POLL_MS * 3);
    expect(asked('get_player_counts')).toBe(3);
    expect(listener_count('tess://visibility')).toBe(0);
  });

  it('clears counts and states on failure but keeps the last Discord count', async () => {
    const stop = poll_network_counts();
    await settle();
    answer('get_player_counts', () => {
      throw { code: 'network', message: 'down' };
    });
    answer('get_discord_online', () => {
      throw { code: 'network', message: 'down' };
    });
    await vi.advanceTimersByTimeAsync(COUNTS_POLL_MS);
    expect(store().players).toEqual({});
    expect(store().serverState).toEqual({});
    expect(store().discordOnline).toBe(321);
    stop();
  });

  it('drops answers that arrive after the poll was torn down', async () => {
    let release: (view: PlayersView) => void = () => {};
    answer('get_player_counts', () => new Promise<PlayersView>((resolve) => (release = resolve)));
    const stop = poll_network_counts();
    stop();
    release(counts);
    await settle();
    expect(store().players).toEqual({});
  });
});

describe('network profile poll', () => {
  const profile = { uuid: 'u1', name: 'Max', quelt: 1500 } as TessalyProfile;

  it('keeps the profile of a member, null otherwise, and the old value on failure', async () => {
    let link: AccountLink = { state: 'member', profile };
    answer('get_tessaly_account', () => link);
    const stop = poll_tessaly_account('u1');
    await settle();
    expect(store().tessaly).toEqual({ uuid: 'u1', profile });

    answer('get_tessaly_account', () => {
      throw { code: 'network', message: 'down' };
    });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await vi.advanceTimersByTimeAsync(TESSALY_ACCOUNT_POLL_MS);
    expect(store().tessaly).toEqual({ uuid: 'u1', profile });
    expect(warn).toHaveBeenCalledWith('tessaly account refresh failed', { code: 'network', message: 'down' });
    warn.mockRestore();

    link = { state: 'notMember' };
    answer('get_tessaly_account', () => link);
    await vi.advanceTimersByTimeAsync(TESSALY_ACCOUNT_POLL_MS);
    expect(store().tessaly).toEqual({ uuid: 'u1', profile: null });
    stop();
  });
});
