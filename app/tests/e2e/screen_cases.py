"""What a player sees of an installed mode in the real window, with every service answering: the main screen
around it, its menu and the dialogs the menu opens, and the news panel, each checked where a fault showed
and kept as a screenshot."""
import os

from PIL import Image

from game_cases import add_offline_account, open_launcher
from harness import Fake, expect, output_folder, wait_for

# The selected rail tile's bar: its place in the tile, its colour and glow.
RAIL_BAR = '''
const tile = document.querySelector('li[data-mode] button[aria-current="true"]').closest('li');
const bar = tile.querySelector(':scope > span');
const r = bar.getBoundingClientRect(), t = tile.getBoundingClientRect(), s = getComputedStyle(bar);
return {mode: tile.dataset.mode, box: [r.left - t.left, r.width, r.top - t.top, t.bottom - r.bottom],
        centre: [r.left + r.width / 2, (r.top + r.bottom) / 2], colour: s.backgroundColor, glow: s.boxShadow};
'''


def rgb(hex_colour):
    return tuple(int(hex_colour[i:i + 2], 16) for i in (1, 3, 5))


def css_rgb(colour, alpha=None):
    r, g, b = rgb(colour)
    return f'rgb({r}, {g}, {b})' if alpha is None else f'rgba({r}, {g}, {b}, {alpha})'


def pixel(folder, name, x, y):
    with Image.open(os.path.join(folder, f'{name}.png')) as picture:
        return picture.convert('RGB').getpixel((int(x), int(y)))


def focused(app):
    return app.script('const e = document.activeElement;'
                      'return e ? (e.getAttribute("aria-label") || e.textContent.trim()) : null;')


def close_dialog(app, what):
    app.key('\ue00c')  # Escape
    wait_for(f'{what} to close', lambda: not app.script('return !!document.querySelector("[role=dialog]")'))


def from_mode_menu(app, mode, item):
    app.click(f'Réglages de {mode}')
    app.click_xpath(f'//*[@role="menuitem" and normalize-space(.)="{item}"]', f'the menu item "{item}"')


