#!/usr/bin/env bash
# Checks the API reference (doxygen: every exported name documented), then
# builds the library and runs every test: a normal build with warnings as
# errors (its tests include streamclient against streamclient-server and the
# example host built against an installed copy), an AddressSanitizer +
# UndefinedBehaviorSanitizer build, a ThreadSanitizer build of the threaded
# tests, and each fuzz target for a bounded time. Build folders go under ./out.
# The reliability tests run here in their bounded form; scripts/reliability.sh
# is the long run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
# shellcheck source=scripts/common.sh
. scripts/common.sh
FUZZ_SECONDS=${FUZZ_SECONDS:-20}  # scripts/reliability.sh runs the long campaign

status=0

echo "== API reference (doxygen; an undocumented exported name fails)"
scripts/docs.sh || status=1

run_ctest() {  # run_ctest <dir> <ctest args...>
  local dir=$1; shift
  (cd "$dir" && ctest -j"$JOBS" --output-on-failure "$@") || status=1
}

echo "== normal build (warnings as errors)"
build_release
run_ctest "$OUT/release"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
build_asan
run_ctest "$OUT/asan"

echo "== ThreadSanitizer build (threaded tests)"
build_tsan
run_ctest "$OUT/tsan" -L threaded

echo "== fuzz targets (${FUZZ_SECONDS}s each)"
build_fuzz
fuzz_pass=0; fuzz_fail=0
for target in "$OUT"/fuzz/bin/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target"); name=${name#fuzz_}
  if fuzz_one "$target" "$FUZZ_SECONDS" "$OUT/fuzz/$name.log"; then
    echo "fuzz $name: ok"; fuzz_pass=$((fuzz_pass + 1))
  else
    echo "fuzz $name: FAILED"; tail -n 40 "$OUT/fuzz/$name.log"; fuzz_fail=$((fuzz_fail + 1)); status=1
  fi
done
echo "fuzz: $fuzz_pass passed, $fuzz_fail failed"
exit $status
