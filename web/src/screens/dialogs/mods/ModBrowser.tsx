// "Explorer": Modrinth search with category chips, result cards and a project detail beside them.
import { Download, LoaderCircle, Search, Trash2, X } from 'lucide-react';
import { useEffect, useRef, useState, type RefObject } from 'react';
import { LauncherApi } from '../../../api/launcher_api';
import type { GameMode, ProjectVersionsView, SearchHitView } from '../../../api/types';
import { Button } from '../../../components/Button';
import { use_popover_escape } from '../../../components/escape_layer';
import { IconButton } from '../../../components/IconButton';
import { format_compact_count, format_grouped } from '../../../components/format';
import { mods_error_text } from '../../../errors/error_titles';
import { install_mod_batch } from './install_batch';
import { ModIcon } from './ModIcon';
import { MOD_CATEGORIES, use_mod_search } from './mod_search';
import { overview_of, use_mods_panel_store } from './mods_panel_store';

export type HitCardState = 'working' | 'inPack' | 'installed' | 'installable';

export function hit_card_state(hit: SearchHitView, busy: string | null, installed: ReadonlySet<string>): HitCardState {
  if (busy === hit.project) return 'working';
  if (hit.state === 'inPack') return 'inPack';
  if (installed.has(hit.project)) return 'installed';
  return 'installable';
}

function ModHitCard({
  hit,
  state,
  selected,
  modeId,
  onOpen,
}: {
  hit: SearchHitView;
  state: HitCardState;
  selected: boolean;
  modeId: string;
  onOpen: (opener: HTMLElement) => void;
}) {
  const busy = use_mods_panel_store((s) => s.busy);
  const progress = use_mods_panel_store((s) => s.progress);
  const remove = async () => {
    const panel = use_mods_panel_store.getState();
    panel.setWarnings([]);
    try {
      await panel.remove(modeId, hit.project);
    } catch (failure) {
      use_mods_panel_store.getState().setWarnings([mods_error_text(failure)]);
    }
  };
  return (
    <li className="mod-card flex flex-col gap-2 p-3" data-project={hit.project} data-selected={selected || undefined}
      style={selected ? { borderColor: 'var(--brand-gold)' } : undefined}>
      <div className="flex items-start gap-3">
        <ModIcon url={hit.iconUrl} />
        <div className="min-w-0 flex-1">
          <button
            type="button"
            className="block max-w-full truncate text-left text-[14.5px] font-semibold hover:underline"
            onClick={(event) => onOpen(event.currentTarget)}
          >
            {hit.title}
          </button>
          <div className="truncate text-[12px] text-[var(--ink-3)]">{hit.author}</div>
        </div>
      </div>
      <p className="line-clamp-2 min-h-[2.6em] text-[12.5px] text-[var(--ink-2)]">{hit.description}</p>
      {/* As high as its tallest action (the bin beside "Installé"), so a card's row keeps its height. */}
      <div className="mt-auto flex h-9 items-center justify-between gap-2">
        <span className="inline-flex items-center gap-1 text-[12px] text-[var(--ink-3)]">
          <Download aria-hidden="true" className="size-3.5" />
          {format_compact_count(hit.downloads)}
        </span>
        {state === 'inPack' && (
          <span className="text-[12px] text-[var(--ink-3)]" title="Fourni par le pack du mode">
            Dans le pack
          </span>
        )}
        {state === 'installed' && (
          <span className="flex items-center gap-1">
            <span className="text-[12px] font-semibold text-[var(--live)]">Installé</span>
            <IconButton danger label={`Retirer ${hit.title}`} disabled={busy !== null} onClick={remove}>
              <Trash2 className="size-4" />
            </IconButton>
          </span>
        )}
        {state === 'working' && (
          <span role="progressbar" aria-label="Installation" className="flex w-28 items-center gap-2 text-[12px] text-[var(--ink-2)]">
            <span className="h-1.5 flex-1 overflow-hidden rounded-full bg-[#fffbeb1f]">
              <span className="block h-full bg-[var(--accent)]" style={{ width: `${Math.round((progress ?? 0) * 100)}%` }} />
            </span>
            {progress === null ? '…' : `${Math.round(progress * 100)} %`}
          </span>
        )}
        {state === 'installable' && (
          <Button
            size="sm"
            variant="primary"
            disabled={busy !== null}
            onClick={() => void install_mod_batch(modeId, [hit.project], [], { [hit.project]: hit.title })}
          >
            Installer
          </Button>
        )}
      </div>
    </li>
  );
}

interface ModProjectDetailProps {
  hit: SearchHitView;
  modeId: string;
  /** The title that opened the detail. */
  opener: RefObject<HTMLElement | null>;
  onClose: () => void;
}

