#!/usr/bin/env bash
# Builds Velmo and runs every test: in ./build-asan, with AddressSanitizer and
# UndefinedBehaviorSanitizer (scripts/build-sanitizers.sh), and, on a machine with at least
# four processors, in ./build as well. The unit tests run under a private Xvfb display and
# session bus; the end-to-end tests (label e2e) start their own private desktop sessions
# (scripts/e2e-session.sh), so they drive the real program of each tree. Then a short run of
# each fuzz target.
#
# VELMO_TEST_TREES="build-asan build" (or either alone) chooses the trees whatever the machine.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each phase prints its wall time and the CPU time (user + system) of what it ran, so a CI log
# shows where the minutes go.
started=$SECONDS
phase_name="" phase_start=0 phase_cpu=0
times_file="$(mktemp)"
phase() {
  local now=$SECONDS cpu
  # `times` in this shell (not in a subshell, which has no children yet): its second line holds
  # the user and system time of every finished child.
  times >"$times_file"
  cpu=$(awk 'NR == 2 { for (i = 1; i <= 2; i++) { split($i, t, "m"); s += t[1] * 60 + t[2] } } END { printf "%.0f", s }' "$times_file")
  if [ -n "$phase_name" ]; then
    printf '== %s: %dm%02ds wall, %dm%02ds CPU (%s UTC)\n' "$phase_name" $(((now - phase_start) / 60)) \
      $(((now - phase_start) % 60)) $(((cpu - phase_cpu) / 60)) $(((cpu - phase_cpu) % 60)) "$(date -u +%H:%M:%S)"
  fi
  phase_name="$1" phase_start=$now phase_cpu=$cpu
}
# A CI log may show only its last lines: the digest of each tree whose tests failed is printed
# again at the very end, so a failure in the first tree is not pushed out of view by the second.
digests=""
finish() {
  phase ""
  rm -f "$times_file"
  for tree in $digests; do
    echo "== tests that failed in ./$tree"
    python3 scripts/ctest-digest.py "$tree/Testing/Temporary" || true
  done
  printf "== total: %dm%02ds wall\n" $(((SECONDS - started) / 60)) $(((SECONDS - started) % 60))
}
trap finish EXIT

phase "packages"
bash scripts/install-deps.sh
# An include that points up the layers, or folders that include each other, fail at once; the
# links are checked as CMake resolved them once a tree is configured (below).
phase "layer check"
python3 scripts/check-layers.py
# The sanitizer run is the stricter one and always runs. A second, optimised tree doubles the
# compile: on two processors the two would not fit the time a CI run may take, so there the
# suite runs once, in the sanitizer tree, which then also fails on warnings.
if [ -n "${VELMO_TEST_TREES:-}" ]; then
  trees="$VELMO_TEST_TREES"
elif [ "$(nproc)" -ge 4 ]; then
  trees="build-asan build"
else
  trees="build-asan"
  echo "$(nproc) processors: the suite runs once, with AddressSanitizer and UndefinedBehaviorSanitizer" \
    "(VELMO_TEST_TREES=\"build-asan build\" runs the optimised tree too)."
fi
# Warnings are errors here (never in users' builds). Both trees link with lld, much quicker
# than the default linker for the many test programs; ./build is compiled as users' builds are.
for tree in $trees; do
  case "$tree" in
    build)
      phase "build ./build"
      VELMO_WARNINGS_AS_ERRORS=ON VELMO_CMAKE_ARGS="${VELMO_CMAKE_ARGS:-} -DVELMO_LINKER=lld" bash scripts/build.sh ;;
    build-asan)
      phase "build ./build-asan"
      VELMO_WARNINGS_AS_ERRORS=ON bash scripts/build-sanitizers.sh ;;
    *) echo "unknown tree: $tree" >&2; exit 2 ;;
  esac
  python3 scripts/check-layers.py --build-dir "$tree"
done

# Any sanitizer report ends the program that made it, and fails its test. Leak checking is
# off for the test programs (GoogleTest's and Qt's test harnesses keep what they made until
# exit); end-to-end tests turn it on for the real program's own exit where they ask
# (`check_leaks` in tests/e2e/velmo_e2e.py), with scripts/lsan-suppressions.txt for what other
# libraries keep by design.
export ASAN_OPTIONS="detect_leaks=0:halt_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

# The tests of one build tree, under a private display and session bus, so they never touch
# the user's desktop, with a private session keyring (scripts/with-keyring.sh) and a private
# sound server with a sine microphone (scripts/with-pulse.sh; every end-to-end session starts
# one of its own).
run_tests() {
  if [ -z "${DISPLAY:-}" ] || [ -n "${CI:-}" ]; then
    xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" dbus-run-session -- \
      bash scripts/with-keyring.sh bash scripts/with-pulse.sh bash scripts/ctest.sh "$1"
  else
    dbus-run-session -- bash scripts/with-keyring.sh bash scripts/with-pulse.sh bash scripts/ctest.sh "$1"
  fi
}

status=0
for tree in $trees; do
  phase "tests in ./$tree"
  run_tests "$tree" || { status=$?; digests="$digests $tree"; }
done

if [ $status -eq 0 ] && [ -f tests/fuzz/CMakeLists.txt ]; then
  phase "fuzz targets"
  bash scripts/fuzz.sh 20 || status=$?
fi
exit $status
