#!/bin/sh
# Benchmark of the folder scanner against mtree and against the floor of a walk, over the same trees.
# Usage: bench/scan.sh BUILD_DIR [TREE]
# Without TREE two trees are made in a temporary folder and removed afterwards: one of a million
# entries (SCAN_MILLION_ENTRIES) and one shaped like /usr (about 310,000 entries); with TREE, that
# folder alone is scanned. On each tree, after one warm-up run of each, RUNS rounds (default 5) run
# one after another the scanner (bench_scan) and the floor (bench_scan_floor: getdents64 and fstatat
# on a pool of threads, no output) on 1, 2, 4, 8 and all the processors' threads (counts above the
# number of processors left out), the scanner on its default threads, and
# `mtree -c -x -k size,time -p TREE`. Every time is a median, every peak the largest of its runs:
#   scan (TREE): kavrel S s, mtree M s, ratio R          the scanner on its default threads
#   scan threads (TREE): 1 T1 s, 2 T2 s, ... all TN s    the scanner on each count
#   scan floor (TREE): 1 F1 s, ... all FN s              the floor on each count
#   scan over floor (TREE): 1 T1/F1, ... all TN/FN
#   scan peak memory (TREE): ...                         of each of them
#   scan memory by threads (TREE): 1 P1 MiB, ... 64 P MiB   one run of the scanner on each count
#   scan stop (TREE): 1 S1 ms, ... all SN ms             from a stop asked for to the scan's end
# When the page cache can be dropped (root), COLD_RUNS rounds (default 3) follow with the cache
# dropped before every run, printed as "scan cold ..." lines. Last, the scanner with and without its
# progress window (bench_scan_window, WINDOW_ROUNDS rounds; on the offscreen platform when there is
# no display) over the /usr-shaped tree.
set -eu
build=$(cd "$1" && pwd)
given=${2:-}
runs=${RUNS:-5}
cold_runs=${COLD_RUNS:-3}
bench="$build/bench/bench_scan"
floor="$build/bench/bench_scan_floor"
million="$build/bench/bench_million"
for program in "$bench" "$floor" "$million"; do
  [ -x "$program" ] || { echo "scan.sh: $program is not built" >&2; exit 1; }
done
command -v mtree >/dev/null 2>&1 || { echo "scan.sh: mtree is missing (Debian package mtree-netbsd)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kavrel-bench-scan-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
image="$work/C.~kv"

cores=$(nproc)
default=$("$bench" threads)
counts=""
for n in 1 2 4 8; do
  if [ "$n" -lt "$cores" ]; then counts="$counts $n"; fi
done
counts="$counts $cores"
label() { [ "$1" -eq "$cores" ] && echo all || echo "$1"; }

# Whether the page cache can be dropped; drop() drops it.
drop() { sync; echo 3 >/proc/sys/vm/drop_caches; }
can_drop=no
if (drop) 2>/dev/null; then can_drop=yes; fi

# One measured run, its "seconds peak_kib" added to the file $1.
run() {
  out=$1; shift
  "$bench" measure "$@" | awk '{ print $2, $4 }' >>"$out"
}
median() {  # of the first column of a file
  awk '{ print $1 }' "$1" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
peak() { awk '{ print $2 }' "$1" | sort -n | tail -1; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

# rounds TREE PREFIX N [cold]: N rounds of every program on TREE, figures in $work/PREFIX.*.
rounds() {
  tree=$1 prefix=$2 n=$3 cold=${4:-}
  for c in $counts; do : >"$work/$prefix.kavrel.$c"; : >"$work/$prefix.floor.$c"; done
  : >"$work/$prefix.kavrel.$default"
  : >"$work/$prefix.mtree"
  i=0
  while [ "$i" -lt "$n" ]; do
    for c in $counts; do
      [ -z "$cold" ] || drop
      run "$work/$prefix.kavrel.$c" "$bench" "$tree" "$image" "$c"
      [ -z "$cold" ] || drop
      run "$work/$prefix.floor.$c" "$floor" "$tree" "$c"
    done
    case " $counts " in
      *" $default "*) ;;
      *) [ -z "$cold" ] || drop; run "$work/$prefix.kavrel.$default" "$bench" "$tree" "$image" "$default" ;;
    esac
    [ -z "$cold" ] || drop
    run "$work/$prefix.mtree" mtree -c -x -k size,time -p "$tree"
    i=$((i + 1))
  done
}

# report NAME PREFIX WORD: the lines of one set of rounds ("scan", or "scan cold").
report() {
  name=$1 prefix=$2 word=$3
  ks=$(median "$work/$prefix.kavrel.$default"); ms=$(median "$work/$prefix.mtree")
  awk -v w="$word" -v t="$name" -v k="$ks" -v m="$ms" -v d="$default" -v c="$cores" 'BEGIN {
    printf "%s (%s): kavrel %.3f s, mtree %.3f s, ratio %.2f; %d threads (the default) on %d processors\n",
           w, t, k, m, (m > 0 ? k / m : 0), d, c }'
  threads="" floors="" over="" kpeaks="" fpeaks=""
  for c in $counts; do
    k=$(median "$work/$prefix.kavrel.$c"); f=$(median "$work/$prefix.floor.$c"); l=$(label "$c")
    threads="$threads${threads:+, }$l $k s"
    floors="$floors${floors:+, }$l $f s"
    over="$over${over:+, }$l $(awk -v k="$k" -v f="$f" 'BEGIN { printf "%.2f", (f > 0 ? k / f : 0) }')"
    kpeaks="$kpeaks${kpeaks:+, }$l $(mib "$(peak "$work/$prefix.kavrel.$c")")"
    fpeaks="$fpeaks${fpeaks:+, }$l $(mib "$(peak "$work/$prefix.floor.$c")")"
  done
  echo "$word threads ($name): $threads"
  echo "$word floor ($name): $floors"
  echo "$word over floor ($name): $over (all = $cores threads)"
  echo "$word peak memory ($name): kavrel $kpeaks MiB; floor $fpeaks MiB;" \
       "mtree $(mib "$(peak "$work/$prefix.mtree")") MiB"
}

