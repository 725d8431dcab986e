#!/bin/sh
# The change viewer on a generated log of VIEWER_ENTRIES changes (default 100,000): the median time
# to open it (read, tree, window drawn) and the slowest key of a filter typed into it. On the
# offscreen platform when there is no display.
# Usage: bench/viewer.sh BUILD_DIR [ignored...]
set -eu
build=$(cd "$1" && pwd)
"$build/bench/bench_viewer_window" "${VIEWER_ENTRIES:-100000}" "${VIEWER_ROUNDS:-5}" 2>/dev/null |
  sed 's/^/  /; s/^  viewer:/viewer:/'
