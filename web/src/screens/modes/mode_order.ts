// Moving one mode in the rail's order, and saving the order the store holds.
import { LauncherApi } from '../../api/launcher_api';
import { use_launcher_store } from '../../store/launcher_store';

/** The ids with the one at `index` moved by `step` places; null when it would leave the list. */
export function moved_order(ids: string[], index: number, step: -1 | 1): string[] | null {
  const target = index + step;
  if (index < 0 || index >= ids.length || target < 0 || target >= ids.length) return null;
  const order = [...ids];
  [order[index], order[target]] = [order[target] as string, order[index] as string];
  return order;
}

/** Saves the store's order; once saved, the store's settings carry it, so that a later save of the
 *  whole settings record does not write the old order back. */
export function save_mode_order(): void {
  const order = use_launcher_store.getState().modes.map((mode) => mode.id);
  LauncherApi.setModeOrder(order).then(
    () => {
      const store = use_launcher_store.getState();
      store.setSettings({ ...store.settings, modeOrder: order });
    },
    (failure) => console.error('mode order could not be saved', failure),
  );
}
