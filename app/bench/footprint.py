#!/usr/bin/python3
"""Footprint and responsiveness of a built launcher, measured from outside the program.

    app/bench/footprint BINARY [--offline | --fakes PROGRAM] [--idle S] [--hidden S] [--soak S] [--shots DIR]
                           [CASE ...]

Run it through ./footprint, which gives it a private session bus and X server. It builds nothing: measure
the `profile` build (`cmake --preset profile && cmake --build --preset profile`, BINARY
build/profile/app/tess-launcher), optimised as the release and with the test hooks. Each case starts the
launcher with fresh data folders that hold one offline account (so the main screen shows, not the first-run
dialog), beside a window manager and the stand-in tray (tools/sni_watcher.py).

By default every service answers: the loopback fakes (tools/fake_services, built beside BINARY, or
PROGRAM) are started once for the run and the launcher is started with "--test-endpoints=" their endpoints
file, so the catalog, the player counts, the Discord count, the feed and the news are shown as for a player
whose network works. With --offline no fake is started and the launcher reaches whatever the machine's
network gives (the services of a build made without settings do not resolve): the services are down, and
a release build can be measured too.

Cases:
  minimized  started with "--minimized" into the tray: private memory after the idle time, CPU while hidden.
  shown      started with the window shown: time from the process start to the window mapped, to the page's
             first paint, to the main screen painted and to the picture settled; private memory after the
             idle time; then the window closed to the tray and left for the hidden time, with its page
             kept there: private memory and CPU while hidden; then "Ouvrir Tessaly" from the tray: time
             to the window mapped and painted.
  backdrops  each mode of the rail selected in turn, with the catalog's art in the art cache (as for the
             soak): CPU while nothing happens with its backdrop shown, and the frames the window showed
             meanwhile (the page's idle motion: without compositing each frame costs a whole new picture
             of the window however little changed); then the window closed to the tray on the last
             animated backdrop: CPU while hidden.
  soak       modes switched and dialogs opened for the soak time, with the catalog's art in the art cache
             (pictures of the real art's size and format, in each mode's tint: the page decodes and draws
             them as it does for a player): private memory at each minute and once every mode was shown;
             growth (total and dirty) from the start and from that moment.
  screens    pictures of the main screen and of each dialog the soak opens (with --shots).
  damage     each mode of the rail selected in turn: where the idle window's picture changes, the share of
             the window repainted each second and the rectangles repainted most (what the frames cost).

Private memory is the unique set size (Private_Clean + Private_Dirty of /proc/PID/smaps_rollup) of the
launcher and of each process it started (the web engine's), so the libraries shared with the rest of the
desktop do not count; each figure is followed by its dirty part (Private_Dirty), written by the process
itself. A game the launcher started (the soak's clicks install a mode and may then press its "Jouer") is
not part of it: its size is printed beside. The clean part is library code that no other process maps:
another program running the same web engine on the machine takes it out of the figure (the run says how
many such processes it saw). CPU is in percent of one core (user + system time over the window), for the
launcher's processes and the X server (which does the software rendering's last copy).

The moments of the start are read off the window's pixels, no signal from the page (a release build has
none): rows of the window are sampled from the moment it maps until the picture stays still. "first paint"
is the first sample that is neither the window's blank background nor the black of a window that has not
drawn yet; "painted" the first that matches the final picture on 90 % of the samples (the main screen
drawn, its entrance animations may still run); "settled" the first from which every later sample matches
the final picture.
"""
import argparse
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import uuid

from PIL import Image
from Xlib import X, XK, error as xerror
from Xlib.ext import damage, xtest
from Xlib.protocol import event

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'tests', 'e2e'))
from harness import Fake, Tray, XScreen, read_endpoints, wait_for  # noqa: E402  (shared with the end-to-end cases)

