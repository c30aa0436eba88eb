// How the main window keeps its store current: the event subscriptions and the start-up reads, the
// install-state refresh, and the two polls of network data that pause while the windows are hidden.
import { useEffect, useState } from 'react';
import { LauncherApi } from '../api/launcher_api';
import { use_launcher_store } from '../store/launcher_store';

export const COUNTS_POLL_MS = 20_000;
export const TESSALY_ACCOUNT_POLL_MS = 60_000;
/** How long the first render waits for the start-up reads. */
export const FIRST_FRAME_WAIT_MS = 300;

const store = () => use_launcher_store.getState();

function log(what: string) {
  return (failure: unknown) => console.error(what, failure);
}

function load_modes(): void {
  LauncherApi.getModes().then(store().setModes, log('modes could not be read'));
}

/**
 * The store's subscriptions to the shell's events, made before the start-up reads: what the shell tells
 * while they are out is folded in as it comes. Once they are in place, the game state the shell holds (a
 * game it took over) is read, unless an event told one first. They last as long as the page.
 */
export function follow_launcher_events(): void {
  const subscriptions = [
    LauncherApi.onProgress((event) => store().applyProgress(event)),
    LauncherApi.onGameState((payload) => store().applyGameState(payload)),
    LauncherApi.onModesChanged(load_modes),
  ];
  void Promise.all(subscriptions).then(() =>
    LauncherApi.getGame().then((game) => {
      if (game && store().game === null) store().applyGameState(game);
    }, log('game state could not be read')),
  );
}

/**
 * The three start-up reads, begun before the page's first render so that its first frame already shows
 * the modes, the account and the settings; the promise settles once all three have settled, or at the
 * first failure (logged).
 */
export function read_start_up(): Promise<void> {
  const reads = [
    LauncherApi.getModes().then(store().setModes),
    LauncherApi.getAccounts().then(store().setAccounts),
    LauncherApi.getSettings().then(store().setSettings),
  ];
  for (const read of reads) read.catch(log('start-up read failed'));
  return Promise.all(reads).then(
    () => undefined,
    () => undefined,
  );
}

/**
 * When the page renders first: once the start-up reads have settled (the shell answers them from memory
 * within milliseconds, and the first frame then draws the main screen with its modes rather than an empty
 * one redrawn at once), or after FIRST_FRAME_WAIT_MS all the same: a read that does not answer never keeps
 * the window without its title bar.
 */
export function first_frame(reads: Promise<void>): Promise<void> {
  return Promise.race([reads, new Promise<void>((done) => setTimeout(done, FIRST_FRAME_WAIT_MS))]);
}

/** True once the start-up reads have settled. */
export function use_start_up(reads: Promise<void>): boolean {
  const [loaded, set_loaded] = useState(false);
  useEffect(() => {
    let live = true;
    void reads.then(() => {
      if (live) set_loaded(true);
    });
    return () => {
      live = false;
    };
  }, [reads]);
  return loaded;
}

/** The ids of the store's modes as a sorted set, so that a reorder keeps the same key. */
export function use_mode_set_key(): string {
  return use_launcher_store((state) =>
    state.modes
      .map((mode) => mode.id)
      .sort()
      .join('\n'),
  );
}

export function refresh_install_state(): void {
  for (const mode of store().modes) {
    LauncherApi.getInstallStatus(mode.id).then(
      (status) => store().setInstallStatus(mode.id, status),
      log(`install status of ${mode.id} could not be read`),
    );
    LauncherApi.getPlaytime(mode.id).then(
      (ms) => store().setPlaytime(mode.id, ms),
      () => {},
    );
  }
}

export function use_install_refresh(): void {
  const mode_set = use_mode_set_key();
  const stopped = use_launcher_store((state) => state.game?.state === 'stopped');
  const updating = use_launcher_store((state) => state.backgroundUpdate !== null);
  useEffect(() => {
    if (mode_set !== '') refresh_install_state();
  }, [mode_set]);
  useEffect(() => {
    if (stopped) refresh_install_state();
  }, [stopped]);
  useEffect(() => {
    if (!updating) refresh_install_state();
  }, [updating]);
}

/**
 * Runs `pass` at once and then every `period` ms while the windows are shown. `pass` gets a
 * liveness test, so answers that arrive after the poll was torn down are dropped.
 */
export function run_visible_poll(pass: (live: () => boolean) => void, period: number): () => void {
  let live = true;
  let timer: ReturnType<typeof setInterval> | null = null;
  const is_live = () => live;
  const start = () => {
    pass(is_live);
    timer = setInterval(() => pass(is_live), period);
  };
  const stop_timer = () => {
    if (timer !== null) clearInterval(timer);
    timer = null;
  };
  start();
  const visibility = LauncherApi.onVisibility((visible) => {
    stop_timer();
    if (visible && live) start();
  });
  return () => {
    live = false;
    stop_timer();
    void visibility.then((stop) => stop());
  };
}

function counts_pass(live: () => boolean): void {
  LauncherApi.getPlayerCounts().then(
    (view) => {
      if (!live()) return;
      store().setPlayers(view.players);
      store().setServerState(view.status);
    },
    () => {
      if (!live()) return;
      store().setPlayers({});
      store().setServerState({});
    },
  );
  LauncherApi.getDiscordOnline().then(
    (count) => {
      if (live()) store().setDiscordOnline(count);
    },
    () => {},
  );
  LauncherApi.getFeed().then(
    (feed) => {
      if (live()) store().setFeed(feed);
    },
    () => {},
  );
}

/** Player counts, server states, the Discord count and the feed, every 20 s while shown. */
export function poll_network_counts(): () => void {
  return run_visible_poll(counts_pass, COUNTS_POLL_MS);
}

export function use_network_poll(): void {
  const mode_set = use_mode_set_key();
  useEffect(() => {
    if (mode_set === '') return;
    return poll_network_counts();
  }, [mode_set]);
}

/** The network profile of a Microsoft account, every minute while shown. */
export function poll_tessaly_account(uuid: string): () => void {
  return run_visible_poll((live) => {
    LauncherApi.getTessalyAccount(uuid).then(
      (link) => {
        if (live()) store().setTessaly({ uuid, profile: link.state === 'member' ? link.profile : null });
      },
      (failure) => console.warn('tessaly account refresh failed', failure),
    );
  }, TESSALY_ACCOUNT_POLL_MS);
}

export function use_tessaly_account_poll(): void {
  const uuid = use_launcher_store((state) => state.activeAccount()?.uuid ?? null);
  const kind = use_launcher_store((state) => state.activeAccount()?.kind ?? null);
  useEffect(() => {
    if (uuid === null || kind !== 'microsoft') {
      store().setTessaly(null);
      return;
    }
    return poll_tessaly_account(uuid);
  }, [uuid, kind]);
}
