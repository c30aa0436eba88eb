#!/usr/bin/python3
"""End-to-end cases of the real launcher: e2e.py CASE BINARY.

Runs inside a private session bus and X server (see ./run). Each case starts a window manager, when it
needs one the stand-in tray watcher (tools/sni_watcher.py) and the fake services (tools/fake_services),
the launcher built with the test hooks (its web inspector on a loopback port, "--automation"), and
WebKitWebDriver attached to it, then drives the real windows through W3C WebDriver over plain HTTP
(harness.py). The cases live in *_cases.py, one function "case_NAME(root, binary)" each.
"""
import importlib
import os
import subprocess
import sys
import tempfile
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))


def find_case(name):
    for file in sorted(os.listdir(HERE)):
        if file.endswith('_cases.py'):
            module = importlib.import_module(file[:-3])
            if hasattr(module, f'case_{name}'):
                return getattr(module, f'case_{name}')
    raise SystemExit(f'no case {name}')


def main():
    case, binary = sys.argv[1], os.path.abspath(sys.argv[2])
    run_case = find_case(case)
    started = time.monotonic()
    openbox = subprocess.Popen(['openbox'], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        with tempfile.TemporaryDirectory(prefix='tess-e2e-', ignore_cleanup_errors=True) as tmp:
            root = os.path.join(tmp, 'données')
            os.makedirs(os.path.join(root, 'run'), mode=0o700)
            try:
                run_case(root, binary)
            except Exception as e:
                print(f'FAILED {case}: {type(e).__name__}: {e}')
                traceback.print_exc(file=sys.stdout)
                for name in ('launcher.log', 'driver.log', 'fake.log'):
                    log = os.path.join(root, name)
                    if os.path.exists(log):
                        print(f'--- {name} ---')
                        print(open(log, errors='replace').read()[-6000:])
                sys.exit(1)
    finally:
        openbox.terminate()
    print(f'e2e {case}: ok in {time.monotonic() - started:.1f} s')


if __name__ == "__main__":
    sys.path.insert(0, HERE)
    main()
