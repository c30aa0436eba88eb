// The system's file-open dialog, asked for one game options file.
import { invoke } from '../../../api/desktop';

export function pick_options_file(): Promise<string | null> {
  return invoke<string | null>('dialog.open', {
    title: 'Choisir un fichier options.txt',
    directory: false,
    multiple: false,
    filters: [{ name: 'Réglages Minecraft', extensions: ['txt'] }],
  });
}
