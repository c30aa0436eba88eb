// What the status area beside the play button shows: a failed operation's title, or a server state.
import type { ReactNode } from 'react';
import { LauncherApi } from '../../api/launcher_api';
import type { CommandError } from '../../api/types';
import { describe_command_error } from '../../errors/error_titles';

export function GameErrorNotice({ error }: { error: CommandError }) {
  const { title, detail } = describe_command_error(error);
  return (
    <div role="alert" className="flex min-w-0 flex-col gap-0.5">
      <span className="font-bold text-[#ffb4ad]">{title}</span>
      {detail && (
        <span title={detail} className="line-clamp-2 text-[13px] text-[var(--ink-2)]">
          {detail}
        </span>
      )}
      {error.code === 'game_crashed' && (
        <button
          type="button"
          className="self-start text-[13px] font-semibold text-[var(--brand-gold)] underline underline-offset-2"
          onClick={() => void LauncherApi.openConsole().catch(() => {})}
        >
          Ouvrir la console
        </button>
      )}
    </div>
  );
}

export function StatusNotice({ icon, colour, label }: { icon: ReactNode; colour: string; label: string }) {
  return (
    <div role="status" className="flex items-center gap-2 font-bold" style={{ color: colour }}>
      {icon}
      {label}
    </div>
  );
}
