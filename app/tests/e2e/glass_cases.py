"""The glass of the page in the real window: every surface that the design draws over a blur (dialogs,
menus, popovers, panels, the update toast) hides what lies beneath it, and so does the veil around a
dialog. On a machine without a GPU, as here, the window draws without compositing and the engine draws no
backdrop filter, so each surface must hide the page with a tint of its own, and what lies beneath a veil
must be blurred by other means.

Under each surface, once open and still, the case puts a box of large white text on black, then measures
the text's contrast in the surface's region: the largest difference of luminance between the region with
the text shown and with it hidden (the box black), read from the X server as a player sees the window.
Under a dialog's veil it lays fine black and white stripes on what lies beneath (the main screen, or the
dialog under it), and measures beside the dialog's panel how far the stripes differ from their negative:
blurred as designed, both are one even grey. Each screenshot, with the text or stripes under the surface,
is kept with the test output, with pictures of the install wizard's cards, drawn over its gradient.

Drawn that way the live dots' rings pulse too (in few steps: each frame costs the window a whole new
picture)."""
import os
import time
import zipfile

from PIL import Image, ImageChops
from Xlib import X

from game_cases import open_launcher
from harness import Fake, Keyring, XScreen, expect, output_folder, wait_for

# The most a planted text may differ from its hidden state, in levels of luminance of 255, on 2 % of the
# surface's region (its bold strokes cover far more): none shows. A repaint's own gradients may come out a
# level or two apart where another change was drawn in the same frame (the engine's dithering).
MOST_SEEN = 3
SHARE = 0.02
# The most the stripes may differ from their negative through a veil (a sharp screen beneath a bare veil
# reads at 127).
VEIL_MOST_SEEN = 10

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

# Lays vertical stripes one pixel wide over the whole window, on top of what arguments[0] selects (the last
# one), below the veils above it; arguments[1] says which of the stripes are white. Answers the rectangle
# of the topmost dialog's panel.
STRIPES = """
const host = [...document.querySelectorAll(arguments[0])].at(-1);
let stripes = document.getElementById('planted-stripes');
if (!stripes) {
  stripes = document.createElement('div');
  stripes.id = 'planted-stripes';
  stripes.setAttribute('aria-hidden', 'true');
  Object.assign(stripes.style, {position: 'fixed', inset: '0', zIndex: '45', pointerEvents: 'none'});
  host.append(stripes);
}
const [a, b] = arguments[1] ? ['#fff', '#000'] : ['#000', '#fff'];
stripes.style.background = `repeating-linear-gradient(90deg, ${a} 0 1px, ${b} 1px 2px)`;
const panel = [...document.querySelectorAll('.modal-panel')].at(-1).getBoundingClientRect();
return {x: panel.left, y: panel.top, width: panel.width, height: panel.height};
"""


# Stops the next veil to fade in half-way, with the blur that fades in beneath it: once the veil's fade has
# started, every fade of the veils (theirs and the blur's) stands still at half its time. Answers nothing;
# HALF_OPEN then answers how many fades stood still (null until then), the main screen's filter and the
# veil's opacity, and RESUME lets them end.
FREEZE_HALF_WAY = """
window.__half_open = null;
document.addEventListener('animationstart', function freeze(event) {
  if (event.animationName !== 'veil-in') return;
  document.removeEventListener('animationstart', freeze);
  const fades = document.getAnimations().filter((a) => a.animationName === 'veil-in' || a.transitionProperty === 'filter');
  for (const fade of fades) {
    fade.pause();
    fade.currentTime = fade.effect.getComputedTiming().duration / 2;
  }
  window.__half_open = fades.length;
});
return null;
"""
HALF_OPEN = """
if (window.__half_open === null) return null;
return {fades: window.__half_open, blur: getComputedStyle(document.getElementById('root')).filter,
        veil: getComputedStyle(document.querySelector('body > [data-veil]')).opacity};
"""
RESUME = 'document.getAnimations().forEach((a) => a.play()); return null;'


