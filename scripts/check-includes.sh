#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The layering holds because each library's include path holds only the folders it may use. A
# quoted #include with a ".." in it would find a header beside the file, or behind a folder link of
# the include path, and so reach any layer: none may have one. Prints each such line as FILE:LINE:
# and exits with status 1 when there is one.
# Usage: scripts/check-includes.sh
set -eu
cd "$(dirname "$0")/.."
if [ -d .git ] || [ -f .git ]; then
  files=$(git ls-files --cached --others --exclude-standard '*.cpp' '*.h')
else
  files=$(find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi
# shellcheck disable=SC2086
climbing=$(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*/)?\.\./' $files | cut -d: -f1,2) || true
[ -z "$climbing" ] && exit 0
echo "Includes that climb out of a folder with \"..\" (name the header by its layer's folder):" >&2
echo "$climbing" | sed 's/$/:/' >&2
exit 1
