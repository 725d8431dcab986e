# Shell pieces the benchmark scripts share; sourced, not run.

# The median of the numbers on standard input, one a line.
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Runs "$bench MODE $work" and "diff OLD NEW" alternately, $runs times each, both through
# "$bench measure". Each run adds one line: to $work/kavrel.txt the figures the mode prints, then
# measure's wall seconds and peak KiB; to $work/diff.txt diff's wall seconds and peak KiB.
alternate_with_diff() {
  : >"$work/kavrel.txt"
  : >"$work/diff.txt"
  i=0
  while [ "$i" -lt "$runs" ]; do
    BENCH_KEEP_OUTPUT=1 "$bench" measure "$bench" "$1" "$work" | tr '\n' ' ' >>"$work/kavrel.txt"
    echo >>"$work/kavrel.txt"
    "$bench" measure diff "$2" "$3" >>"$work/diff.txt"
    i=$((i + 1))
  done
}
