// "Personnaliser {name}": a memory value for one mode that overrides the launcher-wide setting.
import { RotateCcw, X } from 'lucide-react';
import { useEffect, useId, useState } from 'react';
import { effective_memory_mb, format_gigabytes } from '../../../api/helpers';
import type { GameMode } from '../../../api/types';
import { IconButton } from '../../../components/IconButton';
import { ModalDialog } from '../../../components/ModalDialog';
import { use_launcher_store } from '../../../store/launcher_store';
import { use_debounced_save } from './debounced_save';
import { use_memory_budget } from './memory_budget';
import { save_settings } from './SettingsDialog';
import { MemorySlider } from './SettingsControls';
import { global_memory, stored_mode_memory, with_mode_memory } from './settings_rules';

export interface ModeMemoryDialogProps {
  open: boolean;
  mode: GameMode;
  onClose: () => void;
}

export function ModeMemoryDialog({ open, mode, onClose }: ModeMemoryDialogProps) {
  const settings = use_launcher_store((state) => state.settings);
  const budget = use_memory_budget();
  const [slider, set_slider] = useState(0);
  const [override, set_override] = useState<number | null>(null);
  const title_id = useId();

  useEffect(() => {
    if (!open) return;
    const current = use_launcher_store.getState().settings;
    set_slider(effective_memory_mb(current, mode, budget));
    set_override(stored_mode_memory(current, mode.id));
  }, [open, mode.id, budget]);

  use_debounced_save(
    open,
    override,
    (value) => value === stored_mode_memory(use_launcher_store.getState().settings, mode.id),
    // Built from the store's latest settings, so that no other key is written back stale.
    (value) => save_settings(with_mode_memory(use_launcher_store.getState().settings, mode.id, value)),
  );

  const global = global_memory(settings, mode, budget);
  const shown = Math.min(slider, budget.maxMb);

  return (
    <ModalDialog open={open} onClose={onClose} width={520} labelledBy={title_id}>
      <div className="flex items-start justify-between gap-4">
        <div>
          <h2 id={title_id} className="display text-[24px] font-bold">
            Personnaliser {mode.name}
          </h2>
          <p className="mt-1 text-[13.5px] text-[var(--ink-3)]">Ces réglages ne valent que pour ce mode.</p>
        </div>
        <IconButton label="Fermer" onClick={onClose}>
          <X className="size-5" />
        </IconButton>
      </div>

      <div className="mt-6">
        <div className="mb-2 flex items-center justify-between text-[14px]">
          <label htmlFor="mode-memory" className="font-semibold">
            Mémoire allouée
          </label>
          <span
            data-testid="mode-memory-value"
            className="tabular-nums"
            style={{ color: override !== null ? 'var(--brand-gold)' : 'var(--ink-3)' }}
          >
            {format_gigabytes(shown)}
          </span>
        </div>
        <MemorySlider
          id="mode-memory"
          value={shown}
          maxMb={budget.maxMb}
          onChange={(mb) => {
            set_slider(mb);
            set_override(mb);
          }}
        />
        <p className="mt-3 text-[13px] text-[var(--ink-3)]">
          {override === null
            ? `Ce mode suit le réglage ${global.word}, ${format_gigabytes(global.value)}.`
            : `Le réglage ${global.word} donnerait ${format_gigabytes(global.value)}.`}
        </p>
        {override !== null && (
          <button
            type="button"
            className="menu-item mt-3"
            onClick={() => {
              set_override(null);
              set_slider(global.value);
            }}
          >
            <RotateCcw aria-hidden="true" className="size-4" />
            Revenir au réglage {global.word}
          </button>
        )}
      </div>
    </ModalDialog>
  );
}