CATALOG = os.path.join(HERE, '..', '..', 'manifest', 'modes.json')
SERVICE_ROOT = 'https://launcher.tessaly.invalid/'  # the launcher service of a build made without settings
ART_SIZES = {'icon': (256, 256), 'logo': (640, 160), 'backdrop': (1920, 1080)}  # pixels of each kind of picture
BLANK = 0x120A10  # the main window's background, before the page paints
UNDRAWN = 0x000000  # what the X server shows of a window just mapped, until the window first draws there
TOLERANCE = 30  # the summed difference of the three channels under which two pixels match
ROW_STEP, COLUMN_STEP = 16, 8  # the sampling grid of the window's picture

# Where the main screen's controls sit in the main window at its default size (1280 x 800), with
# no mode installed.
TILE = lambda i: (72, 144 + 94 * i)  # noqa: E731  the rail's mode tiles, top to bottom
SETTINGS = (1113, 27)  # "Paramètres" in the title bar
ACCOUNT = (1020, 27)  # the account menu in the title bar
INSTALL = (435, 737)  # "Installer": the install wizard


# ---- processes ---------------------------------------------------------------------------------

def children_of(pid):
    kids = []
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open(f'/proc/{entry}/stat') as f:
                parent = int(f.read().rsplit(')', 1)[1].split()[1])
        except OSError:
            continue
        if parent == pid:
            kids.append(int(entry))
    return kids


def process_tree(pid, games=False):
    """The launcher and every process below it, each with a short name; a game the launcher started (its
    Java process, and what that starts) is not the launcher's: it is left out, or alone listed with
    `games`."""
    out, todo = [], [(pid, False)]
    while todo:
        p, in_game = todo.pop(0)
        try:
            with open(f'/proc/{p}/comm') as f:
                comm = f.read().strip()
        except OSError:
            continue
        in_game = in_game or comm == 'java'
        name = {'WebKitWebProces': 'web', 'WebKitNetworkPr': 'network'}.get(comm, comm)
        if in_game == games:
            out.append((p, 'launcher' if p == pid else name))
        todo += [(child, in_game) for child in children_of(p)]
    return out


def private_kib(pid):
    """The unique set size and its dirty part (what the process wrote: heaps, relocated data), in KiB."""
    fields = {}
    try:
        with open(f'/proc/{pid}/smaps_rollup') as f:
            for line in f:
                name, _, rest = line.partition(':')
                if name in ('Private_Clean', 'Private_Dirty'):
                    fields[name] = int(rest.split()[0])
    except OSError:
        return 0, 0
    return fields.get('Private_Clean', 0) + fields.get('Private_Dirty', 0), fields.get('Private_Dirty', 0)


def cpu_seconds(pid):
    try:
        with open(f'/proc/{pid}/stat') as f:
            fields = f.read().rsplit(')', 1)[1].split()
    except OSError:
        return 0.0
    return (int(fields[11]) + int(fields[12])) / os.sysconf('SC_CLK_TCK')


def x_server_pid():
    wanted = os.environ['DISPLAY']
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open(f'/proc/{entry}/cmdline', 'rb') as f:
                argv = f.read().split(b'\0')
        except OSError:
            continue
        if argv and os.path.basename(argv[0]) == b'Xvfb' and wanted.encode() in argv:
            return int(entry)
    return None


def foreign_web_engines(pid):
    """Web engine processes on the machine that are not the launcher's: the library code they run too is
    shared with them, so it leaves the launcher's unique set size."""
    ours = {p for p, _ in process_tree(pid)}
    count = 0
    for entry in os.listdir('/proc'):
        try:
            with open(f'/proc/{entry}/comm') as f:
                count += f.read().startswith('WebKit') and int(entry) not in ours
        except (OSError, ValueError):
            continue
    return count


def memory(pid):
    """Unique set size and its dirty part in MB by process name (several processes of one name are
    numbered)."""
    named = {}
    for p, name in process_tree(pid):
        key = name if name not in named else f'{name}{sum(1 for k in named if k.startswith(name)) + 1}'
        uss, dirty = private_kib(p)
        named[key] = (uss / 1024, dirty / 1024)
    return named


