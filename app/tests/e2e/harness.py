"""What the end-to-end cases share: the launcher process with its WebDriver session, the player's
actions on the real window (clicks on what a player sees, typing), screenshots, the stand-in tray
watcher and the loopback fake of every service (tools/fake_services).

Waits poll with generous limits (a loaded two-core machine); nothing waits a fixed time.
"""
import json
import os
import random
import socket
import struct
import subprocess
import sys
import time
import urllib.error
import urllib.request
import zlib

import dbus
from Xlib import X, XK, display as xdisplay, error as xerror
from Xlib.ext import xtest
from Xlib.protocol import event

HERE = os.path.dirname(os.path.abspath(__file__))
WATCHER = os.path.join(HERE, '..', '..', '..', 'tools', 'sni_watcher.py')
ELEMENT = 'element-6066-11e4-a52e-4f735466cecf'  # the W3C key of an element reference
ANSWER_LIMIT = 120  # seconds for one answer of the driver or of the fakes' control, on a loaded machine

# Set by CMake: the programs it built.
FAKE_SERVICES = os.environ.get('TESS_FAKE_SERVICES', '')
NEXT_LAUNCHER = os.environ.get('TESS_NEXT_LAUNCHER', '')
NEXT_VERSION = os.environ.get('TESS_NEXT_VERSION', '')


def free_port():
    """A free port below the kernel's range for outgoing connections: a port of that range, free when checked,
    can be taken as the source port of one of the launcher's own connections before the program that is to
    listen on it does."""
    with open('/proc/sys/net/ipv4/ip_local_port_range') as f:
        first_outgoing = int(f.read().split()[0])
    while True:
        port = random.randrange(10000, first_outgoing)
        with socket.socket() as s:
            try:
                s.bind(('127.0.0.1', port))
            except OSError:
                continue
            return port


def wait_for(what, check, timeout=60.0):
    end = time.monotonic() + timeout
    while True:
        try:
            value = check()
        except AssertionError:  # a driver call made while the page reloads
            value = None
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError(f'timed out waiting for {what}')
        time.sleep(0.1)


def expect(cond, message):
    if not cond:
        raise AssertionError(message)


# The elements a player could click among `candidates` (they have a size and nothing covers their centre),
# each brought into view first; the first of them, or null.
CLICKABLE = """
const clickable = (candidates) => {
  for (const element of candidates) {
    let box = element.getBoundingClientRect();
    if (box.width === 0 || box.height === 0) continue;
    if (box.top < 0 || box.bottom > innerHeight) {
      element.scrollIntoView({block: 'center'});
      box = element.getBoundingClientRect();
    }
    const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    if (hit && (hit === element || element.contains(hit))) return element;
  }
  return null;
};
"""

# The first clickable element of an XPath.
FIND_CLICKABLE = CLICKABLE + """
const nodes = document.evaluate(arguments[0], document, null, XPathResult.ORDERED_NODE_SNAPSHOT_TYPE, null);
return clickable(Array.from({length: nodes.snapshotLength}, (_, i) => nodes.snapshotItem(i)));
"""

# The first clickable, enabled button named `label`: by its accessible name, title or whole text, else by a
# text that holds the label.
FIND_BUTTON = CLICKABLE + """
const label = arguments[0];
const buttons = [...document.querySelectorAll('button:not([disabled])')];
const text = (b) => b.textContent.replace(/\\s+/g, ' ').trim();
return clickable(buttons.filter((b) => b.getAttribute('aria-label') === label || b.title === label
                                       || text(b) === label))
    || clickable(buttons.filter((b) => text(b).includes(label)));
"""


