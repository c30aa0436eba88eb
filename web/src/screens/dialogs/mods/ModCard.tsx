// One mod the player added (or one of its dependencies), with its update, version, switch and removal.
import { ArrowUpCircle, History, LoaderCircle, Trash2 } from 'lucide-react';
import { motion } from 'motion/react';
import { useRef, type ReactNode } from 'react';
import type { InstalledModView } from '../../../api/types';
import { Button } from '../../../components/Button';
import { use_popover_escape } from '../../../components/escape_layer';
import { IconButton } from '../../../components/IconButton';
import { Switch } from '../settings/SettingsControls';
import { ModIcon } from './ModIcon';

export interface ModCardProps {
  mod: InstalledModView;
  busy: boolean;
  held: boolean;
  update: string | undefined;
  picking: boolean;
  onPicking: (open: boolean) => void;
  picker: ReactNode;
  onToggle: (enabled: boolean) => void;
  onUpdate: () => void;
  onRemove: () => void;
}

export function mod_tags(mod: InstalledModView): string[] {
  return [
    !mod.explicit && 'Dépendance',
    mod.providedByPack && 'Fourni par le pack',
    mod.stale && 'À vérifier',
    !mod.enabled && 'Désactivé',
  ].filter((tag): tag is string => tag !== false);
}

export function mod_description(mod: InstalledModView): string {
  if (mod.description) return mod.description;
  return mod.explicit ? 'Ajouté depuis Explorer.' : "Installé parce qu'un autre mod en a besoin.";
}

export function ModCard({ mod, busy, held, update, picking, onPicking, picker, onToggle, onUpdate, onRemove }: ModCardProps) {
  const opacity = busy ? 0.55 : mod.enabled ? 1 : 0.7;
  const shows_picker = picking && !mod.providedByPack;
  const version_button = useRef<HTMLButtonElement>(null);
  const picker_area = useRef<HTMLDivElement>(null);
  use_popover_escape(shows_picker, { trigger: version_button, content: picker_area }, () => onPicking(false));
  return (
    <motion.li
      layout
      exit={{ opacity: 0, x: 60, height: 0, transition: { duration: 0.25 } }}
      className="mod-card overflow-hidden"
      data-project={mod.project}
      data-busy={busy || undefined}
      aria-busy={busy}
      style={{ opacity }}
    >
      <div className="flex items-center gap-3 p-3">
        <ModIcon url={mod.iconUrl} grey={!mod.enabled} />
        <div className="min-w-0 flex-1">
          <div className="flex flex-wrap items-center gap-1.5">
            <span className="text-[14.5px] font-semibold">{mod.name}</span>
            {mod_tags(mod).map((tag) => (
              <span key={tag} className="rounded-full bg-[#fffbeb14] px-2 py-0.5 text-[11px] text-[var(--ink-2)]">
                {tag}
              </span>
            ))}
          </div>
          <p className="line-clamp-2 text-[12.5px] text-[var(--ink-3)]">{mod_description(mod)}</p>
        </div>
        {update !== undefined && !mod.providedByPack && (
          <Button size="sm" disabled={held} onClick={onUpdate}>
            <ArrowUpCircle aria-hidden="true" className="size-3.5" />
            Mettre à jour
          </Button>
        )}
        {!mod.providedByPack && (
          <IconButton
            ref={version_button}
            label={`Changer la version de ${mod.name}`}
            title="Changer de version"
            aria-expanded={picking}
            disabled={held}
            onClick={() => onPicking(!picking)}
          >
            <History className="size-4" />
          </IconButton>
        )}
        {!mod.providedByPack && (
          <button
            type="button"
            role="switch"
            aria-checked={mod.enabled}
            aria-label={`Activer ${mod.name}`}
            disabled={held}
            onClick={() => onToggle(!mod.enabled)}
          >
            <Switch on={mod.enabled} />
          </button>
        )}
        <IconButton danger label={`Retirer ${mod.name}`} disabled={held} onClick={onRemove}>
          {busy ? <LoaderCircle className="size-4 animate-spin" /> : <Trash2 className="size-4" />}
        </IconButton>
      </div>
      {shows_picker && <div ref={picker_area}>{picker}</div>}
    </motion.li>
  );
}