class Surfaces:
    """Measures and pictures the surfaces of one launcher's main window."""

    def __init__(self, app, shots):
        self.app = app
        self.shots = shots
        self.screen = XScreen()
        self.win = wait_for('the window on the screen', lambda: self.screen.window_of(app.proc.pid, app.rect()))
        self.seen = {}
        self.limit = {}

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
        self.seen[name] = seen_level(shown, hidden)
        self.limit[name] = MOST_SEEN

    def veil(self, name, beneath):
        """The contrast of stripes laid on what `beneath` selects (the main screen, or the dialog under the
        topmost one), read through the topmost dialog's veil on its left, and the screenshot."""
        app = self.app
        self.screen.raise_window(self.win)
        app.settle()
        panel = app.script(STRIPES, beneath, False)
        # From the window's edge to the panel, on the panel's rows, a little away from both.
        region = (16, int(panel['y']) + 16, int(panel['x']) - 32, int(panel['height']) - 32)
        stripes = self.still(region)
        app.script(STRIPES, beneath, True)
        negative = self.still(region)
        self.screen.png(self.win, os.path.join(self.shots, f'{name}-veil.png'))
        app.script("document.getElementById('planted-stripes').remove(); return null;")
        self.seen[f'{name} (veil)'] = seen_level(stripes, negative)
        self.limit[f'{name} (veil)'] = VEIL_MOST_SEEN
        print(f'stripes read through the veil of {name}: {self.seen[f"{name} (veil)"]} of 255', flush=True)

    def verdict(self):
        seen = ', '.join(f'{name} {level}' for name, level in self.seen.items())
        print(f'planted text or stripes seen through each surface (levels of 255): {seen}', flush=True)
        through = [name for name, level in self.seen.items() if level > self.limit[name]]
        expect(not through, f'the page beneath reads through {", ".join(through)} ({seen})')


def seen_level(a, b):
    """The level of difference that all but SHARE of two pictures' pixels stay at or under."""
    counts = ImageChops.difference(a, b).histogram()
    level, above = 255, 0
    while level > 0 and above + counts[level] <= SHARE * sum(counts):
        above += counts[level]
        level -= 1
    return level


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


def half_open_settings(app, shots):
    """Opens the settings and pictures them half-way through the veil's fade: without compositing the
    blur beneath the veil is half-way too (4 px of 8), not at its end. The fades missed (a loaded machine
    may run a whole fade between two frames) are tried again."""
    for _ in range(3):
        app.script(FREEZE_HALF_WAY)
        app.click('Paramètres')
        half = wait_for('the veil to fade in', lambda: app.script(HALF_OPEN))
        if half['fades'] == 2:
            break
        app.script(RESUME)
        app.key('\ue00c')  # Escape
        wait_for('the settings to close', lambda: not app.script('return !!document.querySelector("[data-veil]")'))
    else:
        raise AssertionError('the veil never started to fade with the blur beneath it')
    app.run_async('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));')
    app.screenshot(shots, 'settings-dialog-half-open', settle=False)
    expect(half['blur'] == 'blur(4px)' and half['veil'] == '0.5',
           f'half-way through its fade the veil shows at {half["veil"]} over {half["blur"]}, not 0.5 over blur(4px)')
    app.script(RESUME)


def wizard_cards(app, surfaces, shots):
    """The install wizard, over its gradient in the mode's accent, with what it found in the player's home
    (game options and a resource pack): its tiles, the cards of each step, its run and its end, kept as
    pictures. Its cards, drawn over no blur, keep the theme's translucent glass (#140a12 at alpha 0x94),
    which lets the gradient through; the end's two buttons stand on one line."""
    app.click('Installer')
    app.wait_text('Tes affaires sont là.', 60)
    app.screenshot(shots, 'wizard-found')
    # The top edge of the last tile with something in it, the nearest to the gradient's bright centre.
    tile = app.script('const r = [...document.querySelectorAll(".onb-tile:not([data-empty])")].at(-1)'
                      '.getBoundingClientRect(); return [r.left + r.width / 2, r.top];')
    with Image.open(os.path.join(shots, 'wizard-found.png')) as picture:
        picture = picture.convert('RGB')
        inside = picture.getpixel((int(tile[0]), int(tile[1]) + 5))
        beside = picture.getpixel((int(tile[0]), int(tile[1]) - 5))
    alpha = 0x94 / 255
    glass = tuple(round(g * alpha + b * (1 - alpha)) for g, b in zip((0x14, 0x0a, 0x12), beside))
    expect(max(abs(a - b) for a, b in zip(inside, glass)) <= 6,
           f'a wizard tile shows {inside} over {beside}, not the translucent glass {glass}')
    shows = lambda label: app.script('return !!document.querySelector(arguments[0])', f'[aria-label="{label}"]')
    app.click('Choisir')
    wait_for('the first step', lambda: shows('Étape 1 sur 2'))
    app.screenshot(shots, 'wizard-step-options')
    app.click('Continuer')
    wait_for('the second step', lambda: shows('Étape 2 sur 2'))
    app.screenshot(shots, 'wizard-step-packs')
    app.click('Installer')
    wait_for('the run', lambda: shows('Progression'))
    app.run_async('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));')
    app.screenshot(shots, 'wizard-run', settle=False)  # while it runs
    app.wait_text("C'est prêt.", 180)
    app.screenshot(shots, 'wizard-done')
    middles = app.script('return ["Jouer", "Fermer"].map((name) => [...document.querySelectorAll("[role=dialog] button")]'
                         '.find((b) => b.textContent.trim() === name).getBoundingClientRect())'
                         '.map((r) => r.top + r.height / 2);')
    expect(middles[0] == middles[1], f'"Jouer" and "Fermer" stand at {middles}, not on one line')
    app.click('Fermer')


