"""The system's file chooser that the page opens to import a game options file."""
import os

from game_cases import add_offline_account
from harness import Fake, Launcher, XScreen, expect, output_folder, wait_for

CHOOSER_TITLE = 'Choisir un fichier options.txt'


def case_options_chooser(root, binary):
    """The install wizard's "Un fichier options.txt…" opens a chooser with a French title, in the player's
    ~/.minecraft (the first game folder of another launcher) with its hidden folders shown; the file typed
    there becomes the wizard's choice. The desktop's list of recent files does not get it: the launcher
    leaves nothing of the player's files behind it there."""
    shots = output_folder('options_chooser')
    home = os.path.join(root, 'maison')
    game = os.path.join(home, '.minecraft')
    for folder in ('.fabric', 'resourcepacks', 'saves'):
        os.makedirs(os.path.join(game, folder))
    with open(os.path.join(game, 'options.txt'), 'w') as f:
        f.write('version:3955\nlang:fr_fr\n')
    fake = Fake(root)
    app = Launcher(root, binary, endpoints_file=fake.endpoints, env={'HOME': home})
    screen = XScreen()
    try:
        app.attach()
        wait_for('the main window', app.visible)
        add_offline_account(app, 'Testeur_42')
        app.click('Installer')
        app.click('Choisir', 120)
        # The wizard starts with the newest source chosen, here that same file: unchosen first, it can only
        # come back through the chooser.
        pressed = 'return !!document.querySelector("[role=dialog] button[aria-pressed=true]")'
        app.click_xpath('//*[@role="dialog"]//button[@aria-pressed="true"]', 'the chosen source')
        wait_for('no source chosen', lambda: not app.script(pressed))
        app.click('Un fichier options.txt…')
        chooser = wait_for('the file chooser', lambda: screen.window_named(app.proc.pid, CHOOSER_TITLE))
        screen.raise_window(chooser)
        screen.settled_png(chooser, os.path.join(shots, 'options-chooser.png'))
        # A name relative to the folder the chooser shows: only ~/.minecraft holds this file.
        screen.type_text('./options.txt\n')
        wait_for('the chooser to close', lambda: screen.window_named(app.proc.pid, CHOOSER_TITLE) is None)
        chosen = wait_for('the chosen file', lambda: app.script(
            'const b = document.querySelector("[role=dialog] button[aria-pressed=true]");'
            'return b && b.textContent;'))
        expect(chosen.startswith('Minecraft'), f'the choice is not the ~/.minecraft file: {chosen!r}')
        app.screenshot(shots, 'wizard-with-the-chosen-file')
        app.fire('window.close')  # no tray: the launcher ends
        expect(app.wait_exit() == 0, 'exit code is not 0')
        recent = os.path.join(root, 'data', 'recently-used.xbel')
        listed = open(recent).read() if os.path.exists(recent) else ''
        expect('options.txt' not in listed, f'the recent files list the chosen file: {listed}')
    finally:
        screen.close()
        app.close()
        fake.close()