def case_mode_screens(root, binary):
    """A first mode installed for an offline account, whose home holds a Minecraft mods folder with one jar
    Modrinth does not know. The gear beside the play button is a 62 px square and the selected rail tile
    carries the mode's 3 px accent bar, on the screen too; the mode menu, the mode memory dialog, the import
    dialog (its mods section shows that source with "1 inconnu" under "Rien à importer", and nothing saying
    there is nothing to import under it), the mods explorer before and after a result is installed (its
    cards keep their height when one turns "Installé"), the version picker of "Mes mods" (Escape closes it
    and leaves the panel open), the news panel (an unread post's dot glows in the
    mode's accent), a post and the uninstall confirmation are kept as screenshots; a dialog of the menu gives the focus back to the gear, and after "Oui, désinstaller", which
    takes the gear away, the focus is on "Installer"."""
    shots = output_folder('mode_screens')
    home = os.path.join(root, 'maison')
    os.makedirs(os.path.join(home, '.minecraft', 'mods'))
    with open(os.path.join(home, '.minecraft', 'mods', 'inconnu-1.0.jar'), 'wb') as f:
        f.write(b'PK\x05\x06' + bytes(18))  # an empty archive: a jar of no project Modrinth knows
    fake = Fake(root)
    app = open_launcher(root, binary, fake, env={'HOME': home})
    try:
        add_offline_account(app, 'Testeur_42')
        mode = app.post('get_modes')['ok'][0]
        name, accent = mode['name'], mode['accent']
        # Nothing to take from the home (the jar alone is not installable): the wizard installs at once.
        app.click('Installer')
        app.wait_text("C'est prêt.", 180)
        app.click('Fermer')
        wait_for('the gear', lambda: app.find_button(f'Réglages de {name}'))

        gear = app.script('const r = document.querySelector(arguments[0]).getBoundingClientRect();'
                          'return [r.width, r.height];', f'button[aria-label="Réglages de {name}"]')
        expect(gear == [62, 62], f'the gear is {gear}')
        app.screenshot(shots, 'main-installed')
        bar = app.script(RAIL_BAR)
        expect(bar['mode'] == mode['id'] and bar['box'] == [0, 3, 12, 12], f'the rail bar: {bar}')
        expect(bar['colour'] == css_rgb(accent) and bar['glow'] == f'{css_rgb(accent)} 0px 0px 12px 0px',
               f'the rail bar of {accent}: {bar}')
        seen = pixel(shots, 'main-installed', *bar['centre'])
        expect(max(abs(a - b) for a, b in zip(seen, rgb(accent))) <= 8, f'the bar shows {seen} for {accent}')

        app.click(f'Réglages de {name}')
        wait_for('the mode menu', lambda: app.script('return !!document.querySelector("[role=menu]")'))
        app.screenshot(shots, 'mode-menu')
        app.click_xpath('//*[@role="menuitem" and normalize-space(.)="Personnalisation"]', 'Personnalisation')
        app.dialog('the mode memory dialog')
        app.screenshot(shots, 'mode-memory-dialog')
        close_dialog(app, 'the mode memory dialog')
        expect(focused(app) == f'Réglages de {name}', f'the focus is on {focused(app)!r}, not the gear')

        from_mode_menu(app, name, 'Importer')
        app.dialog('the import dialog')
        app.wait_text(f'Importer · {name}')
        app.screenshot(shots, 'import-dialog')
        app.click_xpath('//*[@role="tab" and contains(., "Mods")]', 'the tab "Mods"')
        source = '//*[@role="dialog"]//section[@aria-label="Minecraft"]'
        wait_for('the source of unknown jars', lambda: app.find(f'{source}//*[normalize-space(.)="1 inconnu"]'))
        expect(app.find('//*[@role="dialog"]//*[normalize-space(.)="Rien à importer"]'), 'no "Rien à importer"')
        expect(not app.find(f'{source}//*[normalize-space(.)="Rien à importer."]'),
               'the source of unknown jars reads "Rien à importer."')
        app.screenshot(shots, 'import-dialog-mods')
        close_dialog(app, 'the import dialog')

        app.click('Mods')
        app.dialog('the mods panel')
        heights = lambda: app.script('return [...document.querySelectorAll("[role=dialog] li[data-project]")]'
                                     '.map((card) => card.getBoundingClientRect().height)')
        iris = '//*[@role="dialog"]//li[.//*[normalize-space(.)="Iris Shaders"]]'  # the fakes' installable mod
        wait_for('the search results', lambda: app.find(iris))
        app.screenshot(shots, 'mods-explorer')
        before = heights()
        app.click_xpath(f'{iris}//button[normalize-space(.)="Installer"]', 'the "Installer" button of Iris Shaders')
        wait_for('Iris Shaders installed', lambda: app.find(f'{iris}//*[normalize-space(.)="Installé"]'), 120)
        app.screenshot(shots, 'mods-explorer-installed')
        expect(heights() == before, f'the cards were {before} px high, and {heights()} once Iris is installed')

        # Escape closes the innermost first: the version picker in "Mes mods", then the panel.
        app.click_xpath('//*[@role="tab" and contains(., "Mes mods")]', 'the tab "Mes mods"')
        app.click('Changer la version de Iris Shaders')
        picker = '//*[@role="dialog"]//*[@role="radiogroup" and @aria-label="Versions de Iris Shaders"]'
        wait_for('the version picker', lambda: app.find(f'{picker}//*[@role="radio"]'))
        app.screenshot(shots, 'my-mods-version-picker')
        app.script('document.querySelector("[role=radiogroup] [role=radio]").focus()')  # as from the keyboard
        app.key('\ue00c')  # Escape
        wait_for('the version picker to close', lambda: not app.find(picker))
        expect(app.find('//*[@role="dialog"]//h2[normalize-space(.)="Mods · ' + name + '"]'),
               'Escape closed the mods panel with the version picker')
        expect(focused(app) == 'Changer la version de Iris Shaders', f'the focus is on {focused(app)!r}')
        app.screenshot(shots, 'my-mods-picker-closed')
        close_dialog(app, 'the mods panel')

        app.click('Toutes les actus')
        app.dialog('the news panel')
        dot = wait_for('an unread post', lambda: app.script(
            'const word = document.querySelector("[role=dialog] .media-new");'
            'return word && getComputedStyle(word, "::before").boxShadow;'))
        expect(dot == f'{css_rgb(accent, 0.6)} 0px 0px 8px 0px', f'the "Nouveau" dot of {accent} glows {dot}')
        app.screenshot(shots, 'news-panel')
        app.click_xpath('//*[@role="dialog"]//button[.//*[normalize-space(.)="Tournoi de printemps"]]', 'the post')
        wait_for('the post', lambda: app.find('//*[@role="dialog"]//h3[normalize-space(.)="Tournoi de printemps"]'))
        app.screenshot(shots, 'news-post')
        app.key('\ue00c')  # back to the list
        close_dialog(app, 'the news panel')

        from_mode_menu(app, name, 'Désinstaller')
        app.dialog('the uninstall confirmation')
        app.wait_text(f'Désinstaller {name} ?')
        app.screenshot(shots, 'uninstall-confirmation')
        app.click('Oui, désinstaller')
        wait_for('"Installer" again', lambda: app.find_button('Installer'), 60)
        wait_for('the focus on "Installer"', lambda: focused(app) == 'Installer', 10)
        app.screenshot(shots, 'uninstalled')
    finally:
        app.close()
        fake.close()