def home_with_minecraft(root):
    """A home whose Minecraft folder holds game options and one resource pack."""
    home = os.path.join(root, 'maison')
    game = os.path.join(home, '.minecraft')
    os.makedirs(os.path.join(game, 'resourcepacks'))
    with open(os.path.join(game, 'options.txt'), 'w') as f:
        f.write('lang:fr_fr\nfov:0.25\n')
    with zipfile.ZipFile(os.path.join(game, 'resourcepacks', 'Ciel.zip'), 'w') as pack:
        pack.writestr('pack.mcmeta', '{"pack": {"pack_format": 15, "description": "Un ciel plus bleu"}}')
    return home


def case_glass(root, binary):
    """The live dots still pulse. The first-run dialog at the smallest window (its veil too), the settings
    dialog and the purge confirmation over it (its veil too), the account menu, the balance popover, the news
    panel and the "more" tile, the mode menu, the import dialog, the mode memory dialog, the mods panel and
    the update toast each hide the page beneath. The install wizard's cards are kept as pictures."""
    shots = output_folder('glass')
    release = os.path.join(root, 'release')
    with open(release, 'wb') as f:
        f.write(b'not a launcher')
    keyring = Keyring(root)
    fake = Fake(root, release=release)
    app = open_launcher(root, binary, fake, env={'HOME': home_with_minecraft(root)})
    surfaces = None
    try:
        app.set_size(1024, 680)
        app.dialog('the first-run account dialog')
        surfaces = Surfaces(app, shots)
        dialog = '.modal-panel'
        surfaces.check('first-run-dialog-1024x680', dialog)
        surfaces.veil('first-run-dialog-1024x680', '#root')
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

        half_open_settings(app, shots)
        surfaces.check('settings-dialog', dialog)
        app.click('Supprimer toutes mes données')
        wait_for('the purge confirmation', lambda: app.shows('Supprimer toutes tes données ?'))
        surfaces.check('purge-confirmation-over-settings', dialog)
        surfaces.veil('purge-confirmation-over-settings', '.modal-backdrop:nth-last-child(n + 2 of .modal-backdrop)')
        app.click('Annuler')
        app.key('\ue00c')  # Escape
        wait_for('the main screen sharp again, once the dialogs are closed',
                 lambda: app.script('return getComputedStyle(document.getElementById("root")).filter') == 'none')

        app.click('Color_yr')
        surfaces.check('account-menu', '[role=menu][aria-label="Comptes"]')
        app.key('\ue00c')
        app.click_xpath('//button[contains(@aria-label, " Quelt")]', 'the balance button', 90)
        surfaces.check('balance-popover', '[role=dialog][aria-label="Mes Quelt"]')
        app.key('\ue00c')

        surfaces.check('more-tile', '.media-more')
        app.click('Toutes les actus')
        surfaces.check('news-panel', '[role=dialog][aria-label="Actualités de Survie"]')
        app.key('\ue00c')

        wizard_cards(app, surfaces, shots)  # the full-window install wizard is opaque by design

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
