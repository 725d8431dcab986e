#!/bin/sh
# The tree merge against GNU diff on the same two disk images (a generated tree of 300,000 files
# differing in 1% of them). Times are medians of alternating runs, each a whole process.
# Usage: bench/merge.sh BUILD_DIR [ignored...]
set -eu
. "$(dirname "$0")/common.sh"
build=$(cd "$1" && pwd)
bench="$build/bench/bench_merge"
runs=${MERGE_RUNS:-7}
work=$(mktemp -d "${TMPDIR:-/tmp}/kavrel-merge-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

echo "images: $("$bench" generate "$work" "${MERGE_FILES:-300000}")"
echo "image sizes: $(wc -c <"$work/old.~kv") and $(wc -c <"$work/new.~kv") bytes"

# The child prints "seconds entries peakKiB listBytes", then measure prints "wall peakKiB".
alternate_with_diff merge "$work/old.~kv" "$work/new.~kv"

inner=$(awk '{ print $1 }' "$work/kavrel.txt" | median)
entries=$(awk 'NR == 1 { print $2 }' "$work/kavrel.txt")
list=$(awk 'NR == 1 { printf "%.0f", $4 / 1024 }' "$work/kavrel.txt")
kavrel=$(awk '{ print $5 }' "$work/kavrel.txt" | median)
kpeak=$(awk '{ print $6 }' "$work/kavrel.txt" | sort -n | tail -1)
diff=$(awk '{ print $1 }' "$work/diff.txt" | median)
dpeak=$(awk '{ print $2 }' "$work/diff.txt" | sort -n | tail -1)
awk -v k="$kavrel" -v d="$diff" 'BEGIN { printf "merge: kavrel %.3f s, diff %.3f s, ratio %.2f\n", k, d, k / d }'
awk -v k="$kpeak" -v d="$dpeak" 'BEGIN { printf "merge: peak memory kavrel %.1f MiB, diff %.1f MiB\n", k / 1024, d / 1024 }'
echo "merge: CompareTrees alone $inner s; $entries entries, change list $list KiB; $runs runs each"
