// "Pack du mode": the modpack the mode always installs, and its jars.
import type { PackView } from '../../../api/types';
import { parse_jar_name } from './jar_name';

export function ModePackSection({ pack }: { pack: PackView | null }) {
  if (!pack) return <p className="text-[13.5px] text-[var(--ink-3)]">Le pack s'installera au premier lancement de ce mode.</p>;
  return (
    <div className="flex flex-col gap-4">
      <div className="mod-card flex items-center justify-between gap-3 p-4">
        <div>
          <div className="text-[16px] font-semibold">{pack.name}</div>
          <div className="text-[12.5px] text-[var(--ink-3)]">
            v{pack.versionNumber} · {pack.modCount} mods · toujours à jour
          </div>
        </div>
        <span className="chip text-[var(--brand-gold)]">Obligatoire</span>
      </div>
      <ul className="grid grid-cols-2 gap-x-6 gap-y-1.5 text-[13px]" aria-label="Mods du pack">
        {pack.files.map((file) => {
          const jar = parse_jar_name(file);
          return (
            <li key={file} className="flex justify-between gap-2">
              <span className="truncate">{jar.name}</span>
              {jar.version !== null && <span className="shrink-0 text-[var(--ink-3)]">{jar.version}</span>}
            </li>
          );
        })}
      </ul>
    </div>
  );
}
