// A mode's news page, fetched while its strip is shown: at mount when the last fetch is old, then
// every five minutes, paused while the windows are hidden.
import { useEffect } from 'react';
import { LauncherApi } from '../../api/launcher_api';
import type { NewsPage } from '../../api/types';
import { use_launcher_store } from '../../store/launcher_store';
import { NEWS_MIN_AGE_MS, NEWS_POLL_MS } from './news_text';

const last_fetch = new Map<string, number>();

function fetch_news(modeId: string): void {
  const at = Date.now();
  last_fetch.set(modeId, at);
  LauncherApi.getModeNews(modeId).then(
    (page) => use_launcher_store.getState().setNews(modeId, page),
    () => {
      if (last_fetch.get(modeId) === at) last_fetch.delete(modeId);
    },
  );
}

function fetch_if_old(modeId: string): void {
  const at = last_fetch.get(modeId);
  if (at === undefined || Date.now() - at > NEWS_MIN_AGE_MS) fetch_news(modeId);
}

export function use_mode_news(modeId: string): NewsPage | undefined {
  useEffect(() => {
    let timer: ReturnType<typeof setInterval> | null = null;
    const start = () => {
      timer = setInterval(() => fetch_news(modeId), NEWS_POLL_MS);
    };
    const stop = () => {
      if (timer !== null) clearInterval(timer);
      timer = null;
    };
    fetch_if_old(modeId);
    start();
    const visibility = LauncherApi.onVisibility((visible) => {
      stop();
      if (!visible) return;
      fetch_if_old(modeId);
      start();
    });
    return () => {
      stop();
      void visibility.then((unlisten) => unlisten());
    };
  }, [modeId]);
  return use_launcher_store((state) => state.news[modeId]);
}
