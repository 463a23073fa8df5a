# Shared by test.sh and reliability.sh: sanitizer options, the builds, and
# one fuzz run. Source it after `cd` to the project folder.
JOBS=${JOBS:-$(nproc)}
OUT=${OUT:-out}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

build() {  # build <dir> <cmake args...>; BUILD_TARGETS narrows what is made
  local dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  # shellcheck disable=SC2086
  cmake --build "$dir" -j"$JOBS" ${BUILD_TARGETS:+--target $BUILD_TARGETS}
}

build_release() { build "$OUT/release" -DSC_WERROR=ON; }
build_asan() { build "$OUT/asan" -DSC_SANITIZE=address,undefined -DSC_BENCH=OFF; }
build_tsan() { build "$OUT/tsan" -DSC_SANITIZE=thread -DSC_BENCH=OFF; }
build_fuzz() { CC=clang CXX=clang++ build "$OUT/fuzz" -DSC_FUZZ=ON -DSC_TESTS=OFF -DSC_BENCH=OFF; }

# fuzz_one <target binary> <seconds> <log>: runs one target from a copy of
# its seed corpus; the exit status is the fuzzer's.
fuzz_one() {
  local target=$1 seconds=$2 log=$3 name corpus rc
  name=$(basename "$target"); name=${name#fuzz_}
  corpus=$(mktemp -d)
  [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$corpus/"
  rc=0
  "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 "$corpus" >"$log" 2>&1 || rc=$?
  rm -rf "$corpus"
  return $rc
}