function ModProjectDetail({ hit, modeId, opener, onClose }: ModProjectDetailProps) {
  const [versions, set_versions] = useState<ProjectVersionsView | null>(null);
  const [error, set_error] = useState<string | null>(null);
  const aside = useRef<HTMLElement>(null);
  use_popover_escape(true, { trigger: opener, content: aside }, onClose);
  useEffect(() => {
    set_versions(null);
    set_error(null);
    // Another project, or the detail closed, gives the read up and drops its late answer.
    const reading = new AbortController();
    LauncherApi.modsProject(modeId, hit.project, reading.signal).then(
      (view) => {
        if (!reading.signal.aborted) set_versions(view);
      },
      (failure) => {
        if (!reading.signal.aborted) set_error(mods_error_text(failure));
      },
    );
    return () => reading.abort();
  }, [modeId, hit.project]);

  return (
    <aside ref={aside} aria-label={`Détail de ${hit.title}`} className="mod-card flex w-[300px] shrink-0 flex-col gap-3 overflow-y-auto p-4">
      <div className="flex items-start gap-3">
        <ModIcon url={hit.iconUrl} size={48} />
        <div className="min-w-0 flex-1">
          <div className="text-[16px] font-semibold">{hit.title}</div>
          <div className="text-[12px] text-[var(--ink-3)]">{hit.author}</div>
        </div>
        <IconButton label="Fermer le détail" onClick={onClose}>
          <X className="size-4" />
        </IconButton>
      </div>
      <p className="text-[13px] text-[var(--ink-2)]">{hit.description}</p>
      <p className="text-[12.5px] text-[var(--ink-3)]">{format_compact_count(hit.downloads)} téléchargements</p>
      <h3 className="text-[13px] font-semibold">Versions compatibles</h3>
      {error !== null ? (
        <p className="text-[12.5px] text-[#ffb4a8]">{error}</p>
      ) : versions === null ? (
        <p className="text-[12.5px] text-[var(--ink-3)]">Chargement…</p>
      ) : versions.versions.length === 0 ? (
        <p className="text-[12.5px] text-[var(--ink-3)]">Aucune.</p>
      ) : (
        <ul className="flex flex-col gap-1 text-[12.5px]">
          {versions.versions.slice(0, 8).map((version) => (
            <li key={version.id} className="flex justify-between gap-2">
              <span className="truncate">{version.name}</span>
              <span className="shrink-0 tabular-nums text-[var(--ink-3)]">{version.datePublished.slice(0, 10)}</span>
            </li>
          ))}
        </ul>
      )}
    </aside>
  );
}

export function ModBrowser({ mode, minecraft }: { mode: GameMode; minecraft: string }) {
  const search = use_mod_search(mode.id);
  const busy = use_mods_panel_store((s) => s.busy);
  const installed = use_mods_panel_store((s) => overview_of(s, mode.id)?.installed);
  const [detail, set_detail] = useState<SearchHitView | null>(null);
  const detail_opener = useRef<HTMLElement>(null);
  const installed_projects = new Set((installed ?? []).map((mod) => mod.project));

  return (
    <div className="flex h-full min-h-0 flex-col gap-3">
      <div className="search-field flex items-center gap-2">
        <Search aria-hidden="true" className="size-4 text-[var(--ink-3)]" />
        <input
          className="min-w-0 flex-1 bg-transparent text-[14px] outline-none"
          placeholder={`Chercher un mod pour ${minecraft}`}
          aria-label={`Chercher un mod pour ${minecraft}`}
          value={search.query}
          onChange={(event) => search.setQuery(event.target.value)}
        />
        {search.query !== '' && (
          <IconButton label="Effacer la recherche" className="!size-7" onClick={() => search.setQuery('')}>
            <X className="size-4" />
          </IconButton>
        )}
      </div>
      <div className="flex items-center gap-2">
        <div role="group" aria-label="Catégorie" className="flex flex-wrap gap-1.5">
          {MOD_CATEGORIES.map((category) => (
            <button
              key={category.label}
              type="button"
              className="chip"
              aria-pressed={search.category === category.slug}
              style={search.category === category.slug ? { borderColor: 'var(--brand-gold)', color: 'var(--brand-gold)' } : undefined}
              onClick={() => search.setCategory(category.slug)}
            >
              {category.label}
            </button>
          ))}
        </div>
        {search.total > 0 && (
          <span data-testid="result-total" className="ml-auto text-[12.5px] text-[var(--ink-3)]">
            {format_grouped(search.total)} résultats
          </span>
        )}
      </div>
      <div className="flex min-h-0 flex-1 gap-3">
        <div className="min-h-0 flex-1 overflow-y-auto pr-1">
          {search.error !== null ? (
            <p className="text-[13.5px] text-[#ffb4a8]">{search.error}</p>
          ) : search.hits.length === 0 && !search.loading ? (
            <div className="py-10 text-center">
              <p className="text-[16px] font-semibold">Rien ne correspond</p>
              <p className="mt-1 text-[13px] text-[var(--ink-3)]">Aucun mod pour {minecraft} en Fabric sous ce nom.</p>
            </div>
          ) : (
            <>
              <ul className={`grid gap-3 ${detail ? 'grid-cols-2' : 'grid-cols-3'}`} aria-label="Résultats">
                {search.hits.map((hit) => (
                  <ModHitCard
                    key={hit.project}
                    hit={hit}
                    modeId={mode.id}
                    selected={detail?.project === hit.project}
                    state={hit_card_state(hit, busy, installed_projects)}
                    onOpen={(opener) => {
                      detail_opener.current = opener;
                      set_detail(hit);
                    }}
                  />
                ))}
              </ul>
              {search.hasMore && (
                <div className="mt-4 flex justify-center">
                  <Button size="sm" disabled={search.loading} onClick={search.loadMore}>
                    {search.loading && <LoaderCircle aria-hidden="true" className="size-3.5 animate-spin" />}
                    {search.loading ? 'Chargement…' : 'Voir plus'}
                  </Button>
                </div>
              )}
            </>
          )}
        </div>
        {detail && <ModProjectDetail hit={detail} modeId={mode.id} opener={detail_opener} onClose={() => set_detail(null)} />}
      </div>
    </div>
  );
}
