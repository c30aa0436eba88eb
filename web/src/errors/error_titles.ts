// What the player reads when a command fails. The code picks a French sentence; the English
// message of the native side is only ever shown as the detail line of a few codes.
import { is_command_error } from '../api/helpers';
import type { CommandError, PackImportFailure } from '../api/types';

export const ERROR_TITLES: Readonly<Record<string, string>> = {
  game_crashed: "Le jeu s'est fermé tout seul.",
  already_running: 'Une partie est déjà lancée.',
  busy: "Une installation est déjà en cours pour ce mode. Attends qu'elle finisse.",
  cancelled: "L'installation a été interrompue. Relance-la depuis Installer.",
  no_account: 'Ajoute un compte pour jouer.',
  account_not_accepted: "Ce serveur n'accepte pas ce type de compte.",
  unknown_mode: "Ce mode n'existe plus.",
  not_found: "Un fichier n'est plus disponible sur le serveur. Réessaie plus tard.",
  network: 'Impossible de joindre les serveurs de téléchargement.',
  integrity: 'Un fichier téléchargé est corrompu. Réessaie.',
  io: "Impossible d'écrire dans le dossier du launcher.",
  invalid_data: 'Le serveur a renvoyé des données inattendues. Réessaie plus tard.',
  unknown_version: 'Cette version de Minecraft est inconnue de Mojang.',
  java: "Java n'a pas pu être installé.",
  account: 'La session du compte a expiré. Reconnecte-toi.',
  keyring_unavailable: "Le trousseau du système a refusé l'accès. Déverrouille-le, puis réessaie.",
  launch: "Le jeu n'a pas pu démarrer.",
  mods: "Les mods du mode n'ont pas pu être installés.",
  disk_full: "Il n'y a plus assez de place sur le disque. Libère au moins 2 Go, puis réessaie.",
  antivirus:
    "Ton antivirus a bloqué un fichier du jeu. Autorise le dossier TessLauncher dans l'antivirus, puis utilise Vérifier les fichiers.",
  invalid_url: "Ce lien n'est pas valide.",
  url_not_allowed: "Le launcher n'ouvre pas ce site.",
  window: "La fenêtre n'a pas pu être ouverte.",
  opener: "Le navigateur n'a pas pu être ouvert.",
  internal: 'Le launcher a rencontré un problème.',
};

export const FALLBACK_ERROR_TITLE = 'Le launcher a rencontré un problème.';

export const MODS_ERROR_TEXTS: Readonly<Record<string, string>> = {
  network: 'Pas de connexion à Modrinth. Les mods déjà installés restent jouables.',
  mods: "Les mods de ce mode n'ont pas pu être lus.",
  integrity: 'Un fichier téléchargé est corrompu. Réessaie, ou utilise Tout réinstaller.',
  io: "Le launcher n'a pas pu écrire dans le dossier du mode.",
  busy: 'Une installation est en cours. Réessaie quand elle est terminée.',
  disk_full: "Il n'y a plus assez de place sur le disque.",
  antivirus: "Ton antivirus a bloqué un mod. Autorise le dossier TessLauncher dans l'antivirus.",
};

export const FALLBACK_MODS_ERROR_TEXT = 'Une erreur est survenue.';

export const PACK_FAILURE_REASONS: Readonly<Record<string, string>> = {
  io: "impossible d'écrire",
  network: 'hors ligne',
  integrity: 'fichier corrompu',
  invalid_data: 'fichier illisible',
  not_found: 'fichier introuvable',
};

export const FALLBACK_PACK_FAILURE_REASON = 'erreur';

export const MS_LOGIN_ERROR_TEXTS: Readonly<Record<string, string>> = {
  network: 'Impossible de joindre Microsoft. Vérifie ta connexion et réessaie.',
  account: "Microsoft n'a pas validé ce compte. Vérifie qu'il possède Minecraft Java Edition.",
  cancelled: 'La connexion a été annulée.',
  keyring_unavailable: "Le trousseau du système a refusé d'enregistrer le compte. Déverrouille-le, puis réessaie.",
  invalid_data: 'Microsoft a renvoyé une réponse inattendue. Réessaie dans un instant.',
};

export const FALLBACK_MS_LOGIN_ERROR_TEXT = 'La connexion a échoué. Réessaie.';

const DETAILED_CODES = new Set(['game_crashed', 'internal']);

// Own-property lookup, so that codes such as "constructor" never read the object's prototype.
function lookup(table: Readonly<Record<string, string>>, code: string): string | undefined {
  return Object.hasOwn(table, code) ? table[code] : undefined;
}

export interface ErrorDescription {
  title: string;
  detail: string | null;
}

export function describe_command_error(error: CommandError): ErrorDescription {
  const title = lookup(ERROR_TITLES, error.code);
  const detail = title === undefined || DETAILED_CODES.has(error.code) ? error.message : null;
  return { title: title ?? FALLBACK_ERROR_TITLE, detail };
}

/** Any failure value as a command error: a plain rejection of the framework counts as "internal". */
export function as_command_error(failure: unknown): CommandError {
  return is_command_error(failure) ? failure : { code: 'internal', message: String(failure) };
}

function code_of(value: unknown): string {
  return is_command_error(value) && typeof value.code === 'string' ? value.code : '';
}

export function mods_error_text(value?: unknown): string {
  return lookup(MODS_ERROR_TEXTS, code_of(value)) ?? FALLBACK_MODS_ERROR_TEXT;
}

export function ms_login_error_text(value: unknown): string {
  return lookup(MS_LOGIN_ERROR_TEXTS, code_of(value)) ?? FALLBACK_MS_LOGIN_ERROR_TEXT;
}

export function pack_display_name(entry: { name: string }): string {
  return entry.name
    .replace(/\.zip$/i, '')
    .replace(/§[\s\S]?/gu, '')
    .trim();
}

export function describe_pack_failures(entries: PackImportFailure[]): string {
  return entries
    .map((entry) => {
      const reason = lookup(PACK_FAILURE_REASONS, entry.code) ?? FALLBACK_PACK_FAILURE_REASON;
      return `${pack_display_name(entry)} (${reason})`;
    })
    .join(', ');
}
