// The selected mode: its title, tagline, playtime and update line, news, and the row of actions
// with the status area.
import { Boxes, Check, Clock, TriangleAlert, Unplug } from 'lucide-react';
import { AnimatePresence, motion } from 'motion/react';
import { useState, type ReactNode } from 'react';
import type { GameMode } from '../../api/types';
import { Button } from '../../components/Button';
import { useDialogs } from '../../main/dialog_state';
import { use_launcher_store } from '../../store/launcher_store';
import { MediaStrip } from '../news/MediaStrip';
import { hide_picture, mode_accent_style, resolve_mode_art } from './mode_art';
import { format_playtime, status_area } from './mode_text';
import { ModeMenu } from './ModeMenu';
import { GameErrorNotice, StatusNotice } from './notices';
import { PlayButton } from './PlayButton';
import { use_mode_facts } from './use_mode_facts';
import { use_recent_flag } from './use_recent_flag';

function Header({ mode }: { mode: GameMode }) {
  const art = resolve_mode_art(mode);
  const [failed_logo, set_failed_logo] = useState<string | null>(null);
  const logo = art.logo && art.logo !== failed_logo ? art.logo : null;
  return (
    <div className="relative">
      <div
        aria-hidden="true"
        className="pointer-events-none absolute -inset-x-16 -inset-y-10"
        style={{ background: `radial-gradient(closest-side, ${art.tint[0]}c0, transparent)` }}
      />
      {logo ? (
        <img src={logo} alt={mode.name} style={{ height: art.logoHeight }} className="relative" onError={() => set_failed_logo(logo)} />
      ) : (
        <div className="relative flex items-center gap-5">
          {art.icon && <img src={art.icon} alt="" onError={hide_picture} className="size-[88px] rounded-3xl object-cover" />}
          <h1
            className="display text-[64px] font-extrabold leading-none"
            style={{ background: `linear-gradient(90deg, #fffbeb, ${mode.accent})`, WebkitBackgroundClip: 'text', color: 'transparent' }}
          >
            {mode.name}
          </h1>
        </div>
      )}
    </div>
  );
}

function Fading({ show, children }: { show: boolean; children: ReactNode }) {
  return (
    <AnimatePresence initial={false}>
      {show && (
        <motion.span className="flex items-center gap-1.5" initial={{ opacity: 0 }} animate={{ opacity: 1 }} exit={{ opacity: 0 }}>
          {children}
        </motion.span>
      )}
    </AnimatePresence>
  );
}

function InfoLine({ mode }: { mode: GameMode }) {
  const playtime = use_launcher_store((state) => state.playtime[mode.id] ?? 0);
  const update = use_launcher_store((state) => (state.backgroundUpdate?.modeId === mode.id ? state.backgroundUpdate : null));
  const last = use_launcher_store((state) => state.lastUpdate[mode.id]);
  const still_behind = use_launcher_store((state) => state.installStatus[mode.id]?.state === 'updateAvailable');
  // "À jour" only while the install status agrees: it is read again once the update has ended.
  const done = use_recent_flag(last && last.error === null ? last.at : null) && !still_behind;
  const has_update_part = update !== null || done;
  return (
    <div className="flex h-6 items-center gap-2 text-[13.5px] text-[var(--ink-2)]" data-testid="mode-info">
      <Fading show={playtime > 0}>
        <Clock size={14} /> {format_playtime(playtime)}
      </Fading>
      {playtime > 0 && has_update_part && <span>·</span>}
      <Fading show={update !== null}>
        <span className="size-1.5 rounded-full bg-[var(--accent)]" />
        {`Mise à jour en arrière-plan · ${update?.percent ?? 0} %`}
      </Fading>
      <Fading show={update === null && done}>
        <Check size={14} /> À jour
      </Fading>
    </div>
  );
}

function StatusArea({ mode }: { mode: GameMode }) {
  const facts = use_mode_facts(mode);
  const progress = use_launcher_store((state) => state.progress);
  const account = use_launcher_store((state) => state.activeAccount());
  const server = use_launcher_store((state) => state.serverState[mode.id]);
  const area = status_area(facts, progress, account, server);
  if (!area) return null;
  switch (area.kind) {
    case 'progress':
      return (
        <div role="status" className="flex flex-col" data-testid="play-status">
          <span className="font-bold text-[var(--ink)]">{area.label}</span>
          <span className="text-[13px] text-[var(--ink-2)]">{area.detail}</span>
        </div>
      );
    case 'error':
      return <GameErrorNotice error={area.error} />;
    case 'text':
      return <p className="text-[14px] text-[var(--ink-2)]">{area.text}</p>;
    case 'maintenance':
      return <StatusNotice icon={<TriangleAlert size={17} />} colour="var(--brand-amber)" label="Serveur en maintenance" />;
    case 'offline':
      return <StatusNotice icon={<Unplug size={17} />} colour="var(--ink-3)" label="Serveur hors ligne" />;
  }
}

function ModsButton({ mode }: { mode: GameMode }) {
  const status = use_launcher_store((state) => state.installStatus[mode.id]?.state);
  const openDialog = useDialogs((state) => state.openDialog);
  if (status !== 'ready' && status !== 'updateAvailable') return null;
  return (
    <Button size="xl" onClick={() => openDialog({ kind: 'mods', modeId: mode.id })}>
      <Boxes size={20} /> Mods
    </Button>
  );
}

export function ModePanel({ intro }: { intro: boolean }) {
  const mode = use_launcher_store((state) => state.selectedMode());
  if (!mode) return null;
  return (
    <motion.section
      aria-label={mode.name}
      className="flex min-w-0 flex-1 flex-col justify-end gap-4"
      style={mode_accent_style(mode)}
      // Drawn from the page's first frame: the entrance only raises the panel into place.
      initial={intro ? { y: 24 } : false}
      animate={{ y: 0 }}
      transition={{ duration: 0.8, delay: 0.85 }}
    >
      <AnimatePresence mode="wait" initial={false}>
        <motion.div
          key={mode.id}
          className="flex flex-col gap-3"
          initial={{ opacity: 0, y: 12 }}
          animate={{ opacity: 1, y: 0 }}
          exit={{ opacity: 0 }}
          transition={{ duration: 0.35 }}
        >
          <Header mode={mode} />
          <p className="max-w-[52ch] text-[16px] text-[var(--ink-2)]">{mode.tagline}</p>
        </motion.div>
      </AnimatePresence>
      <InfoLine key={`info-${mode.id}`} mode={mode} />
      <MediaStrip key={`media-${mode.id}`} mode={mode} trailer={mode.art.trailer ?? null} />
      <div className="flex flex-wrap items-center gap-4">
        <div className="flex items-center gap-3">
          <ModeMenu mode={mode} />
          <PlayButton key={mode.id} mode={mode} />
          <ModsButton mode={mode} />
        </div>
        <div className="min-w-0 max-w-[380px]">
          <StatusArea mode={mode} />
        </div>
      </div>
    </motion.section>
  );
}
