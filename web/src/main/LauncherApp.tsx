// The main window: its title bar and the list of the network's modes.
import { useEffect } from 'react';
import { art_url } from '../api/helpers';
import { LauncherApi } from '../api/launcher_api';
import type { GameMode } from '../api/types';
import { WindowButtons } from '../components/WindowButtons';
import { use_launcher_store } from '../store/launcher_store';

function load_modes(): void {
  LauncherApi.getModes().then(use_launcher_store.getState().setModes, (failure) =>
    console.error('modes could not be read', failure),
  );
}

function ModeRow({ mode }: { mode: GameMode }) {
  return (
    <li className="glass flex items-center gap-4 rounded-2xl p-3" data-mode={mode.id}>
      <img src={art_url(mode.art.icon)} alt="" width={48} height={48} className="size-12 rounded-xl object-cover" />
      <div className="min-w-0">
        <div className="display text-[17px] font-bold">{mode.name}</div>
        <div className="truncate text-[13px] text-[var(--ink-3)]">{mode.tagline}</div>
      </div>
    </li>
  );
}

export function LauncherApp() {
  const modes = use_launcher_store((state) => state.modes);

  useEffect(() => {
    load_modes();
    const unlisten = LauncherApi.onModesChanged(load_modes);
    return () => void unlisten.then((stop) => stop());
  }, []);

  return (
    <div className="flex h-full flex-col">
      <header data-drag-region className="flex h-[54px] shrink-0 items-center justify-between px-4 text-[var(--ink-2)]">
        <span data-drag-region className="display text-[15px] font-bold text-[var(--ink)]">
          Tessaly
        </span>
        <WindowButtons />
      </header>
      <main className="flex-1 overflow-auto px-7 pb-8 pt-4">
        <ul className="flex max-w-[520px] flex-col gap-3" aria-label="Modes">
          {modes.map((mode) => (
            <ModeRow key={mode.id} mode={mode} />
          ))}
        </ul>
      </main>
    </div>
  );
}