def cpu_percent(pid, seconds, wait=time.sleep):
    """CPU of the launcher's processes and of the X server over `seconds` (spent in `wait`), in percent of
    one core."""
    x = x_server_pid()
    pids = [p for p, _ in process_tree(pid)] + ([x] if x else [])
    before = {p: cpu_seconds(p) for p in pids}
    wait(seconds)
    names = dict(process_tree(pid))
    out = {}
    for p in pids:
        name = 'X server' if p == x else names.get(p, str(p))
        out[name] = out.get(name, 0.0) + 100 * (cpu_seconds(p) - before[p]) / seconds
    return out


def show_memory(label, pid):
    named = memory(pid)
    total = sum(uss for uss, _ in named.values())
    dirty = sum(d for _, d in named.values())
    parts = '  '.join(f'{k} {uss:.1f}/{d:.1f}' for k, (uss, d) in named.items())
    foreign = foreign_web_engines(pid)
    note = f'   [{foreign} other web engine processes on the machine]' if foreign else ''
    game = sum(private_kib(p)[0] for p, _ in process_tree(pid, games=True)) / 1024
    note += f'   [a game the clicks started: {game:.1f} MB, not counted]' if game else ''
    print(f'{label:<28} total {total:6.1f} MB, dirty {dirty:6.1f} MB   ({parts}){note}', flush=True)
    return total, dirty


def show_cpu(label, pid, seconds, screen=None, win=None):
    """The CPU over `seconds`; with a window, also the frames per second it showed meanwhile."""
    frames = []
    wait = (lambda s: frames.append(screen.frames(win, s))) if win is not None else time.sleep
    usage = cpu_percent(pid, seconds, wait)
    launcher = sum(v for k, v in usage.items() if k != 'X server')
    parts = '  '.join(f'{k} {v:.1f}' for k, v in usage.items())
    shown = f'   {frames[0] / seconds:4.1f} frames/s' if frames else ''
    print(f'{label:<28} launcher {launcher:5.1f} %{shown}   ({parts})', flush=True)
    return launcher


# ---- the X server --------------------------------------------------------------------------------

