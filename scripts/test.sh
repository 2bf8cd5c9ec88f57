#!/usr/bin/env bash
# Builds Velmo and runs every test: the unit tests (with a private Xvfb display and session
# bus for the ones that need them), the end-to-end tests (each file in its own private desktop
# session, see scripts/e2e-session.sh) and a short run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh

status=0
if [ -z "${DISPLAY:-}" ] || [ -n "${CI:-}" ]; then
  # A private display and session bus, so the tests never touch the user's desktop.
  xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- bash scripts/ctest.sh || status=$?
else
  dbus-run-session -- bash scripts/ctest.sh || status=$?
fi

if [ $status -eq 0 ] && [ -f tests/fuzz/CMakeLists.txt ]; then
  bash scripts/fuzz.sh 20 || status=$?
fi
exit $status
