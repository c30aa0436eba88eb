"""What happens while the launcher sits in the tray, and what the window shows when it comes back: a game
that crashes there, also in a start into the tray before the window was ever shown, a mods batch that goes
on there, and a background update that fails in a start into the tray before the window was ever shown."""
import json
import os
import urllib.request

from game_cases import add_offline_account, open_launcher
from harness import Fake, Launcher, Tray, expect, output_folder, process_chains, read_endpoints, wait_for

CRASH_NOTICE = "Le jeu s'est fermé tout seul."

# The stand-in game for the crash: it runs until the test drops the file "plante" into its game folder,
# then writes an exception and exits with code 3.
CRASHING_GAME = ('out [jeu] Bonjour depuis le jeu de remplacement.\n'
                 'wait-file plante\n'
                 'err java.lang.IllegalStateException: Rendu impossible\n'
                 'exit 3\n')


def install_first_mode(app):
    """The first mode installed through the wizard, for a new offline account; gives its folder."""
    add_offline_account(app, 'Testeur_42')
    app.click('Installer')
    app.wait_text("C'est prêt.", 180)
    app.click('Fermer')
    app.settle()
    return os.path.join(app.data, 'instances', 'survie')


def to_the_tray(app):
    app.fire('window.close')
    wait_for('the window to hide', lambda: not app.on_screen())


def end_without_tray(app):
    """Closes the window of a start that found no tray, which ends the launcher."""
    app.fire('window.close')
    expect(app.wait_exit(60) == 0, 'the launcher did not end')
    app.close()


def start_in_tray(root, binary, fake, *args):
    """A start into the tray ("--minimized") that talks to the fakes; its window is not shown."""
    return Launcher(root, binary, ['--minimized', *args], endpoints_file=fake.endpoints,
                    endpoints=[('opener', '/bin/true')])


def case_crash_in_tray(root, binary):
    """The window goes to the tray while the game runs; the game then exits on its own with code 3.
    "Ouvrir Tessaly" shows the crash notice under the play button, as the window would have had it stayed
    open."""
    shots = output_folder('crash_in_tray')
    tray = Tray()
    fake = Fake(root)
    app = open_launcher(root, binary, fake)
    try:
        game = install_first_mode(app)
        with open(os.path.join(game, 'stand-in.script'), 'w') as f:
            f.write(CRASHING_GAME)
        app.click('Jouer')
        wait_for('the game to run', lambda: app.find_button('Arrêter'), 120)
        to_the_tray(app)
        with open(os.path.join(game, 'plante'), 'w'):
            pass
        wait_for('the crash', lambda: 'game exited on its own (survie)' in app.output(), 60)
        tray.click('Ouvrir Tessaly')
        wait_for('the window to show', app.on_screen)
        app.wait_text(CRASH_NOTICE, 30)
        expect(app.find_button('Jouer'), 'no "Jouer" after the crash')
        app.screenshot(shots, 'crash-notice')
    finally:
        app.close()
        fake.close()
        tray.close()


def case_crash_before_first_show(root, binary):
    """A start into the tray plays the installed mode while its window was never shown, so no page is
    loaded (the test hook makes the call that the page's "Jouer" makes), and the game crashes there.
    "Ouvrir Tessaly" loads the page for the first time: it shows the crash notice with the crash's summary
    under the play button, as a page that had heard the crash would."""
    shots = output_folder('crash_before_first_show')
    fake = Fake(root)
    app = open_launcher(root, binary, fake)
    tray = None
    try:
        game = install_first_mode(app)
        end_without_tray(app)
        tray = Tray()

        with open(os.path.join(game, 'stand-in.script'), 'w') as f:
            f.write('args stand-in.args\n' + CRASHING_GAME)
        app = start_in_tray(root, binary, fake, '--test-call=play {"modeId":"survie"}')
        wait_for('the play call', lambda: 'test call play answered {"ok":null}' in app.output(), 60)
        wait_for('the game to run', lambda: os.path.exists(os.path.join(game, 'stand-in.args')), 120)
        with open(os.path.join(game, 'plante'), 'w'):
            pass
        wait_for('the crash', lambda: 'game exited on its own (survie)' in app.output(), 60)
        expect(not app.on_screen(), 'the window showed')
        expect(app.page_processes() == 0, f'a page is loaded: {process_chains(app.proc.pid)}')

        tray.click('Ouvrir Tessaly')
        app.attach()
        wait_for('the window to show', app.on_screen)
        app.wait_text(CRASH_NOTICE, 30)
        app.wait_text('IllegalStateException: Rendu impossible', 30)
        # The page just loaded may still be reading the mode's install state.
        wait_for('"Jouer" after the crash', lambda: app.find_button('Jouer'), 30)
        app.screenshot(shots, 'crash-notice')
    finally:
        app.close()
        fake.close()
        if tray:
            tray.close()


