#!/bin/sh
# Runs every benchmark piece (bench/*.sh other than this one) with the benchmark build folder.
# Usage: bench/run.sh BUILD_DIR [TREE]
# BENCH_PIECES chooses the pieces (default: scan merge text million viewer record); TREE is the folder that the
# scan piece lists instead of a generated one.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd); shift
echo "machine: $(nproc) processors, $(uname -sr)"
for piece in ${BENCH_PIECES:-scan merge text million viewer record}; do
  if [ -x "$here/$piece.sh" ]; then
    echo "== $piece"
    "$here/$piece.sh" "$build" "$@"
  fi
done
