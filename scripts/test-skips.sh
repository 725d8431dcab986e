#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# After ctest: how many tests were skipped, and each one's reason as the test gave it (tests that
# need what this machine cannot give, mount or user namespaces for instance, skip rather than fail).
# Usage: scripts/test-skips.sh BUILD_DIR
set -eu
log="$1/Testing/Temporary/LastTest.log"
[ -r "$log" ] || exit 0
awk '
  /^[0-9]+\/[0-9]+ Test: / { test = $3; split($1, n, "/"); total = n[2]; next }
  /: Skipped$/ { reading = 1; reason = ""; next }
  reading && /^\[  SKIPPED \]/ {
    reading = 0
    skipped++
    lines[skipped] = "  " test ": " (reason == "" ? "(no reason given)" : reason)
    next
  }
  reading && /^Google Test trace:/ { reading = 2; next }
  reading == 1 { reason = reason (reason == "" ? "" : " ") $0 }
  END {
    if (skipped == 0) { printf "Skipped: 0 of %d tests.\n", total; exit }
    printf "Skipped: %d of %d tests, each for what this machine cannot give:\n", skipped, total
    for (i = 1; i <= skipped; i++) print lines[i]
  }' "$log"
