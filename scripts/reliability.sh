#!/usr/bin/env bash
# The long reliability run: the reliability tests with their long cases and a
# long soak in the normal, ASan+UBSan and TSan builds, then every fuzz target
# for a long campaign. Figures go to out/reliability/.
#   SOAK_SECONDS   length of each soak (default 300)
#   FUZZ_SECONDS   time per fuzz target (default 600; 0 leaves the campaign out)
#   BUILDS         which builds run the tests (default "release asan tsan")
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
# shellcheck source=scripts/common.sh
. scripts/common.sh
SOAK_SECONDS=${SOAK_SECONDS:-300}
FUZZ_SECONDS=${FUZZ_SECONDS:-600}
BUILDS=${BUILDS:-release asan tsan}
REPORT_DIR="$OUT/reliability"
mkdir -p "$REPORT_DIR"
SUMMARY="$REPORT_DIR/summary.txt"
: >"$SUMMARY"
status=0

for b in $BUILDS; do
  echo "== $b build: reliability tests, soak of ${SOAK_SECONDS}s"
  BUILD_TARGETS="test_reliability test_mgmt rtsp_server" "build_$b"
  start=$(date +%s)
  if SC_RELIABILITY_LONG=1 SC_SOAK_SECONDS="$SOAK_SECONDS" SC_SOAK_REPORT="$REPORT_DIR/soak-$b.txt" \
     timeout $((SOAK_SECONDS + 1800)) "$OUT/$b/bin/test_reliability" >"$REPORT_DIR/tests-$b.log" 2>&1 &&
     SC_RELIABILITY_LONG=1 "$OUT/$b/bin/test_mgmt" --gtest_filter='*Log*' >>"$REPORT_DIR/tests-$b.log" 2>&1; then
    result=passed
  else
    result=FAILED; status=1
  fi
  echo "$b: tests $result in $(( $(date +%s) - start ))s; $(grep -c '^\[       OK \]' "$REPORT_DIR/tests-$b.log") cases ok" | tee -a "$SUMMARY"
  [ -f "$REPORT_DIR/soak-$b.txt" ] && sed "s/^/$b soak: /" "$REPORT_DIR/soak-$b.txt" | tee -a "$SUMMARY"
done

[ "$FUZZ_SECONDS" -gt 0 ] || exit $status
echo "== fuzz campaign (${FUZZ_SECONDS}s per target)"
build_fuzz
for target in "$OUT"/fuzz/bin/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target"); name=${name#fuzz_}
  log="$REPORT_DIR/fuzz-$name.log"
  if fuzz_one "$target" "$FUZZ_SECONDS" "$log"; then result=ok; else result=FAILED; status=1; fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | grep -o '[0-9]*' || echo "?")
  echo "fuzz $name: $result, $runs inputs, coverage $cov edges" | tee -a "$SUMMARY"
done
exit $status
