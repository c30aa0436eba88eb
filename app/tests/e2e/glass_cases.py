"""The glass of the page in the real window: every surface that the design draws over a blur (dialogs,
menus, popovers, panels, the update toast) hides what lies beneath it. On a machine without a GPU, as
here, the window draws without compositing and the engine draws no backdrop filter, so each surface must
hide the page with a tint of its own.

Under each surface, once open and still, the case puts a box of large white text on black, then measures
the text's contrast in the surface's region: the largest difference of luminance between the region with
the text shown and with it hidden (the box black), read from the X server as a player sees the window.
Each surface's screenshot, with the text under it, is kept with the test output.

Drawn that way the live dots' rings pulse too (in few steps: each frame costs the window a whole new
picture)."""
import os
import time

from PIL import Image, ImageChops
from Xlib import X

from game_cases import open_launcher
from harness import Fake, Keyring, XScreen, expect, output_folder, wait_for

# The most a planted text may differ from its hidden state, in levels of luminance of 255, on 2 % of the
# surface's region (its bold strokes cover far more): none shows. A repaint's own gradients may come out a
# level or two apart where another change was drawn in the same frame (the engine's dithering).
MOST_SEEN = 3
SHARE = 0.02

# Puts the box under the surface that arguments[0] selects (the last one that shows): a sibling placed just
# before it in the same stacking context, over the surface's rectangle. Answers the rectangle and the
# surface's corner radius, or null while no such surface shows.
PLANT = """
const surfaces = [...document.querySelectorAll(arguments[0])].filter((e) => e.getBoundingClientRect().width > 0);
const surface = surfaces[surfaces.length - 1];
if (!surface) return null;
document.getElementById('planted-text')?.remove();
const box = document.createElement('div');
box.id = 'planted-text';
box.setAttribute('aria-hidden', 'true');
const style = getComputedStyle(surface);
Object.assign(box.style, {position: 'absolute', left: '0px', top: '0px', zIndex: style.zIndex, pointerEvents: 'none',
  overflow: 'hidden', borderRadius: style.borderRadius, background: '#000', color: '#fff',
  font: '800 30px/34px sans-serif', wordBreak: 'break-all'});
box.textContent = 'TEXTE SOUS LA SURFACE '.repeat(400);
surface.before(box);
const want = surface.getBoundingClientRect();
Object.assign(box.style, {width: want.width + 'px', height: want.height + 'px'});
const got = box.getBoundingClientRect();
box.style.left = (want.left - got.left) + 'px';
box.style.top = (want.top - got.top) + 'px';
return {x: want.left, y: want.top, width: want.width, height: want.height,
        radius: parseFloat(style.borderTopLeftRadius) || 0};
"""

SHOW_TEXT = "document.getElementById('planted-text').style.color = arguments[0] ? '#fff' : '#000'; return null;"


class Surfaces:
    """Measures and pictures the surfaces of one launcher's main window."""

    def __init__(self, app, shots):
        self.app = app
        self.shots = shots
        self.screen = XScreen()
        self.win = wait_for('the window on the screen', lambda: self.screen.window_of(app.proc.pid, app.rect()))
        self.seen = {}

    def close(self):
        self.screen.close()

    def grab(self, region):
        x, y, w, h = region
        data = self.win.get_image(x, y, w, h, X.ZPixmap, 0xFFFFFFFF).data
        return Image.frombytes('RGB', (w, h), data, 'raw', 'BGRX').convert('L')

    def still(self, region):
        """The region once the page has drawn what it was just told (two frames later) and two reads in a
        row agree (the window has shown that frame)."""
        self.app.run_async('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));')
        last = None
        for _ in range(40):
            time.sleep(0.05)
            now = self.grab(region)
            if last is not None and ImageChops.difference(now, last).getbbox() is None:
                return now
            last = now
        raise AssertionError(f'the window does not hold still in {region}')

    def check(self, name, selector):
        """The contrast of the planted text under the surface `selector`, and its screenshot."""
        app = self.app
        self.screen.raise_window(self.win)
        app.settle()
        rect = wait_for(f'the surface {name}', lambda: app.script(PLANT, selector))
        # Inside the rounded corners only: the page beneath shows past them by design.
        inset = int(rect['radius'] * 0.3) + 2
        region = (int(rect['x']) + inset, int(rect['y']) + inset,
                  int(rect['width']) - 2 * inset, int(rect['height']) - 2 * inset)
        for _ in range(5):
            app.script(SHOW_TEXT, False)
            hidden = self.still(region)
            app.script(SHOW_TEXT, True)
            shown = self.still(region)
            app.script(SHOW_TEXT, False)
            if ImageChops.difference(self.still(region), hidden).getbbox() is None:
                break  # the surface's own content held still through the three reads
        else:
            raise AssertionError(f'the surface {name} never holds still')
        app.script(SHOW_TEXT, True)
        self.still(region)
        self.screen.png(self.win, os.path.join(self.shots, f'{name}.png'))
        app.script("document.getElementById('planted-text').remove(); return null;")
        # The level that all but SHARE of the region's pixels stay at or under.
        counts = ImageChops.difference(shown, hidden).histogram()
        level, above = 255, 0
        while level > 0 and above + counts[level] <= SHARE * sum(counts):
            above += counts[level]
            level -= 1
        self.seen[name] = level

    def verdict(self):
        seen = ', '.join(f'{name} {level}' for name, level in self.seen.items())
        print(f'planted text seen through each surface (levels of 255): {seen}', flush=True)
        through = [name for name, level in self.seen.items() if level > MOST_SEEN]
        expect(not through, f'the page beneath reads through {", ".join(through)} ({seen})')


