#!/usr/bin/env bash
# Builds Velmo and runs it. Without a display it runs under a private Xvfb and says so.
# The program builds in a folder of its own, ./build-run, with neither tests nor benchmarks, so
# that this and the test command (./build, warnings as errors) never rebuild each other's tree.
set -euo pipefail
cd "$(dirname "$0")/.."
VELMO_BUILD_DIR=build-run VELMO_TARGET=velmo VELMO_WARNINGS_AS_ERRORS= \
  VELMO_CMAKE_ARGS="-DVELMO_BUILD_TESTS=OFF -DVELMO_BUILD_BENCH=OFF" bash scripts/build.sh
if [ -z "${DISPLAY:-}" ]; then
  echo "No display found: running Velmo under a private Xvfb display."
  exec xvfb-run -a -s "-screen 0 1920x1080x24" ./build-run/src/app/velmo "$@"
fi
exec ./build-run/src/app/velmo "$@"
