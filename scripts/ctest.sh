#!/usr/bin/env bash
# Runs the tests of a build tree (default ./build); scripts/test.sh calls it inside a private
# display and bus. When tests fail, it ends with a short digest of why each one failed, so the
# reason stays in view where only the end of a long log is shown.
set -euo pipefail
cd "$(dirname "$0")/.."
tree="${1:-build}"
status=0
ctest --test-dir "$tree" --output-on-failure --parallel "${VELMO_JOBS:-$(nproc)}" --timeout 300 || status=$?
if [ $status -ne 0 ]; then
  python3 scripts/ctest-digest.py "$tree/Testing/Temporary" || true
fi
exit $status
