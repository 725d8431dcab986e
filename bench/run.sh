#!/bin/sh
# Runs every benchmark piece (bench/*.sh other than this one) with the benchmark build folder.
# Usage: bench/run.sh BUILD_DIR [TREE]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd); shift
for piece in scan merge text million; do
  if [ -x "$here/$piece.sh" ]; then
    echo "== $piece"
    "$here/$piece.sh" "$build" "$@"
  fi
done
