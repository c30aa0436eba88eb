// The desktop's updater as the page drives it: a check that offers a newer release (or null), its
// download-and-install with progress, and the restart of the launcher.
import { invoke, listen } from './desktop';

export type DownloadEvent =
  | { event: 'Started'; data: { contentLength?: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

interface ReleaseInfo {
  version: string;
  currentVersion: string;
  date: string | null;
  body: string | null;
  rawJson: unknown;
}

export interface PendingUpdate extends ReleaseInfo {
  downloadAndInstall(on_event: (event: DownloadEvent) => void): Promise<void>;
}

const DOWNLOAD_EVENT = 'tess://update-download';

export async function check_for_update(): Promise<PendingUpdate | null> {
  const release = await invoke<ReleaseInfo | null>('updater.check');
  if (release === null) return null;
  return {
    ...release,
    async downloadAndInstall(on_event) {
      const unlisten = await listen(DOWNLOAD_EVENT, (payload) => on_event(payload as DownloadEvent));
      try {
        await invoke<null>('updater.download_and_install');
      } finally {
        unlisten();
      }
    },
  };
}

export async function restart_app(): Promise<void> {
  await invoke<null>('process.restart');
}
