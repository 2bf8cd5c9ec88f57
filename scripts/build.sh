#!/usr/bin/env bash
# Configures and builds Velmo with Ninja (and ccache when present) into ./build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# Cache hits across clones and folders: paths inside the tree are hashed relative to it.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
# VELMO_WARNINGS_AS_ERRORS=ON (the test command, CI) fails the build on any warning.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="${VELMO_BUILD_TYPE:-RelWithDebInfo}" \
  -DVELMO_WARNINGS_AS_ERRORS="${VELMO_WARNINGS_AS_ERRORS:-OFF}" >/dev/null
cmake --build build --parallel "${VELMO_JOBS:-$(nproc)}"
