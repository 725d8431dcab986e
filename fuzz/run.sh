#!/bin/sh
# Runs fuzz targets for a bounded time each, from the seed corpus (fuzz/corpus/<target>, in git)
# and the work corpus (fuzz/corpus-work/<target>, outside git). Crashes land in
# fuzz/corpus-work/artifacts/<target>/; keep each one, once fixed, in fuzz/regressions/<target>/.
# Usage: fuzz/run.sh BUILD_DIR [SECONDS_PER_TARGET [TARGET ...]]   (default 60 s, every target)
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
seconds=${2:-${FUZZ_SECONDS:-60}}
[ -n "$seconds" ] || seconds=60
[ $# -ge 2 ] && shift 2 || shift $#
targets=${*:-merge text_compare settings name_mapping}
# The targets write their files into a scratch folder under TMPDIR; memory spares the disk.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  TMPDIR=/dev/shm
  export TMPDIR
fi
status=0
summary=""
for target in $targets; do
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
  extra=""
  # Qt keeps every settings file it has read in a cache of its own, so each run ends with more
  # memory held than it began with, and libFuzzer would search for leaks after every input (four
  # times the cost). The settings tests run under LeakSanitizer in the sanitizer build instead.
  [ "$target" = settings ] && extra="-detect_leaks=0"
  echo "== fuzz_$target, $seconds s"
  start=$(date +%s)
  # shellcheck disable=SC2086
  "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 $extra \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" "$seeds" >"$logfile" 2>&1
  rc=$?
  elapsed=$(( $(date +%s) - start ))
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$logfile" | tail -n 1)
  cov=$(grep -o 'cov: [0-9]*' "$logfile" | tail -n 1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "$logfile" | tail -n 1 | cut -d' ' -f2)
  corpus=$(find "$work" -type f | wc -l)
  if [ "$rc" -ne 0 ]; then
    status=1
    echo "fuzz_$target FAILED (exit $rc); the report:"
    grep -E 'ERROR|SUMMARY|runtime error|^merge:|^text compare:|^settings:|^name mapping:|artifact' "$logfile" | head -n 20
  fi
  line="fuzz_$target: ${runs:-?} runs, cov ${cov:-?}, ft ${ft:-?}, corpus $corpus, ${elapsed} s, exit $rc"
  echo "$line"
  summary="$summary$line
"
done
echo "== summary"
printf '%s' "$summary"
exit $status
