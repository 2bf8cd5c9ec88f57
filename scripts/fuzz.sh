#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer) into ./build-fuzz and runs each for
# the given number of seconds (default 60), starting from its seed corpus in tests/fuzz/corpus.
# Exits non-zero when a target finds a crash; the input is kept in build-fuzz/fuzz-work.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"

# Line tables only (-g1): enough for the stack of a crash, and quicker to build than full
# debug information.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DVELMO_BUILD_FUZZ=ON -DVELMO_BUILD_TESTS=OFF -DVELMO_BUILD_BENCH=OFF -DVELMO_LINKER=lld >/dev/null
cmake --build build-fuzz --target velmo_fuzz --parallel "${VELMO_JOBS:-$(nproc)}"

# libFuzzer runs on one processor: the targets run side by side, as many at once as there are
# processors, each for its time, and report in their order.
fuzz_one() {
  local name="$1" work="build-fuzz/fuzz-work/$1"
  mkdir -p "$work/corpus" "$work/artifacts"
  local args=(-max_total_time="$seconds" -timeout=10 -artifact_prefix="$work/artifacts/" -print_final_stats=1)
  [ -f "tests/fuzz/$name.dict" ] && args+=(-dict="tests/fuzz/$name.dict")
  local options=()
  [ -f "tests/fuzz/$name.options" ] && read -r -a options < "tests/fuzz/$name.options" && args+=("${options[@]}")
  local seeds=()
  [ -d "tests/fuzz/corpus/$name" ] && seeds+=("tests/fuzz/corpus/$name")
  "build-fuzz/tests/fuzz/$name" "${args[@]}" "$work/corpus" "${seeds[@]}" >"$work/log.txt" 2>&1
}

jobs="${VELMO_JOBS:-$(nproc)}"
names=() pids=()
for source in tests/fuzz/*Fuzz.cpp; do
  name="$(basename "$source" .cpp)"
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    wait -n || true
  done
  echo "Fuzzing $name for $seconds s"
  fuzz_one "$name" &
  names+=("$name") pids+=($!)
done

status=0
for i in "${!names[@]}"; do
  name="${names[$i]}" work="build-fuzz/fuzz-work/${names[$i]}"
  if wait "${pids[$i]}"; then
    echo "$name:"
    grep -E "stat::number_of_executed_units|Done [0-9]+ runs" "$work/log.txt" || true
  else
    tail -n 60 "$work/log.txt"
    echo "$name failed; the input is in $work/artifacts" >&2
    status=1
  fi
done
exit $status
