import { beforeEach, describe, expect, it, vi } from 'vitest';
import { initial_launcher_state, use_launcher_store } from '../store/launcher_store';
import {
  describe_command_error,
  describe_pack_failures,
  ERROR_TITLES,
  FALLBACK_ERROR_TITLE,
  mods_error_text,
  ms_login_error_text,
  pack_display_name,
} from './error_titles';
import { report_game_error } from '../store/report_game_error';

vi.mock('../api/desktop');

// Every code the core and the shell give a command failure, "unknown_account" aside.
const CODES = [
  'game_crashed', 'already_running', 'busy', 'cancelled', 'no_account', 'account_not_accepted', 'unknown_mode',
  'not_found', 'network', 'integrity', 'io', 'invalid_data', 'unknown_version', 'java', 'account',
  'keyring_unavailable', 'launch', 'mods', 'disk_full', 'antivirus', 'invalid_url', 'url_not_allowed', 'window',
  'opener', 'internal',
];

describe('describe_command_error', () => {
  it('has a French title for every code', () => {
    expect(Object.keys(ERROR_TITLES).sort()).toEqual([...CODES].sort());
  });

  it.each([
    ['game_crashed', "Le jeu s'est fermé tout seul.", 'crash summary'],
    ['internal', 'Le launcher a rencontré un problème.', 'crash summary'],
    ['network', 'Impossible de joindre les serveurs de téléchargement.', null],
    ['busy', "Une installation est déjà en cours pour ce mode. Attends qu'elle finisse.", null],
    ['disk_full', "Il n'y a plus assez de place sur le disque. Libère au moins 2 Go, puis réessaie.", null],
    ['unknown_account', FALLBACK_ERROR_TITLE, 'crash summary'],
    ['constructor', FALLBACK_ERROR_TITLE, 'crash summary'],
  ])('%s reads %j with detail %j', (code, title, detail) => {
    expect(describe_command_error({ code, message: 'crash summary' })).toEqual({ title, detail });
  });
});

describe('report_game_error', () => {
  const store = () => use_launcher_store.getState();
  let console_error: ReturnType<typeof vi.spyOn>;

  beforeEach(() => {
    use_launcher_store.setState(initial_launcher_state());
    console_error = vi.spyOn(console, 'error').mockImplementation(() => {});
  });

  it('turns a plain rejection into a stopped state carrying an internal error', () => {
    report_game_error('sky', 'Command play not found');
    expect(store().game).toEqual({
      modeId: 'sky',
      state: 'stopped',
      background: false,
      error: { code: 'internal', message: 'Command play not found' },
    });
    expect(console_error).toHaveBeenCalledWith('internal: Command play not found');
    expect(describe_command_error(store().game!.error!).detail).toBe('Command play not found');
  });

  it('leaves the progress of the same mode on screen when its own operation refuses a second start', () => {
    store().applyGameState({ modeId: 'sky', state: 'installing', background: false });
    report_game_error('sky', { code: 'busy', message: 'sky is installing' });
    expect(store().game?.state).toBe('installing');
    expect(store().progress).not.toBeNull();
  });

  it.each([
    ['another mode holds the slot', 'cave', 'installing', 'busy'],
    ['the same mode fails otherwise', 'sky', 'installing', 'network'],
    ['the same mode had stopped', 'sky', 'stopped', 'busy'],
  ])('shows the error under the mode when %s', (_, holder, state, code) => {
    store().applyGameState({ modeId: holder, state: state as 'installing', background: false });
    const error = { code, message: 'x' };
    report_game_error('sky', error);
    expect(store().game).toEqual({ modeId: 'sky', state: 'stopped', background: false, error });
    expect(store().progress).toBeNull();
  });
});

describe('short sentences of the dialogs', () => {
  it.each([
    [{ code: 'network', message: 'x' }, 'Pas de connexion à Modrinth. Les mods déjà installés restent jouables.'],
    [{ code: 'busy', message: 'x' }, 'Une installation est en cours. Réessaie quand elle est terminée.'],
    [{ code: 'not_found', message: 'x' }, 'Une erreur est survenue.'],
    [{ code: 'network' }, 'Une erreur est survenue.'],
    ['Command mods_overview not found', 'Une erreur est survenue.'],
    [undefined, 'Une erreur est survenue.'],
  ])('mods_error_text(%j) is %j', (value, text) => {
    expect(mods_error_text(value)).toBe(text);
  });

  it.each([
    [{ code: 'cancelled', message: 'x' }, 'La connexion a été annulée.'],
    [{ code: 'account', message: 'x' }, "Microsoft n'a pas validé ce compte. Vérifie qu'il possède Minecraft Java Edition."],
    [{ code: 'io', message: 'x' }, 'La connexion a échoué. Réessaie.'],
    ['refused', 'La connexion a échoué. Réessaie.'],
  ])('ms_login_error_text(%j) is %j', (value, text) => {
    expect(ms_login_error_text(value)).toBe(text);
  });
});

describe('pack names and failures', () => {
  it.each([
    ['Ciel.ZIP', 'Ciel'],
    ['§6Or Pack.zip', 'Or Pack'],
    ['  §lGras§r et §aVert  ', 'Gras et Vert'],
    ['pack.zip.zip', 'pack.zip'],
    ['Dossier', 'Dossier'],
    ['fin§', 'fin'],
  ])('pack_display_name(%j) is %j', (name, shown) => {
    expect(pack_display_name({ name })).toBe(shown);
  });

  it('describes each failure with its reason', () => {
    expect(
      describe_pack_failures([
        { name: 'Ciel.ZIP', code: 'io' },
        { name: '§6Or Pack.zip', code: 'strange' },
      ]),
    ).toBe("Ciel (impossible d'écrire), Or Pack (erreur)");
    expect(describe_pack_failures([{ name: 'a.zip', code: 'network' }, { name: 'b', code: 'not_found' }])).toBe(
      'a (hors ligne), b (fichier introuvable)',
    );
  });
});
