#!/usr/bin/env bash
# Runs a command inside a private desktop session, as the end-to-end tests need it: a fresh
# Xvfb display (a free number, so sessions can run side by side), a D-Bus session bus, the
# accessibility bus with Qt's accessibility switched on, openbox as window manager and trayer
# as the tray host, a 24-pixel strip at the top right that windows keep clear of, a private
# session keyring (scripts/with-keyring.sh), so that nothing the command stores reaches the
# user's own keyring, and a private sound server (scripts/with-pulse.sh): sessions running side
# by side neither hear nor record each other's sound.
#
#   scripts/e2e-session.sh <command…>
#
# The command's exit status is the script's. Each daemon below is one line: the command and
# the check that says it is ready.
set -euo pipefail

if [ $# -eq 0 ]; then
  echo "usage: $0 <command…>" >&2
  exit 2
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/velmo-session.XXXXXX")"

if [ -z "${VELMO_SESSION_INNER:-}" ]; then
  # Outside: the display. Xvfb picks a free number and writes it once it accepts clients.
  Xvfb -displayfd 5 -screen 0 1920x1080x24 -nolisten tcp -noreset 5>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
  # A loaded machine (a parallel test run beside builds) can take many seconds to start it.
  for _ in $(seq 1 1200); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 1; }
    sleep 0.05
  done
  [ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(head -n1 "$work/display")"
  status=0
  VELMO_SESSION_INNER=1 dbus-run-session -- bash "$0" "$@" || status=$?
  exit $status
fi

# Inside: the session bus is up; start the desktop's daemons on it.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 0700 -p "$XDG_RUNTIME_DIR"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work"' EXIT

# start_daemon <name> <ready check> <command…>: starts it and waits until the check passes.
start_daemon() {
  local name="$1" ready="$2"
  shift 2
  "$@" >"$work/$name.log" 2>&1 &
  local pid=$!
  pids+=("$pid")
  # A loaded machine (a parallel test run beside builds) can take many seconds to start it.
  for _ in $(seq 1 1200); do
    if bash -c "$ready" >/dev/null 2>&1; then return 0; fi
    if ! kill -0 "$pid" 2>/dev/null; then break; fi
    sleep 0.05
  done
  echo "$name did not start:" >&2
  cat "$work/$name.log" >&2
  exit 1
}

start_daemon accessibility-bus \
  "dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus | grep -q true" \
  /usr/libexec/at-spi-bus-launcher --launch-immediately --a11y=1
start_daemon openbox "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'" \
  openbox --sm-disable
start_daemon trayer "xwininfo -root -tree | grep -q '(\"panel\" \"trayer\")'" \
  trayer --edge top --align right --widthtype request --height 24 --SetDockType true --SetPartialStrut true

bash "$(dirname "$0")/with-keyring.sh" bash "$(dirname "$0")/with-pulse.sh" "$@"
