// The list of the network's modes on the left: select one, reorder them by dragging or with Alt+arrows.
import { ChevronRight, CircleDashed, TriangleAlert } from 'lucide-react';
import { motion, Reorder, useDragControls } from 'motion/react';
import { useState, type KeyboardEvent } from 'react';
import type { GameMode } from '../../api/types';
import { LiveDot } from '../../components/LiveDot';
import { RollingNumber } from '../../components/RollingNumber';
import { use_launcher_store } from '../../store/launcher_store';
import { hide_picture, resolve_mode_art } from './mode_art';
import { moved_order, save_mode_order } from './mode_order';
import { rail_indicator, rail_status } from './mode_text';
import { use_mode_facts } from './use_mode_facts';

const HOVER_SPRING = { type: 'spring', stiffness: 500, damping: 32 } as const;

function StatusLine({ mode }: { mode: GameMode }) {
  const server = use_launcher_store((state) => state.serverState[mode.id]);
  const players = use_launcher_store((state) => state.players[mode.id]);
  const status = rail_status(mode, server, players);
  switch (status.kind) {
    case 'soon':
      return <span className="text-[var(--ink-3)]">Pas encore ouvert</span>;
    case 'maintenance':
      return (
        <span className="flex items-center gap-1.5 text-[var(--brand-amber)]">
          <TriangleAlert size={13} /> En maintenance
        </span>
      );
    case 'offline':
      return (
        <span className="flex items-center gap-1.5 text-[var(--ink-3)]">
          <CircleDashed size={11} /> Hors ligne
        </span>
      );
    case 'live':
      return (
        <span className="flex items-center gap-1.5 text-[var(--live)]">
          <LiveDot small />
          <RollingNumber value={status.count} /> connectés
        </span>
      );
    case 'unknown':
      return <span className="text-[var(--ink-3)]">Hors ligne</span>;
  }
}

function Indicator({ mode }: { mode: GameMode }) {
  const facts = use_mode_facts(mode);
  const updating = use_launcher_store((state) => state.backgroundUpdate?.modeId === mode.id);
  const indicator = rail_indicator(updating, facts);
  if (indicator === 'updating') {
    return (
      <motion.span
        role="status"
        aria-label={`Mise à jour de ${mode.name} en cours`}
        title="Mise à jour en cours"
        className="size-2.5 rounded-full bg-[var(--accent)]"
        style={{ ['--accent' as string]: mode.accent }}
        animate={{ opacity: [1, 0.35, 1] }}
        transition={{ duration: 1.4, repeat: Infinity }}
      />
    );
  }
  if (indicator === 'retry') return <span title="Mise à jour à relancer" className="size-2.5 rounded-full bg-[var(--brand-gold)]" />;
  return <ChevronRight size={18} className="text-[var(--ink-3)] opacity-0 transition-opacity group-hover:opacity-100" />;
}

function ModeTile({ mode, index, selected, intro, onKey }: { mode: GameMode; index: number; selected: boolean; intro: boolean; onKey: (event: KeyboardEvent, index: number) => void }) {
  const art = resolve_mode_art(mode);
  const select = use_launcher_store((state) => state.selectMode);
  const controls = useDragControls();
  const [dragging, set_dragging] = useState(false);
  return (
    <Reorder.Item
      value={mode.id}
      as="li"
      data-mode={mode.id}
      dragListener={false}
      dragControls={controls}
      onDragStart={() => set_dragging(true)}
      onDragEnd={() => {
        set_dragging(false);
        save_mode_order();
      }}
      // Drawn from the page's first frame: the entrance only slides the tile into place. Its delay is the
      // slide's alone: a drag lifts the tile at once.
      initial={intro ? { x: -18 } : false}
      animate={{ x: 0, scale: dragging ? 1.03 : 1, transition: { x: { delay: intro ? 0.7 + index * 0.07 : 0 } } }}
      className="relative list-none"
      // "none" rather than no value: motion keeps the last value of a style key that goes away.
      style={{ boxShadow: dragging ? 'var(--shadow)' : 'none', borderRadius: 18 }}
    >
      {selected && (
        <motion.span
          layoutId="rail-selection"
          className="absolute inset-y-3 left-0 w-[3px] rounded-full"
          style={{ background: mode.accent, boxShadow: `0 0 12px ${mode.accent}` }}
        />
      )}
      <motion.button
        type="button"
        aria-current={selected ? 'true' : undefined}
        className="group flex w-full cursor-grab items-center gap-3.5 rounded-[18px] p-2.5 text-left"
        style={{ background: selected ? 'linear-gradient(90deg, #fffbeb1f, #fffbeb08)' : undefined }}
        whileHover={{ x: 3 }}
        transition={HOVER_SPRING}
        onPointerDown={(event) => controls.start(event)}
        onClick={() => select(mode.id)}
        onKeyDown={(event) => onKey(event, index)}
      >
        <span
          className="flex size-[68px] shrink-0 items-center justify-center overflow-hidden rounded-2xl"
          style={{ background: `linear-gradient(135deg, ${mode.accent}, ${mode.accent}55)` }}
        >
          <img
            src={art.icon}
            alt=""
            onError={hide_picture}
            className="size-full object-cover"
            style={mode.available ? undefined : { filter: 'grayscale(0.45) brightness(0.72)', opacity: 0.75 }}
          />
        </span>
        <span className="flex min-w-0 flex-1 flex-col gap-0.5">
          <span className="flex items-center gap-2">
            <span className={`display truncate text-[18px] font-bold ${selected ? 'text-[var(--ink)]' : mode.available ? 'text-[var(--ink-2)]' : 'text-[var(--ink-3)]'}`}>
              {mode.name}
            </span>
            {art.badge && (
              <span className="rounded-full px-2 py-px text-[10.5px] font-bold text-[#120a10]" style={{ background: mode.accent }}>
                {art.badge}
              </span>
            )}
          </span>
          <span className="text-[12.5px]">
            <StatusLine mode={mode} />
          </span>
          <span className="sr-only">{mode.tagline}</span>
        </span>
        <Indicator mode={mode} />
      </motion.button>
    </Reorder.Item>
  );
}

export function ModeRail({ intro }: { intro: boolean }) {
  const modes = use_launcher_store((state) => state.modes);
  const selected = use_launcher_store((state) => state.selectedModeId);
  const reorder = use_launcher_store((state) => state.reorderModes);
  const ids = modes.map((mode) => mode.id);

  const on_key = (event: KeyboardEvent, index: number) => {
    if (!event.altKey || (event.key !== 'ArrowUp' && event.key !== 'ArrowDown')) return;
    event.preventDefault();
    const order = moved_order(ids, index, event.key === 'ArrowUp' ? -1 : 1);
    if (!order) return;
    reorder(order);
    save_mode_order();
  };

  return (
    <nav aria-labelledby="rail-heading" className="flex w-[300px] shrink-0 flex-col gap-3 overflow-hidden">
      <h2 id="rail-heading" className="display px-3 text-[13px] font-semibold uppercase tracking-[0.14em] text-[var(--ink-3)]">
        Jeux
      </h2>
      <Reorder.Group axis="y" values={ids} onReorder={reorder} className="flex flex-col gap-1.5 overflow-y-auto pr-1" aria-label="Jeux">
        {modes.map((mode, index) => (
          <ModeTile key={mode.id} mode={mode} index={index} selected={mode.id === selected} intro={intro} onKey={on_key} />
        ))}
      </Reorder.Group>
    </nav>
  );
}
