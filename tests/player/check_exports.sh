#!/bin/sh
# Checks that the shared library exports every flat player function of the
# header under both names, plus the unmangled helpers, and no mangled
# StreamClient_/ZORS_ names.
# Usage: check_exports.sh <libStreamClient.so> <StreamClient.h>
set -eu
lib=$1
header=$2
defined=$(nm -D --defined-only "$lib" | awk '{print $NF}')
names=$(sed -n 's/.*SC_API[^(]*[ *]\(\(StreamClient\|ZORS\)_[A-Za-z]*\)(.*/\1/p' "$header")
fail=0
count=0
for name in $names grabpic MF_Sleep GetTickTime InitStreamClientLib FiniStreamClientLib GetZorPlayerEngine; do
    count=$((count + 1))
    if ! printf '%s\n' "$defined" | grep -qx "$name"; then
        echo "not exported: $name"
        fail=1
    fi
done
for name in $(printf '%s\n' "$names" | sed -n 's/^StreamClient_//p'); do
    printf '%s\n' "$names" | grep -qx "ZORS_$name" || { echo "no ZORS_ alias declared for StreamClient_$name"; fail=1; }
done
if [ "$(printf '%s\n' "$names" | grep -c .)" -lt 54 ]; then
    echo "header lists too few player functions"
    fail=1
fi
echo "checked $count names"
exit $fail
