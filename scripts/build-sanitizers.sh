#!/usr/bin/env bash
# Builds Velmo and its tests with AddressSanitizer and UndefinedBehaviorSanitizer into
# ./build-asan (VELMO_BUILD_DIR chooses another folder): light optimisation (-Og, a fifth less compile time than -O1 with the sanitizers),
# line tables only, lld, and nothing that no test runs (no benchmarks, no harness programs), so
# the second tree stays quick to build. scripts/test.sh runs the whole suite on it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# VELMO_WARNINGS_AS_ERRORS=ON|OFF sets the switch in the tree's cache (unset, it keeps what it has).
warnings=()
[ -n "${VELMO_WARNINGS_AS_ERRORS:-}" ] && warnings=("-DVELMO_WARNINGS_AS_ERRORS=$VELMO_WARNINGS_AS_ERRORS")
# The layer check takes the links CMake resolved from its file API (scripts/check-layers.py
# --build-dir): asked for before configuring, the answer comes with every configure.
dir="${VELMO_BUILD_DIR:-build-asan}"
mkdir -p "$dir/.cmake/api/v1/query"
touch "$dir/.cmake/api/v1/query/codemodel-v2" "$dir/.cmake/api/v1/query/cmakeFiles-v1"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-Og -g1" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-Og -g1" -DVELMO_SANITIZE=ON -DVELMO_BUILD_BENCH=OFF \
  -DVELMO_BUILD_HARNESSES=OFF -DVELMO_LINKER=lld "${warnings[@]}" >/dev/null
cmake --build "$dir" --parallel "${VELMO_JOBS:-$(nproc)}" ${VELMO_TARGET:+--target "$VELMO_TARGET"}