def modrinth_file(endpoints, project, minecraft):
    """The file name and the bytes of a Modrinth project's build for a game version, as the fake serves it."""
    base = read_endpoints(endpoints)['modrinth']
    with urllib.request.urlopen(f'{base}/v2/project/{project}/version', timeout=60) as r:
        build = next(v for v in json.load(r) if minecraft in v['game_versions'])['files'][0]
    with urllib.request.urlopen(build['url'], timeout=60) as r:
        return build['filename'], r.read()


def case_mods_batch_in_tray(root, binary):
    """Three mods of the player's Minecraft folder imported from the mods panel while Modrinth's files come
    slowly: the panel closed and the window in the tray, the batch goes on to the last mod."""
    shots = output_folder('mods_batch_in_tray')
    home = os.path.join(root, 'maison')
    os.makedirs(home)
    tray = Tray()
    fake = Fake(root)
    app = open_launcher(root, binary, fake, env={'HOME': home})
    projects = {'YL57xq9U': 'Iris Shaders', 'mOgUt4GM': 'Mod Menu', '9s6osm5g': 'Cloth Config API'}
    try:
        game = install_first_mode(app)
        # After the install, whose wizard would otherwise offer them.
        mods = os.path.join(home, '.minecraft', 'mods')
        os.makedirs(mods)
        minecraft = app.post('get_modes')['ok'][0]['minecraft']
        for project in projects:
            name, content = modrinth_file(fake.endpoints, project, minecraft)
            with open(os.path.join(mods, name), 'wb') as f:
                f.write(content)
        app.click('Mods')
        app.click_xpath('//*[@role="tab" and contains(., "Importer")]', 'the tab "Importer"')
        app.wait_text('3 mods compatibles', 60)
        fake.post('/slow-mods')
        downloads = lambda: len(fake.requests(['modrinth-files']))  # noqa: E731
        before = downloads()
        app.click('Importer 3')
        wait_for('the first download', lambda: downloads() > before, 60)
        app.screenshot(shots, 'importing', settle=False)
        app.key('\ue00c')  # Escape: the panel closes, the batch goes on
        wait_for('the panel to close', lambda: not app.script('return !!document.querySelector("[role=dialog]")'))
        to_the_tray(app)

        def installed():
            path = os.path.join(game, 'mods.json')
            if not os.path.exists(path):
                return None
            with open(path) as f:
                text = f.read()
            return all(project in text for project in projects)
        wait_for('every mod of the batch installed', installed, 180)
        tray.click('Ouvrir Tessaly')
        wait_for('the window to show', app.on_screen)
        app.click('Mods')
        app.click_xpath('//*[@role="tab" and contains(., "Mes mods")]', 'the tab "Mes mods"')
        for title in projects.values():
            wait_for(f'{title} in "Mes mods", the batch over', lambda: app.find_button(f'Retirer {title}'), 30)
        app.screenshot(shots, 'my-mods')
    finally:
        app.close()
        fake.close()
        tray.close()


def older_install(game):
    """Makes the installed mode's record name an older game version, as before the catalog moved on."""
    record = os.path.join(game, 'instance.json')
    with open(record) as f:
        fields = json.load(f)
    fields['minecraft'] = '1.20.1'
    with open(record, 'w') as f:
        json.dump(fields, f)


def case_minimized_update_failure(root, binary):
    """A start into the tray, the window never shown: the background update of an installed mode behind the
    catalog fails (the vendor refuses the version's file). Once the window shows, the mode offers "Mettre à
    jour" with the error, as a window shown from the start would."""
    shots = output_folder('minimized_update_failure')
    fake = Fake(root)
    app = open_launcher(root, binary, fake)
    tray = None
    try:
        game = install_first_mode(app)
        version = app.post('get_modes')['ok'][0]['minecraft']
        end_without_tray(app)
        tray = Tray()

        older_install(game)
        os.remove(os.path.join(app.data, 'shared', 'versions', version, f'{version}.json'))
        fake.post('/refuse-version-file')
        app = start_in_tray(root, binary, fake)
        wait_for('the background update to fail', lambda: 'background update of survie failed' in app.output(), 120)
        expect(not app.on_screen(), 'the window showed')
        tray.click('Ouvrir Tessaly')
        app.attach()
        wait_for('the window to show', app.on_screen)
        wait_for('"Mettre à jour"', lambda: app.find_button('Mettre à jour'), 30)
        app.screenshot(shots, 'update-offered')
    finally:
        app.close()
        fake.close()
        if tray:
            tray.close()
