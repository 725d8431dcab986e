#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the house style of the C++ sources: every file is exactly as clang-format lays it out with
# the project's .clang-format, and no line is longer than its ColumnLimit (columns counted as
# characters, which clang-format counts differently for non-ASCII text). Prints what differs and
# exits with status 1 when a file is not formatted. Format a file with `clang-format -i FILE`.
# Usage: scripts/check-style.sh
set -eu
cd "$(dirname "$0")/.."
limit=$(sed -n 's/^ColumnLimit: *\([0-9][0-9]*\).*/\1/p' .clang-format)
if [ -d .git ] || [ -f .git ]; then
  files=$(git ls-files --cached --others --exclude-standard '*.cpp' '*.h')
else
  files=$(find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi
status=0
if ! command -v clang-format >/dev/null 2>&1; then
  echo "clang-format is not installed (scripts/install-deps.sh installs it)." >&2
  exit 1
fi
# shellcheck disable=SC2086
if ! clang-format --dry-run -Werror $files; then
  echo "The files above are not as .clang-format lays them out: run clang-format -i on them." >&2
  status=1
fi
# shellcheck disable=SC2086
long=$(LC_ALL=C.UTF-8 grep -nE "^.{$((limit + 1)),}" $files | cut -d: -f1,2) || true
if [ -n "$long" ]; then
  echo "Lines longer than $limit columns (the ColumnLimit of .clang-format):" >&2
  echo "$long" | sed 's/$/:/' >&2
  status=1
fi
exit $status
