#!/bin/sh
# Runs a test program inside a private D-Bus session with a fresh, unlocked gnome-keyring of its own, so
# the tests never touch the keyring of whoever runs them and work where no session bus exists (CI as root).
# The keyring daemon stays a child of this script and is stopped when the program ends: a daemonised one
# can outlive a short session.
set -eu

for tool in dbus-run-session gnome-keyring-daemon gdbus; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "keyring-session: $tool is missing; scripts/setup installs it" >&2
    exit 1
  fi
done

home=$(mktemp -d "${TMPDIR:-/tmp}/tess-keyring.XXXXXX")
trap 'rm -rf "$home" 2>/dev/null || true' EXIT INT TERM
mkdir -m 700 "$home/data" "$home/config" "$home/cache" "$home/runtime"

# No display reaches the session: a keyring prompt (an unlock) cannot be shown and ends dismissed at once
# instead of waiting for someone to answer it.
status=0
env -u DBUS_SESSION_BUS_ADDRESS -u DISPLAY -u WAYLAND_DISPLAY TESS_KEYRING_HOME="$home" dbus-run-session -- sh -c '
  # A login keyring with a password is created and unlocked at once; no prompt is ever needed.
  printf "tess-test-keyring" | env XDG_DATA_HOME="$TESS_KEYRING_HOME/data" \
    XDG_CONFIG_HOME="$TESS_KEYRING_HOME/config" XDG_CACHE_HOME="$TESS_KEYRING_HOME/cache" \
    XDG_RUNTIME_DIR="$TESS_KEYRING_HOME/runtime" \
    gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  keyring=$!
  unset TESS_KEYRING_HOME
  if ! gdbus wait --session --timeout 30 org.freedesktop.secrets; then
    echo "keyring-session: the keyring did not come up" >&2
    kill "$keyring" 2>/dev/null
    exit 1
  fi
  status=0
  "$@" || status=$?
  kill "$keyring" 2>/dev/null
  wait "$keyring" 2>/dev/null || true
  exit "$status"' keyring-session "$@" || status=$?
exit "$status"
