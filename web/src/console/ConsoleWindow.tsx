// The game console: the lines the running game writes, newest at the bottom.
import { useEffect, useState } from 'react';
import { LauncherApi } from '../api/launcher_api';
import type { LogLine } from '../api/types';
import { WindowButtons } from '../components/WindowButtons';

export const CONSOLE_MAX_LINES = 3000;

export function ConsoleWindow() {
  const [lines, set_lines] = useState<LogLine[]>([]);

  useEffect(() => {
    const unlisten = LauncherApi.onGameLog((batch) => set_lines((held) => [...held, ...batch].slice(-CONSOLE_MAX_LINES)));
    return () => void unlisten.then((stop) => stop());
  }, []);

  return (
    <div className="flex h-full flex-col">
      <header data-drag-region className="flex h-[44px] shrink-0 items-center justify-between border-b border-[var(--line)] px-3">
        <span data-drag-region className="display text-[13px] font-semibold text-[var(--ink-2)]">
          Console du jeu
        </span>
        <WindowButtons />
      </header>
      <div className="console-log flex-1 overflow-auto px-4 py-3" role="log">
        {lines.length === 0 ? (
          <p className="text-[var(--ink-3)]">En attente de la sortie du jeu…</p>
        ) : (
          lines.map((line, index) => (
            <div key={index} data-stream={line.stream} className={line.stream === 'stderr' ? 'text-[var(--brand-gold)]' : 'text-[var(--ink-2)]'}>
              {line.line}
            </div>
          ))
        )}
      </div>
    </div>
  );
}
