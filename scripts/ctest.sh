#!/usr/bin/env bash
# Runs the unit tests of ./build; scripts/test.sh calls it inside a private display and bus.
set -euo pipefail
cd "$(dirname "$0")/.."
exec ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 300
