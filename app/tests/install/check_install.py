#!/usr/bin/python3
"""check_install.py BUILD_DIR: what `cmake --install` lays out for a desktop, checked in a fresh prefix.

The program, its desktop entry (valid by desktop-file-validate, naming the program and the emblem's icon)
and the emblem in the hicolor theme at every size, each a PNG of that size, plus the scalable SVG.
"""
import configparser
import os
import struct
import subprocess
import sys
import tempfile

IDENTIFIER = 'com.tessaly.launcher'


def expect(cond, message):
    if not cond:
        print(f'FAILED install: {message}')
        sys.exit(1)


def png_size(path):
    with open(path, 'rb') as f:
        head = f.read(24)
    expect(head[:8] == b'\x89PNG\r\n\x1a\n', f'{path} is not a PNG')
    return struct.unpack('>II', head[16:24])


def main():
    build = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix='tess-install-') as prefix:
        subprocess.run(['cmake', '--install', build, '--prefix', prefix], check=True, stdout=subprocess.DEVNULL)
        program = os.path.join(prefix, 'bin', 'tess-launcher')
        expect(os.access(program, os.X_OK), 'no program in bin/')

        entry = os.path.join(prefix, 'share', 'applications', f'{IDENTIFIER}.desktop')
        checked = subprocess.run(['desktop-file-validate', entry], capture_output=True, text=True)
        expect(checked.returncode == 0 and not checked.stdout.strip(), f'desktop entry: {checked.stdout}')
        parsed = configparser.ConfigParser(interpolation=None)
        parsed.optionxform = str
        parsed.read(entry, encoding='utf-8')
        fields = parsed['Desktop Entry']
        expect(fields['Exec'].split()[0] == 'tess-launcher' and fields['Icon'] == IDENTIFIER, dict(fields))

        theme = os.path.join(prefix, 'share', 'icons', 'hicolor')
        sizes = sorted(int(d.split('x')[0]) for d in os.listdir(theme) if d != 'scalable')
        expect({16, 32, 48, 64, 128, 256} <= set(sizes), f'icon sizes: {sizes}')
        for size in sizes:
            icon = os.path.join(theme, f'{size}x{size}', 'apps', f'{IDENTIFIER}.png')
            expect(png_size(icon) == (size, size), f'{icon} is not {size} x {size}')
        expect(os.path.isfile(os.path.join(theme, 'scalable', 'apps', f'{IDENTIFIER}.svg')), 'no scalable icon')
    print('install: ok')


if __name__ == '__main__':
    main()
