import { beforeEach, describe, expect, it, vi } from 'vitest';
import { answer, emit, reset_desktop_mock } from '../../api/__mocks__/desktop';
import { check_for_update, type DownloadEvent, type PendingUpdate } from '../../api/updater';
import { failure_text, INITIAL_FLOW, update_flow, type UpdateAction, type UpdateFlow } from './update_flow';

vi.mock('../../api/desktop');

function release(version: string): PendingUpdate {
  return { version, currentVersion: '0.1.16', date: null, body: null, rawJson: {}, downloadAndInstall: async () => {} };
}

function run(actions: UpdateAction[], from: UpdateFlow = INITIAL_FLOW): UpdateFlow {
  return actions.reduce(update_flow, from);
}

const event = (e: DownloadEvent): UpdateAction => ({ type: 'event', event: e });

describe('update flow', () => {
  it('offers a release once, and never one the player dismissed', () => {
    const offered = run([{ type: 'found', update: release('0.1.17') }]);
    expect(offered.phase).toBe('available');
    expect(run([{ type: 'found', update: release('0.1.18') }], offered).update?.version).toBe('0.1.17');

    const dismissed = run([{ type: 'dismiss' }], offered);
    expect(dismissed).toMatchObject({ phase: 'idle', dismissed: '0.1.17', update: null });
    expect(run([{ type: 'found', update: release('0.1.17') }], dismissed).phase).toBe('idle');
    expect(run([{ type: 'found', update: release('0.1.18') }], dismissed).phase).toBe('available');
  });

  it('counts the download in whole percents and shows 0 % until the end when the size is unknown', () => {
    const offered = run([{ type: 'found', update: release('0.1.17') }]);
    const known = run(
      [
        { type: 'download' },
        event({ event: 'Started', data: { contentLength: 3000 } }),
        event({ event: 'Progress', data: { chunkLength: 1000 } }),
      ],
      offered,
    );
    expect(known).toMatchObject({ phase: 'downloading', percent: 33 });
    expect(run([event({ event: 'Progress', data: { chunkLength: 5000 } })], known).percent).toBe(100);

    const unknown = run([{ type: 'download' }, event({ event: 'Started', data: {} })], offered);
    expect(run([event({ event: 'Progress', data: { chunkLength: 1000 } })], unknown).percent).toBe(0);
    expect(run([event({ event: 'Finished' })], unknown).percent).toBe(100);
  });

  it('keeps the release after a failure so that a retry downloads it again from zero', () => {
    const failed = run([
      { type: 'found', update: release('0.1.17') },
      { type: 'download' },
      event({ event: 'Started', data: { contentLength: 100 } }),
      event({ event: 'Progress', data: { chunkLength: 50 } }),
      { type: 'failed', error: 'update signature does not match the file' },
    ]);
    expect(failed).toMatchObject({ phase: 'error', error: 'update signature does not match the file', percent: 50 });
    expect(run([{ type: 'download' }], failed)).toMatchObject({ phase: 'downloading', error: null, percent: 0, received: 0 });
  });

  it('does nothing to download without an offered release', () => {
    expect(run([{ type: 'download' }])).toBe(INITIAL_FLOW);
  });
});

describe('failure text', () => {
  it('names a native error by its French title and keeps a framework refusal as it came', () => {
    expect(failure_text({ code: 'invalid_data', message: 'invalid data: update signature does not match the file' })).toBe(
      'Le serveur a renvoyé des données inattendues. Réessaie plus tard.',
    );
    expect(failure_text({ code: 'no_such_code', message: 'something' })).toBe('Le launcher a rencontré un problème.');
    expect(failure_text('update signature does not match the file')).toBe('update signature does not match the file');
  });
});

describe('updater bridge', () => {
  beforeEach(reset_desktop_mock);

  it('answers null when nothing newer is offered', async () => {
    answer('updater.check', () => null);
    expect(await check_for_update()).toBeNull();
  });

  it('passes the download events of the install to the caller, and only while it runs', async () => {
    answer('updater.check', () => ({ version: '0.1.17', currentVersion: '0.1.16', date: null, body: null, rawJson: {} }));
    answer('updater.download_and_install', () => {
      emit('tess://update-download', { event: 'Started', data: { contentLength: 10 } });
      emit('tess://update-download', { event: 'Finished' });
      return null;
    });
    const update = await check_for_update();
    const seen: DownloadEvent[] = [];
    await update?.downloadAndInstall((e) => seen.push(e));
    expect(seen.map((e) => e.event)).toEqual(['Started', 'Finished']);
    emit('tess://update-download', { event: 'Finished' });
    expect(seen).toHaveLength(2);
  });
});
