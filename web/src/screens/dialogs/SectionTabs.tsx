// The vertical section list of the wide dialogs: an icon, a label, something at the right, and a
// gold bar on the chosen one.
import type { ReactNode } from 'react';

export interface SectionTab<T extends string> {
  id: T;
  label: string;
  icon: ReactNode;
  trailing?: ReactNode;
}

export interface SectionTabsProps<T extends string> {
  tabs: readonly SectionTab<T>[];
  selected: T;
  onSelect: (id: T) => void;
}

export function SectionTabs<T extends string>({ tabs, selected, onSelect }: SectionTabsProps<T>) {
  return (
    <nav role="tablist" aria-label="Sections" aria-orientation="vertical" className="flex w-[210px] shrink-0 flex-col gap-1 border-r border-[var(--line)] p-3">
      {tabs.map((tab) => (
        <button
          key={tab.id}
          type="button"
          role="tab"
          aria-selected={selected === tab.id}
          aria-pressed={selected === tab.id}
          className="pick-row flex items-center gap-2.5 border-transparent px-3 py-2.5 text-left text-[14px]"
          onClick={() => onSelect(tab.id)}
        >
          {tab.icon}
          <span className="flex-1">{tab.label}</span>
          {tab.trailing}
        </button>
      ))}
    </nav>
  );
}

/** A section's count at the right of its tab, shown only above 0. */
export function TabCount({ value }: { value: number }) {
  return value > 0 ? <span className="text-[12px] tabular-nums text-[var(--ink-3)]">{value}</span> : null;
}
