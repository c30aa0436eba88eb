// The first install of a mode: finds what the player has in other launchers, lets them take all of
// it, choose, or start from nothing, then installs the game and runs the chosen imports.
import { ArrowLeft, Check, Download, FileText, Image, LoaderCircle, Package, Play, Sparkles, X } from 'lucide-react';
import { AnimatePresence, motion } from 'motion/react';
import { useEffect, useId, useRef, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { art_url } from '../../../api/helpers';
import { LauncherApi } from '../../../api/launcher_api';
import type { CommandError, GameMode, PackImportFailure } from '../../../api/types';
import { Button } from '../../../components/Button';
import { use_escape_layer } from '../../../components/escape_layer';
import { use_focus_trap } from '../../../components/focus_trap';
import { IconButton } from '../../../components/IconButton';
import { describe_command_error } from '../../../errors/error_titles';
import { report_game_error } from '../../../store/report_game_error';
import { use_launcher_store } from '../../../store/launcher_store';
import { hide_picture, mode_accent_style } from '../../modes/mode_art';
import { format_bytes, STAGE_LABELS } from '../../modes/mode_text';
import { ModImportList } from '../mods/ModImportList';
import { toggled } from '../mods/import_rules';
import { browse_options_file } from './browse_options';
import { OptionsSourcePicker, PackPicker, SelectAllControl } from './ImportPickers';
import {
  CATEGORY_LABELS,
  IMPORT_CATEGORIES,
  all_mods,
  all_packs,
  category_count,
  category_description,
  default_packs,
  empty_selection,
  failure_line,
  scan_complete,
  source_label,
  success_summary,
  type ImportCategory,
  type ImportSelection,
  type ImportTask,
  type TaskState,
} from './import_rules';
import { plan_tasks, run_import_plan, use_import_sources, type ImportPlan } from './import_run';

export const CATEGORY_ICONS: Readonly<Record<ImportTask, ReactNode>> = {
  options: <FileText className="size-4" />,
  resource: <Image className="size-4" />,
  shader: <Sparkles className="size-4" />,
  mods: <Package className="size-4" />,
  game: <Download className="size-4" />,
};

const NOTHING: ReadonlySet<string> = new Set();

type View = { kind: 'scan' } | { kind: 'step'; index: number } | { kind: 'run' } | { kind: 'done' };

interface Run {
  token: number;
  modeId: string;
  tasks: ImportTask[];
  states: Partial<Record<ImportTask, TaskState>>;
  modsDetail: string | null;
  lost: PackImportFailure[];
  gameError: CommandError | null;
  failed: ImportTask[];
  finished: boolean;
  selection: ImportSelection;
}

export interface InstallWizardProps {
  open: boolean;
  mode: GameMode;
  onClose: () => void;
}

export function InstallWizard({ open, mode, onClose }: InstallWizardProps) {
  const [view, set_view] = useState<View>({ kind: 'scan' });
  const [steps, set_steps] = useState<ImportCategory[]>([]);
  const [selection, set_selection] = useState<ImportSelection>(empty_selection);
  const [run, set_run] = useState<Run | null>(null);
  const defaults_applied = useRef<Set<ImportCategory>>(new Set());
  const token = useRef(0);
  const run_ref = useRef(run);
  run_ref.current = run;
  const title_id = useId();
  const scan = use_import_sources(mode.id, open);
  const panel = use_focus_trap<HTMLDivElement>(open);
  const running = view.kind === 'run';

  // Each opening starts over, unless a run of the same mode is still under way.
  useEffect(() => {
    if (!open) return;
    const current = run_ref.current;
    if (current && !current.finished && current.modeId === mode.id) {
      set_view({ kind: 'run' });
      return;
    }
    token.current += 1;
    set_run(null);
    set_view({ kind: 'scan' });
    set_steps([]);
    set_selection(empty_selection());
    defaults_applied.current = new Set();
  }, [open, mode.id]);

  // The first result of each category brings its default choice.
  useEffect(() => {
    if (!open) return;
    const applied = defaults_applied.current;
    const patch: Partial<ImportSelection> = {};
    if (scan.options && !applied.has('options')) {
      applied.add('options');
      patch.options = scan.options[0]?.path ?? null;
    }
    for (const kind of ['resource', 'shader'] as const) {
      const packs = scan[kind];
      if (packs && !applied.has(kind)) {
        applied.add(kind);
        patch[kind] = default_packs(packs);
      }
    }
    if (scan.mods && !applied.has('mods')) applied.add('mods');
    if (Object.keys(patch).length > 0) set_selection((old) => ({ ...old, ...patch }));
  }, [open, scan.options, scan.resource, scan.shader, scan.mods]);

  const complete = scan_complete(scan);
  const with_content = IMPORT_CATEGORIES.filter((category) => (category_count(scan, category, NOTHING) ?? 0) > 0);

  const start = (plan_selection: ImportSelection, install_game = true) => {
    if (run_ref.current && !run_ref.current.finished) return;
    const own = ++token.current;
    const plan: ImportPlan = {
      modeId: mode.id,
      installGame: install_game,
      options: plan_selection.options,
      resource: [...plan_selection.resource],
      shader: [...plan_selection.shader],
      mods: [...plan_selection.mods],
      forced: [...plan_selection.forced],
    };
    const tasks = plan_tasks(plan);
    const fresh: Run = {
      token: own,
      modeId: mode.id,
      tasks,
      states: Object.fromEntries(tasks.map((task) => [task, 'pending'])),
      modsDetail: null,
      lost: [],
      gameError: null,
      failed: [],
      finished: false,
      selection: plan_selection,
    };
    set_run(fresh);
    set_view({ kind: 'run' });
    const update = (change: (current: Run) => Run) =>
      set_run((current) => (current && current.token === own && token.current === own ? change(current) : current));
    void run_import_plan(plan, (report) =>
      update((current) => ({
        ...current,
        states: { ...current.states, [report.task]: report.state },
        modsDetail: report.task === 'mods' && report.state === 'running' ? (report.detail ?? null) : null,
        lost: report.lost ? [...current.lost, ...report.lost] : current.lost,
        gameError: report.task === 'game' && report.error ? report.error : current.gameError,
      })),
    ).then((failed) => {
      if (token.current !== own) return;
      update((current) => ({ ...current, failed, finished: true }));
      set_view({ kind: 'done' });
    });
  };

  // Nothing anywhere: the plain install starts by itself.
  useEffect(() => {
    if (open && view.kind === 'scan' && run === null && complete && with_content.length === 0) start(empty_selection());
  });

  const close = () => {
    if (!running) onClose();
  };
  use_escape_layer(open, close);

  const clear_category = (category: ImportCategory): ImportSelection => {
    if (category === 'options') return { ...selection, options: null };
    if (category === 'mods') return { ...selection, mods: new Set(), forced: new Set() };
    return { ...selection, [category]: new Set() };
  };

  const next = (from: number, chosen: ImportSelection) => {
    if (from + 1 < steps.length) set_view({ kind: 'step', index: from + 1 });
    else start(chosen);
  };

  let body: ReactNode;
  if (view.kind === 'scan') {
    body = (
      <ScanView
        mode={mode}
        complete={complete}
        scan={scan}
        hasContent={with_content.length > 0}
        onAll={() => start(selection)}
        onChoose={() => {
          set_steps(with_content);
          set_view({ kind: 'step', index: 0 });
        }}
        onNothing={() => start(empty_selection())}
      />
    );
  } else if (view.kind === 'step') {
    const category = steps[view.index]!;
    const count = category_count(scan, category, NOTHING) ?? 0;
    const last = view.index === steps.length - 1;
    const chosen_count =
      category === 'mods' ? selection.mods.size : category === 'options' ? 0 : selection[category].size;
    body = (
      <div className="flex min-h-0 flex-1 flex-col">
        <div className="flex items-center gap-3">
          <Button size="sm" onClick={() => set_view(view.index === 0 ? { kind: 'scan' } : { kind: 'step', index: view.index - 1 })}>
            <ArrowLeft aria-hidden="true" className="size-3.5" />
            Retour
          </Button>
          <div role="img" aria-label={`Étape ${view.index + 1} sur ${steps.length}`} className="flex gap-1.5">
            {steps.map((step, index) => (
              <span
                key={step}
                className="h-1.5 rounded-full transition-all"
                style={{ width: index === view.index ? 28 : 12, background: index <= view.index ? 'var(--brand-gold)' : '#fffbeb33' }}
              />
            ))}
          </div>
        </div>
        <div className="mt-5 flex items-end justify-between gap-4">
          <div>
            <h3 className="display text-[24px] font-bold">{CATEGORY_LABELS[category]}</h3>
            <p className="text-[13.5px] text-[var(--ink-3)]">{category_description(category, mode.minecraft)}</p>
          </div>
          {category !== 'options' && count > 0 && (
            <SelectAllControl
              chosen={chosen_count}
              total={count}
              onNone={() => set_selection(clear_category(category))}
              onAll={() =>
                set_selection((old) =>
                  category === 'mods'
                    ? { ...old, mods: all_mods(scan.mods ?? [], NOTHING) }
                    : { ...old, [category]: all_packs(scan[category] ?? []) },
                )
              }
            />
          )}
        </div>
        <div className="mt-4 min-h-0 flex-1 overflow-y-auto pr-1">
          {category === 'options' && (
            <OptionsSourcePicker
              sources={scan.options ?? []}
              chosen={selection.options}
              onChoose={(path) => set_selection((old) => ({ ...old, options: path }))}
              onBrowse={() => void browse_options_file((path) => set_selection((old) => ({ ...old, options: path })))}
            />
          )}
          {(category === 'resource' || category === 'shader') && (
            <PackPicker
              packs={scan[category] ?? []}
              minecraft={mode.minecraft}
              selected={selection[category]}
              onToggle={(path) => set_selection((old) => ({ ...old, [category]: toggled(old[category], path) }))}
            />
          )}
          {category === 'mods' && (
            <ModImportList
              sources={scan.mods ?? []}
              minecraft={mode.minecraft}
              mine={NOTHING}
              selected={selection.mods}
              forced={selection.forced}
              busy={null}
              onToggle={(project) => set_selection((old) => ({ ...old, mods: toggled(old.mods, project) }))}
              onToggleForced={(key) => set_selection((old) => ({ ...old, forced: toggled(old.forced, key) }))}
              emptySources="hidden"
            />
          )}
        </div>
        <div className="mt-4 flex justify-end gap-3">
          <Button
            onClick={() => {
              const cleared = clear_category(category);
              set_selection(cleared);
              next(view.index, cleared);
            }}
          >
            Passer
          </Button>
          <Button variant="primary" onClick={() => next(view.index, selection)}>
            {last && <Download aria-hidden="true" className="size-4" />}
            {last ? 'Installer' : 'Continuer'}
          </Button>
        </div>
      </div>
    );
  } else if (view.kind === 'run' && run) {
    body = <RunView run={run} />;
  } else if (run) {
    body = <DoneView run={run} mode={mode} onClose={onClose} />;
  }

  // Drawn into the page body over the whole window, opaque, in the mode's accent.
  const surface = {
    ...mode_accent_style(mode),
    background: `radial-gradient(circle at 50% 20%, color-mix(in srgb, ${mode.accent} 30%, transparent), transparent 70%), var(--bg-0)`,
  };
  return createPortal(
    <AnimatePresence>
      {open && (
        <motion.div
          key="wizard"
          className="fixed inset-0 z-50 flex items-center justify-center"
          style={surface}
          initial={{ opacity: 0 }}
          animate={{ opacity: 1 }}
          exit={{ opacity: 0 }}
        >
          <div ref={panel} role="dialog" aria-modal="true" aria-labelledby={title_id} tabIndex={-1} className="flex h-full w-full max-w-[880px] flex-col px-8 py-6">
            <header className="flex items-center justify-between">
              <span className="flex items-center gap-3">
                <img src={art_url(mode.art.icon)} alt="" onError={hide_picture} className="size-9 rounded-xl object-cover" />
                <h2 id={title_id} className="display text-[18px] font-bold">
                  {mode.name}
                </h2>
              </span>
              {running ? (
                <Button size="sm" onClick={onClose}>
                  Continuer en arrière-plan
                </Button>
              ) : (
                <IconButton label="Fermer" onClick={onClose}>
                  <X className="size-5" />
                </IconButton>
              )}
            </header>
            <div className="mt-6 flex min-h-0 flex-1 flex-col">{body}</div>
          </div>
        </motion.div>
      )}
    </AnimatePresence>,
    document.body,
  );
}

function ScanView({
  mode,
  complete,
  scan,
  hasContent,
  onAll,
  onChoose,
  onNothing,
}: {
  mode: GameMode;
  complete: boolean;
  scan: ReturnType<typeof use_import_sources>;
  hasContent: boolean;
  onAll: () => void;
  onChoose: () => void;
  onNothing: () => void;
}) {
  const hint = (category: ImportCategory): string | null => {
    if (category === 'options') return scan.options?.[0] ? source_label(scan.options[0]) : null;
    if (category === 'resource') return scan.resource?.some((pack) => pack.compat === 'compatible') ? `pour ${mode.minecraft}` : null;
    if (category === 'mods') return scan.mods && scan.mods.length > 0 ? `pour ${mode.minecraft}` : null;
    return null;
  };
  return (
    <div className="flex flex-col items-center text-center">
      <div className="relative flex size-28 items-center justify-center">
        {!complete &&
          [0, 1.1].map((delay) => (
            <motion.span
              key={delay}
              className="absolute inset-0 rounded-full border-2 border-[var(--brand-gold)]"
              initial={{ scale: 0.8, opacity: 0.7 }}
              animate={{ scale: 1.4, opacity: 0 }}
              transition={{ duration: 2.2, delay, repeat: Infinity }}
            />
          ))}
        <img src={art_url(mode.art.icon)} alt="" onError={hide_picture} className="size-20 rounded-2xl object-cover" />
      </div>
      <h3 className="display mt-6 text-[28px] font-bold">
        {!complete ? 'On regarde ce que tu as déjà' : hasContent ? 'Tes affaires sont là.' : 'Rien à reprendre.'}
      </h3>
      <ul aria-label="Ce qui a été trouvé" className="mt-6 grid w-full grid-cols-4 gap-3">
        {IMPORT_CATEGORIES.map((category) => {
          const count = category_count(scan, category, NOTHING);
          const line = count ? hint(category) : null;
          return (
            <li key={category} className="onb-tile flex flex-col items-center gap-1 rounded-2xl p-4" data-category={category} data-empty={count === 0 || undefined}>
              <span className="flex items-center gap-1.5 text-[13px] text-[var(--ink-2)]">
                {CATEGORY_ICONS[category]}
                {CATEGORY_LABELS[category]}
              </span>
              <span data-testid={`count-${category}`} className="display text-[26px] font-bold">
                {count === null ? <span className="onb-shimmer inline-block h-7 w-8 rounded" /> : count === 0 ? '–' : count}
              </span>
              {line && <span className="text-[11.5px] text-[var(--ink-3)]">{line}</span>}
              {category === 'mods' && scan.modsError === 'network' && <span className="text-[11.5px] text-[var(--brand-amber)]">hors ligne</span>}
            </li>
          );
        })}
      </ul>
      {complete && hasContent && (
        <div className="mt-8 flex flex-col items-center gap-3">
          <div className="flex gap-3">
            <Button variant="primary" size="xl" sheen onClick={onAll}>
              <Download aria-hidden="true" className="size-5" />
              Tout reprendre
            </Button>
            <Button size="xl" onClick={onChoose}>
              Choisir
            </Button>
          </div>
          <button type="button" className="news-link text-[13px]" onClick={onNothing}>
            Partir de zéro
          </button>
        </div>
      )}
    </div>
  );
}

function TaskMark({ state }: { state: TaskState }) {
  if (state === 'running') return <LoaderCircle aria-label="En cours" className="size-4 animate-spin" />;
  if (state === 'done') return <Check aria-label="Terminé" className="size-4 text-[var(--live)]" />;
  if (state === 'failed') return <X aria-label="Échec" className="size-4 text-[#ff8a7a]" />;
  if (state === 'skipped') return <span aria-label="Passé">–</span>;
  return <span aria-label="En attente" className="inline-block size-1.5 rounded-full bg-[var(--ink-3)]" />;
}

function RunView({ run }: { run: Run }) {
  const progress = use_launcher_store((state) => state.progress);
  const percent = use_launcher_store((state) => state.progressPercent());
  return (
    <div className="mx-auto flex w-full max-w-[520px] flex-col">
      <h3 className="display text-[28px] font-bold">Installation</h3>
      <ul aria-label="Progression" className="mt-6 flex flex-col gap-3">
        {run.tasks.map((task) => {
          const state = run.states[task] ?? 'pending';
          return (
            <li key={task} data-task={task} data-state={state} className="glass rounded-2xl px-4 py-3" style={{ opacity: state === 'pending' ? 0.55 : 1 }}>
              <div className="flex items-center gap-3">
                {CATEGORY_ICONS[task]}
                <span className="flex-1 text-[14.5px] font-semibold">{CATEGORY_LABELS[task]}</span>
                {task === 'mods' && state === 'running' && run.modsDetail && (
                  <span className="text-[12.5px] tabular-nums text-[var(--ink-3)]">{run.modsDetail}</span>
                )}
                <TaskMark state={state} />
              </div>
              {task === 'game' && state === 'running' && progress && (
                <div className="mt-2">
                  <div className="h-1.5 overflow-hidden rounded-full bg-[#fffbeb1f]">
                    <div className="h-full bg-[var(--accent)]" style={{ width: `${Math.max(2, percent)}%` }} />
                  </div>
                  <div className="mt-1 flex justify-between text-[12px] text-[var(--ink-3)]">
                    <span>{progress.stage ? STAGE_LABELS[progress.stage] : 'Préparation'}</span>
                    <span>
                      {progress.totalBytes > 0
                        ? `${format_bytes(progress.doneBytes)} / ${format_bytes(progress.totalBytes)}`
                        : progress.totalFiles > 0
                          ? `${progress.doneFiles} / ${progress.totalFiles}`
                          : ''}
                    </span>
                  </div>
                </div>
              )}
            </li>
          );
        })}
      </ul>
    </div>
  );
}

function DoneView({ run, mode, onClose }: { run: Run; mode: GameMode; onClose: () => void }) {
  const can_play = use_launcher_store((state) => state.canPlay(mode.id));
  const game_failed = run.failed.includes('game');
  const line = failure_line(run.failed, run.lost);
  const play = () => {
    onClose();
    LauncherApi.play(mode.id).catch((failure) => report_game_error(mode.id, failure));
  };
  return (
    <div className="flex flex-col items-center text-center">
      <span
        className="flex size-20 items-center justify-center rounded-full"
        style={{ background: game_failed ? '#b52d24' : 'var(--live)', color: 'var(--bg-0)' }}
      >
        {game_failed ? <X aria-hidden="true" className="size-10" /> : <Check aria-hidden="true" className="size-10" strokeWidth={3} />}
      </span>
      <h3 className="display mt-6 text-[30px] font-bold">{game_failed ? 'Pas cette fois.' : "C'est prêt."}</h3>
      {!game_failed && (
        <p data-testid="run-summary" className="mt-2 text-[15px] text-[var(--ink-2)]">
          {success_summary(run.states, run.selection)}
        </p>
      )}
      {line && (
        <div role="alert" className="mt-4 max-w-[520px] text-[13.5px]">
          {game_failed && run.gameError && (
            <p data-testid="run-reason" className="font-semibold text-[#ffb4ad]">
              {describe_command_error(run.gameError).title}
            </p>
          )}
          <p className="text-[var(--brand-amber)]">{line}</p>
        </div>
      )}
      <div className="mt-8 flex items-center gap-3">
        {!game_failed && (
          <Button variant="primary" size="xl" sheen disabled={!can_play} onClick={play}>
            <Play aria-hidden="true" className="size-5" />
            Jouer
          </Button>
        )}
        <Button size={game_failed ? 'xl' : 'md'} onClick={onClose}>
          Fermer
        </Button>
      </div>
    </div>
  );
}