class Launcher:
    """One launcher process with its own data folders, and the WebDriver session attached to it."""

    def __init__(self, root, binary, args=(), endpoints=None, endpoints_file=None, env=None):
        self.root = root
        self.binary = binary
        self.inspector = free_port()
        environment = dict(os.environ)
        for proxy in ('http_proxy', 'https_proxy', 'all_proxy', 'HTTP_PROXY', 'HTTPS_PROXY', 'ALL_PROXY'):
            environment.pop(proxy, None)
        environment.update(XDG_DATA_HOME=f'{root}/data', XDG_CACHE_HOME=f'{root}/cache',
                           XDG_CONFIG_HOME=f'{root}/config', XDG_RUNTIME_DIR=f'{root}/run',
                           ASAN_OPTIONS='detect_leaks=0', WEBKIT_INSPECTOR_SERVER=f'127.0.0.1:{self.inspector}')
        environment.update(env or {})
        self.env = environment
        self.argv = [binary, '--automation'] + list(args)
        if endpoints or endpoints_file:
            path = f'{root}/endpoints'
            with open(path, 'w') as f:
                if endpoints_file:
                    with open(endpoints_file) as base:
                        f.write(base.read())
                f.write(''.join(f'{k}={v}\n' for k, v in endpoints or ()))
            self.argv.append(f'--test-endpoints={path}')
        self.log = open(f'{root}/launcher.log', 'a')
        self.proc = subprocess.Popen(self.argv, env=environment, stdout=self.log, stderr=subprocess.STDOUT)
        self.driver_port = free_port()
        self.driver = None
        self.session = None

    @property
    def data(self):
        """The launcher's data folder."""
        return f'{self.root}/data/TessLauncher'

    def attach(self):
        wait_for('the web inspector', lambda: self._port_open(self.inspector))
        self.driver_log = open(f'{self.root}/driver.log', 'a')
        self.driver = subprocess.Popen(['WebKitWebDriver', f'--port={self.driver_port}',
                                        f'--target=127.0.0.1:{self.inspector}'],
                                       stdout=self.driver_log, stderr=subprocess.STDOUT)
        wait_for('WebKitWebDriver', lambda: self._port_open(self.driver_port))
        caps = {'capabilities': {'alwaysMatch': {'webkitgtk:browserOptions': {
            'targetAddress': '127.0.0.1', 'targetPort': self.inspector}}}}
        self.session = self.call('POST', '/session', caps)['sessionId']
        wait_for('the main page', lambda: self.call('GET', f'/session/{self.session}/url').startswith('app://'))
        wait_for('the page module', lambda: self.script('return typeof window.__tess_event === "function"'))

    @staticmethod
    def _port_open(port):
        with socket.socket() as s:
            return s.connect_ex(('127.0.0.1', port)) == 0

    def call(self, method, path, body=None):
        data = json.dumps(body).encode() if body is not None else None
        req = urllib.request.Request(f'http://127.0.0.1:{self.driver_port}{path}', data=data, method=method,
                                     headers={'content-type': 'application/json'})
        try:
            with urllib.request.urlopen(req, timeout=ANSWER_LIMIT) as r:
                return json.load(r)['value']
        except urllib.error.HTTPError as e:
            raise AssertionError(f'{method} {path}: {e.read().decode()[:400]}') from None

    def script(self, body, *args):
        return self.call('POST', f'/session/{self.session}/execute/sync', {'script': body, 'args': list(args)})

    def run_async(self, body, *args):
        return self.call('POST', f'/session/{self.session}/execute/async', {'script': body, 'args': list(args)})

    def post(self, cmd, args=None):
        """The raw envelope that the page's bridge receives for a call."""
        return self.run_async('const done = arguments[arguments.length - 1];'
                              'window.webkit.messageHandlers.tess.postMessage({cmd: arguments[0], args: arguments[1]})'
                              '.then(done, (e) => done({rejected: String(e)}));', cmd, args or {})

    def fire(self, cmd):
        """A call whose answer may never come back (the window closes, the program ends)."""
        try:
            self.script('window.webkit.messageHandlers.tess.postMessage({cmd: arguments[0], args: {}}); return null;',
                        cmd)
        except AssertionError:
            pass  # the program may end before the driver hears back

    def visible(self):
        return self.post('window.is_visible')['ok']

    def on_screen(self):
        """Whether a window of the launcher is shown on the screen, read from the X server (no page needed)."""
        screen = XScreen()
        try:
            return any(screen.owner(win) == self.proc.pid and screen.viewable(win) for win in screen.clients())
        finally:
            screen.close()

    def page_processes(self):
        """How many web processes (one a loaded page) the launcher runs."""
        return sum(1 for chain in process_chains(self.proc.pid) if chain and chain[-1] == 'WebKitWebProcess')

    def record_events(self):
        """Wraps the page's event sink so that the test sees every event the page gets."""
        self.script('const sink = window.__tess_event; window.__seen = [];'
                    'Object.defineProperty(window, "__tess_event", {configurable: true, value: (n, p) => {'
                    ' window.__seen.push([n, p]); return sink(n, p); }});')

    def events(self):
        return self.script('return window.__seen')

    # ---- what a player does and sees ----

    def find(self, xpath):
        """The first element that `xpath` selects and that a player could click, or None."""
        found = self.script(FIND_CLICKABLE, xpath)
        return found[ELEMENT] if found else None

    def find_button(self, label):
        """The enabled button named `label` that a player could click, or None."""
        found = self.script(FIND_BUTTON, label)
        return found[ELEMENT] if found else None

    def still(self, ref):
        """Whether the element holds the place it had at the previous look (entrance animations)."""
        if ref is None:
            return None
        rect = self.script('return JSON.stringify(arguments[0].getBoundingClientRect())', {ELEMENT: ref})
        if getattr(self, '_last_rect', None) != (ref, rect):
            self._last_rect = (ref, rect)
            return None
        return ref

    def click_element(self, what, find, timeout):
        ref = wait_for(what, lambda: self.still(find()), timeout)
        self.call('POST', f'/session/{self.session}/element/{ref}/click', {})

    def click(self, label, timeout=60.0):
        """A real pointer click on the enabled button named `label` (its accessible name or title, its
        whole text, else a text holding it), once a player could click it and it holds still."""
        self.click_element(f'the button {label!r}', lambda: self.find_button(label), timeout)

    def click_xpath(self, xpath, what=None, timeout=60.0):
        """A real pointer click on the first element of `xpath` that a player could click."""
        self.click_element(what or xpath, lambda: self.find(xpath), timeout)

    def type_into(self, xpath, text):
        ref = wait_for(xpath, lambda: self.still(self.find(xpath)))
        self.call('POST', f'/session/{self.session}/element/{ref}/value', {'text': text})

    def text(self):
        """What the window shows as text."""
        return self.script('return document.body.innerText')

    def shows(self, text):
        return text in self.text()

    def wait_text(self, text, timeout=60.0):
        wait_for(f'the text "{text}"', lambda: self.shows(text), timeout)

    def settle(self):
        """Waits for the page's finite animations (entrances, dialogs opening) to end: the stylesheet's
        are over and the inline styles that the page's animation library drives hold still for ten frames
        in a row (frames, not time, so a slow machine does not pass for a settled page)."""
        return wait_for('the animations to end', lambda: self.run_async('''
            const done = arguments[0];
            const css = () => document.getAnimations().every((a) => a.playState !== "running"
              || a.effect.getComputedTiming().iterations === Infinity);
            const styles = () => [...document.querySelectorAll("[style]")].map((e) => e.getAttribute("style")).join("|");
            let last = styles(), still = 0;
            const frame = () => { const now = styles(); still = now === last ? still + 1 : 0; last = now;
              if (still >= 10) return done(css()); requestAnimationFrame(frame); };
            requestAnimationFrame(frame);'''))

    def screenshot(self, folder, name, settle=True):
        """The current window as the X server shows it, as a PNG in `folder`, once the page's animations
        have settled (unless the picture is of something moving, such as a progress bar). The picture is
        read from the screen, not asked of the web engine: it is what a player sees, whichever way the
        engine draws."""
        screen = XScreen()
        try:
            win = wait_for('the window on the screen', lambda: screen.window_of(self.proc.pid, self.rect()))
            screen.raise_window(win)
            if settle:
                self.settle()
            screen.png(win, os.path.join(folder, f'{name}.png'))
        finally:
            screen.close()

    def rect(self):
        """The current window's place and size on the screen."""
        return self.call('GET', f'/session/{self.session}/window/rect')

    def dialog(self, what):
        return wait_for(what, lambda: self.script('return document.querySelector("[role=dialog]")'))

    def key(self, value):
        self.call('POST', f'/session/{self.session}/actions', {'actions': [{
            'type': 'key', 'id': 'keyboard', 'actions': [{'type': 'keyDown', 'value': value},
                                                         {'type': 'keyUp', 'value': value}]}]})

    def set_size(self, width, height):
        """The window's outer size; the frameless main window's page fills it."""
        self.call('POST', f'/session/{self.session}/window/rect', {'width': width, 'height': height})

    def windows(self):
        return self.call('GET', f'/session/{self.session}/window/handles')

    def current_window(self):
        return self.call('GET', f'/session/{self.session}/window')

    def switch_to(self, handle):
        self.call('POST', f'/session/{self.session}/window', {'handle': handle})

    # ---- the process ----

    def wait_exit(self, timeout=20):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError('the launcher did not exit') from None

    def close_driver(self):
        if self.driver and self.driver.poll() is None:
            self.driver.terminate()
            self.driver.wait(10)
        self.session = None
        self.driver_port = free_port()

    def close(self):
        if self.session:
            try:
                self.call('DELETE', f'/session/{self.session}')
            except Exception:
                pass
        for p in (self.driver, self.proc):
            if p and p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
        self.log.close()

    def output(self):
        with open(f'{self.root}/launcher.log') as f:
            return f.read()