# measure_tree NAME TREE: every figure of one tree.
measure_tree() {
  name=$1 tree=$2
  "$bench" "$tree" "$image" >/dev/null
  "$floor" "$tree" "$cores" >/dev/null
  mtree -c -x -k size,time -p "$tree" >/dev/null
  echo "image of $name: $(wc -l <"$image") lines, $(grep -c '^Directory of ' "$image") folders"
  rounds "$tree" warm "$runs"
  report "$name" warm scan
  memory=""
  for c in 1 2 4 8 "$cores" 32 64; do
    : >"$work/memory"
    run "$work/memory" "$bench" "$tree" "$image" "$c"
    memory="$memory${memory:+, }$c $(mib "$(peak "$work/memory")") MiB"
  done
  echo "scan memory by threads ($name): $memory"
  # The record of attributes, written in the same pass: off and on in turn, on the default threads.
  : >"$work/attrs.off"; : >"$work/attrs.on"
  i=0
  while [ "$i" -lt "$runs" ]; do
    KAVREL_BENCH_ATTRIBUTES=0 run "$work/attrs.off" "$bench" "$tree" "$image" "$default"
    KAVREL_BENCH_ATTRIBUTES=1 run "$work/attrs.on" "$bench" "$tree" "$image" "$default"
    i=$((i + 1))
  done
  off=$(median "$work/attrs.off"); on=$(median "$work/attrs.on")
  awk -v t="$name" -v a="$off" -v b="$on" -v p="$(mib "$(peak "$work/attrs.on")")" -v d="$default" 'BEGIN {
    printf "scan attributes (%s): off %.3f s, on %.3f s, ratio %.2f (goal at most 1.1); peak memory on %s MiB; %d threads\n",
           t, a, b, (a > 0 ? b / a : 0), p, d }'
  stops=""
  for c in $counts; do
    ms=$("$bench" stop "$tree" "$image" "$c" 100 2>/dev/null | awk '{ print $2 " ms" }') || ms="ended first"
    stops="$stops${stops:+, }$(label "$c") $ms"
  done
  echo "scan stop ($name), asked 0.1 s into the scan, to the end of the clean-up: $stops"
  if [ "$can_drop" = yes ]; then
    rounds "$tree" cold "$cold_runs" cold
    report "$name" cold "scan cold"
  fi
}

echo "scan: $runs rounds of each, $cold_runs with a cold cache; load $(cut -d' ' -f1-3 /proc/loadavg)"
[ "$can_drop" = yes ] || echo "scan cold: not measured: the page cache cannot be dropped here (it needs root)"
if [ -n "$given" ]; then
  [ -d "$given" ] || { echo "scan.sh: $given is not a folder" >&2; exit 1; }
  measure_tree "$given" "$given"
  usr=$given
else
  entries=${SCAN_MILLION_ENTRIES:-1000000}
  "$million" generate "$work/million" "$entries" >/dev/null
  measure_tree "million, $entries entries" "$work/million"
  rm -rf "$work/million"
  usr="$work/usr"
  made=$("$bench" generate "$usr" | awk '{ print $2 }')
  measure_tree "usr, $made entries" "$usr"
fi
echo "scan: load at the end $(cut -d' ' -f1-3 /proc/loadavg)"

window="$build/bench/bench_scan_window"
if [ -x "$window" ]; then
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
  fi
  "$window" "$usr" "${WINDOW_ROUNDS:-5}" 2>/dev/null | sed 's/^/  /; s/^  scan window/scan window/'
fi
