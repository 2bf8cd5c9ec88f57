#!/usr/bin/env bash
# Builds Velmo and runs every test: the unit tests (with a private Xvfb display and session
# bus for the ones that need them) and a short run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh

status=0
run_tests() {
  ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 300
}
if [ -z "${DISPLAY:-}" ] || [ -n "${CI:-}" ]; then
  # A private display and session bus, so the tests never touch the user's desktop. The
  # function travels as text: xvfb-run's /bin/sh drops exported bash functions.
  xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- bash -c "$(declare -f run_tests); run_tests" || status=$?
else
  dbus-run-session -- bash -c "$(declare -f run_tests); run_tests" || status=$?
fi

if [ $status -eq 0 ] && [ -f tests/fuzz/CMakeLists.txt ]; then
  bash scripts/fuzz.sh 20 || status=$?
fi
exit $status
