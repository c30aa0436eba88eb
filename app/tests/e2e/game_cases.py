"""Cases of a player's game: the first start from an empty data folder to a running game and back, the
Microsoft sign-in with a mod added from the mods panel, quitting while an install runs, stopping a game
while a trickling Modrinth holds the mods reads, and a game of an earlier run that the launcher cannot
watch. The launcher talks only to the fake services."""
import hashlib
import json
import os
import subprocess
import time

from harness import Fake, Keyring, Launcher, Tray, expect, output_folder, read_endpoints, wait_for

# The stages of a first install of a mode, in the order the install reports them.
INSTALL_STAGES = ['resolving_version', 'java', 'client', 'libraries', 'assets', 'mods', 'loader']

# What the page and the launcher look at on their own timers, whatever the player does: the catalog and its
# art, the release description, the news, the live feed, the player counts and the Discord invite.
POLLED = ('/v1/modes.json', '/v1/art/', '/v1/latest.json', '/news', '/feed', '/players', '/api/v10/invites/')


def requests_of_player(fake):
    """Every request any fake service answered so far, but the timed looks of POLLED."""
    return [r for r in fake.requests() if not r.split(' ')[2].startswith(POLLED)]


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
    request at all."""
    shots = output_folder('first_play')
    fake = Fake(root)
    app = open_launcher(root, binary, fake)
    try:
        add_offline_account(app, 'Testeur_42')
        # The page links to the invite whose member count the launcher reads: the button comes with the count.
        invite = read_endpoints(fake.endpoints)['discord_invite']
        network = app.script('return window.__tess_network')
        expect(network['discordInvite'] == f'https://discord.gg/{invite}', f'network: {network}')
        wait_for('the Discord button', lambda: app.script('return [...document.querySelectorAll("header button")]'
                                                         '.some((b) => b.textContent.trim() === "Discord")'))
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

        before = requests_of_player(fake)
        os.remove(os.path.join(app.data, 'instances', 'survie', 'stand-in.args'))
        app.click('Jouer')
        wait_for('the game to run again', lambda: game_args(app), 120)
        wait_for('the "Arrêter" button', lambda: app.find_button('Arrêter'), 60)
        expect(requests_of_player(fake) == before,
               f'the second play made requests: {requests_of_player(fake)[len(before):]}')
        app.click('Arrêter')
        wait_for('the game to stop', lambda: app.find_button('Jouer'), 60)
    finally:
        app.close()
        fake.close()


# Posts `arguments[0]` reads of a Modrinth project's versions without waiting; window.__settled counts those
# answered.
HOLD_MODRINTH_READS = """
window.__settled = 0;
for (let i = 0; i < arguments[0]; i++) {
  window.webkit.messageHandlers.tess.postMessage({cmd: 'mods_project', args: {modeId: 'survie', project: 'YL57xq9U'}})
    .then(() => { window.__settled += 1; }, () => { window.__settled += 1; });
}
return null;
"""

# Posts `arguments[0]` more reads, each named as the page names a call it may give up, then gives them all up;
# answers their rejections once every one has come.
CANCEL_MODRINTH_READS = """
const done = arguments[arguments.length - 1];
const tess = window.webkit.messageHandlers.tess;
const answers = [];
for (let i = 0; i < arguments[0]; i++) {
  answers.push(tess.postMessage({cmd: 'mods_project', args: {modeId: 'survie', project: 'YL57xq9U'}, call: `probe ${i}`})
    .then((envelope) => envelope.err ?? envelope));
}
for (let i = 0; i < arguments[0]; i++) tess.postMessage({cancel: `probe ${i}`});
Promise.all(answers).then(done, (e) => done(String(e)));
"""

# Loads the mode art at `arguments[0]` through the launcher (a fresh address, which no cache of the web
# engine holds); answers "loaded" or "refused".
LOAD_ART = """
const done = arguments[arguments.length - 1];
const image = new Image();
image.onload = () => done('loaded');
image.onerror = () => done('refused');
image.src = 'tess-art://localhost/' + encodeURIComponent(arguments[0]) + '?probe=' + Date.now();
"""


def reads_on_modrinth(fake):
    return sum('/v2/project/YL57xq9U/' in r for r in fake.requests(['modrinth']))


def case_trickling_modrinth(root, binary):
    """A hundred of the page's reads of a project's versions (more than the blocking pool has threads, of a
    kind that no newer call supersedes) held by a Modrinth that sends one byte every 20 s leave the player's
    commands free: "Arrêter" stops the running game, and the feed, the counts, the Discord count, the ping,
    the news, the sign-in start and the mode's art all answer while every one of those reads still waits. A
    read the page gives up through the bridge answers "cancelled" at once."""
    shots = output_folder('trickling_modrinth')
    fake = Fake(root)
    app = open_launcher(root, binary, fake)
    try:
        add_offline_account(app, 'Testeur_42')
        app.click('Installer')
        app.wait_text("C'est prêt.", 180)
        app.click('Fermer')
        app.settle()  # the main screen draws its "Jouer" anew once the install dialog has gone
        app.click('Jouer')
        wait_for('the game to run', lambda: app.find_button('Arrêter'), 120)

        fake.post('/drip-modrinth')
        app.script(HOLD_MODRINTH_READS, 100)
        # The page's reads hold three of the four Modrinth permits; the others wait for their turn.
        wait_for('the reads on Modrinth', lambda: reads_on_modrinth(fake) >= 3)
        timings = []
        started = time.monotonic()
        app.click('Arrêter')
        wait_for('the game to stop', lambda: app.find_button('Jouer'), 30)
        timings.append(('"Arrêter" to the stopped game', time.monotonic() - started))
        art = read_endpoints(fake.endpoints)['launcher_service'] + 'v1/art/survie-icon.png'
        for cmd, args in [('get_feed', {}), ('get_player_counts', {}), ('get_discord_online', {}),
                          ('ping_mode', {'modeId': 'survie'}), ('get_mode_news', {'modeId': 'survie'}),
                          ('begin_microsoft_login', {})]:
            started = time.monotonic()
            envelope = app.post(cmd, args)
            timings.append((cmd, time.monotonic() - started))
            expect('ok' in envelope or 'err' in envelope, f'{cmd} answered {envelope}')
        app.post('cancel_microsoft_login')
        started = time.monotonic()
        loaded = app.run_async(LOAD_ART, art)
        timings.append(('the art', time.monotonic() - started))
        expect(loaded == 'loaded', f'the art: {loaded}')

        cancelled = app.run_async(CANCEL_MODRINTH_READS, 5)
        expect(cancelled == [{'code': 'cancelled', 'message': 'cancelled'}] * 5, f'reads given up: {cancelled}')
        expect(app.script('return window.__settled') == 0, 'a read held by the trickling Modrinth has ended')
        expect(reads_on_modrinth(fake) == 3, f'{reads_on_modrinth(fake)} reads reached Modrinth')
        app.screenshot(shots, 'stopped', settle=False)  # held reads keep a loader moving: nothing settles here
        print('while 100 Modrinth reads wait: ' + ', '.join(f'{what} {secs:.2f} s' for what, secs in timings))
    finally:
        fake.close()  # ends the held reads first, so the launcher quits without waiting on them
        app.close()


def case_signed_in_play(root, binary):
    """Microsoft sign-in through the device code: the code shown, the account in the title bar and its
    menu, its balance with the top-up popover. A mod added from the mods panel's search shows in "Mes mods";
    the next play starts the game with the account's game token on its command line and the mod in the
    game's mods folder."""
    shots = output_folder('signed_in_play')
    keyring = Keyring(root)
    fake = Fake(root)
    app = open_launcher(root, binary, fake)
    try:
        app.click('Continuer avec Microsoft')
        wait_for('the device code', lambda: app.find('//*[@data-testid="user-code" and contains(., "5MTFVRR7")]'))
        app.screenshot(shots, 'device-code')
        wait_for('the account in the title bar',
                 lambda: app.find('//*[@data-testid="account-name" and normalize-space(.)="Color_yr"]'), 60)
        wait_for('the account dialog to close', lambda: not app.find('//*[@data-view]'))
        app.click_xpath('//*[@data-testid="account-name"]', 'the account button')
        wait_for('the account in the menu', lambda: app.find(
            '//*[@role="menu"]//li[.//*[normalize-space(.)="Color_yr"] and .//*[normalize-space(.)="Microsoft"]]'))
        app.screenshot(shots, 'account-menu')
        app.key('\ue00c')  # Escape

        # The account's balance and its popover, whose button shows its plus icon whole beside the label.
        app.click('1\u202f250 Quelt')
        top_up = wait_for('the top-up button', lambda: app.script(
            'const b = [...document.querySelectorAll("[aria-label=\'Mes Quelt\'] button")]'
            '.find((e) => e.textContent.trim() === "Recharger mes Quelt");'
            'if (!b) return null; const i = b.querySelector("svg").getBoundingClientRect();'
            'return [i.width, i.height];'))
        expect(top_up == [16, 16], f'the plus icon of "Recharger mes Quelt" is {top_up}')
        app.screenshot(shots, 'quelt-popover')
        app.key('\ue00c')  # Escape

        app.click('Installer')
        app.wait_text("C'est prêt.", 180)
        app.click('Fermer')
        app.click('Mods')
        iris = '//li[.//*[normalize-space(.)="Iris Shaders"]]'
        wait_for('the search results', lambda: app.find(iris))
        app.screenshot(shots, 'mods-explorer')
        app.click_xpath(f'{iris}//button[normalize-space(.)="Installer"]', 'the "Installer" button of Iris Shaders')
        wait_for('Iris Shaders installed', lambda: app.find(f'{iris}//*[normalize-space(.)="Installé"]'), 120)
        app.click('Mes mods')
        wait_for('Iris Shaders in "Mes mods"', lambda: app.shows('Iris Shaders'))
        app.screenshot(shots, 'my-mods')
        app.click('Fermer')

        app.click('Jouer')
        args = wait_for('the game\'s arguments', lambda: game_args(app), 120)
        tokens = fake.get('/game-tokens')
        expect(tokens and '--accessToken' in args, f'no access token on the command line: {args}')
        expect(args[args.index('--accessToken') + 1] == tokens[-1], 'the game was not given the account\'s token')
        expect(args[args.index('--username') + 1] == 'Color_yr', f'the game was not started as the account: {args}')
        mods = os.listdir(os.path.join(app.data, 'instances', 'survie', 'mods'))
        expect(any(name.startswith('iris-fabric-') for name in mods), f'the mods folder holds {mods}')
        wait_for('the "Arrêter" button', lambda: app.find_button('Arrêter'), 60)
        app.screenshot(shots, 'running')
        app.click('Arrêter')
        wait_for('the game to stop', lambda: app.find_button('Jouer'), 60)
    finally:
        app.close()
        fake.close()
        keyring.close()


