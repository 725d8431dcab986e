#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The one rule of the house style that the build checks: no line of the C++ sources is longer than
# the ColumnLimit of .clang-format (columns counted as characters). Prints each longer line as
# FILE:LINE: and exits with status 1 when there is one. The rest of the style is clang-format's:
# run `git clang-format` on what you change.
# Usage: scripts/check-style.sh
set -eu
cd "$(dirname "$0")/.."
limit=$(sed -n 's/^ColumnLimit: *\([0-9][0-9]*\).*/\1/p' .clang-format)
if [ -d .git ] || [ -f .git ]; then
  files=$(git ls-files --cached --others --exclude-standard '*.cpp' '*.h')
else
  files=$(find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi
# shellcheck disable=SC2086
long=$(LC_ALL=C.UTF-8 grep -nE "^.{$((limit + 1)),}" $files | cut -d: -f1,2) || true
[ -z "$long" ] && exit 0
echo "Lines longer than $limit columns (the ColumnLimit of .clang-format):" >&2
echo "$long" | sed 's/$/:/' >&2
exit 1
