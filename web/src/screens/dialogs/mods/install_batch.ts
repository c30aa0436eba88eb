// The panel's single way of installing mods: one project after the other, then the forced jars, with
// the download progress of the mod being installed and one list of warnings for the whole batch.
import { is_busy_state } from '../../../api/helpers';
import { LauncherApi } from '../../../api/launcher_api';
import type { InstallPlan, InstallStage, ProgressEvent } from '../../../api/types';
import { use_launcher_store } from '../../../store/launcher_store';
import { overview_of, use_mods_panel_store } from './mods_panel_store';

/** The warnings an install plan carries, with projects shown by their display names. */
export function plan_warnings(plan: InstallPlan, display_name: (project: string) => string): string[] {
  const conflicts = plan.conflicts.map(
    (conflict) =>
      `${display_name(conflict.project)} est incompatible avec ${display_name(conflict.with)}, qui est installé. Garder les deux fera probablement planter le jeu.`,
  );
  const blockers = plan.blockers.flatMap((blocker) => {
    if (blocker.kind === 'missingDependency') {
      return [
        `${display_name(blocker.dep)} est requis par ${display_name(blocker.project)} mais introuvable pour cette version : le mod peut ne pas fonctionner.`,
      ];
    }
    if (blocker.kind === 'unavailable') return [`Modrinth n'a pas répondu pour ${display_name(blocker.project)}, réessaie plus tard.`];
    return [];
  });
  return [...conflicts, ...blockers];
}

export function forced_warning(count: number): string {
  return count === 1
    ? 'Un mod a été forcé sans version pour ce Minecraft : si le jeu refuse de démarrer, retire-le dans Mes mods.'
    : `${count} mods ont été forcés sans version pour ce Minecraft : si le jeu refuse de démarrer, retire-les dans Mes mods.`;
}

export function failed_install_warning(count: number): string {
  return count === 1
    ? "Un mod n'a pas pu être installé. Réessaie depuis Explorer."
    : `${count} mods n'ont pas pu être installés. Réessaie depuis Explorer.`;
}

// Only the mods stage of the batch's own synchronisation moves the mod's bar: a game install
// running at the same time reports through the same event.
function follow_progress(): (event: ProgressEvent) => void {
  let stage: InstallStage | null = null;
  return (event) => {
    if (event.background) return;
    if (event.kind === 'stage') {
      stage = event.stage;
      return;
    }
    if (event.kind !== 'files' || event.total_bytes <= 0) return;
    const panel = use_mods_panel_store.getState();
    if (panel.busy === null || stage !== 'mods' || is_busy_state(use_launcher_store.getState().game?.state)) return;
    panel.setProgress(Math.min(1, event.done_bytes / event.total_bytes));
  };
}

export async function install_mod_batch(
  modeId: string,
  projects: string[],
  forced: string[],
  names: Readonly<Record<string, string>>,
): Promise<void> {
  const panel = use_mods_panel_store;
  if (panel.getState().batchRunning) return;
  panel.setState({ batchRunning: true, warnings: [] });
  const subscription = LauncherApi.onProgress(follow_progress());
  try {
    const plans: InstallPlan[] = [];
    let failures = 0;
    for (const project of projects) {
      panel.getState().setBusy(project);
      try {
        plans.push(await LauncherApi.modsInstall(modeId, project));
      } catch (failure) {
        console.warn(`mod ${project} could not be installed`, failure);
        failures += 1;
      }
    }
    const notes: string[] = [];
    if (forced.length > 0) {
      try {
        await LauncherApi.modsForceImport(modeId, forced);
        notes.push(forced_warning(forced.length));
      } catch (failure) {
        console.warn('forced jars could not be imported', failure);
        failures += forced.length;
      }
    }
    if (failures > 0) notes.push(failed_install_warning(failures));

    await panel.getState().refresh(modeId);
    const installed = overview_of(panel.getState(), modeId)?.installed ?? [];
    const display_name = (project: string) =>
      names[project] ?? installed.find((mod) => mod.project === project)?.name ?? project;
    panel.getState().setWarnings([...plans.flatMap((plan) => plan_warnings(plan, display_name)), ...notes]);
  } finally {
    (await subscription)();
    panel.getState().setBusy(null);
    panel.setState({ batchRunning: false });
  }
}
