#!/bin/sh
# Checks that the shared library exports every flat player function of the
# header under both names, plus the unmangled helpers and management
# functions.
# Usage: check_exports.sh <libStreamClient.so> <StreamClient.h>
set -eu
lib=$1
header=$2
defined=$(nm -D --defined-only "$lib" | awk '{print $NF}')
names=$(sed -n 's/.*SC_API[^(]*[ *]\(\(StreamClient\|ZORS\)_[A-Za-z]*\)(.*/\1/p' "$header")
fail=0
count=0
mgmt="MF_ClientInit MF_ClientDestroy MF_SET_LOGQUERY_CB MF_ClientConfigInfo MF_StateQuery MF_ClientRemoteConfig
MF_ClientQueryLog GenerateLog GetLogTime SEM_INIT SEM_WAIT SEM_POST SEM_DESTROY"
for name in $names grabpic MF_Sleep GetTickTime InitStreamClientLib FiniStreamClientLib GetZorPlayerEngine $mgmt; do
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