def sha1(path):
    with open(path, 'rb') as f:
        return hashlib.sha1(f.read()).hexdigest()


def case_quit_during_install(root, binary):
    """"Quitter" in the tray while a first install downloads from services that answer slowly: the
    launcher ends within a few seconds with code 0; every file of the install in the data folder is
    whole or absent, and no partial download is left."""
    shots = output_folder('quit_during_install')
    tray = Tray()
    fake = Fake(root)
    app = open_launcher(root, binary, fake)
    try:
        add_offline_account(app, 'Testeur_42')
        app.record_events()
        fake.post('/slow')
        app.click('Installer')
        wait_for('the downloads', lambda: 'java' in stages_seen(app), 120)
        app.screenshot(shots, 'installing', settle=False)
        asked = time.monotonic()
        tray.click('Quitter')
        code = app.wait_exit(60)
        took = time.monotonic() - asked
        expect(code == 0, f'exit code {code}')
        expect(took < 15, f'the launcher took {took:.1f} s to end')
        torn = [f['path'] for f in fake.get('/install-files')
                if os.path.exists(os.path.join(app.data, f['path']))
                and sha1(os.path.join(app.data, f['path'])) != f['sha1']]
        expect(not torn, f'torn files: {torn}')
        parts = [os.path.join(d, n) for d, _, names in os.walk(app.data) for n in names if n.endswith('.part')]
        expect(not parts, f'partial files left: {parts}')
        print(f'quit: ended {took:.1f} s after "Quitter"')
    finally:
        app.close()
        fake.close()
        tray.close()


