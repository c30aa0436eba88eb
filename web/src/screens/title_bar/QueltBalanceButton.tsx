// The active player's currency balance, with a popover that leads to the store's top-up page.
import { ChevronDown, Plus } from 'lucide-react';
import { useRef, useState } from 'react';
import quelt from '../../../../icons/quelt.svg';
import { LauncherApi } from '../../api/launcher_api';
import { Button } from '../../components/Button';
import { use_popover_escape } from '../../components/escape_layer';
import { format_grouped } from '../../components/format';
import { STORE_WINDOW_LABEL, STORE_WINDOW_TITLE, store_page_url } from '../../main/network_links';
import { use_outside_press } from '../../components/outside_press';

export function QueltIcon({ size }: { size: number }) {
  return (
    <img
      src={quelt}
      alt=""
      aria-hidden="true"
      draggable={false}
      width={size}
      height={size}
      className="shrink-0 drop-shadow-[0_0_6px_#4aa3ff99]"
    />
  );
}

export function QueltBalanceButton({ value, username }: { value: number; username: string | null }) {
  const [open, set_open] = useState(false);
  const area = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const popover = useRef<HTMLDivElement>(null);
  const close = () => set_open(false);
  use_popover_escape(open, { trigger: button, content: popover }, close);
  use_outside_press(open, [area], close);
  const grouped = format_grouped(value);

  const top_up = () => {
    close();
    LauncherApi.openWeb(STORE_WINDOW_LABEL, store_page_url(username, 'quelt'), STORE_WINDOW_TITLE).catch((failure) =>
      console.error('store page refused', failure),
    );
  };

  return (
    <div ref={area} className="relative">
      <button
        ref={button}
        type="button"
        aria-label={`${grouped} Quelt`}
        aria-expanded={open}
        className="flex h-9 items-center gap-1.5 rounded-xl px-2 text-[13px] font-semibold text-[var(--ink)] hover:bg-[var(--glass-hi)]"
        onClick={() => set_open((was) => !was)}
      >
        <QueltIcon size={18} />
        {grouped}
        <ChevronDown size={14} className="text-[var(--ink-3)]" />
      </button>
      {open && (
        <div
          ref={popover}
          role="dialog"
          aria-label="Mes Quelt"
          className="glass absolute right-0 top-[calc(100%+8px)] z-40 flex w-[256px] flex-col items-center gap-2 rounded-2xl p-5 text-center uncomposited:bg-[#140a12]"
        >
          <QueltIcon size={40} />
          <div className="display text-[28px] font-bold text-[var(--ink)]">{grouped}</div>
          <div className="text-[13px] text-[var(--ink-3)]">{username ? `Quelt de ${username}` : 'Quelt'}</div>
          {/* Narrower side padding than a button's own: the icon and the label fill the popover's width. */}
          <Button variant="primary" className="mt-2 w-full px-3" onClick={top_up}>
            <Plus size={16} /> Recharger mes Quelt
          </Button>
        </div>
      )}
    </div>
  );
}
