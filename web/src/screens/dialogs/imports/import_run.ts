// The imports as tasks: the scan of the four kinds of sources, a plan run task by task with its
// reports, and the wait for a mode's game install to end.
import { useCallback, useEffect, useRef, useState } from 'react';
import { is_busy_state, is_command_error } from '../../../api/helpers';
import { LauncherApi } from '../../../api/launcher_api';
import type { CommandError, PackImportFailure, PackKind } from '../../../api/types';
import { as_command_error } from '../../../errors/error_titles';
import { use_launcher_store } from '../../../store/launcher_store';
import { EMPTY_SCAN, type ImportCategory, type ImportScan, type ImportTask } from './import_rules';

export interface ImportPlan {
  modeId: string;
  installGame: boolean;
  options: string | null;
  resource: string[];
  shader: string[];
  mods: string[];
  forced: string[];
}

export interface TaskReport {
  task: ImportTask;
  state: 'running' | 'done' | 'failed' | 'skipped';
  detail?: string;
  lost?: PackImportFailure[];
  /** Why a failed task failed. */
  error?: CommandError;
}

/** The tasks a plan runs, in their order. */
export function plan_tasks(plan: ImportPlan): ImportTask[] {
  const tasks: ImportTask[] = [];
  if (plan.options !== null) tasks.push('options');
  if (plan.resource.length > 0) tasks.push('resource');
  if (plan.shader.length > 0) tasks.push('shader');
  if (plan.installGame) tasks.push('game');
  if (plan.mods.length > 0 || plan.forced.length > 0) tasks.push('mods');
  return tasks;
}

/** Settles when the mode's install that is about to start (or runs) has ended; rejects with its error. */
export function wait_for_install_end(modeId: string): { done: Promise<void>; abandon: () => void } {
  let abandon = () => {};
  const done = new Promise<void>((resolve, reject) => {
    let seen_busy = false;
    const unsubscribe = use_launcher_store.subscribe((state) => {
      const game = state.game;
      if (!game || game.modeId !== modeId) return;
      if (is_busy_state(game.state)) {
        seen_busy = true;
        return;
      }
      if (game.state !== 'stopped' || !seen_busy) return;
      unsubscribe();
      if (game.error) reject(game.error);
      else resolve();
    });
    abandon = unsubscribe;
  });
  return { done, abandon };
}

async function install_mods(plan: ImportPlan, report: (report: TaskReport) => void): Promise<void> {
  const total = plan.mods.length + plan.forced.length;
  let failures = 0;
  for (const [index, project] of plan.mods.entries()) {
    report({ task: 'mods', state: 'running', detail: `${index + 1}/${plan.mods.length}` });
    try {
      await LauncherApi.modsInstall(plan.modeId, project);
    } catch (failure) {
      console.error(`mod ${project}:`, failure);
      failures += 1;
    }
  }
  if (plan.forced.length > 0) {
    try {
      await LauncherApi.modsForceImport(plan.modeId, plan.forced);
    } catch (failure) {
      console.error('forced jars:', failure);
      failures += plan.forced.length;
    }
  }
  if (failures === total) throw new Error('no mod could be installed');
}

async function install_game(modeId: string): Promise<void> {
  const wait = wait_for_install_end(modeId);
  try {
    await LauncherApi.install(modeId);
  } catch (failure) {
    wait.abandon();
    throw failure;
  }
  await wait.done;
}

/** Runs the plan's tasks in order and answers the tasks that failed. */
export async function run_import_plan(plan: ImportPlan, report: (report: TaskReport) => void): Promise<ImportTask[]> {
  const failed: ImportTask[] = [];
  const run = async (task: ImportTask, work: () => Promise<Partial<TaskReport> | void>): Promise<boolean> => {
    report({ task, state: 'running' });
    try {
      const fields = await work();
      report({ ...fields, task, state: 'done' });
      return true;
    } catch (failure) {
      console.error(`import ${task} failed:`, failure);
      failed.push(task);
      report({ task, state: 'failed', error: as_command_error(failure) });
      return false;
    }
  };
  const packs = (kind: PackKind, paths: string[]) => async () => {
    const result = await LauncherApi.packsImport(plan.modeId, kind, paths);
    return { lost: result.failed };
  };

  if (plan.options !== null) {
    const path = plan.options;
    await run('options', () => LauncherApi.importOptions(plan.modeId, path).then(() => {}));
  }
  if (plan.resource.length > 0) await run('resource', packs('resource', plan.resource));
  if (plan.shader.length > 0) await run('shader', packs('shader', plan.shader));
  const game_ok = plan.installGame ? await run('game', () => install_game(plan.modeId)) : true;
  const has_mods = plan.mods.length > 0 || plan.forced.length > 0;
  if (!game_ok && has_mods) {
    report({ task: 'mods', state: 'skipped' });
    return failed;
  }
  if (has_mods) await run('mods', () => install_mods(plan, (r) => report(r)));
  return failed;
}

function mods_error_kind(failure: unknown): 'network' | 'other' {
  return is_command_error(failure) && failure.code === 'network' ? 'network' : 'other';
}

/**
 * The four scans of an opening; results of an earlier opening are dropped, and its Modrinth read given up.
 * A reload asked by work that ends after its dialog closed, or was opened for another mode since, reads
 * nothing: the next opening reads anew, and another mode's list never takes this one's sources.
 */
export function use_import_sources(modeId: string, open: boolean): ImportScan & { reload: (category: ImportCategory) => void } {
  const [scan, set_scan] = useState<ImportScan>(EMPTY_SCAN);
  const generation = useRef(0);
  const opening = useRef<AbortController | null>(null);
  const shown_mode = useRef<string | null>(null);

  const load = useCallback(
    (category: ImportCategory, current: number) => {
      const store = (patch: Partial<ImportScan>) => {
        if (generation.current === current) set_scan((old) => ({ ...old, ...patch }));
      };
      if (category === 'options') {
        LauncherApi.getOptionsSources(modeId).then((options) => store({ options }), () => store({ options: [] }));
      } else if (category === 'mods') {
        LauncherApi.modsImportSources(modeId, opening.current?.signal).then(
          (mods) => store({ mods, modsError: null }),
          (failure) => store({ mods: [], modsError: mods_error_kind(failure) }),
        );
      } else {
        LauncherApi.packsSources(modeId, category).then(
          (packs) => store({ [category]: packs }),
          () => store({ [category]: [] }),
        );
      }
    },
    [modeId],
  );

  useEffect(() => {
    const current = ++generation.current;
    set_scan(EMPTY_SCAN);
    if (!open) return;
    const reading = new AbortController();
    opening.current = reading;
    shown_mode.current = modeId;
    for (const category of ['options', 'resource', 'shader', 'mods'] as const) load(category, current);
    return () => {
      generation.current += 1;
      shown_mode.current = null;
      reading.abort();
    };
  }, [open, load, modeId]);

  const reload = useCallback(
    (category: ImportCategory) => {
      if (shown_mode.current !== modeId) return;
      set_scan((old) => ({ ...old, [category]: null }));
      load(category, generation.current);
    },
    [load, modeId],
  );

  return { ...scan, reload };
}
