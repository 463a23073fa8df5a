#!/usr/bin/env bash
# Builds the API reference of the host interface (the exported header and
# the headers of the exported player classes) with doxygen into
# out/reference/html. Any warning fails the run: an exported name, a
# parameter or a result without its description, or a broken reference.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
OUT=${OUT:-out}
export SC_DOCS_OUT="$OUT/reference"
SC_VERSION=$(sed -n 's/^project(StreamClient VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
export SC_VERSION
rm -rf "$SC_DOCS_OUT"
mkdir -p "$SC_DOCS_OUT"
if ! doxygen docs/Doxyfile; then
  echo "docs: doxygen reported the warnings above (every exported name needs its comment)" >&2
  exit 1
fi
echo "docs: $SC_DOCS_OUT/html/index.html"
