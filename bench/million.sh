#!/bin/sh
# A whole cycle on a tree of a million entries, against mtree and GNU diff.
# Usage: bench/million.sh BUILD_DIR [ignored...]
# A tree shaped like /usr of MILLION_ENTRIES entries (default 1,000,000) is made in a temporary
# folder (removed afterwards). Before Setup writes its disk image, 1% of the tree changes, then After
# Setup scans afresh, merges both images and writes the log. Each operation runs MILLION_RUNS times
# (default 3), alternating with `mtree -c -x -k size,time -p TREE` over the same tree and, after the
# merge, with GNU diff of the same two images. Every figure is a median; peaks are the largest.
set -eu
. "$(dirname "$0")/common.sh"
build=$(cd "$1" && pwd)
bench="$build/bench/bench_million"
runs=${MILLION_RUNS:-3}
entries=${MILLION_ENTRIES:-1000000}
[ -x "$bench" ] || { echo "million.sh: $bench is not built" >&2; exit 1; }
command -v mtree >/dev/null 2>&1 || { echo "million.sh: mtree is missing (Debian package mtree-netbsd)" >&2; exit 1; }
command -v diff >/dev/null 2>&1 || { echo "million.sh: diff is missing (Debian package diffutils)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kavrel-million-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
tree="$work/usr"
mkdir "$work/work"

elapsed() {  # runs a command, prints its wall seconds
  start=$(date +%s.%N)
  "$@" >"$work/out.txt"
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.1f", e - s }'
}
largest() { sort -n | tail -1; }

t=$(elapsed "$bench" generate "$tree" "$entries")
echo "million: generated a tree of $(awk '{ print $2 }' "$work/out.txt") entries in $t s"

: >"$work/before.txt"
: >"$work/mtree-before.txt"
i=0
while [ "$i" -lt "$runs" ]; do
  "$bench" before "$tree" "$work/work" >>"$work/before.txt"
  "$bench" measure mtree -c -x -k size,time -p "$tree" >>"$work/mtree-before.txt"
  i=$((i + 1))
done
echo "million: image of $(wc -l <"$work/work/C.~kv") lines, $(wc -c <"$work/work/C.~kv") bytes"

t=$(elapsed "$bench" change "$tree")
echo "million: changed in $t s: $(cat "$work/out.txt")"

: >"$work/after.txt"
: >"$work/mtree-after.txt"
: >"$work/diff.txt"
i=0
while [ "$i" -lt "$runs" ]; do
  "$bench" after "$tree" "$work/work" >>"$work/after.txt"
  "$bench" measure mtree -c -x -k size,time -p "$tree" >>"$work/mtree-after.txt"
  "$bench" measure diff "$work/work/C.~kv" "$work/work/new.~kv" >>"$work/diff.txt"
  i=$((i + 1))
done
changes=$(awk '$1 == "changes" { print $2; exit }' "$work/after.txt")
note=$(grep -q cumulative "$work/after.txt" && echo " (peaks since the start of the process)" || true)

col() { awk -v k="$2" -v c="$3" '$1 == k || k == "" { print $c }' "$1"; }
bs=$(col "$work/before.txt" scan 2 | median);  bm=$(col "$work/before.txt" scan 3 | largest)
as=$(col "$work/after.txt" scan 2 | median);   am=$(col "$work/after.txt" scan 3 | largest)
ms=$(col "$work/after.txt" merge 2 | median);  mm=$(col "$work/after.txt" merge 3 | largest)
ls=$(col "$work/after.txt" log 2 | median);    lm=$(col "$work/after.txt" log 3 | largest)
t1=$(col "$work/mtree-before.txt" "" 1 | median); t1m=$(col "$work/mtree-before.txt" "" 2 | largest)
t2=$(col "$work/mtree-after.txt" "" 1 | median);  t2m=$(col "$work/mtree-after.txt" "" 2 | largest)
ds=$(col "$work/diff.txt" "" 1 | median);         dm=$(col "$work/diff.txt" "" 2 | largest)

awk -v s="$bs" -v m="$bm" -v t="$t1" -v tm="$t1m" 'BEGIN {
  printf "million: Before Setup scan %.3f s, %.1f MiB; mtree %.3f s, %.1f MiB; ratio %.2f\n", s, m / 1024, t, tm / 1024, s / t }'
awk -v s="$as" -v m="$am" -v t="$t2" -v tm="$t2m" 'BEGIN {
  printf "million: After Setup scan %.3f s, %.1f MiB; mtree %.3f s, %.1f MiB; ratio %.2f\n", s, m / 1024, t, tm / 1024, s / t }'
awk -v s="$ms" -v m="$mm" -v d="$ds" -v dm="$dm" -v n="$changes" 'BEGIN {
  printf "million: merge %.3f s, %.1f MiB (%d changes); diff %.3f s, %.1f MiB; ratio %.2f\n", s, m / 1024, n, d, dm / 1024, s / d }'
awk -v s="$ls" -v m="$lm" 'BEGIN { printf "million: log %.3f s, %.1f MiB\n", s, m / 1024 }'
echo "million: medians of $runs runs each$note"
