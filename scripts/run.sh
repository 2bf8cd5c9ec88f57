#!/usr/bin/env bash
# Builds Velmo and runs it. Without a display it runs under a private Xvfb and says so.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
if [ -z "${DISPLAY:-}" ]; then
  echo "No display found: running Velmo under a private Xvfb display."
  exec xvfb-run -a -s "-screen 0 1920x1080x24" ./build/src/app/velmo "$@"
fi
exec ./build/src/app/velmo "$@"