class Screen(XScreen):
    def __init__(self):
        super().__init__()
        self.dpy.damage_query_version()
        self.atom.update({name: self.dpy.intern_atom(name) for name in
                          ('_NET_CLIENT_LIST', '_NET_CLOSE_WINDOW', '_NET_WM_NAME', 'UTF8_STRING')})

    def main_window(self, pid):
        """The launcher's main window ("Tessaly") when the window manager lists it, or None."""
        listed = self.root.get_full_property(self.atom['_NET_CLIENT_LIST'], X.AnyPropertyType)
        for wid in listed.value if listed else []:
            win = self.dpy.create_resource_object('window', wid)
            try:
                owner = win.get_full_property(self.atom['_NET_WM_PID'], X.AnyPropertyType)
                title = win.get_full_property(self.atom['_NET_WM_NAME'], self.atom['UTF8_STRING'])
            except xerror.XError:
                continue
            if owner and owner.value[0] == pid and title and title.value == b'Tessaly':
                return win
        return None

    def watch_damage(self, win, level):
        """A damage watch on the window, without the report of the whole window its creation makes."""
        watch = win.damage_create(level)
        self.dpy.sync()
        while self.dpy.pending_events():
            self.dpy.next_event()
        self.dpy.damage_subtract(watch)
        return watch

    def frames(self, win, seconds):
        """How many times the window's picture changed over `seconds`: the frames the page drew."""
        watch = self.watch_damage(win, damage.DamageReportNonEmpty)
        count, end = 0, time.monotonic() + seconds
        while time.monotonic() < end:
            while self.dpy.pending_events():
                # The display registers a copy of the extension's event class: known by its name.
                if type(self.dpy.next_event()).__name__ == 'DamageNotify':
                    count += 1
                    self.dpy.damage_subtract(watch)
            time.sleep(0.002)
        self.dpy.damage_destroy(watch)
        self.dpy.sync()
        return count

    def damage(self, win, seconds):
        """Every rectangle of the window's picture that changed over `seconds`: (time, x, y, width, height)."""
        watch = self.watch_damage(win, damage.DamageReportRawRectangles)
        rects, began = [], time.monotonic()
        while time.monotonic() - began < seconds:
            while self.dpy.pending_events():
                notice = self.dpy.next_event()
                if type(notice).__name__ == 'DamageNotify':
                    a = notice.area
                    rects.append((time.monotonic() - began, a.x, a.y, a.width, a.height))
            time.sleep(0.002)
        self.dpy.damage_destroy(watch)
        self.dpy.sync()
        return rects

    def sample(self, win):
        """A grid of the window's pixels (0xRRGGBB), or None while it cannot be read."""
        try:
            geometry = win.get_geometry()
            out = []
            for y in range(ROW_STEP // 2, geometry.height, ROW_STEP):
                row = win.get_image(0, y, geometry.width, 1, X.ZPixmap, 0xFFFFFFFF).data
                out += [p & 0xFFFFFF for p in memoryview(row).cast('I')[COLUMN_STEP // 2::COLUMN_STEP]]
            return out
        except xerror.XError:
            return None

    def click(self, win, point):
        """A press and release of the left button at `point` of the window, as a person makes it: the page
        sees the pointer arrive before the press, and the press last a moment."""
        at = self.root.translate_coords(win, *point)
        for step in [dict(event_type=X.MotionNotify, x=at.x, y=at.y), dict(event_type=X.ButtonPress, detail=1),
                     dict(event_type=X.ButtonRelease, detail=1)]:
            xtest.fake_input(self.dpy, **step)
            self.dpy.sync()
            time.sleep(0.1)
        xtest.fake_input(self.dpy, X.MotionNotify, x=0, y=0)  # no hover effect or tooltip stays
        self.dpy.sync()

    def key(self, name):
        code = self.dpy.keysym_to_keycode(XK.string_to_keysym(name))
        xtest.fake_input(self.dpy, X.KeyPress, code)
        xtest.fake_input(self.dpy, X.KeyRelease, code)
        self.dpy.sync()

    def close(self, win):
        """What the window manager's close button does: asks the window to close."""
        message = event.ClientMessage(window=win, client_type=self.atom['_NET_CLOSE_WINDOW'],
                                      data=(32, [X.CurrentTime, 2, 0, 0, 0]))
        self.root.send_event(message, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self.dpy.sync()


def matching(a, b):
    """The share of the samples of two pictures that match."""
    if not a or not b or len(a) != len(b):
        return 0.0
    same = 0
    for p, q in zip(a, b):
        if p == q or (abs((p >> 16) - (q >> 16)) + abs((p >> 8 & 255) - (q >> 8 & 255)) + abs((p & 255) - (q & 255))
                      <= TOLERANCE):
            same += 1
    return same / len(a)


def paint_times(frames, still_for=2.0, timeout=30.0):
    """From (time, samples) pairs: first paint, painted and settled, in seconds."""
    final = frames[-1][1]
    blank, undrawn = [BLANK] * len(final), [UNDRAWN] * len(final)
    first = next((t for t, f in frames if matching(f, blank) + matching(f, undrawn) < 0.99), None)
    painted = next((t for t, f in frames if matching(f, final) >= 0.90), None)
    settled = frames[-1][0]
    for t, f in reversed(frames):
        if matching(f, final) < 0.999:
            break
        settled = t
    return first, painted, settled


def watch_start(screen, pid, started, still_for=5.0, timeout=60.0):
    """Waits for the main window to map and its picture to hold still for `still_for` seconds; returns the
    window, the time it mapped and the timeline of samples (seconds since the process started)."""
    win = wait_for('the main window to map', lambda: (lambda w: w if w and screen.viewable(w) else None)(
        screen.main_window(pid)), timeout)
    mapped = time.monotonic() - started
    frames, still_since = [], None
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        samples = screen.sample(win)
        now = time.monotonic() - started
        if samples is None:
            continue
        if frames and samples == frames[-1][1] and matching(samples, [BLANK] * len(samples)) < 0.99:
            still_since = still_since or frames[-1][0]
            if now - still_since >= still_for:
                break
        else:
            still_since = None
        frames.append((now, samples))
    return win, mapped, frames


# The share of the samples that may change while the picture counts as holding still: the live dots'
# rings step a few times a second for as long as the window shows.
STILL = 0.995


def same_picture(a, b):
    return a is not None and b is not None and matching(a, b) >= STILL


def wait_still(screen, win, still_for=1.0, timeout=20.0):
    """Waits for the window's picture to hold still (a dialog opened, a backdrop faded in)."""
    last, since, end = None, time.monotonic(), time.monotonic() + timeout
    while time.monotonic() < end:
        now = screen.sample(win)
        if not same_picture(now, last):
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= still_for:
            return last
        time.sleep(0.05)
    return last


def act(screen, win, do, still_for=0.6):
    """Does one action on the window; whether the picture changed."""
    before = screen.sample(win)
    do()
    after = wait_still(screen, win, still_for)
    return not same_picture(after, before)


# ---- the launcher ---------------------------------------------------------------------------------

def offline_account(name):
    digest = bytearray(hashlib.md5(f'OfflinePlayer:{name}'.encode()).digest())
    digest[6] = digest[6] & 0x0F | 0x30
    digest[8] = digest[8] & 0x3F | 0x80
    return str(uuid.UUID(bytes=bytes(digest)))


def art_addresses(mode, fakes):
    """The addresses of a mode's icon, logo and backdrop (None where it has none) in the catalog the launcher
    reads: the network's, or the fakes' (which serve their own pictures under their own names, and no
    logo)."""
    art = mode['art']
    if fakes is None:
        pictures = {'icon': art['icon'], 'logo': art.get('logo'), 'backdrop': art['backdrop'].get('src')}
        return {kind: path and f'{SERVICE_ROOT}v1/{path}' for kind, path in pictures.items()}
    root = read_endpoints(fakes.endpoints)['launcher_service']
    image = art['backdrop']['kind'] == 'image'
    return {'icon': f'{root}v1/art/{mode["id"]}-icon.png', 'logo': None,
            'backdrop': f'{root}v1/art/{mode["id"]}-backdrop.png' if image else None}


def mode_art_cache(workdir, fakes):
    """An art cache holding a picture for every art address of the catalog, as if the launcher had downloaded
    them, so that the page decodes and draws each mode's icon, logo and backdrop as it does for a player:
    pictures of the real art's size and format, blending the mode's two tint colours from top to bottom.
    Made once in `workdir`, copied into each launcher's data folder."""
    folder = os.path.join(workdir, 'art')
    if os.path.isdir(folder):
        return folder
    os.makedirs(folder)
    for mode in catalog_modes():
        for kind, address in art_addresses(mode, fakes).items():
            if address is None:
                continue
            size = ART_SIZES[kind]
            top, bottom = (Image.new('RGB', size, colour) for colour in mode['art']['tint'])
            blend = Image.linear_gradient('L').resize(size, Image.BILINEAR)
            name = hashlib.sha1(address.encode()).hexdigest() + os.path.splitext(address)[1]
            Image.composite(bottom, top, blend).save(os.path.join(folder, name))
    return folder


class Launcher:
    """One launcher process with its own data folders holding one offline account and, with `art`, the
    catalog's art; its services are the run's fakes (opts.fakes), or none."""

    def __init__(self, opts, args=(), art=False):
        binary, workdir = opts.binary, opts.workdir
        self.root = tempfile.mkdtemp(prefix='launcher-', dir=workdir)
        data = os.path.join(self.root, 'data', 'TessLauncher')
        os.makedirs(data)
        if art:
            shutil.copytree(mode_art_cache(workdir, opts.fakes), os.path.join(data, 'cache', 'art'))
        if opts.fakes is not None:
            args = [f'--test-endpoints={opts.fakes.endpoints}'] + list(args)
        os.makedirs(os.path.join(self.root, 'run'), mode=0o700)
        account = offline_account('Bench_01')
        with open(os.path.join(data, 'accounts.json'), 'w') as f:
            json.dump({'active': account, 'accounts': [{'kind': 'offline', 'username': 'Bench_01', 'uuid': account}]}, f)
        env = {k: v for k, v in os.environ.items() if k.lower() not in ('http_proxy', 'https_proxy', 'all_proxy')}
        env.update(XDG_DATA_HOME=f'{self.root}/data', XDG_CACHE_HOME=f'{self.root}/cache',
                   XDG_CONFIG_HOME=f'{self.root}/config', XDG_RUNTIME_DIR=f'{self.root}/run')
        self.log = open(os.path.join(self.root, 'launcher.log'), 'w')
        self.started = time.monotonic()
        self.proc = subprocess.Popen([binary] + list(args), env=env, stdout=self.log, stderr=subprocess.STDOUT)
        self.pid = self.proc.pid

    def close(self):
        if self.proc.poll() is not None:
            with open(os.path.join(self.root, 'launcher.log'), errors='replace') as f:
                print(f'the launcher ended by itself with code {self.proc.returncode}:\n{f.read()[-3000:]}', flush=True)
        else:
            self.proc.terminate()
            try:
                self.proc.wait(20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log.close()


# ---- cases ----------------------------------------------------------------------------------------

def case_minimized(opts, screen):
    tray = Tray()
    app = Launcher(opts, ['--minimized'])
    try:
        wait_for('the tray item', tray.menu)
        time.sleep(max(0.0, opts.idle - opts.cpu_window))
        show_cpu('minimized: CPU', app.pid, opts.cpu_window)
        show_memory(f'minimized: after {opts.idle:g} s', app.pid)
        expect_hidden = screen.main_window(app.pid)
        if expect_hidden is not None and screen.viewable(expect_hidden):
            print('minimized: the main window is shown', flush=True)
    finally:
        app.close()
        tray.close()


def show_start(label, mapped, frames):
    first, painted, settled = paint_times(frames)
    text = lambda t: f'{t:.2f} s' if t is not None else 'never'  # noqa: E731
    print(f'{label:<28} mapped {mapped:.2f} s   first paint {text(first)}   painted {text(painted)}'
          f'   settled {text(settled)}', flush=True)


def case_shown(opts, screen):
    tray = Tray()
    app = Launcher(opts)
    try:
        win, mapped, frames = watch_start(screen, app.pid, app.started)
        show_start('shown: start', mapped, frames)
        if opts.shots:
            screen.png(win, os.path.join(opts.shots, 'main.png'))
        time.sleep(max(0.0, opts.idle - (time.monotonic() - app.started)))
        show_memory(f'shown: after {opts.idle:g} s', app.pid)

        screen.close(win)
        wait_for('the window to hide', lambda: not screen.viewable(win))
        time.sleep(max(0.0, opts.hidden - opts.cpu_window))
        show_cpu('hidden: CPU', app.pid, opts.cpu_window)
        show_memory(f'hidden: after {opts.hidden:g} s', app.pid)

        shown_at = time.monotonic()
        tray.click('Ouvrir Tessaly')
        win, mapped, frames = watch_start(screen, app.pid, shown_at)
        show_start('shown again: from the tray', mapped, frames)
        if opts.shots:
            screen.png(win, os.path.join(opts.shots, 'main-shown-again.png'))
        time.sleep(opts.cpu_window)
        show_memory('shown again: memory', app.pid)
    finally:
        app.close()
        tray.close()


def catalog_modes():
    with open(CATALOG) as f:
        return json.load(f)['modes']


def mode_names():
    return [m['name'] for m in catalog_modes()]


def case_backdrops(opts, screen):
    """Each mode selected in turn: CPU with its backdrop (the catalog's art) shown; then the window closed to
    the tray with the last animated backdrop selected: CPU while hidden."""
    tray = Tray()
    app = Launcher(opts, art=True)
    try:
        win, _, _ = watch_start(screen, app.pid, app.started)
        animated = None
        for i, mode in enumerate(catalog_modes()):
            name = mode['name']
            if not act(screen, win, lambda: screen.click(win, TILE(i)), still_for=2.5):
                print(f'backdrops: selecting {name} changed nothing on the screen', flush=True)
            if opts.shots:
                screen.png(win, os.path.join(opts.shots, f'backdrop-{i + 1}.png'))
            show_cpu(f'backdrop of {name}: CPU', app.pid, opts.cpu_window, screen, win)
            if mode['art']['backdrop']['kind'] != 'image':
                animated = i
        if animated is not None:
            screen.click(win, TILE(animated))
            wait_still(screen, win, 2.5)
            screen.close(win)
            wait_for('the window to hide', lambda: not screen.viewable(win))
            show_cpu(f'hidden on {mode_names()[animated]}: CPU', app.pid, opts.cpu_window)
    finally:
        app.close()
        tray.close()


def show_damage(label, rects, seconds, size):
    """Where the window repainted: the share of its area per second and the most frequent rectangles."""
    area = size[0] * size[1]
    painted = sum(w * h for _, _, _, w, h in rects)
    print(f'{label:<28} {len(rects) / seconds:5.1f} rectangles/s, {100 * painted / area / seconds:6.1f} % of the '
          f'window/s', flush=True)
    counts = {}
    for _, x, y, w, h in rects:
        counts[(x, y, w, h)] = counts.get((x, y, w, h), 0) + 1
    for (x, y, w, h), n in sorted(counts.items(), key=lambda item: -item[1] * item[0][2] * item[0][3])[:8]:
        print(f'    {w:4d} x {h:<4d} at {x:4d},{y:<4d} {n * 60 / seconds:6.1f}/min  '
              f'{100 * n * w * h / area / seconds:6.1f} % of the window/s', flush=True)


def case_damage(opts, screen):
    """Each mode selected in turn: where the idle window's picture changes (what its frames repaint)."""
    app = Launcher(opts)
    try:
        win, _, _ = watch_start(screen, app.pid, app.started)
        size = (win.get_geometry().width, win.get_geometry().height)
        for i, mode in enumerate(catalog_modes()):
            act(screen, win, lambda: screen.click(win, TILE(i)), still_for=2.5)
            show_damage(f'backdrop of {mode["name"]}: damage', screen.damage(win, opts.cpu_window), opts.cpu_window,
                        size)
    finally:
        app.close()


def case_soak(opts, screen):
    """Switches modes and opens the dialogs (settings, account menu, the install wizard) one after the
    other for the soak time, Escape closing each, with the catalog's art shown."""
    app = Launcher(opts, art=True)
    try:
        win, _, _ = watch_start(screen, app.pid, app.started)
        start = show_memory('soak: at 0 min', app.pid)
        highest, actions, unchanged, rounds, warm = start, 0, 0, 0, None
        began, next_minute = time.monotonic(), 1
        tiles = len(mode_names())
        while time.monotonic() - began < opts.soak:
            # The tiles are taken four apart, so seven rounds select every mode once.
            for point in [TILE(actions % tiles), SETTINGS, ACCOUNT, INSTALL]:
                changed = act(screen, win, lambda: screen.click(win, point))
                act(screen, win, lambda: screen.key('Escape'))
                actions += 1
                unchanged += 0 if changed else 1
            rounds += 1
            if rounds == tiles:
                warm = show_memory('soak: every mode shown', app.pid)
            if time.monotonic() - began >= 60 * next_minute:
                now = show_memory(f'soak: at {next_minute} min', app.pid)
                highest = tuple(map(max, highest, now))
                next_minute += 1
        end = show_memory('soak: at the end', app.pid)
        growth = lambda since: f'{end[0] - since[0]:+.1f} MB, dirty {end[1] - since[1]:+.1f} MB'  # noqa: E731
        print(f'soak: {actions} actions ({unchanged} changed nothing on the screen)', flush=True)
        rise = f'{highest[0] - start[0]:+.1f} MB, dirty {highest[1] - start[1]:+.1f} MB'
        print(f'soak: growth {growth(start)}; highest {rise}', flush=True)
        if warm is not None:
            print(f'soak: growth since every mode was shown {growth(warm)}', flush=True)
        if opts.shots:
            screen.png(win, os.path.join(opts.shots, 'after-soak.png'))
    finally:
        app.close()


def case_screens(opts, screen):
    """Pictures of the main screen and of each dialog the soak opens, in --shots."""
    if not opts.shots:
        return print('screens: no --shots folder given', flush=True)
    app = Launcher(opts)
    try:
        win, _, _ = watch_start(screen, app.pid, app.started)
        for name, point in [('settings', SETTINGS), ('account-menu', ACCOUNT), ('install', INSTALL)]:
            if not act(screen, win, lambda: screen.click(win, point), still_for=2.0):
                print(f'screens: {name} changed nothing on the screen', flush=True)
            screen.png(win, os.path.join(opts.shots, f'{name}.png'))
            act(screen, win, lambda: screen.key('Escape'), still_for=2.0)
    finally:
        app.close()


CASES = {'minimized': case_minimized, 'shown': case_shown, 'backdrops': case_backdrops, 'soak': case_soak,
         'screens': case_screens, 'damage': case_damage}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('binary')
    parser.add_argument('cases', nargs='*', metavar='CASE', help=f'one of {", ".join(CASES)} (all by default)')
    parser.add_argument('--idle', type=float, default=30, help='seconds after the start before memory is read')
    parser.add_argument('--hidden', type=float, default=150, help='seconds the window stays closed to the tray')
    parser.add_argument('--soak', type=float, default=600, help='seconds of switching modes and opening dialogs')
    parser.add_argument('--cpu-window', type=float, default=10, help='seconds over which CPU is measured')
    parser.add_argument('--shots', help='a folder where pictures of the window are kept')
    parser.add_argument('--offline', action='store_true', help='no fake services: the services are down')
    parser.add_argument('--fakes', help='the fake services program (by default the one built beside BINARY)')
    opts = parser.parse_args()
    opts.binary = os.path.abspath(opts.binary)
    fakes_program = os.path.abspath(opts.fakes or os.path.join(os.path.dirname(opts.binary), '..', 'tools',
                                                               'fake_services', 'tess-fake-services'))
    if not opts.offline and not os.access(fakes_program, os.X_OK):
        parser.error(f'no fake services at {fakes_program}: build the profile preset, give --fakes or --offline')
    if unknown := [c for c in opts.cases if c not in CASES]:
        parser.error(f'unknown case {unknown[0]}')
    if opts.shots:
        os.makedirs(opts.shots, exist_ok=True)
    wm = subprocess.Popen(['openbox'], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    screen = Screen()
    failed = False
    opts.fakes = None
    try:
        with tempfile.TemporaryDirectory(prefix='tess-footprint-', ignore_cleanup_errors=True) as workdir:
            opts.workdir = workdir
            if not opts.offline:
                opts.fakes = Fake(workdir, program=fakes_program)
            print(f'services: {"down" if opts.offline else "the loopback fakes"}', flush=True)
            for case in opts.cases or list(CASES):
                try:
                    CASES[case](opts, screen)
                except AssertionError as e:
                    failed = True
                    print(f'{case}: FAILED: {e}', flush=True)
    finally:
        if opts.fakes is not None:
            opts.fakes.close()
        wm.terminate()
        wm.wait(10)
    sys.exit(1 if failed else 0)


if __name__ == '__main__':
    main()