class Tray:
    """The stand-in StatusNotifier watcher and its control interface."""

    def __init__(self):
        self.proc = subprocess.Popen([sys.executable, WATCHER], stdout=subprocess.PIPE, text=True)
        expect(self.proc.stdout.readline().strip() == 'watcher up', 'the tray watcher did not start')
        self.control = dbus.Interface(dbus.SessionBus().get_object('com.tessaly.TestTray', '/TestTray'),
                                      'com.tessaly.TestTray')

    def menu(self):
        return [str(x) for x in self.control.Menu()]

    def click(self, label):
        expect(bool(self.control.Click(label)), f'no tray entry {label!r}')

    def icon(self):
        """The item's icon as a host reads it (a name, or the absolute path of a picture)."""
        name, path = str(self.control.Items()[0]).split('/', 1)
        props = dbus.Interface(dbus.SessionBus().get_object(name, '/' + path), dbus.PROPERTIES_IFACE)
        return str(props.Get('org.kde.StatusNotifierItem', 'IconName'))

    def close(self):
        self.proc.terminate()
        self.proc.wait(10)


class Keyring:
    """A fresh, unlocked gnome-keyring on the case's private session bus, with its own folders, so that a
    Microsoft account's tokens can be stored as on a player's desktop."""

    def __init__(self, root):
        home = os.path.join(root, 'keyring')
        env = dict(os.environ)
        for name in ('data', 'config', 'cache', 'runtime'):
            os.makedirs(os.path.join(home, name), mode=0o700)
        env.update(XDG_DATA_HOME=f'{home}/data', XDG_CONFIG_HOME=f'{home}/config',
                   XDG_CACHE_HOME=f'{home}/cache', XDG_RUNTIME_DIR=f'{home}/runtime')
        self.proc = subprocess.Popen(['gnome-keyring-daemon', '--foreground', '--unlock', '--components=secrets'],
                                     env=env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        self.proc.stdin.write(b'tess-test-keyring')  # the new login keyring's password: never prompted
        self.proc.stdin.close()
        bus = dbus.SessionBus()
        wait_for('the keyring', lambda: bus.name_has_owner('org.freedesktop.secrets'), 30)

    def close(self):
        self.proc.terminate()
        self.proc.wait(10)


def png_size(path):
    """The width and height of the PNG file at `path`."""
    with open(path, 'rb') as f:
        head = f.read(24)
    expect(head[:8] == b'\x89PNG\r\n\x1a\n', f'{path} is not a PNG')
    return struct.unpack('>II', head[16:24])


def process_table():
    """Every process as the kernel lists it: its parent's pid, and the name of its program."""
    parent, program = {}, {}
    for pid in filter(str.isdigit, os.listdir('/proc')):
        try:
            with open(f'/proc/{pid}/stat') as f:
                parent[int(pid)] = int(f.read().rsplit(')', 1)[1].split()[1])
            program[int(pid)] = os.path.basename(os.readlink(f'/proc/{pid}/exe'))
        except OSError:
            continue
    return parent, program


def process_chains(root_pid):
    """For every descendant of `root_pid`, the names of the programs from `root_pid`'s child down to it."""
    parent, program = process_table()
    chains = []
    for pid in program:
        chain, at = [], pid
        while at in parent and at != root_pid:
            chain.insert(0, program.get(at, '?'))
            at = parent[at]
        if at == root_pid:
            chains.append(chain)
    return chains


def descendants(root_pid):
    """The pids of every process that `root_pid` started, and those they started, down the tree."""
    parent, _ = process_table()
    found, grown = {root_pid}, True
    while grown:
        more = {pid for pid, up in parent.items() if up in found} - found
        found |= more
        grown = bool(more)
    return found - {root_pid}


def running(pid):
    """Whether `pid` still runs (an ended process that nobody has reaped yet does not)."""
    try:
        with open(f'/proc/{pid}/stat') as f:
            return f.read().rsplit(')', 1)[1].split()[0] != 'Z'
    except OSError:
        return False


def window_icon_sizes(title):
    """The sizes of the icon the X window titled `title` carries (_NET_WM_ICON: width, height, pixels...)."""
    listed = subprocess.run(['xprop', '-root', '_NET_CLIENT_LIST'], capture_output=True, text=True).stdout
    for window in listed.split('#')[-1].replace(',', ' ').split():
        name = subprocess.run(['xprop', '-id', window, '_NET_WM_NAME'], capture_output=True, text=True).stdout
        if f'"{title}"' not in name:
            continue
        raw = subprocess.run(['xprop', '-id', window, '-notype', '-f', '_NET_WM_ICON', '32c', '$0+', '_NET_WM_ICON'],
                             capture_output=True, text=True).stdout
        values = [int(v) for v in raw.split('_NET_WM_ICON', 1)[-1].replace(',', ' ').split() if v.isdigit()]
        sizes, at = [], 0
        while at + 2 <= len(values):
            width, height = values[at], values[at + 1]
            sizes.append(width if width == height else -1)
            at += 2 + width * height
        return sizes
    raise AssertionError(f'no window titled {title}')


class XScreen:
    """The X server the windows are shown on, read as a player's eyes would."""

    def __init__(self):
        self.dpy = xdisplay.Display()
        self.root = self.dpy.screen().root
        self.atom = {name: self.dpy.intern_atom(name) for name in
                     ('_NET_CLIENT_LIST_STACKING', '_NET_WM_PID', '_NET_ACTIVE_WINDOW', '_NET_WM_NAME',
                      'UTF8_STRING')}

    def close(self):
        self.dpy.close()

    def clients(self):
        """The windows the window manager shows, bottom first."""
        listed = self.root.get_full_property(self.atom['_NET_CLIENT_LIST_STACKING'], X.AnyPropertyType)
        return [self.dpy.create_resource_object('window', wid) for wid in (listed.value if listed else [])]

    def owner(self, win):
        """The process id a window names as its owner, or None."""
        try:
            owner = win.get_full_property(self.atom['_NET_WM_PID'], X.AnyPropertyType)
        except xerror.XError:
            return None
        return owner.value[0] if owner else None

    def viewable(self, win):
        try:
            return win.get_attributes().map_state == X.IsViewable
        except xerror.XError:
            return False

    def window_of(self, pid, rect):
        """The viewable window of process `pid` with the size of `rect`, the nearest to its place, or None."""
        found = []
        for win in self.clients():
            try:
                if self.owner(win) != pid or not self.viewable(win):
                    continue
                g = win.get_geometry()
                at = self.root.translate_coords(win, 0, 0)
            except xerror.XError:
                continue
            if (g.width, g.height) == (rect['width'], rect['height']):
                found.append((abs(at.x - rect['x']) + abs(at.y - rect['y']), win))
        return min(found, key=lambda f: f[0])[1] if found else None

    def window_named(self, pid, title):
        """The viewable window of process `pid` titled `title`, or None."""
        for win in self.clients():
            try:
                owner = win.get_full_property(self.atom['_NET_WM_PID'], X.AnyPropertyType)
                name = win.get_full_property(self.atom['_NET_WM_NAME'], self.atom['UTF8_STRING'])
                if (owner and owner.value[0] == pid and name and name.value.decode() == title
                        and win.get_attributes().map_state == X.IsViewable):
                    return win
            except xerror.XError:
                continue
        return None

    def type_text(self, text):
        """`text` typed on the keyboard (through XTEST) into the window that has the focus; "\n" is Return."""
        names = {'.': 'period', '/': 'slash', '\n': 'Return', ' ': 'space', '-': 'minus', '_': 'underscore'}
        for char in text:
            code = self.dpy.keysym_to_keycode(XK.string_to_keysym(names.get(char, char)))
            xtest.fake_input(self.dpy, X.KeyPress, code)
            xtest.fake_input(self.dpy, X.KeyRelease, code)
        self.dpy.sync()

    def settled_png(self, win, path):
        """The window as a PNG once two looks in a row see the same picture (a folder being listed)."""
        previous = [None]

        def same():
            self.png(win, path)
            with open(path, 'rb') as f:
                now = f.read()
            still, previous[0] = now == previous[0], now
            time.sleep(0.3)
            return still
        wait_for('the window to settle', same)

    def raise_window(self, win):
        """Brings `win` above the other windows (as a click on its task bar entry would), so that nothing
        covers it in the picture."""
        if self.clients()[-1:] == [win]:
            return
        self.root.send_event(event.ClientMessage(window=win, client_type=self.atom['_NET_ACTIVE_WINDOW'],
                                                 data=(32, [2, X.CurrentTime, 0, 0, 0])),
                             event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self.dpy.flush()
        wait_for('the window on top', lambda: self.clients()[-1:] == [win], 30)

    def png(self, win, path):
        """The whole window as a PNG."""
        g = win.get_geometry()
        data = memoryview(win.get_image(0, 0, g.width, g.height, X.ZPixmap, 0xFFFFFFFF).data)
        rgb = bytearray(g.width * g.height * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = data[2::4], data[1::4], data[0::4]
        rows = b''.join(b'\0' + rgb[y * g.width * 3:(y + 1) * g.width * 3] for y in range(g.height))

        def chunk(kind, body):
            return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
        with open(path, 'wb') as f:
            f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', g.width, g.height, 8, 2, 0, 0, 0))
                    + chunk(b'IDAT', zlib.compress(bytes(rows), 6)) + chunk(b'IEND', b''))


def output_folder(case):
    """Where a case keeps what a person may want to look at (screenshots), beside the test's build."""
    folder = os.path.join(os.environ.get('TESS_E2E_OUTPUT', os.getcwd()), case)
    os.makedirs(folder, exist_ok=True)
    return folder


def read_endpoints(path):
    """The keys of an endpoints file."""
    with open(path) as f:
        return dict(line.rstrip('\n').split('=', 1) for line in f if '=' in line)


class Fake:
    """The loopback fake of every service (tools/fake_services), with its control server."""

    def __init__(self, root, release=None, program=None):
        self.state = os.path.join(root, 'fake')
        argv = [program or FAKE_SERVICES, self.state] + (['--release', release] if release else [])
        self.log = open(os.path.join(root, 'fake.log'), 'w')
        self.proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=self.log, text=True)
        line = self.proc.stdout.readline().strip()
        expect(line.startswith('fake services up: '), f'the fake services did not start: {line!r}')
        fields = dict(part.split('=', 1) for part in line[len('fake services up: '):].split(' '))
        self.endpoints = fields['endpoints']
        self.control = fields['control']

    def get(self, path):
        with urllib.request.urlopen(self.control + path, timeout=ANSWER_LIMIT) as r:
            return json.load(r)

    def post(self, path):
        """As the README tells players to: `curl -X POST URL`, a POST that declares no body."""
        run = subprocess.run(['curl', '-sS', '--fail-with-body', '--max-time', str(ANSWER_LIMIT), '-X', 'POST',
                              self.control + path], capture_output=True, text=True)
        expect(run.returncode == 0, f'POST {path}: {run.stderr.strip()} {run.stdout.strip()}')

    def requests(self, services=None):
        """Every request the fakes answered, as "service METHOD target", of the given services."""
        return [f"{r['service']} {r['method']} {r['target']}" for r in self.get('/requests')
                if services is None or r['service'] in services]

    def close(self):
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait(10)
        self.log.close()
