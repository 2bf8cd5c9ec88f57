#!/usr/bin/env bash
# Runs a command with a private, unlocked session keyring (gnome-keyring's Secret Service)
# on the current session bus, for the tests that need a keyring:
#   dbus-run-session -- bash scripts/with-keyring.sh <command…>
# The keyring lives in a temporary folder and is thrown away afterwards; a real keyring of the
# user is never touched (its files, its control socket). Its password is a fixed throwaway
# one (the daemon creates no login keyring for an empty password); the tests get it as
# VELMO_TEST_KEYRING_PASSWORD to unlock it again after locking it. VELMO_TEST_KEYRING=1 tells
# them the keyring is this private one.
set -euo pipefail

if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  echo "with-keyring.sh: no session bus; run it inside dbus-run-session" >&2
  exit 2
fi
if ! command -v gnome-keyring-daemon >/dev/null; then
  echo "with-keyring.sh: gnome-keyring-daemon is missing; the keyring tests will skip" >&2
  exec "$@"
fi

home=$(mktemp -d)
chmod 700 "$home"
# The daemon alone gets the private folders; the command keeps its own environment.
password="velmo-test-keyring"
printf '%s' "$password" | env HOME="$home" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home" XDG_CONFIG_HOME="$home/config" \
  gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
daemon=$!
cleanup() {
  kill "$daemon" 2>/dev/null || true
  wait "$daemon" 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT

# Ready once our daemon owns the Secret Service name. Asking the bus, not the service: a call
# to the service before then would make the bus start the desktop's own keyring daemon.
owned() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true" &&
    dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
      org.freedesktop.Secret.Service.ReadAlias string:default 2>/dev/null | grep -q "/collection/"
}
ready=""
for _ in $(seq 1 100); do
  if owned; then
    ready=1
    break
  fi
  if ! kill -0 "$daemon" 2>/dev/null; then
    break
  fi
  sleep 0.05
done
if [ -z "$ready" ]; then
  echo "with-keyring.sh: the keyring did not start; the keyring tests will skip" >&2
  status=0
  "$@" || status=$?
  exit $status
fi

status=0
VELMO_TEST_KEYRING=1 VELMO_TEST_KEYRING_PASSWORD="$password" "$@" || status=$?
exit $status
