#!/usr/bin/env bash
# Runs a command with a private PulseAudio sound server, for the tests and benchmarks that
# record sound:   bash scripts/with-pulse.sh <command…>
# The server has a null sink (what "the computer plays" goes nowhere) and a 440 Hz sine source
# as the default microphone; it listens on a socket in a temporary folder, named to the
# command by PULSE_SERVER, so a user's own sound server is never touched. Without pulseaudio
# the command runs alone and the sound tests skip.
set -euo pipefail

if ! command -v pulseaudio >/dev/null; then
  echo "with-pulse.sh: pulseaudio is missing; the sound tests will skip" >&2
  exec "$@"
fi

dir=$(mktemp -d)
chmod 700 "$dir"
cat >"$dir/velmo.pa" <<PA
load-module module-native-protocol-unix socket=$dir/native auth-anonymous=1
load-module module-null-sink sink_name=velmo_null rate=48000
load-module module-sine-source source_name=velmo_sine rate=48000 frequency=440
set-default-sink velmo_null
set-default-source velmo_sine
PA
# Its own state and runtime folders; no autospawn, no session bus, no exit when idle.
env HOME="$dir" PULSE_RUNTIME_PATH="$dir/runtime" PULSE_STATE_PATH="$dir/state" DBUS_SESSION_BUS_ADDRESS= \
  pulseaudio --daemonize=no --use-pid-file=no --exit-idle-time=-1 --disallow-exit -n -F "$dir/velmo.pa" \
  --log-target=file:"$dir/log" >/dev/null 2>&1 &
server=$!
keeper=
cleanup() {
  [ -n "$keeper" ] && kill "$keeper" 2>/dev/null || true
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT

export PULSE_SERVER="unix:$dir/native"
for _ in $(seq 1 100); do
  [ -S "$dir/native" ] && break
  sleep 0.05
done
if [ ! -S "$dir/native" ]; then
  echo "with-pulse.sh: the private sound server did not start; the sound tests will skip" >&2
  cat "$dir/log" >&2 2>/dev/null || true
fi
# An idle null sink renders two seconds ahead and does not take that back when a stream starts,
# so a new stream could wait up to two seconds before it is heard: far more than a desktop's
# sound server, and enough for a player on a loaded machine to give up on the sound. A stream
# of silence at low latency keeps the sink running as a desktop's does; it adds nothing to what
# the sink plays.
if command -v pacat >/dev/null && [ -S "$dir/native" ]; then
  pacat --playback --raw --format=s16le --channels=1 --rate=48000 --latency-msec=20 \
    --device=velmo_null --client-name="velmo test keeper" /dev/zero >/dev/null 2>&1 &
  keeper=$!
fi
"$@"
