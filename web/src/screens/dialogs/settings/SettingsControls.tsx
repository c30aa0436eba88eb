// The two controls of the settings dialogs: a full-width switch row and the memory slider.
import { MIN_MEMORY_MB } from '../../../api/helpers';
import { MEMORY_STEP_MB, memory_fill_percent } from './settings_rules';

export interface SettingsToggleRowProps {
  label: string;
  hint: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
}

export function SettingsToggleRow({ label, hint, checked, onChange }: SettingsToggleRowProps) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      onClick={() => onChange(!checked)}
      className="flex w-full items-center gap-4 px-4 py-3 text-left"
    >
      <span className="min-w-0 flex-1">
        <span className="block text-[14.5px] font-semibold">{label}</span>
        <span className="block text-[12.5px] text-[var(--ink-3)]">{hint}</span>
      </span>
      <Switch on={checked} />
    </button>
  );
}

export function Switch({ on }: { on: boolean }) {
  return (
    <span
      aria-hidden="true"
      className="relative inline-block h-[22px] w-[38px] shrink-0 rounded-full transition-colors"
      style={{ background: on ? 'var(--accent)' : '#fffbeb26' }}
    >
      <span
        className="absolute top-[3px] size-4 rounded-full bg-[var(--ink)] shadow transition-[left]"
        style={{ left: on ? 19 : 3 }}
      />
    </span>
  );
}

export interface MemorySliderProps {
  id: string;
  value: number;
  maxMb: number;
  onChange: (mb: number) => void;
}

export function MemorySlider({ id, value, maxMb, onChange }: MemorySliderProps) {
  return (
    <input
      id={id}
      type="range"
      className="w-full"
      min={MIN_MEMORY_MB}
      max={maxMb}
      step={MEMORY_STEP_MB}
      value={value}
      style={{ '--fill': `${memory_fill_percent(value, maxMb)}%` } as React.CSSProperties}
      onChange={(event) => onChange(Number(event.target.value))}
    />
  );
}
