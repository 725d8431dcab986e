#!/bin/sh
# Installs the Debian packages that building and testing Kavrel needs, only those that are missing.
# Usage: install-deps.sh [extra-package ...]
set -eu
# fonts-liberation: Liberation Sans has the widths of the face the windows are laid out for.
# xdg-utils: xdg-open is the default editor of the logs.
# qt6-base-private-dev: the UI tests queue input events as the window system does.
# xvfb, openbox, x11-utils: a UI test runs the windows on a real X server with a window manager.
# btrfs-progs: a test makes a btrfs file system with a subvolume on a loop device (mkfs.btrfs, btrfs).
# clang-format: a test checks that every C++ source is as .clang-format lays it out.
# libcctz-dev: local times of file times in a named time zone, without a lock per call.
packages="g++ cmake ninja-build make pkg-config libgtest-dev libgmock-dev qt6-base-dev qt6-base-private-dev libgl-dev fonts-liberation nlohmann-json3-dev libcctz-dev clang-format xdg-utils xvfb openbox x11-utils btrfs-progs $*"
missing=""
for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
if [ "$(id -u)" = 0 ]; then
  run=""
elif command -v sudo >/dev/null 2>&1; then
  run="sudo"
else
  echo "Missing packages:$missing; run this script as root or install sudo." >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
# Stale or unreachable package lists would only make the install fail later, less clearly.
# --error-on=any: a source that cannot be reached is an error too, not a warning with status 0.
if ! $run apt-get update -qq --error-on=any; then
  echo "install-deps.sh: apt-get update failed (see above), so$missing cannot be installed." >&2
  echo "Check the network and the sources in /etc/apt/sources.list*, then run this again." >&2
  exit 1
fi
# shellcheck disable=SC2086
$run apt-get install -y -qq --no-install-recommends $missing
