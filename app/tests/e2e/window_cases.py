"""Cases of the window itself: start-up, restart, tray, the bridge and its security policy, web windows,
the single instance and the data purge."""
import http.server
import json
import os
import shutil
import stat
import subprocess
import threading
import time

from PIL import Image

from harness import (ELEMENT, Fake, Launcher, Tray, XScreen, expect, free_port, output_folder, png_size,
                     process_chains, read_endpoints, wait_for, window_icon_sizes)


def bwrap_runs(env):
    """Whether bubblewrap runs here, tried as the launcher tries it before it asks WebKit for the sandbox."""
    bwrap = shutil.which('bwrap', path=env.get('PATH'))
    return bwrap is not None and subprocess.run(
        [bwrap, '--ro-bind', '/', '/', '--dev', '/dev', '--unshare-all', 'true'], env=env,
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


def case_startup(root, binary):
    """Without a tray, "--minimized" is ignored: setup shows the main window (created hidden, frameless);
    with no tray either, closing it quits with code 0."""
    app = Launcher(root, binary, ['--minimized'])
    try:
        app.attach()
        wait_for('the main window to show', app.visible)
        expect('start: minimized=false' in app.output(), app.output())
        log_file = f'{root}/data/com.tessaly.launcher/logs/Tessaly.log'
        logged = wait_for('the log file', lambda: os.path.exists(log_file) and open(log_file).read())
        expect('tess_launcher_lib: data dir: ' in logged and 'start: minimized=false' in logged, logged)
        expect('placeholder of TESS_MICROSOFT_CLIENT_ID' in logged, f'no warning about the placeholder: {logged}')
        sizes = window_icon_sizes('Tessaly')
        expect({16, 32, 48, 256} <= set(sizes), f'the main window\'s icon sizes: {sizes}')
        page_processes = [c for c in process_chains(app.proc.pid) if c and c[-1] == 'WebKitWebProcess']
        if bwrap_runs(app.env):
            expect(page_processes and all('bwrap' in chain for chain in page_processes),
                   f'web processes outside the sandbox: {page_processes}')
        else:
            # Where bubblewrap cannot make its namespaces (some containers), the launcher deliberately goes
            # without WebKit's sandbox rather than show no page at all.
            print('startup: bwrap cannot run on this machine: the web processes\' sandbox is not checked')
            expect(page_processes, 'no web process')
            expect("bwrap cannot run here; web pages run without WebKit's sandbox" in app.output(), app.output())
        expect(app.post('window.is_decorated') == {'ok': False}, 'the main window has decorations')
        expect(app.post('window.title') == {'ok': 'Tessaly'}, 'wrong title')
        expect(app.post('window.is_maximized') == {'ok': False}, 'maximised at start')
        app.post('window.toggle_maximize')
        wait_for('maximise', lambda: app.post('window.is_maximized') == {'ok': True})
        app.fire('window.close')
        expect(app.wait_exit() == 0, 'exit code is not 0')
    finally:
        app.close()


def case_restart(root, binary):
    """"process.restart" replaces the program in place: same process, a fresh start that holds the single
    instance again and shows its main window."""
    app = Launcher(root, binary)
    try:
        app.attach()
        wait_for('the main window to show', app.visible)
        pid = app.proc.pid
        app.fire('process.restart')
        wait_for('the second start', lambda: app.output().count('start: minimized=false') == 2)
        app.close_driver()
        app.attach()
        wait_for('the main window to show again', app.visible)
        expect(app.proc.pid == pid and app.proc.poll() is None, 'the process was not replaced in place')
        second = subprocess.run([binary], env=app.env, capture_output=True, timeout=30)
        expect(second.returncode == 0, f'a later start did not find the restarted instance: {second.returncode}')
    finally:
        app.close()


def case_minimized(root, binary):
    """With a tray and "--minimized" the main window stays hidden and its page is not loaded: no web process
    runs, and the events of the start (the catalog refresh, the look for a release: no service answers here)
    go nowhere. "Ouvrir Tessaly" loads the page and shows the main screen as a shown start does."""
    shots = output_folder('minimized')
    tray = Tray()
    app = Launcher(root, binary, ['--minimized'])
    try:
        wait_for('the tray item', lambda: tray.menu())
        expect(tray.menu() == ['Ouvrir Tessaly', '', 'Quitter'], f'menu: {tray.menu()}')
        wait_for('the start', lambda: 'start: minimized=true' in app.output())
        icon = tray.icon()
        expect(icon.startswith('/') and icon.endswith('/com.tessaly.launcher.png'), f'tray icon: {icon!r}')
        expect(png_size(icon) == (256, 256), f'the tray icon {icon} is not the 256 px emblem')
        wait_for('the look for a release', lambda: 'update check failed' in app.output())
        time.sleep(2)
        expect(not app.on_screen(), 'a window of the launcher is shown')
        expect(app.page_processes() == 0, f'a page is loaded: {process_chains(app.proc.pid)}')
        expect(app.proc.poll() is None, 'the launcher ended')

        tray.click('Ouvrir Tessaly')
        app.attach()
        wait_for('the main window to show', app.visible)
        app.dialog('the first-run account dialog')
        check_regions(app, (1280, 800))
        app.screenshot(shots, 'opened-from-the-tray')
        expect(app.page_processes() == 1, f'web processes: {process_chains(app.proc.pid)}')
    finally:
        app.close()
        tray.close()


def case_bridge(root, binary):
    """Commands go through the bridge with their answers, rejections and the permission table; events
    reach the windows they are sent to; a frame without the bridge's token is refused."""
    app = Launcher(root, binary)
    try:
        app.attach()
        echo = app.post('test_echo', {'modeId': 'é', 'n': [1, 2]})
        expect(echo == {'ok': {'args': {'modeId': 'é', 'n': [1, 2]}, 'window': 'main', 'origin': 'app://localhost'}},
               f'echo: {echo}')
        fail = app.post('test_fail', {'code': 'busy', 'message': 'alpha is installing'})
        expect(fail == {'err': {'code': 'busy', 'message': 'alpha is installing'}}, f'fail: {fail}')
        expect(app.post('nosuch') == {'err': 'Command nosuch not found'}, 'unknown command')
        expect(app.post('dialog.save') == {'err': 'dialog.save not allowed on window main'}, 'dialog.save allowed')
        refused = app.post('open_web', {'label': 'store', 'url': 'http://tessaly.invalid/', 'title': 'x'})
        expect(refused['err']['code'] == 'url_not_allowed', f'open_web: {refused}')

        # The page's own command layer round trip (web/src/api): a rejection keeps the CommandError.
        via_page = app.run_async('const done = arguments[0];'
                                 'window.webkit.messageHandlers.tess.postMessage({cmd: "test_echo", args: {}})'
                                 '.then((r) => done(r.ok.window));')
        expect(via_page == 'main', f'page layer: {via_page}')

        app.record_events()
        expect(app.post('open_console') == {'ok': None}, 'open_console')
        expect(app.post('open_console') == {'ok': None}, 'second open_console')
        app.post('test_emit', {'event': 'tess://modes-changed', 'payload': None})
        app.post('test_emit', {'event': 'tess://game-log', 'payload': [{'stream': 'stdout', 'line': 'x'}],
                               'target': 'console'})
        app.post('test_emit', {'event': 'tess://progress', 'payload': {'kind': 'finished', 'background': False}})
        wait_for('the events', lambda: len(app.events()) >= 2)
        expect(app.events() == [['tess://modes-changed', None],
                                ['tess://progress', {'kind': 'finished', 'background': False}]],
               f'events of main: {app.events()}')

        wait_for('the console window', lambda: len(app.call('GET', f'/session/{app.session}/window/handles')) == 2)

        # The top frame stays on the application's pages, whichever way it is sent off them: the host off the
        # list answers, and nothing of its page is shown or run; the page is never left.
        elsewhere, away = serve('127.0.0.2', Elsewhere)
        app.script('window.__stayed = true; return null;')
        for n, (way, script) in enumerate(MAIN_WINDOW_WAYS.items(), 1):
            link = app.script(script, f'{away}/?{way}')
            if link:  # a real pointer click on the link
                app.call('POST', f'/session/{app.session}/element/{link[ELEMENT]}/click', {})
            wait_for(f'the navigation by {way} to be refused',
                     lambda: app.output().count(f'navigation of window main to {away} refused') == n)
            expect(f'/?{way}' in Elsewhere.asked, f'{away} was not asked by {way}: {Elsewhere.asked}')
            left = app.script('return window.__stayed === true ? location.href : "left"')
            expect(left == 'app://localhost/index.html', f'after {way}: {left}')
        expect(Elsewhere.ran == [], f'the page off the list ran: {Elsewhere.ran}')
        expect(app.post('test_echo').get('ok'), 'the bridge after the refusals')
        app.script(f'document.querySelectorAll(\'a[href^="{away}"], iframe:not([src])\').forEach((e) => e.remove());')
        app.screenshot(output_folder('bridge'), 'after-refused-navigations')
        elsewhere.shutdown()

        # A frame inside the page has its own, unwrapped handler: its calls carry no token.
        framed = app.run_async('const done = arguments[0]; const f = document.createElement("iframe");'
                               'document.body.append(f);'
                               'f.contentWindow.webkit.messageHandlers.tess.postMessage({cmd: "test_echo", args: {}})'
                               '.then(done, (e) => done({rejected: String(e)}));')
        expect(framed == {'err': "calls are accepted only from the application's own pages"}, f'frame: {framed}')
    finally:
        app.close()


def case_csp(root, binary):
    """Pages carry the content security policy as a response header: an inline script and an image from
    a host off the list are refused; data: images and the catalog's mode art load, art that the catalog
    does not name does not."""
    fake = Fake(root)
    app = Launcher(root, binary, endpoints_file=fake.endpoints)
    try:
        app.attach()
        wait_for('the catalog of the fake', lambda: 'modes manifest changed' in app.output())
        art = read_endpoints(fake.endpoints)['launcher_service'] + 'v1/art/survie-icon.png'
        result = app.run_async('''
            const done = arguments[1]; const seen = [];
            document.addEventListener('securitypolicyviolation', (e) => seen.push(e.violatedDirective));
            const s = document.createElement('script'); s.textContent = 'window.__inline = 1;';
            document.head.append(s);
            const loads = {};
            const load = (key, src) => { const i = new Image(); i.onload = () => loads[key] = 'loaded';
              i.onerror = () => loads[key] = 'refused'; i.src = src; };
            load('off', 'https://example.org/x.png');
            load('data', 'data:image/gif;base64,R0lGODlhAQABAAAAACH5BAEKAAEALAAAAAABAAEAAAICTAEAOw==');
            load('art', 'tess-art://localhost/' + encodeURIComponent(arguments[0]));
            load('unnamed', 'tess-art://localhost/' + encodeURIComponent('https://cdn.example/a.png'));
            fetch('/index.html').then((r) => {
              const header = r.headers.get('content-security-policy');
              const t = setInterval(() => { if (Object.keys(loads).length === 4) { clearInterval(t);
                done({ inline: window.__inline === 1, seen, loads, header, missing: null }); } }, 50);
            });''', art)
        expect(result['inline'] is False, 'the inline script ran')
        expect(result['loads'] == {'off': 'refused', 'data': 'loaded', 'art': 'loaded', 'unnamed': 'refused'},
               f'images: {result["loads"]}')
        expect(any(d.startswith('script-src') for d in result['seen']), f'violations: {result["seen"]}')
        expect(any(d.startswith('img-src') for d in result['seen']), f'violations: {result["seen"]}')
        expect("'sha256-" in (result['header'] or ''), f'header: {result["header"]}')
        status = app.run_async('const done = arguments[0]; fetch("/nope.js").then((r) => done(r.status));')
        expect(status == 404, f'status of a missing asset: {status}')
    finally:
        app.close()
        fake.close()


# The main screen's regions as the page lays them out: the title bar, the mode rail and the panel beside
# it, each with its box, and every element that reaches outside the viewport.
REGIONS = '''
const box = (e) => { if (!e) return null; const r = e.getBoundingClientRect();
  return {left: r.left, top: r.top, right: r.right, bottom: r.bottom}; };
const rail = document.querySelector('nav[aria-labelledby="rail-heading"]');
const outside = [...document.querySelectorAll('body *')].filter((e) => {
  const r = e.getBoundingClientRect(); if (r.width === 0 || r.height === 0) return false;
  let p = e.parentElement; while (p && p !== document.body) { if (getComputedStyle(p).overflow !== 'visible') return false;
    p = p.parentElement; }
  return r.left < -0.5 || r.top < -0.5 || r.right > innerWidth + 0.5 || r.bottom > innerHeight + 0.5;
}).map((e) => e.tagName + '.' + String(e.className).slice(0, 60));
return {width: innerWidth, height: innerHeight, title: box(document.querySelector('header')), rail: box(rail),
        panel: box(rail && rail.nextElementSibling), outside,
        scroll: [document.documentElement.scrollWidth, document.documentElement.scrollHeight]};
'''


def check_regions(app, size):
    width, height = size
    r = wait_for(f'the main screen at {width} x {height}', lambda: app.settle() and (lambda v: v if v['width'] == width
                 and v['height'] == height and v['panel'] else None)(app.script(REGIONS)))
    title, rail, panel = r['title'], r['rail'], r['panel']
    expect(title['top'] == 0 and title['left'] == 0 and title['right'] == width, f'title bar: {r}')
    expect(rail['top'] >= title['bottom'] and rail['left'] < panel['left'] and rail['right'] <= panel['left'],
           f'rail and panel: {r}')
    expect(panel['right'] <= width and panel['bottom'] <= height and rail['bottom'] <= height, f'panel: {r}')
    expect(r['outside'] == [] and r['scroll'] == [width, height], f'outside the viewport: {r}')


def case_look(root, binary):
    """The real window shows the page as styled: the stylesheet's rules apply, the main screen's regions
    sit in place at the default and at the minimum size, and each screen is kept as a screenshot."""
    shots = output_folder('look')
    app = Launcher(root, binary)
    try:
        app.attach()
        wait_for('the main window to show', app.visible)
        body = app.script('const s = getComputedStyle(document.body);'
                          'return {font: s.fontFamily, background: s.backgroundColor, color: s.color};')
        expect(body['font'].startswith('"Inter Variable"') and body['background'] == 'rgb(18, 10, 16)'
               and body['color'] == 'rgb(255, 251, 235)', f'the body is not styled: {body}')
        app.dialog('the first-run account dialog')
        app.screenshot(shots, 'first-run-account-dialog')
        expect(app.post('add_offline_account', {'username': 'Testeur_42'}).get('ok'), 'add_offline_account')
        app.script('location.reload(); return null;')
        wait_for('the page module', lambda: app.script('return typeof window.__tess_event === "function"'))
        check_regions(app, (1280, 800))
        app.screenshot(shots, 'main-1280x800')
        # The markup's utility classes win over the theme's shared classes and element defaults.
        tile = app.script('const s = getComputedStyle(document.querySelector("li[data-mode] button"));'
                          'return [s.padding, s.cursor];')
        expect(tile == ['10px', 'grab'], f'rail tile: {tile}')
        # The page links to the addresses of the build's settings, which the shell admits; this build has
        # no Discord invite, so the title bar shows no Discord button.
        network = app.script('return window.__tess_network')
        expect(network == {'site': 'https://tessaly.invalid', 'discordInvite': ''}, f'network: {network}')
        emblem = app.script('const i = document.querySelector("header img[alt=\'Tessaly Studios\']");'
                            'return i && i.complete ? [i.naturalWidth, i.getBoundingClientRect().width] : null;')
        expect(emblem is not None and emblem[0] > 0 and emblem[1] == 28, f'the title bar emblem: {emblem}')
        expect(app.script('return [...document.querySelectorAll("header button")].some((b) =>'
                          ' b.textContent.trim() === "Discord")') is False, 'a Discord button without an invite')
        store = app.post('open_web', {'label': 'store', 'url': network['site'] + '/fr/store?username=Testeur_42',
                                      'title': 'Boutique Tessaly'})
        expect(store == {'ok': None}, f'the store page was refused: {store}')
        app.click('Paramètres')
        app.dialog('the settings dialog')
        app.screenshot(shots, 'settings-dialog')
        row = app.script('return getComputedStyle(document.querySelector("[role=switch]")).padding;')
        expect(row == '12px 16px', f'settings row padding: {row}')
        app.key('\ue00c')  # Escape
        wait_for('the settings dialog to close', lambda: not app.script('return !!document.querySelector("[role=dialog]")'))
        app.click('Testeur_42')
        wait_for('the account menu', lambda: app.script('return document.querySelector("[role=menu]")'))
        app.screenshot(shots, 'account-menu')
        app.click('Testeur_42')
        wait_for('the account menu to close', lambda: not app.script('return !!document.querySelector("[role=menu]")'))
        app.set_size(1024, 680)
        check_regions(app, (1024, 680))
        app.screenshot(shots, 'main-1024x680')
        app.click('Installer')
        app.dialog('the install wizard')
        app.screenshot(shots, 'install-wizard')
        expect(app.post('open_console') == {'ok': None}, 'open_console')
        handles = wait_for('the console window', lambda: (lambda h: h if len(h) == 2 else None)(
            app.call('GET', f'/session/{app.session}/window/handles')))
        main = app.call('GET', f'/session/{app.session}/window')
        app.call('POST', f'/session/{app.session}/window', {'handle': next(h for h in handles if h != main)})
        wait_for('the console page', lambda: app.script('return document.title') == 'Console du jeu')
        app.screenshot(shots, 'console-window')
    finally:
        app.close()


def serve(host, handler):
    """A loopback server of `handler` on `host`, and its origin."""
    server = http.server.ThreadingHTTPServer((host, 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f'http://{host}:{server.server_address[1]}'


class Elsewhere(http.server.BaseHTTPRequestHandler):
    """A host off every allow list, which answers: its page, a false sign-in page, tells its host when its
    script runs."""
    asked = []  # the paths it was asked for
    ran = []  # the queries of the pages whose script ran

    def do_GET(self):
        Elsewhere.asked.append(self.path)
        self.send_response(200)
        self.send_header('content-type', 'text/html')
        self.end_headers()
        self.wfile.write(b'<!doctype html><title>Connexion</title><input type="password">'
                         b'<script>fetch("/ran" + location.search, {method: "POST"})</script>')

    def do_POST(self):
        Elsewhere.ran.append(self.path)
        self.send_response(204)
        self.end_headers()

    def log_message(self, *args):
        pass


# The ways a script of the main window's page can send its top frame elsewhere (the address is the
# argument); the link is returned to be clicked.
MAIN_WINDOW_WAYS = {
    'location': 'location.href = arguments[0]; return null;',
    'link': 'const a = document.createElement("a"); a.href = arguments[0]; a.textContent = "Se connecter";'
            'a.style = "position: fixed; inset: 40% auto auto 40%; z-index: 99999; padding: 20px; background: #fff";'
            'document.body.append(a); return a;',
    'refresh': 'const m = document.createElement("meta"); m.httpEquiv = "refresh"; m.content = "0;url=" + arguments[0];'
               'document.head.append(m); return null;',
    'frame': 'const f = document.createElement("iframe"); document.body.append(f); const d = f.contentDocument;'
             'const a = d.createElement("a"); a.target = "_top"; a.href = arguments[0]; d.body.append(a); a.click();'
             'return null;',
}


class Remote(http.server.BaseHTTPRequestHandler):
    """The pages of an allowed origin. "/" reports what the page can reach; it and the pages under "/way/"
    then send their top frame off the list, each its own way, and keep telling their host that they are
    still there."""
    page = b'''<!doctype html><meta charset="utf-8"><title>remote</title><script>
const r = { handler: !!(window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tess),
            sink: typeof window.__tess_event };
const send = () => fetch('/report', { method: 'POST', body: JSON.stringify(r) })
  .then(() => { window.location.href = '@AWAY@/?location'; });
fetch('app://localhost/index.html').then(() => r.app = 'read', () => r.app = 'blocked').finally(() => {
  const i = new Image(); i.onload = () => { r.art = 'loaded'; send(); }; i.onerror = () => { r.art = 'failed'; send(); };
  i.src = 'tess-art://localhost/x';
});
setInterval(() => fetch('/alive?location'), 100);
</script>'''
    ways = {
        '/way/link': b'<a id="a" href="@AWAY@/?link">Se connecter</a><script>a.click()</script>',
        '/way/refresh': b'<meta http-equiv="refresh" content="0;url=@AWAY@/?refresh">',
        '/way/frame': b'<iframe src="/inner"></iframe>',
        '/inner': b'<script>top.location = "@AWAY@/?frame"</script>',
    }
    away = ''
    reports = []
    alive = {}  # way: how many times its page said it was still there

    def do_GET(self):
        if self.path.startswith('/alive?'):
            way = self.path.split('?')[1]
            Remote.alive[way] = Remote.alive.get(way, 0) + 1
            body = b''
        elif self.path in self.ways:
            way = self.path.split('/')[-1]
            body = (b'<!doctype html><title>remote</title>' + self.ways[self.path] +
                    f'<script>setInterval(() => fetch("/alive?{way}"), 100)</script>'.encode())
        else:
            body = self.page
        self.send_response(200)
        self.send_header('content-type', 'text/html')
        self.end_headers()
        self.wfile.write(body.replace(b'@AWAY@', Remote.away.encode()))

    def do_POST(self):
        body = self.rfile.read(int(self.headers['content-length']))
        Remote.reports.append(json.loads(body))
        self.send_response(204)
        self.end_headers()

    def log_message(self, *args):
        pass


def case_web_window(root, binary):
    """A "web-" window shows a remote page with no bridge and no application scheme, and its page cannot
    send its top frame off the allowed origins, whichever way: its script, a link, a refresh, a frame. The
    host off the list answers, and nothing of its page is shown or run: the page stays."""
    elsewhere, Remote.away = serve('127.0.0.2', Elsewhere)
    server, origin = serve('127.0.0.1', Remote)
    app = Launcher(root, binary, endpoints=[('web_origin', origin)])
    try:
        app.attach()
        opened = app.post('test_open_web', {'label': 'store', 'url': origin + '/', 'title': 'Boutique'})
        expect(opened == {'ok': None}, f'open: {opened}')
        report = wait_for('the remote page report', lambda: Remote.reports and Remote.reports[0])
        expect(report == {'handler': False, 'sink': 'undefined', 'app': 'blocked', 'art': 'failed'}, f'report: {report}')
        for way in ('link', 'refresh', 'frame'):
            opened = app.post('test_open_web', {'label': way, 'url': f'{origin}/way/{way}', 'title': 'Boutique'})
            expect(opened == {'ok': None}, f'open {way}: {opened}')
        for label, way in (('store', 'location'), ('link', 'link'), ('refresh', 'refresh'), ('frame', 'frame')):
            wait_for(f'the navigation by {way} to be refused',
                     lambda: f'navigation of window web-{label} to {Remote.away} refused' in app.output())
            expect(f'/?{way}' in Elsewhere.asked, f'{Remote.away} was not asked by {way}: {Elsewhere.asked}')
            seen = Remote.alive.get(way, 0)
            wait_for(f'the page that tried {way} to be still there', lambda: Remote.alive.get(way, 0) > seen)
        expect(Elsewhere.ran == [], f'the page off the list ran: {Elsewhere.ran}')
        off_list = app.post('test_open_web', {'label': 'other', 'url': f'{Remote.away}/', 'title': 'x'})
        expect('err' in off_list, f'an origin off the list was opened: {off_list}')
    finally:
        app.close()
        server.shutdown()
        elsewhere.shutdown()


# The width the main page's text engine gives "Impossible d'afficher cette page." in arguments[0] (a CSS
# font), once the font is loaded.
TITLE_WIDTH = """
const [font, done] = arguments;
document.fonts.load(font).then(() => {
  const context = document.createElement('canvas').getContext('2d');
  context.font = font;
  done(context.measureText("Impossible d'afficher cette page.").width);
});
"""


def title_ink(path):
    """The left and right ends of the first line of light text from the top of the picture at `path`."""
    with Image.open(path) as picture:
        grey = picture.convert('L')
    width, height = grey.size
    rows = [y for y in range(height) if any(grey.getpixel((x, y)) > 200 for x in range(0, width, 1))]
    line = [rows[0]]
    for y in rows[1:]:
        if y != line[-1] + 1:
            break
        line.append(y)
    columns = [x for x in range(width) if any(grey.getpixel((x, y)) > 200 for y in line)]
    return columns[0], columns[-1]


def case_web_window_offline(root, binary):
    """A "web-" window whose page cannot load (nothing answers) shows the launcher's own French page in
    place of the engine's English error, in the launcher's faces: its title is as wide as the display face
    sets it (not the system's), as the kept picture shows."""
    shots = output_folder('web_window_offline')
    origin = f'http://127.0.0.1:{free_port()}'  # nothing listens there
    app = Launcher(root, binary, endpoints=[('web_origin', origin)])
    screen = XScreen()
    try:
        app.attach()
        opened = app.post('test_open_web', {'label': 'store', 'url': origin + '/fr/store', 'title': 'Boutique'})
        expect(opened == {'ok': None}, f'open: {opened}')
        wait_for('the failed load', lambda: f'window web-store could not load a page of {origin}' in app.output())
        store = wait_for('the store window', lambda: screen.window_named(app.proc.pid, 'Boutique'))
        picture = os.path.join(shots, 'store-failed.png')
        screen.settled_png(store, picture)
        left, right = title_ink(picture)
        own = app.run_async(TITLE_WIDTH, "700 22px 'Bricolage Grotesque Variable'")
        system = app.run_async(TITLE_WIDTH, '700 22px sans-serif')
        print(f'store page title: {right - left} px of ink, display face {own:.1f}, system {system:.1f}', flush=True)
        # The ink of a line is a pixel or two narrower than its advance.
        expect(abs(right - left - own) < 6 < abs(right - left - system),
               f'the title is {right - left} px wide: the display face sets it {own:.0f}, the system {system:.0f}')
    finally:
        screen.close()
        app.close()


class Downloads(http.server.BaseHTTPRequestHandler):
    """Pages that try to make the web view save files: a response sent as an attachment, and a link with
    a "download" attribute that the page follows by itself."""

    def do_GET(self):
        if self.path == '/attachment':
            self.send_response(200)
            self.send_header('content-type', 'text/plain')
            self.send_header('content-disposition', 'attachment; filename="facture.txt"')
            body = b'not to be saved'
        elif self.path == '/link':
            self.send_response(200)
            self.send_header('content-type', 'text/html')
            body = b'<!doctype html><a id="a" download="note.txt" href="/note">x</a><script>a.click()</script>'
        else:
            self.send_response(200)
            self.send_header('content-type', 'text/plain')
            body = b'a note'
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def case_downloads(root, binary):
    """No view saves what a page sends: neither a response sent as an attachment nor a link with a
    "download" attribute leaves a file behind."""
    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Downloads)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    origin = f'http://127.0.0.1:{server.server_address[1]}'
    home = os.path.join(root, 'maison')
    os.makedirs(home)
    app = Launcher(root, binary, endpoints=[('web_origin', origin)], env={'HOME': home})
    try:
        app.attach()
        for label, path in (('facture', '/attachment'), ('note', '/link')):
            opened = app.post('test_open_web', {'label': label, 'url': origin + path, 'title': label})
            expect(opened == {'ok': None}, f'open {path}: {opened}')
        for path in ('/attachment', '/note'):
            wait_for(f'the download of {path} to be refused',
                     lambda: f'download of {origin}{path} refused' in app.output())
        saved = [os.path.join(d, f) for d, _, files in os.walk(root) for f in files
                 if f.startswith(('facture', 'note'))]
        expect(saved == [], f'files were saved: {saved}')
    finally:
        app.close()
        server.shutdown()


class Flood(http.server.BaseHTTPRequestHandler):
    """A page that makes the web view start a thousand downloads, each of another address, one after the
    other as fast as the view takes them (a click on a download link cancels the one still starting);
    every one of them is refused. The page tells "/done" when it has made them all."""
    done = False

    def do_GET(self):
        self.send_response(200)
        if self.path == '/flood':
            self.send_header('content-type', 'text/html')
            body = (b'<!doctype html><body><script>(async () => { for (let i = 0; i < 1000; i++) {'
                    b' const a = document.createElement("a"); a.download = "f.txt";'
                    b' a.href = "/f?" + i + "&" + "q".repeat(300); document.body.append(a); a.click();'
                    b' await new Promise((r) => setTimeout(r, 5)); } fetch("/done"); })();</script>')
        else:
            Flood.done = Flood.done or self.path == '/done'
            self.send_header('content-type', 'text/plain')
            body = b'x'
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class QuietServer(http.server.ThreadingHTTPServer):
    """A loopback server that says nothing of the requests its clients give up (cancelled downloads)."""

    def handle_error(self, request, client_address):
        pass


def private_modes(folder):
    """The folders and files below `folder` that other users may read or enter."""
    open_to_others = []
    for path in [os.path.join(d, n) for d, dirs, files in os.walk(folder) for n in dirs + files]:
        mode = os.lstat(path).st_mode
        if not stat.S_ISLNK(mode) and mode & 0o077:
            open_to_others.append(f'{path} {oct(mode & 0o777)}')
    return open_to_others


def case_hostile_page(root, binary):
    """What a page makes the launcher report can neither forge a log record nor push the records of the
    start out of the log files: a "web-" window's page that has a thousand downloads refused in a burst
    leaves ten of them and their count; an art address with an encoded newline stays one record. And every
    folder and file the launcher and its web engine write is its owner's alone, also where an earlier
    version left them open to other users."""
    earlier = os.path.join(root, 'data', 'com.tessaly.launcher')
    for folder in ('logs', 'web-pages'):
        os.makedirs(os.path.join(earlier, folder), mode=0o755)
        os.chmod(os.path.join(earlier, folder), 0o755)
    os.chmod(earlier, 0o755)
    for name in ('logs/Tessaly.log', 'web-pages/left-over'):
        with open(os.path.join(earlier, name), 'w') as f:
            f.write('left by an earlier version\n')
        os.chmod(os.path.join(earlier, name), 0o644)
    server = QuietServer(('127.0.0.1', 0), Flood)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    origin = f'http://127.0.0.1:{server.server_address[1]}'
    # The fakes serve the catalog's art: the page's own pictures, drawn from its first frame, make no
    # "unavailable" records that would use up the burst of ten before the forged address comes.
    fake = Fake(root)
    app = Launcher(root, binary, endpoints=[('web_origin', origin)], endpoints_file=fake.endpoints)
    try:
        app.attach()
        forged = 'https://x.invalid/a.png\n[2026-01-01 00:00:00.000] [info] tess_launcher_lib: forged'
        app.script('new Image().src = "tess-art://localhost/" + encodeURIComponent(arguments[0]);', forged)
        wait_for('the art request', lambda: 'mode art https://x.invalid/a.png' in app.output())
        opened = app.post('test_open_web', {'label': 'store', 'url': origin + '/flood', 'title': 'Boutique'})
        expect(opened == {'ok': None}, f'open: {opened}')
        wait_for('the page to make its downloads', lambda: Flood.done)
        app.fire('window.close')
        expect(app.wait_exit() == 0, 'exit code is not 0')
    finally:
        app.close()
        fake.close()
        server.shutdown()
    logs = os.path.join(earlier, 'logs')
    text = ''.join(open(os.path.join(logs, name)).read() for name in ('Tessaly.1.log', 'Tessaly.log')
                   if os.path.exists(os.path.join(logs, name)))
    records = text.splitlines()
    expect(any('tess_launcher_lib: data dir: ' in r for r in records), f'the start records are gone: {text[:2000]}')
    expect(any(r.endswith('tess_launcher_lib: start: minimized=false') for r in records), text[:2000])
    expect(not any(r.startswith('[2026-01-01 00:00:00.000]') for r in records), f'a forged record: {text}')
    expect(any('mode art https://x.invalid/a.png\\n[2026-01-01 00:00:00.000] [info] tess_launcher_lib: forged '
               'unavailable: ' in r for r in records), f'the art record: {text}')
    refused = [r for r in records if f'download of {origin}/f?' in r]
    expect(len(refused) == 10, f'{len(refused)} refused downloads written')
    expect(any(' more records like "download of {} refused" were left out' in r for r in records), text)
    open_to_others = [p for folder in ('data', 'cache', 'config') for p in private_modes(os.path.join(root, folder))]
    expect(open_to_others == [], f'open to other users: {open_to_others}')
    expect(os.path.exists(os.path.join(root, 'cache', 'com.tessaly.launcher')), 'no cache folder')


def case_second_instance(root, binary):
    """A second start shows the first instance's window, its page loaded, and ends at once."""
    tray = Tray()
    app = Launcher(root, binary, ['--minimized'])
    try:
        wait_for('the start', lambda: 'start: minimized=true' in app.output())
        expect(not app.on_screen(), 'shown before the second start')
        second = subprocess.run([binary, '--minimized'], env=app.env, capture_output=True, timeout=30)
        expect(second.returncode == 0, f'second start: {second.returncode} {second.stderr[-500:]}')
        app.attach()
        wait_for('the main window to show', app.visible)
        expect(app.proc.poll() is None, 'the first instance ended')
    finally:
        app.close()
        tray.close()


def case_tray(root, binary):
    """With a tray, closing the main window hides it (and the console); "Ouvrir Tessaly" brings both back;
    "Quitter" ends the program with code 0."""
    tray = Tray()
    app = Launcher(root, binary)
    try:
        app.attach()
        wait_for('the tray item', lambda: tray.menu())
        wait_for('the main window', app.visible)
        app.post('open_console')
        app.record_events()
        app.fire('window.close')
        wait_for('the main window to hide', lambda: app.visible() is False)
        tray.click('Ouvrir Tessaly')
        wait_for('the main window to show', app.visible)
        wait_for('the visibility events', lambda: len(app.events()) >= 2)
        expect(app.events()[:2] == [['tess://visibility', {'visible': False}], ['tess://visibility', {'visible': True}]],
               f'events: {app.events()}')
        tray.click('Quitter')
        expect(app.wait_exit() == 0, 'exit code is not 0')
    finally:
        app.close()
        tray.close()


def case_purge(root, binary):
    """"--purge-data" removes the data folder and opens no window: 0 when all went, 1 when no data folder
    can be named, 2 when something had to stay (here a data folder the purge refuses: the home itself)."""
    home = os.path.join(root, 'maison')
    data = os.path.join(root, 'données-jeu', 'TessLauncher')
    os.makedirs(os.path.join(data, 'instances', 'survie'))
    with open(os.path.join(data, 'config.json'), 'w') as f:
        f.write('{}')
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.dirname(data))
    run = subprocess.run([binary, '--purge-data'], env=env, capture_output=True, timeout=60)
    expect(run.returncode == 0, f'exit code {run.returncode}: {run.stderr!r}')
    expect(run.stdout == b'', f'the purge printed {run.stdout!r}')
    expect(not os.path.exists(data), 'the data folder is still there')
    bare = {k: v for k, v in os.environ.items() if k not in ('HOME', 'XDG_DATA_HOME')}
    run = subprocess.run([binary, '--purge-data'], env=bare, capture_output=True, timeout=60)
    expect(run.returncode == 1, f'no data folder: exit code {run.returncode}')
    expect(run.stdout == b'', f'the purge printed {run.stdout!r}')
    os.makedirs(os.path.join(root, 'TessLauncher'))
    env = dict(os.environ, HOME=os.path.join(root, 'TessLauncher'), XDG_DATA_HOME=root)
    run = subprocess.run([binary, '--purge-data'], env=env, capture_output=True, timeout=60)
    expect(run.returncode == 2, f'refused folder: exit code {run.returncode}')
    expect(run.stdout == b'', f'the purge printed {run.stdout!r}')
    expect(os.path.isdir(os.path.join(root, 'TessLauncher')), 'the refused folder was removed')
