#!/bin/sh
# The text file comparison against GNU diff on a watched file and its copy of 30,000 lines, 10% of
# them changed, and beside it the plain search from the first line for every line of the copy.
# kavrel's time is that of the comparison inside the process (log opened, compared, committed);
# diff's is its whole process. Medians of alternating runs. Then the peak memory of comparing a
# watched file of TEXT_MEMORY_MIB MiB (default 1024) with its copy, against the file's size.
# Usage: bench/text.sh BUILD_DIR [ignored...]
set -eu
. "$(dirname "$0")/common.sh"
build=$(cd "$1" && pwd)
bench="$build/bench/bench_text"
runs=${TEXT_RUNS:-9}
work=$(mktemp -d "${TMPDIR:-/tmp}/kavrel-text-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

echo "files: $("$bench" generate "$work" "${TEXT_LINES:-30000}")"

# The child prints "seconds logBytes", then measure prints "wall peakKiB".
alternate_with_diff text "$work/copy.txt" "$work/watched.txt"
slot1=$("$bench" slot1 "$work" | awk '{ print $1 }')
if cmp -s "$work/text.log" "$work/slot1.log"; then same="same log"; else same="LOGS DIFFER"; fi

kavrel=$(awk '{ print $1 }' "$work/kavrel.txt" | median)
whole=$(awk '{ print $3 }' "$work/kavrel.txt" | median)
diff=$(awk '{ print $1 }' "$work/diff.txt" | median)
awk -v k="$kavrel" -v d="$diff" -v s="$slot1" -v same="$same" \
  'BEGIN { printf "text: kavrel %.4f s, diff %.4f s, ratio %.2f (search from the first line: %.3f s, %s)\n", k, d, k / d, s, same }'
echo "text: kavrel as a whole process (start-up included) $whole s; $runs runs each"

# Memory: a large watched file and its copy, compared once in a process of its own.
mib=${TEXT_MEMORY_MIB:-1024}
rm -f "$work"/*.txt "$work"/*.log
echo "large files: $("$bench" large "$work" "$mib")"
size=$(stat -c %s "$work/watched.txt")
peak=$("$bench" measure "$bench" text "$work" | awk '{ print $2 }')
awk -v s="$size" -v p="$peak" \
  'BEGIN { printf "text memory: watched file %.0f MiB, peak %.0f MiB, %.2f x its size\n", s / 1048576, p / 1024, p * 1024 / s }'
