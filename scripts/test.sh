#!/usr/bin/env bash
# Builds the library and runs every test: a normal build with warnings as
# errors (its tests include streamclient against streamclient-server and the
# example host built against an installed copy), an AddressSanitizer +
# UndefinedBehaviorSanitizer build, a ThreadSanitizer build of the threaded
# tests, and each fuzz target for a bounded time. Build folders go under ./out.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
JOBS=${JOBS:-$(nproc)}
FUZZ_SECONDS=${FUZZ_SECONDS:-40}
OUT=${OUT:-out}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

build() {  # build <dir> <cmake args...>
  local dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j"$JOBS"
}

status=0
run_ctest() {  # run_ctest <dir> <ctest args...>
  local dir=$1; shift
  (cd "$dir" && ctest -j"$JOBS" --output-on-failure "$@") || status=1
}

echo "== normal build (warnings as errors)"
build "$OUT/release" -DSC_WERROR=ON
run_ctest "$OUT/release"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
build "$OUT/asan" -DSC_SANITIZE=address,undefined -DSC_BENCH=OFF
run_ctest "$OUT/asan"

echo "== ThreadSanitizer build (threaded tests)"
build "$OUT/tsan" -DSC_SANITIZE=thread -DSC_BENCH=OFF
run_ctest "$OUT/tsan" -L threaded

echo "== fuzz targets (${FUZZ_SECONDS}s each)"
CC=clang CXX=clang++ build "$OUT/fuzz" -DSC_FUZZ=ON -DSC_TESTS=OFF -DSC_BENCH=OFF
fuzz_pass=0; fuzz_fail=0
for target in "$OUT"/fuzz/bin/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target"); name=${name#fuzz_}
  corpus=$(mktemp -d)
  [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$corpus/"
  if "$target" -max_total_time="$FUZZ_SECONDS" -rss_limit_mb=2048 -timeout=10 -print_final_stats=0 "$corpus" >"$OUT/fuzz/$name.log" 2>&1; then
    echo "fuzz $name: ok"; fuzz_pass=$((fuzz_pass + 1))
  else
    echo "fuzz $name: FAILED"; tail -n 40 "$OUT/fuzz/$name.log"; fuzz_fail=$((fuzz_fail + 1)); status=1
  fi
  rm -rf "$corpus"
done
echo "fuzz: $fuzz_pass passed, $fuzz_fail failed"
exit $status
