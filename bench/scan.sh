#!/bin/sh
# Benchmark of the folder scanner against mtree over the same tree.
# Usage: bench/scan.sh BUILD_DIR [TREE]
# Without TREE a tree shaped like /usr (over 300,000 entries) is made in a temporary folder and
# removed afterwards. The scanner (writing the tree's disk image) and
# `mtree -c -x -k size,time -p TREE` run alternately, RUNS times each after one warm-up run. Then
# the scanner runs over the same tree with and without its progress window (bench_scan_window,
# WINDOW_ROUNDS rounds; on the offscreen platform when there is no display). The last line gives
# the medians of the scanner's and mtree's wall times, their ratio, and both peak memories.
set -eu
build=$(cd "$1" && pwd)
tree=${2:-}
runs=${RUNS:-5}
bench="$build/bench/bench_scan"
[ -x "$bench" ] || { echo "scan.sh: $bench is not built" >&2; exit 1; }
command -v mtree >/dev/null 2>&1 || { echo "scan.sh: mtree is missing (Debian package mtree-netbsd)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kavrel-bench-scan-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
if [ -z "$tree" ]; then
  tree="$work/usr"
  echo "making a tree shaped like /usr in $tree"
  "$bench" generate "$tree"
fi
[ -d "$tree" ] || { echo "scan.sh: $tree is not a folder" >&2; exit 1; }
image="$work/C.~kv"

# One measured run: prints "seconds peak_kib".
measure() {
  "$bench" measure "$@" | awk '{ print $2, $4 }'
}

"$bench" "$tree" "$image" >/dev/null
mtree -c -x -k size,time -p "$tree" >/dev/null
echo "image: $(wc -l <"$image") lines, $(grep -c '^Directory of ' "$image") folders"

: >"$work/kavrel.txt"
: >"$work/mtree.txt"
i=0
while [ "$i" -lt "$runs" ]; do
  measure "$bench" "$tree" "$image" >>"$work/kavrel.txt"
  measure mtree -c -x -k size,time -p "$tree" >>"$work/mtree.txt"
  i=$((i + 1))
done
echo "kavrel runs (s, KiB): $(tr '\n' ';' <"$work/kavrel.txt")"
echo "mtree runs (s, KiB):  $(tr '\n' ';' <"$work/mtree.txt")"

window="$build/bench/bench_scan_window"
if [ -x "$window" ]; then
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
  fi
  "$window" "$tree" "${WINDOW_ROUNDS:-5}" 2>/dev/null | sed 's/^/  /; s/^  scan window/scan window/'
fi

median() {  # column of file
  sort -n -k"$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
ks=$(median "$work/kavrel.txt" 1)
ms=$(median "$work/mtree.txt" 1)
kmem=$(sort -n -k2 "$work/kavrel.txt" | tail -1 | awk '{ print $2 }')
mmem=$(sort -n -k2 "$work/mtree.txt" | tail -1 | awk '{ print $2 }')
awk -v k="$ks" -v m="$ms" -v km="$kmem" -v mm="$mmem" 'BEGIN {
  printf "scan: kavrel %.3f s, mtree %.3f s, ratio %.2f; peak memory kavrel %.1f MiB, mtree %.1f MiB\n",
         k, m, (m > 0 ? k / m : 0), km / 1024, mm / 1024 }'
