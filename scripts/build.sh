#!/usr/bin/env bash
# Configures and builds Velmo with Ninja (and ccache when present, see CMakeLists.txt).
#   VELMO_BUILD_DIR   the build folder (default ./build, the test command's tree)
#   VELMO_TARGET      build only this target (default: everything)
#   VELMO_WARNINGS_AS_ERRORS=ON|OFF   set it in the folder's cache; unset keeps what it has
#   VELMO_CMAKE_ARGS  further -D options for the first configuration
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
dir="${VELMO_BUILD_DIR:-build}"
# Line tables only (-g1): enough for the backtraces of a failing test, and much quicker to
# compile and link than full debug information.
args=(-DCMAKE_BUILD_TYPE="${VELMO_BUILD_TYPE:-RelWithDebInfo}" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
[ -n "${VELMO_WARNINGS_AS_ERRORS:-}" ] && args+=(-DVELMO_WARNINGS_AS_ERRORS="$VELMO_WARNINGS_AS_ERRORS")
read -r -a extra <<<"${VELMO_CMAKE_ARGS:-}"
# The layer check takes the links CMake resolved from its file API (scripts/check-layers.py
# --build-dir): asked for before configuring, the answer comes with every configure.
mkdir -p "$dir/.cmake/api/v1/query"
touch "$dir/.cmake/api/v1/query/codemodel-v2" "$dir/.cmake/api/v1/query/cmakeFiles-v1"
cmake -S . -B "$dir" -G Ninja "${args[@]}" "${extra[@]}" >/dev/null
cmake --build "$dir" --parallel "${VELMO_JOBS:-$(nproc)}" ${VELMO_TARGET:+--target "$VELMO_TARGET"}
