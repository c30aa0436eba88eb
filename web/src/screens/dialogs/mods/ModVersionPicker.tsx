// The versions Modrinth offers for one mod in this mode's Minecraft, to pin one of them.
import { Check } from 'lucide-react';
import { useEffect, useState } from 'react';
import { LauncherApi } from '../../../api/launcher_api';
import type { InstalledModView, VersionView } from '../../../api/types';
import { mods_error_text } from '../../../errors/error_titles';

const SHORT_DATE = new Intl.DateTimeFormat('fr-FR', { day: 'numeric', month: 'short', year: 'numeric' });

export function short_date(iso: string): string {
  const date = new Date(iso);
  return Number.isNaN(date.getTime()) ? '' : SHORT_DATE.format(date);
}

export function version_tags(version: VersionView, index: number, installed: string): string[] {
  const tags: string[] = [];
  if (index === 0) tags.push('Dernière');
  if (version.versionType === 'beta') tags.push('Bêta');
  if (version.versionType === 'alpha') tags.push('Alpha');
  if (version.id === installed) tags.push('Installée');
  return tags;
}

export interface ModVersionPickerProps {
  modeId: string;
  mod: InstalledModView;
  disabled: boolean;
  onPick: (version: string) => void;
}

export function ModVersionPicker({ modeId, mod, disabled, onPick }: ModVersionPickerProps) {
  const [versions, set_versions] = useState<VersionView[] | null>(null);
  const [error, set_error] = useState<string | null>(null);
  useEffect(() => {
    set_versions(null);
    set_error(null);
    // Another mod, or the picker closed, gives the read up and drops its late answer.
    const reading = new AbortController();
    LauncherApi.modsProject(modeId, mod.project, reading.signal).then(
      (view) => {
        if (!reading.signal.aborted) set_versions(view.versions);
      },
      (failure) => {
        if (!reading.signal.aborted) set_error(mods_error_text(failure));
      },
    );
    return () => reading.abort();
  }, [modeId, mod.project]);

  if (error !== null) return <p className="px-4 pb-3 text-[12.5px] text-[#ffb4a8]">{error}</p>;
  if (versions === null) return <p className="px-4 pb-3 text-[12.5px] text-[var(--ink-3)]">Recherche des versions…</p>;
  if (versions.length === 0) {
    return <p className="px-4 pb-3 text-[12.5px] text-[var(--ink-3)]">Modrinth ne propose aucune version pour ce Minecraft.</p>;
  }
  const withdrawn = !versions.some((version) => version.id === mod.version);
  return (
    <div className="px-4 pb-3">
      {withdrawn && <p className="mb-2 text-[12.5px] text-[var(--brand-amber)]">La version installée n'est plus proposée par Modrinth.</p>}
      <div role="radiogroup" aria-label={`Versions de ${mod.name}`} className="flex max-h-[216px] flex-col gap-1 overflow-y-auto">
        {versions.map((version, index) => {
          const installed = version.id === mod.version;
          return (
            <button
              key={version.id}
              type="button"
              role="radio"
              aria-checked={installed}
              disabled={disabled}
              onClick={() => {
                if (!installed) onPick(version.id);
              }}
              className="pick-row flex items-center gap-2 px-3 py-2 text-left text-[12.5px]"
              data-on={installed || undefined}
            >
              <span className="w-4">{installed && <Check aria-hidden="true" className="size-4 text-[var(--brand-gold)]" />}</span>
              <span className="min-w-0 flex-1 truncate">{version.name}</span>
              {version_tags(version, index, mod.version).map((tag) => (
                <span key={tag} className="rounded-full bg-[#fffbeb14] px-2 py-0.5 text-[11px] text-[var(--ink-2)]">
                  {tag}
                </span>
              ))}
              <span className="shrink-0 text-[var(--ink-3)]">{short_date(version.datePublished)}</span>
            </button>
          );
        })}
      </div>
    </div>
  );
}
