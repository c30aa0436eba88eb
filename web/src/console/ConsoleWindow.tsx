// The game console: the lines the game writes, newest at the bottom, with a filter, copy and clear,
// and the state of the current game operation in the title bar.
import { ArrowDown, Copy, Trash2 } from 'lucide-react';
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { LauncherApi } from '../api/launcher_api';
import { is_busy_state } from '../api/helpers';
import type { GameStatePayload } from '../api/types';
import { IconButton } from '../components/IconButton';
import { LiveDot } from '../components/LiveDot';
import { WindowButtons } from '../components/WindowButtons';
import { describe_command_error } from '../errors/error_titles';
import {
  append_lines,
  apply_game_state,
  console_state_text,
  filter_lines,
  is_following,
  line_tone,
  type ConsoleState,
} from './console_lines';

const TONE_COLOURS = {
  stderr: 'text-[var(--brand-gold)]',
  alarm: 'text-[#ffb4ad]',
  normal: 'text-[var(--ink-2)]',
} as const;

function use_console_feed(): [ConsoleState, (change: (state: ConsoleState) => ConsoleState) => void] {
  const [state, set_state] = useState<ConsoleState>({ lines: [], game: null });
  useEffect(() => {
    let live = true;
    let state_seen = false;
    const subscriptions = Promise.all([
      LauncherApi.onGameLog((batch) => set_state((held) => ({ ...held, lines: append_lines(held.lines, batch) }))),
      LauncherApi.onGameState((payload) => {
        if (!payload.background) state_seen = true;
        set_state((held) => apply_game_state(held, payload));
      }),
    ]);
    void subscriptions.then(() =>
      LauncherApi.getGame().then(
        (game) => {
          if (live && game && !state_seen) set_state((held) => ({ ...held, game }));
        },
        () => {},
      ),
    );
    return () => {
      live = false;
      void subscriptions.then((stops) => stops.forEach((stop) => stop()));
    };
  }, []);
  return [state, set_state];
}

/** Why the last operation ended, in the page's words for its error. */
function StopReason({ game }: { game: GameStatePayload | null }) {
  if (game?.state !== 'stopped' || !game.error) return null;
  return (
    <p role="alert" data-testid="console-reason" className="shrink-0 border-b border-[var(--line)] px-3 py-1.5 text-[12.5px] font-semibold text-[#ffb4ad]">
      {describe_command_error(game.error).title}
    </p>
  );
}

function StateLabel({ game }: { game: GameStatePayload | null }) {
  const running = game?.state === 'running';
  const colour = running ? 'text-[var(--live)]' : is_busy_state(game?.state) ? 'text-[var(--brand-gold)]' : 'text-[var(--ink-3)]';
  return (
    <span data-drag-region data-testid="console-state" className={`flex items-center gap-2 text-[12px] font-medium ${colour}`}>
      {running && <LiveDot />}
      {console_state_text(game)}
    </span>
  );
}

export function ConsoleWindow() {
  const [{ lines, game }, set_state] = use_console_feed();
  const [filter, set_filter] = useState('');
  const [follow, set_follow] = useState(true);
  const view = useRef<HTMLDivElement>(null);
  const shown = filter_lines(lines, filter);

  useLayoutEffect(() => {
    const element = view.current;
    if (follow && element) element.scrollTop = element.scrollHeight;
  }, [lines.length, follow]);

  const copy_all = () => {
    void navigator.clipboard?.writeText(lines.map((line) => line.line).join('\n')).catch(() => {});
  };

  return (
    <div className="flex h-full flex-col bg-[var(--bg-0)] text-[var(--ink)]">
      <header data-drag-region className="flex h-[44px] shrink-0 items-center justify-between gap-3 border-b border-[var(--line)] px-3">
        <div data-drag-region className="flex min-w-0 items-center gap-3">
          <span data-drag-region className="display text-[13px] font-semibold text-[var(--ink-2)]">
            Console du jeu
          </span>
          <StateLabel game={game} />
        </div>
        <div className="flex items-center gap-1">
          <input
            id="console-filter"
            className="search-field mr-1 text-[12px]"
            style={{ height: 28, width: 160, padding: '0 10px', borderRadius: 8 }}
            placeholder="Filtrer…"
            aria-label="Filtrer"
            value={filter}
            onChange={(event) => set_filter(event.target.value)}
          />
          <IconButton label="Copier tout" onClick={copy_all}>
            <Copy size={15} />
          </IconButton>
          <IconButton label="Vider" onClick={() => set_state((held) => ({ ...held, lines: [] }))}>
            <Trash2 size={15} />
          </IconButton>
          <span className="mx-1 h-5 w-px bg-[var(--line)]" aria-hidden="true" />
          <WindowButtons />
        </div>
      </header>
      <StopReason game={game} />
      <div
        ref={view}
        role="log"
        className="console-log relative flex-1 overflow-auto px-4 py-3"
        onScroll={(event) => {
          const element = event.currentTarget;
          set_follow(is_following(element.scrollHeight, element.scrollTop, element.clientHeight));
        }}
      >
        {lines.length === 0 ? (
          <p className="text-[var(--ink-3)]">En attente de la sortie du jeu…</p>
        ) : shown.length === 0 ? (
          <p className="text-[var(--ink-3)]">Aucune ligne ne correspond au filtre.</p>
        ) : (
          shown.map((line, index) => (
            <div key={index} data-stream={line.stream} className={TONE_COLOURS[line_tone(line)]}>
              {line.line}
            </div>
          ))
        )}
      </div>
      {!follow && (
        <button
          type="button"
          className="fixed bottom-4 right-6 flex items-center gap-1.5 rounded-full bg-[var(--brand-orange)] px-3 py-1.5 text-[12px] font-semibold text-[#120a10]"
          onClick={() => set_follow(true)}
        >
          <ArrowDown size={14} /> Suivre la sortie
        </button>
      )}
    </div>
  );
}
