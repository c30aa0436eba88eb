"""The page's "Supprimer toutes mes données": everything the launcher keeps on the machine goes."""
import os
import signal
import subprocess
import time

from harness import Fake, Launcher, descendants, expect, output_folder, process_table, running, wait_for


def launcher_folders(app, root):
    return {'data': app.data, 'web data': os.path.join(root, 'data', 'com.tessaly.launcher'),
            'web cache': os.path.join(root, 'cache', 'com.tessaly.launcher')}


def left_in(folders, root):
    """The files left in the folders that exist, by name of the folder."""
    return {name: sorted(os.path.relpath(os.path.join(d, f), root) for d, _, fs in os.walk(path) for f in fs)
            for name, path in folders.items() if os.path.exists(path)}


def with_an_account(app):
    """The main window shown, its page started anew for an offline account made meanwhile (no first-run
    dialog over it)."""
    app.attach()
    wait_for('the main window to show', app.visible)
    expect(app.post('add_offline_account', {'username': 'Testeur_42'}).get('ok'), 'add_offline_account')
    app.script('location.reload(); return null;')
    wait_for('the page module', lambda: app.script('return typeof window.__tess_event === "function"'))


def open_purge_confirmation(app):
    app.click('Paramètres')
    app.dialog('the settings dialog')
    app.click('Supprimer toutes mes données')
    wait_for('the confirmation', lambda: 'Tout supprimer' in app.text())


def case_purge_in_window(root, binary):
    """"Tout supprimer" in the settings ends the launcher with code 0; once it and every process it started
    (the web engine's) have ended, neither its data folder nor the web view's storage and cache folders are
    left for the next start. The fakes answer, so the page shows the news and reads its storage."""
    shots = output_folder('purge_in_window')
    fake = Fake(root)
    app = Launcher(root, binary, endpoints_file=fake.endpoints)
    folders = launcher_folders(app, root)
    try:
        with_an_account(app)
        # What the page keeps of its own (the news read) lives in the web view's storage.
        app.script('localStorage.setItem("tess.purge-check", "1"); return null;')
        storage = os.path.join(folders['web data'], 'storage')
        wait_for('the page\'s storage on disk', lambda: os.path.isdir(storage) and os.listdir(storage))
        open_purge_confirmation(app)
        app.screenshot(shots, 'purge-confirmation')
        started = descendants(app.proc.pid)
        expect(started, 'the launcher runs no web engine process')
        app.click('Tout supprimer')
        try:
            code = app.proc.wait(60)
        except subprocess.TimeoutExpired:
            app.screenshot(shots, 'still-running')
            raise AssertionError('the launcher did not end after the purge') from None
        expect(code == 0, f'exit code {code}')
        wait_for('every process of the launcher to end', lambda: not any(running(pid) for pid in started))
        left = left_in(folders, root)
        expect(not left, f'left after the purge: {left}')
    finally:
        app.close()
        fake.close()


def case_purge_engine_stalled(root, binary):
    """"Tout supprimer" while the web engine's network process is stopped (SIGSTOP), so it never confirms
    that it forgot the pages' data: the launcher ends all the same within seconds, with code 0, and once the
    network process is let go and every process of the launcher has ended, no folder of it is left."""
    app = Launcher(root, binary)
    folders = launcher_folders(app, root)
    stopped = []
    try:
        with_an_account(app)
        open_purge_confirmation(app)
        started = descendants(app.proc.pid)
        _, program = process_table()
        stopped = [pid for pid in started if program.get(pid) == 'WebKitNetworkProcess']
        expect(len(stopped) == 1, f'network processes: {stopped}')
        os.kill(stopped[0], signal.SIGSTOP)
        asked = time.monotonic()
        app.click('Tout supprimer')
        try:
            code = app.proc.wait(60)
        except subprocess.TimeoutExpired:
            raise AssertionError('the launcher did not end after the purge') from None
        took = time.monotonic() - asked
        expect(code == 0, f'exit code {code}')
        expect(took < 15, f'the launcher took {took:.1f} s to end')
        os.kill(stopped.pop(), signal.SIGCONT)
        wait_for('every process of the launcher to end', lambda: not any(running(pid) for pid in started))
        left = left_in(folders, root)
        expect(not left, f'left after the purge: {left}')
        print(f'purge with the network process stopped: the launcher ended {took:.1f} s after "Tout supprimer"')
    finally:
        for pid in stopped:
            os.kill(pid, signal.SIGCONT)
        app.close()
