#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# make for a fresh machine: installs make and the other missing Debian packages, then runs make
# with these arguments (./make.sh run, ./make.sh test JOBS=4, ...).
set -eu
cd "$(dirname "$0")"
scripts/install-deps.sh
exec make "$@"
