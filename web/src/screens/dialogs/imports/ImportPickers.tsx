// The pickers the install wizard and the import dialog share: options files, packs, and the
// "all or none" control of a category.
import { Check, FileText, Globe, Image, Sparkles } from 'lucide-react';
import { motion } from 'motion/react';
import type { OptionsSource, PackSource } from '../../../api/types';
import { Button } from '../../../components/Button';
import { pack_display_name } from '../../../errors/error_titles';
import { format_bytes } from '../../modes/mode_text';
import { Tick } from '../mods/ModImportList';
import { pack_badge, pack_selectable, source_date, source_label } from './import_rules';

const STAGGER_S = 0.04;

export interface OptionsSourcePickerProps {
  sources: readonly OptionsSource[];
  chosen: string | null;
  onChoose: (path: string | null) => void;
  onBrowse: () => void;
}

export function OptionsSourcePicker({ sources, chosen, onChoose, onBrowse }: OptionsSourcePickerProps) {
  const own_file = chosen !== null && !sources.some((source) => source.path === chosen);
  return (
    <ul className="flex flex-col gap-2" aria-label="Réglages">
      {sources.map((source, index) => {
        const on = source.path === chosen;
        return (
          <motion.li key={source.path} initial={{ opacity: 0, y: 8 }} animate={{ opacity: 1, y: 0 }} transition={{ delay: Math.min(index, 6) * STAGGER_S }}>
            <button
              type="button"
              aria-pressed={on}
              data-selectable
              data-on={on || undefined}
              className="pick-card flex w-full items-center gap-3 px-4 py-3 text-left"
              onClick={() => onChoose(on ? null : source.path)}
            >
              <span className="pick-box rounded-full">{on && <Check aria-hidden="true" className="size-3.5" strokeWidth={3} />}</span>
              <span className="min-w-0 flex-1">
                <span className="block truncate text-[14px] font-semibold">
                  {source.source}
                  {source.profile && <span className="text-[var(--ink-3)]"> · {source.profile}</span>}
                </span>
                <span className="block text-[12px] text-[var(--ink-3)]">{source_date(source.modifiedMs)}</span>
              </span>
              {source.language && (
                <span className="inline-flex items-center gap-1 text-[12px] text-[var(--ink-3)]">
                  <Globe aria-hidden="true" className="size-3.5" />
                  {source.language.split('_')[0]!.toUpperCase()}
                </span>
              )}
            </button>
          </motion.li>
        );
      })}
      <li>
        <button
          type="button"
          aria-pressed={own_file}
          data-selectable
          data-on={own_file || undefined}
          className="pick-card flex w-full items-center gap-3 px-4 py-3 text-left"
          onClick={onBrowse}
        >
          <FileText aria-hidden="true" className="size-4 text-[var(--ink-3)]" />
          <span className="min-w-0 flex-1 truncate text-[13.5px]">{own_file ? chosen : 'Un fichier options.txt…'}</span>
        </button>
      </li>
    </ul>
  );
}

export interface PackPickerProps {
  packs: readonly PackSource[];
  minecraft: string;
  selected: ReadonlySet<string>;
  onToggle: (path: string) => void;
}

const BADGE_COLOURS = { muted: 'var(--ink-3)', warning: 'var(--brand-amber)', live: 'var(--live)' } as const;

export function PackPicker({ packs, minecraft, selected, onToggle }: PackPickerProps) {
  return (
    <ul className="grid grid-cols-2 gap-2">
      {packs.map((pack, index) => {
        const selectable = pack_selectable(pack);
        const on = selectable && selected.has(pack.path);
        const name = pack_display_name(pack);
        const badge = pack_badge(pack, minecraft);
        const Fallback = pack.kind === 'shader' ? Sparkles : Image;
        return (
          <motion.li key={pack.path} initial={{ opacity: 0, y: 8 }} animate={{ opacity: 1, y: 0 }} transition={{ delay: Math.min(index, 8) * STAGGER_S }}>
            <label
              className="pick-card flex items-center gap-3 px-3 py-2.5"
              data-selectable={selectable || undefined}
              data-on={on || undefined}
              style={{ opacity: selectable ? 1 : 0.5 }}
            >
              <input type="checkbox" className="sr-only" aria-label={`Importer ${name}`} checked={on} disabled={!selectable} onChange={() => onToggle(pack.path)} />
              {pack.icon ? (
                <img src={pack.icon} alt="" className="size-10 shrink-0 rounded-lg object-cover" style={{ filter: selectable ? undefined : 'grayscale(1)' }} />
              ) : (
                <span className="flex size-10 shrink-0 items-center justify-center rounded-lg bg-[#fffbeb12] text-[var(--ink-3)]">
                  <Fallback aria-hidden="true" className="size-5" />
                </span>
              )}
              <span className="min-w-0 flex-1">
                <span className="block truncate text-[13.5px] font-semibold">{name}</span>
                <span className="block truncate text-[11.5px] text-[var(--ink-3)]">
                  {pack.description || `${source_label(pack)} · ${format_bytes(pack.sizeBytes)}`}
                </span>
              </span>
              <span className="flex flex-col items-end gap-1">
                <Tick on={on} />
                {badge && (
                  <span className="text-[11px]" style={{ color: BADGE_COLOURS[badge.tone] }}>
                    {badge.text}
                  </span>
                )}
              </span>
            </label>
          </motion.li>
        );
      })}
    </ul>
  );
}

export interface SelectAllControlProps {
  chosen: number;
  total: number;
  disabled?: boolean;
  onNone: () => void;
  onAll: () => void;
}

export function SelectAllControl({ chosen, total, disabled = false, onNone, onAll }: SelectAllControlProps) {
  return (
    <span className="flex items-center gap-2 text-[12.5px] text-[var(--ink-3)]">
      <span data-testid="select-count">
        {chosen} sur {total}
      </span>
      <Button size="sm" disabled={disabled} onClick={chosen > 0 ? onNone : onAll}>
        {chosen > 0 ? 'Aucun' : 'Tous'}
      </Button>
    </span>
  );
}
