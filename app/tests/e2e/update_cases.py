"""Self-update of the real launcher: a newer signed release offered by the fake services is downloaded,
installed over the program's file and started in place of the running one; a release whose signature
does not match is refused and the launcher keeps running. A launcher in the tray finds a release by
itself and updates there."""
import hashlib
import os
import re
import shutil
import subprocess
import time

from game_cases import add_offline_account, open_launcher
from harness import Fake, Launcher, Tray, expect, output_folder, wait_for

AUTOSTART = 'config/autostart/com.tessaly.launcher.desktop'


def build_version(binary):
    """The version a build of the launcher was made as (the build's generated version source names it)."""
    source = os.path.join(os.path.dirname(binary), os.pardir, 'core', 'generated', 'build_settings', 'version.cpp')
    with open(source) as f:
        found = re.search(r'return "(\d+)\.(\d+)\.(\d+)";', f.read())
    expect(found, f'no version in {source}')
    return tuple(int(n) for n in found.groups())


def newer_build(program, out, old):
    """A copy of `program`, made as version `old`, made as a newer version: every text of its version,
    padded to its length, names the next one. Gives that version."""
    old_text = '.'.join(map(str, old)).encode()
    for candidate in ((old[0], old[1], old[2] + 1), (old[0], old[1] + 1, 0), (old[0] + 1, 0, 0)):
        new_text = '.'.join(map(str, candidate)).encode()
        if len(new_text) <= len(old_text):
            break
    with open(program, 'rb') as f:
        data = f.read()
    pattern = re.compile(rb'(?<![0-9.])' + re.escape(old_text) + rb'\x00')
    data, count = pattern.subn(new_text.ljust(len(old_text), b'\x00') + b'\x00', data)
    expect(count > 0, 'the version text was not found')
    with open(out, 'wb') as f:
        f.write(data)
    os.chmod(out, 0o755)
    return new_text.decode()


def digest(path):
    with open(path, 'rb') as f:
        return hashlib.sha256(f.read()).hexdigest()


def enable_launch_at_login(app):
    settings = app.post('get_settings')['ok']
    settings['launchAtLogin'] = True
    expect('ok' in app.post('set_settings', {'settings': settings}), 'the settings were not saved')


def autostart_exec(root):
    with open(os.path.join(root, AUTOSTART)) as f:
        return next(line for line in f if line.startswith('Exec='))


def program_copy(root, binary):
    """A copy of the build to run (a self-update replaces its own file), and a newer release of it: the
    program's path, the release's path, the version it runs as and the release's."""
    folder = os.path.join(root, 'programme')
    os.makedirs(folder)
    program = os.path.join(folder, 'tess-launcher')
    # Without its debugging sections the build downloads in a few seconds.
    subprocess.run(['objcopy', '--strip-debug', binary, program], check=True)
    release = os.path.join(root, 'release')
    made_as = build_version(binary)
    version = newer_build(program, release, made_as)
    return program, release, '.'.join(map(str, made_as)), version


def countdown(app):
    """The seconds the toast's install button shows, or None."""
    found = re.search(r'Mettre à jour \((\d+)', app.text())
    return int(found.group(1)) if found else None


