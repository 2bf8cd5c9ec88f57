#!/usr/bin/env bash
# Runs the tests of a build tree (default ./build); scripts/test.sh calls it inside a private
# display and bus.
set -euo pipefail
cd "$(dirname "$0")/.."
exec ctest --test-dir "${1:-build}" --output-on-failure --parallel "${VELMO_JOBS:-$(nproc)}" --timeout 300
