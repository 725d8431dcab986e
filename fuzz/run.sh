#!/bin/sh
# Runs every fuzz target for a bounded time, from its seed corpus (fuzz/corpus/<target>, in git)
# and its work corpus (fuzz/corpus-work/<target>, outside git). Crashes land in
# fuzz/corpus-work/artifacts/<target>/; keep each one, once fixed, in fuzz/regressions/<target>/.
# Usage: fuzz/run.sh BUILD_DIR [SECONDS_PER_TARGET]   (default 60)
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
seconds=${2:-${FUZZ_SECONDS:-60}}
[ -n "$seconds" ] || seconds=60
status=0
summary=""
for target in merge text_compare settings name_mapping; do
  exe="$build/fuzz/fuzz_$target"
  if [ ! -x "$exe" ]; then
    echo "fuzz_$target: not built" >&2
    status=1
    continue
  fi
  work="$here/corpus-work/$target"
  artifacts="$here/corpus-work/artifacts/$target"
  seeds="$here/corpus/$target"
  mkdir -p "$work" "$artifacts" "$seeds"
  logfile="$here/corpus-work/$target.out"
  echo "== fuzz_$target, $seconds s"
  "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" "$seeds" >"$logfile" 2>&1
  rc=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$logfile" | tail -n 1)
  cov=$(grep -o 'cov: [0-9]*' "$logfile" | tail -n 1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "$logfile" | tail -n 1 | cut -d' ' -f2)
  corpus=$(ls "$work" | wc -l)
  if [ "$rc" -ne 0 ]; then
    status=1
    echo "fuzz_$target FAILED (exit $rc); the report:"
    grep -E 'ERROR|SUMMARY|==[0-9]+==|runtime error|: .*\\n|^merge:|^text compare:|^settings:|^name mapping:|artifact' "$logfile" | head -n 20
  fi
  line="fuzz_$target: ${runs:-?} runs, cov ${cov:-?}, ft ${ft:-?}, corpus $corpus, exit $rc"
  echo "$line"
  summary="$summary$line
"
done
echo "== summary"
printf '%s' "$summary"
exit $status