def case_minimized_update(root, binary):
    """Started into the tray, the launcher loads no page until its own look at the release description
    finds a newer release; it then loads the page hidden, whose toast counts down there. Shown from the
    tray, the toast is on the screen; back in the tray, the countdown ends with the install and a restart
    in place, into the tray again, where the updated launcher loads no page."""
    shots = output_folder('minimized_update')
    program, release, running, version = program_copy(root, binary)
    fake = Fake(root, release=release)
    tray = Tray()
    app = None
    try:
        fake.post(f'/release?version={version}&signature=good')
        app = Launcher(root, program, ['--minimized'], endpoints_file=fake.endpoints,
                       endpoints=[('opener', '/bin/true')])
        pid = app.proc.pid
        wait_for('the release to be found', lambda: f'release {version} is offered; the page is loaded in the tray'
                 in app.output())
        app.attach()
        app.wait_text(f'Mise à jour {version}', 60)
        expect(not app.on_screen(), 'the window showed with the toast')
        first = wait_for('the countdown', lambda: countdown(app))
        time.sleep(3)
        expect(countdown(app) < first, f'the countdown does not run in the tray: {first} then {countdown(app)}')

        tray.click('Ouvrir Tessaly')
        wait_for('the window to show', app.on_screen)
        # Loaded hidden, the page plays its entrance when it first shows, the toast's rise with it.
        wait_for('the toast in place', lambda: app.script(
            'const t = document.querySelector("[data-update-toast]");'
            'return t !== null && getComputedStyle(t).opacity === "1"'))
        time.sleep(2)
        app.screenshot(shots, 'toast-on-showing', settle=False)  # its countdown never holds still
        expect(countdown(app) is not None, 'the toast went on showing')
        expect(app.post('app.version') == {'ok': running}, 'the launcher does not answer')

        looks = lambda: fake.requests(['network']).count('network GET /v1/latest.json')  # noqa: E731
        app.fire('window.close')
        wait_for('the window to hide', lambda: not app.on_screen())
        before = looks()
        wait_for('the restart', lambda: app.output().count('start: minimized=true') == 2, 180)
        app.close_driver()
        expect(app.proc.pid == pid and app.proc.poll() is None, 'the process was not replaced in place')
        expect(digest(program) == digest(release), 'the program file is not the release')
        wait_for('the updated launcher to look for a release', lambda: looks() > before)
        time.sleep(2)
        expect(app.page_processes() == 0 and not app.on_screen(), 'the updated launcher loaded its page')
    finally:
        if app:
            app.close()
        tray.close()
        fake.close()


def case_self_update(root, binary):
    """The launcher runs from a copy of the build (it replaces its own file). A release over other bytes
    than its signature's is refused: the toast says so, the program's file is untouched and the launcher
    goes on. Then a genuine newer release: the toast, the download, the restart in place into the new
    file, whose version the page answers; the running image is the program's file (not a deleted one),
    the autostart entry names that file, and nothing is offered again."""
    shots = output_folder('self_update')
    program, release, running, version = program_copy(root, binary)
    folder = os.path.dirname(program)
    forged = '9.9.9'
    fake = Fake(root, release=release)
    app = None
    try:
        fake.post(f'/release?version={forged}&signature=bad')
        before = digest(program)
        app = open_launcher(root, program, fake)
        pid = app.proc.pid
        add_offline_account(app, 'Testeur_42')
        enable_launch_at_login(app)
        expect(autostart_exec(root) == f'Exec="{program}" --minimized\n', autostart_exec(root))
        app.wait_text(f'Mise à jour {forged}', 60)
        app.screenshot(shots, 'offered', settle=False)  # its countdown never holds still
        title = app.script('const t = document.querySelector("[data-update-toast] p");'
                           'return [t.getBoundingClientRect().height, parseFloat(getComputedStyle(t).lineHeight)];')
        expect(title[0] < 1.5 * title[1], f'the toast\'s title takes {title[0]} px at a line height of {title[1]}')
        app.click('Mettre à jour')
        wait_for('the refusal', lambda: app.find_button('Réessayer'), 120)
        app.wait_text('Le serveur a renvoyé des données inattendues.', 30)
        app.screenshot(shots, 'refused')
        expect(app.post('app.version') == {'ok': running}, 'the launcher does not answer')
        expect(digest(program) == before, 'the program file was changed')
        expect(os.listdir(folder) == ['tess-launcher'], f'left beside the program: {os.listdir(folder)}')

        # The player closes the toast; the next look for an update (the window regaining focus) finds
        # the genuine release.
        app.click('Fermer et annuler la mise à jour automatique')
        fake.post(f'/release?version={version}&signature=good')
        app.script('window.dispatchEvent(new Event("focus"))')
        app.wait_text(f'Mise à jour {version}', 60)
        app.click('Mettre à jour')
        wait_for('the restart', lambda: app.output().count('start: minimized=false') == 2, 180)
        app.close_driver()
        app.attach()
        wait_for('the main window to show again', app.visible)
        expect(app.proc.pid == pid and app.proc.poll() is None, 'the process was not replaced in place')
        expect(app.post('app.version') == {'ok': version}, f'the page answers {app.post("app.version")}')
        image = os.readlink(f'/proc/{pid}/exe')
        expect(image == program, f'the running image is {image!r}')
        expect(digest(program) == digest(release), 'the program file is not the release')
        expect(autostart_exec(root) == f'Exec="{program}" --minimized\n', autostart_exec(root))
        expect(app.post('updater.check') == {'ok': None}, 'an update is offered again')
        app.screenshot(shots, 'restarted')
    finally:
        if app:
            app.close()
        fake.close()
