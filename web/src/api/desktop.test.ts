import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { invoke, listen, scheme_src, window_operation } from './desktop';

type Message = { cmd: string; args: Record<string, unknown>; call?: string } | { cancel: string };
type Post = (message: Message) => Promise<unknown>;

function install_native(post: Post) {
  const postMessage = vi.fn(post);
  window.webkit = { messageHandlers: { tess: { postMessage } } };
  return postMessage;
}

afterEach(() => {
  delete window.webkit;
});

describe('calls over the bridge', () => {
  it('sends the command and its argument object, and resolves with the answer of the envelope', async () => {
    const post = install_native(async () => ({ ok: [{ id: 'sky' }] }));
    await expect(invoke('get_modes')).resolves.toEqual([{ id: 'sky' }]);
    await expect(invoke('play', { modeId: 'sky' })).resolves.toEqual([{ id: 'sky' }]);
    expect(post.mock.calls).toEqual([[{ cmd: 'get_modes', args: {} }], [{ cmd: 'play', args: { modeId: 'sky' } }]]);
  });

  it('resolves null answers as null', async () => {
    install_native(async () => ({ ok: null }));
    await expect(invoke('stop_game')).resolves.toBeNull();
  });

  it.each([
    ['a command error', { err: { code: 'busy', message: 'sky is installing' } }, { code: 'busy', message: 'sky is installing' }],
    ['a framework text', { err: 'Command Play not found' }, 'Command Play not found'],
  ])('rejects with %s as the native side gave it', async (_, reply, rejection) => {
    install_native(async () => reply);
    await expect(invoke('x')).rejects.toEqual(rejection);
  });

  it('turns a rejected native promise, a malformed reply and a missing bridge into plain texts', async () => {
    install_native(async () => {
      throw new Error('handler gone');
    });
    await expect(invoke('get_game')).rejects.toBe('handler gone');
    install_native(async () => 42);
    await expect(invoke('get_game')).rejects.toBe('malformed reply to get_game');
    delete window.webkit;
    await expect(invoke('get_game')).rejects.toMatch(/bridge unavailable/);
  });

  it('names a call that a signal may give up, and asks the native side to give it up once the signal aborts', async () => {
    let answer: (reply: unknown) => void = () => {};
    const post = install_native((message) =>
      'cancel' in message ? Promise.resolve({ ok: null }) : new Promise((resolve) => (answer = resolve)),
    );
    const name_of = (index: number) => (post.mock.calls[index]?.[0] as { call: string }).call;
    const reading = new AbortController();
    const pending = invoke('mods_project', { modeId: 'sky', project: 'P1' }, reading.signal);
    reading.abort();
    answer({ err: { code: 'cancelled', message: 'cancelled' } });
    await expect(pending).rejects.toEqual({ code: 'cancelled', message: 'cancelled' });

    // A signal aborted before the call gives it up at once; one aborted after the answer gives nothing up.
    const gone = new AbortController();
    gone.abort();
    const early = invoke('mods_overview', { modeId: 'sky' }, gone.signal);
    answer({ ok: null });
    await early;
    const done = new AbortController();
    const answered = invoke('mods_updates', { modeId: 'sky' }, done.signal);
    answer({ ok: {} });
    await answered;
    done.abort();

    expect(post.mock.calls.map(([message]) => message)).toEqual([
      { cmd: 'mods_project', args: { modeId: 'sky', project: 'P1' }, call: expect.any(String) },
      { cancel: name_of(0) },
      { cmd: 'mods_overview', args: { modeId: 'sky' }, call: expect.any(String) },
      { cancel: name_of(2) },
      { cmd: 'mods_updates', args: { modeId: 'sky' }, call: expect.any(String) },
    ]);
    expect(new Set([name_of(0), name_of(2), name_of(4)]).size).toBe(3);
  });

  it('asks for window operations by name on the calling window', async () => {
    const post = install_native(async () => ({ ok: true }));
    await expect(window_operation<boolean>('is_maximized')).resolves.toBe(true);
    expect(post).toHaveBeenCalledWith({ cmd: 'window.is_maximized', args: {} });
  });
});

describe('events from the native side', () => {
  let stops: (() => void)[] = [];
  beforeEach(() => {
    stops = [];
  });
  afterEach(() => stops.forEach((stop) => stop()));

  it('reach every listener of their name until it unsubscribes', async () => {
    const first = vi.fn();
    const second = vi.fn();
    const other = vi.fn();
    stops.push(await listen('tess://progress', first), await listen('tess://game-log', other));
    const stop_second = await listen('tess://progress', second);
    window.__tess_event?.('tess://progress', { kind: 'finished', background: false });
    stop_second();
    window.__tess_event?.('tess://progress', { kind: 'finished', background: true });
    expect(first.mock.calls).toEqual([[{ kind: 'finished', background: false }], [{ kind: 'finished', background: true }]]);
    expect(second).toHaveBeenCalledTimes(1);
    expect(other).not.toHaveBeenCalled();
  });

  it('keep going to the other listeners when one of them throws', async () => {
    const after = vi.fn();
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    stops.push(
      await listen('tess://modes-changed', () => {
        throw new Error('screen fault');
      }),
      await listen('tess://modes-changed', after),
    );
    expect(() => window.__tess_event?.('tess://modes-changed', null)).not.toThrow();
    expect(after).toHaveBeenCalledWith(null);
    error.mockRestore();
  });

  it('are registered once per subscription, even for the same callback', async () => {
    const callback = vi.fn();
    const stop_a = await listen('tess://visibility', callback);
    stops.push(await listen('tess://visibility', callback));
    stop_a();
    stop_a();
    window.__tess_event?.('tess://visibility', { visible: true });
    expect(callback).toHaveBeenCalledTimes(1);
  });
});

describe('scheme addresses', () => {
  it('percent-encode the whole path once', () => {
    expect(scheme_src('tess-art', 'https://web.example/art/sky icon.png?v=2')).toBe(
      'tess-art://localhost/https%3A%2F%2Fweb.example%2Fart%2Fsky%20icon.png%3Fv%3D2',
    );
  });
});
