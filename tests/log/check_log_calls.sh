#!/bin/sh
# Every diagnostic line of the library goes through the logging unit: no
# other source file of the library writes to standard output or error.
# Usage: check_log_calls.sh <src/client folder>
set -eu
src=$1
found=$(grep -rnE '(^|[^a-z_.>])(printf|puts|vprintf|perror|putchar)[[:space:]]*\(|f(printf|puts|write|putc)[[:space:]]*\([^;]*std(out|err)|std::(cout|cerr|clog)' \
    --include='*.cpp' --include='*.h' "$src" | grep -v "^$src/Log\.cpp:" || true)
if [ -n "$found" ]; then
    echo "diagnostic output outside the logging unit:"
    echo "$found"
    exit 1
fi
echo "no diagnostic output outside the logging unit"
