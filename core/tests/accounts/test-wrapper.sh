#!/bin/sh
# Runs a test program inside a private D-Bus session with a fresh, unlocked gnome-keyring of its own, so
# the tests never touch the keyring of whoever runs them and work where no session bus exists (CI as root).
set -eu

for tool in dbus-run-session gnome-keyring-daemon; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "test-wrapper: $tool is missing; scripts/setup installs it" >&2
    exit 1
  fi
done

home=$(mktemp -d "${TMPDIR:-/tmp}/tess-keyring.XXXXXX")
trap 'rm -rf "$home" 2>/dev/null || true' EXIT INT TERM
mkdir -m 700 "$home/data" "$home/config" "$home/cache" "$home/runtime"

status=0
env -u DBUS_SESSION_BUS_ADDRESS TESS_KEYRING_HOME="$home" dbus-run-session -- sh -c '
  # A login keyring with a password is created and unlocked at once; no prompt is ever needed.
  printf "tess-test-keyring" | env XDG_DATA_HOME="$TESS_KEYRING_HOME/data" \
    XDG_CONFIG_HOME="$TESS_KEYRING_HOME/config" XDG_CACHE_HOME="$TESS_KEYRING_HOME/cache" \
    XDG_RUNTIME_DIR="$TESS_KEYRING_HOME/runtime" \
    gnome-keyring-daemon --unlock --components=secrets >/dev/null
  unset TESS_KEYRING_HOME
  exec "$@"' test-wrapper "$@" || status=$?
exit "$status"