def pulses(app, surfaces, selector):
    """The distinct pictures, in order, of the first live dot of `selector` and the room its ring takes,
    read over one period of the ring and a little more."""
    dot = app.script('const r = document.querySelector(arguments[0]).getBoundingClientRect();'
                     'return [r.left, r.top, r.width];', selector)
    reach = int(dot[2])  # the ring grows to twice the dot's size
    region = (int(dot[0]) - reach, int(dot[1]) - reach, int(dot[2]) + 2 * reach, int(dot[2]) + 2 * reach)
    pictures = []
    end = time.monotonic() + 2.2
    while time.monotonic() < end:
        now = surfaces.grab(region)
        if not pictures or ImageChops.difference(now, pictures[-1]).getbbox() is not None:
            pictures.append(now)
        time.sleep(0.03)
    return pictures


def case_glass(root, binary):
    """The live dots still pulse. The first-run dialog at the smallest window, the settings dialog and the
    purge confirmation over it, the account menu, the balance popover, the news panel, the mode menu, the
    import dialog, the mode memory dialog, the mods panel and the update toast each hide the page beneath."""
    shots = output_folder('glass')
    release = os.path.join(root, 'release')
    with open(release, 'wb') as f:
        f.write(b'not a launcher')
    keyring = Keyring(root)
    fake = Fake(root, release=release)
    app = open_launcher(root, binary, fake)
    surfaces = None
    try:
        app.set_size(1024, 680)
        app.dialog('the first-run account dialog')
        surfaces = Surfaces(app, shots)
        dialog = '.modal-panel'
        surfaces.check('first-run-dialog-1024x680', dialog)
        # A Microsoft account, whose network profile gives the balance and its popover.
        app.click('Continuer avec Microsoft')
        wait_for('the account in the title bar',
                 lambda: app.find('//*[@data-testid="account-name" and normalize-space(.)="Color_yr"]'), 60)
        wait_for('the account dialog to close', lambda: not app.find('//*[@data-view]'))
        app.set_size(1280, 800)
        app.wait_text('connectés')
        # The live dots still pulse: a ring grows around each, in the rail and in the title bar.
        for where in ('main .live-dot-sm', 'header .live-dot-sm'):
            seen = pulses(app, surfaces, where)
            expect(len(seen) >= 3, f'the live dot {where} does not pulse ({len(seen)} pictures)')

        app.click('Paramètres')
        surfaces.check('settings-dialog', dialog)
        app.click('Supprimer toutes mes données')
        wait_for('the purge confirmation', lambda: app.shows('Supprimer toutes tes données ?'))
        surfaces.check('purge-confirmation-over-settings', dialog)
        app.click('Annuler')
        app.key('\ue00c')  # Escape

        app.click('Color_yr')
        surfaces.check('account-menu', '[role=menu][aria-label="Comptes"]')
        app.key('\ue00c')
        app.click_xpath('//button[contains(@aria-label, " Quelt")]', 'the balance button', 90)
        surfaces.check('balance-popover', '[role=dialog][aria-label="Mes Quelt"]')
        app.key('\ue00c')

        app.click('Toutes les actus')
        surfaces.check('news-panel', '[role=dialog][aria-label="Actualités de Survie"]')
        app.key('\ue00c')

        app.click('Installer')  # the full-window install wizard is opaque by design
        app.wait_text("C'est prêt.", 180)
        app.click('Fermer')

        menu = '[role=menu][aria-label="Actions pour Survie"]'
        for item, name in [('Importer', 'import-dialog'), ('Personnalisation', 'mode-memory-dialog')]:
            app.click('Réglages de Survie')
            surfaces.check('mode-menu', menu)
            app.click_xpath(f'//*[@role="menuitem" and normalize-space(.)="{item}"]', f'the menu item "{item}"')
            surfaces.check(name, dialog)
            app.key('\ue00c')
        app.click('Mods')
        surfaces.check('mods-panel', dialog)
        app.key('\ue00c')

        fake.post('/release?version=9.9.9&signature=bad')
        app.script('window.dispatchEvent(new Event("focus"))')
        app.wait_text('Mise à jour 9.9.9', 60)
        app.click('Mettre à jour')
        wait_for('the refusal', lambda: app.find_button('Réessayer'), 120)
        surfaces.check('update-toast', '[data-update-toast]')
        surfaces.verdict()
    finally:
        if surfaces:
            surfaces.close()
        app.close()
        fake.close()
        keyring.close()