def case_unwatched_game(root, binary):
    """A game left running by an earlier launcher run, which the take-over cannot watch (a test switch makes
    it so): the window shows it running with "Arrêter", an install beside it is refused as
    "already_running", and "Arrêter" ends its process; the mode then shows "Installer" again and
    running.json is gone."""
    shots = output_folder('unwatched_game')
    game = subprocess.Popen(['sleep', '600'], start_new_session=True)
    fake = Fake(root)
    app = None
    try:
        data = f'{root}/data/TessLauncher'
        os.makedirs(data, mode=0o700)
        with open(f'/proc/{game.pid}/stat') as f:
            start = int(f.read().rsplit(')', 1)[1].split()[19])
        record = os.path.join(data, 'running.json')
        with open(record, 'w') as f:
            json.dump({'modeId': 'survie', 'pid': game.pid, 'processStart': start,
                       'startedMs': int(time.time() * 1000) - 60000}, f)
        app = open_launcher(root, binary, fake, args=['--test-unwatched-take-over'])
        add_offline_account(app, 'Testeur_42')
        wait_for('the game shown running', lambda: app.find_button('Arrêter'), 60)
        expect(f'cannot watch the game of survie (pid {game.pid})' in app.output(), app.output())
        shown = app.post('get_game')
        expect(shown == {'ok': {'modeId': 'survie', 'state': 'running', 'background': False}}, f'get_game: {shown}')
        refused = app.post('install', {'modeId': 'survie'})
        expect(refused == {'err': {'code': 'already_running', 'message': 'survie is running'}}, f'install: {refused}')
        app.screenshot(shots, 'running')

        app.click('Arrêter')
        wait_for('the game to end', lambda: game.poll() is not None, 30)
        expect(game.returncode == -9, f'the game ended with {game.returncode}')
        wait_for('the mode to offer "Installer"', lambda: app.find_button('Installer'), 30)
        expect(not os.path.exists(record), 'running.json is still there')
        app.screenshot(shots, 'stopped')
    finally:
        if app is not None:
            app.close()
        fake.close()
        game.kill()
        game.wait()
