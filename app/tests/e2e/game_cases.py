"""Cases of a player's game: the first start from an empty data folder to a running game and back, the
Microsoft sign-in, the mods panel, and quitting while an install runs. The launcher talks only to the fake
services."""
import os

from harness import Fake, Launcher, expect, output_folder, wait_for

# The stages of a first install of a mode, in the order the install reports them.
INSTALL_STAGES = ['resolving_version', 'java', 'client', 'libraries', 'assets', 'mods', 'loader']

def install_requests(fake):
    """The requests of installs and plays so far: everything but the page's polls."""
    polled = ('/v1/modes.json', '/v1/art/', '/v1/latest.json')
    return [r for r in fake.requests(('network', 'modrinth', 'modrinth-files'))
            if not any(r.split(' ')[2].startswith(p) for p in polled)]


def open_launcher(root, binary, fake, **kw):
    app = Launcher(root, binary, endpoints_file=fake.endpoints, endpoints=[('opener', '/bin/true')], **kw)
    app.attach()
    wait_for('the main window', app.visible)
    return app


def add_offline_account(app, name):
    app.click('Jouer hors ligne')
    app.type_into('//input[@aria-label="Pseudo"]', name)
    app.click('Continuer')
    wait_for('the account in the title bar',
             lambda: app.find(f'//*[@data-testid="account-name" and normalize-space(.)="{name}"]'))
    wait_for('the account dialog to close', lambda: not app.find('//*[@data-view]'))


def open_console(app, mode='Survie'):
    """The console window, from the mode's menu: it shows what a game prints once its page listens."""
    app.click(f'Réglages de {mode}')
    app.click_xpath('//*[@role="menuitem" and normalize-space(.)="Console"]', 'the menu item "Console"')
    wait_for('the console window', lambda: len(app.windows()) == 2)
    main = app.current_window()
    app.switch_to(next(h for h in app.windows() if h != main))
    try:
        wait_for('the console to listen', lambda: app.script('return typeof window.__tess_event === "function"'))
    finally:
        app.switch_to(main)


def stages_seen(app):
    """The install stages in the order the page heard them first."""
    seen = []
    for name, payload in app.events():
        if name == 'tess://progress' and payload.get('kind') == 'stage' and payload['stage'] not in seen:
            seen.append(payload['stage'])
    return seen


def in_console(app, look):
    """`look(app)` done in the console window; the driver goes back to the main window."""
    main = app.current_window()
    console = [h for h in app.windows() if h != main]
    expect(len(console) == 1, f'windows: {app.windows()}')
    app.switch_to(console[0])
    try:
        return look(app)
    finally:
        app.switch_to(main)


def console_text(app):
    return in_console(app, lambda console: console.text())


def game_args(app, mode='survie'):
    """The arguments the stand-in game was started with (it writes them into its game folder)."""
    path = os.path.join(app.data, 'instances', mode, 'stand-in.args')
    if not os.path.exists(path):
        return None
    with open(path, encoding='utf-8') as f:
        return f.read().split('\n')


def case_first_play(root, binary):
    """First start with an empty data folder: an offline account, the install wizard with its stages, the
    stand-in game running with its output in the console window, "Arrêter"; a second "Jouer" makes no
    request to any service of an install."""
    shots = output_folder('first_play')
    fake = Fake(root)
    app = open_launcher(root, binary, fake)
    try:
        add_offline_account(app, 'Testeur_42')
        app.screenshot(shots, 'account-added')
        app.record_events()
        app.click('Installer')
        app.wait_text('Installation', 30)
        app.screenshot(shots, 'installing', settle=False)
        app.wait_text("C'est prêt.", 180)
        stages = stages_seen(app)
        expect([s for s in stages if s in INSTALL_STAGES] == INSTALL_STAGES, f'stages: {stages}')
        app.screenshot(shots, 'installed')

        app.click('Fermer')
        open_console(app)
        app.click('Jouer')
        wait_for('the game to run', lambda: app.find_button('Arrêter'), 120)
        args = wait_for('the game\'s arguments', lambda: game_args(app), 60)
        expect('Testeur_42' in args, f'the game was not started as the player: {args}')
        wait_for('the game\'s output in the console',
                 lambda: '[jeu] Bonjour depuis le jeu de remplacement.' in console_text(app)
                 and "[jeu] Une ligne sur la sortie d'erreur." in console_text(app))
        app.screenshot(shots, 'running')
        in_console(app, lambda console: console.screenshot(shots, 'console'))

        app.click('Arrêter')
        wait_for('the game to stop', lambda: app.find_button('Jouer'), 60)
        app.screenshot(shots, 'stopped')

        before = install_requests(fake)
        os.remove(os.path.join(app.data, 'instances', 'survie', 'stand-in.args'))
        app.click('Jouer')
        wait_for('the game to run again', lambda: game_args(app), 120)
        wait_for('the "Arrêter" button', lambda: app.find_button('Arrêter'), 60)
        expect(install_requests(fake) == before,
               f'the second play made requests: {install_requests(fake)[len(before):]}')
        app.click('Arrêter')
        wait_for('the game to stop', lambda: app.find_button('Jouer'), 60)
    finally:
        app.close()
        fake.close()
