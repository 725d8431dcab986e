#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the README's set-up on a really fresh machine: a minimal Debian 12 root (debootstrap
# --variant=minbase, plus git), this repository's HEAD cloned into /root/kavrel there, and the
# README's set-up commands run in it one after the other as root, in a chroot of a mount and PID
# namespace of its own. Prints each command, its time and its exit status; each command's whole
# output is kept in WORK/NAME.out.
# Usage: scripts/fresh-debian-check.sh [WORK]   (as root; WORK defaults to /var/tmp/kavrel-fresh)
# The minimal root is built once into WORK/base and copied to WORK/root for every run, so that each
# run starts from the same fresh system; FRESH_BASE=1 builds it again. MIRROR is the package mirror
# (default: the first Debian mirror of this machine's apt sources). JOBS, when set, reaches make.
# The root has no display: a run command that builds and then has kavrel say so counts as a success.
# Then the package: make deb in that root, and the package installed with apt-get into a second
# fresh copy of the minimal root (WORK/package-root), where a whole kavrel-cli cycle runs on a
# small tree, man kavrel-cli renders and bash completes "kavrel-cli wa" to "kavrel-cli watch".
# Exit status: 0 when every command succeeded, else 1.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-/var/tmp/kavrel-fresh}
suite=bookworm

if [ "$(id -u)" != 0 ]; then
  echo "fresh-debian-check.sh: needs root (debootstrap, chroot, mounts)." >&2
  exit 1
fi
command -v debootstrap >/dev/null 2>&1 || "$here/scripts/install-deps.sh" debootstrap

# The set-up commands: the lines of the README's first sh block after "## Set-up", comments cut.
commands=$(awk '/^## Set-up/ { section = 1 } section && /^```sh/ { block = 1; next }
                block && /^```/ { exit } block { sub(/[ \t]*#.*/, ""); if ($0 != "") print }' "$here/README.md")
if [ -z "$commands" ]; then
  echo "fresh-debian-check.sh: no set-up commands found in README.md" >&2
  exit 1
fi

if [ -z "${MIRROR:-}" ]; then
  # Comments left out (they may name another mirror); a URI that ends in /debian, not /debian-security.
  MIRROR=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null |
    sed 's/#.*//' | grep -oE 'https?://[^[:space:]]*/debian/?([[:space:]]|$)' | head -n 1 | tr -d '[:space:]') || true
  MIRROR=${MIRROR:-http://deb.debian.org/debian}
fi

mkdir -p "$work"
if [ -n "${FRESH_BASE:-}" ] || [ ! -x "$work/base/usr/bin/git" ]; then
  rm -rf "$work/base" "$work/base.tmp"
  echo "== debootstrap --variant=minbase --include=git $suite ($MIRROR)"
  start=$(date +%s)
  debootstrap --variant=minbase --include=git "$suite" "$work/base.tmp" "$MIRROR" >"$work/debootstrap.out" 2>&1 || {
    echo "debootstrap failed; see $work/debootstrap.out" >&2
    exit 1
  }
  mv "$work/base.tmp" "$work/base"
  echo "   $(( $(date +%s) - start )) s"
fi

rm -rf "$work/root"
cp -a "$work/base" "$work/root"
cp /etc/resolv.conf "$work/root/etc/resolv.conf"
commit=$(git -C "$here" rev-parse HEAD)
git clone -q --no-hardlinks "$here" "$work/root/root/kavrel"
git -C "$work/root/root/kavrel" checkout -q "$commit"
echo "== fresh root $work/root: Debian $(cat "$work/root/etc/debian_version"), $(chroot "$work/root" dpkg-query -W -f='.\n' | wc -l) packages, commit $(git -C "$here" log -1 --format='%h %s' "$commit")"
for tool in make g++ cmake xdg-open; do
  chroot "$work/root" sh -c "command -v $tool >/dev/null" || echo "   not there yet: $tool"
done

# Runs one command in the fresh root as root, with a clean environment and no display. The root is
# bound over itself so that it is a mount point, as the root of a machine is.
# ROOT (default WORK/root) is the root to run in.
run_in_root() {
  unshare --mount --pid --fork sh -c '
    root=$1; shift
    mount --bind "$root" "$root"
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    mount -t sysfs -o ro sysfs "$root/sys"
    mount -t tmpfs tmpfs "$root/tmp"
    exec chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin ${JOBS:+JOBS=$JOBS} \
      /bin/sh -c "cd /root/kavrel 2>/dev/null || cd /root; $*"' run_in_root "${ROOT:-$work/root}" "$@"
}

# A whole cycle of the installed kavrel-cli on a small tree, its manual page and its completion.
package_check='set -e
mkdir -p /tmp/tree/etc /tmp/work /tmp/config && echo one >/tmp/tree/etc/conf && cd /tmp/work
export XDG_CONFIG_HOME=/tmp/config
kavrel-cli --version
kavrel-cli drive set C /tmp/tree && kavrel-cli watch add /tmp/tree/etc/conf && kavrel-cli before
echo two >>/tmp/tree/etc/conf && mkdir /tmp/tree/new && echo x >/tmp/tree/new/file
rc=0; kavrel-cli --exit-code after setup || rc=$?; [ $rc = 3 ]
grep -q "new" setup.log && grep -q "two" setup.log
MANPAGER=cat MANWIDTH=80 man kavrel-cli | grep -q "EXIT STATUS"
completed=$(bash -c ". /usr/share/bash-completion/bash_completion; _completion_loader kavrel-cli;
  COMP_WORDS=(kavrel-cli wa); COMP_CWORD=1; _kavrel_cli; echo \"\${COMPREPLY[*]}\"")
echo "kavrel-cli wa<TAB>: $completed"; [ "$completed" = watch ]'

status=0
n=0
summary=""
# Runs one command (in ROOT when set), says its time and result, and keeps them for the summary.
step() {
  n=$((n + 1))
  out="$work/command-$n.out"
  echo "== ${2:-$1}"
  start=$(date +%s)
  rc=0
  run_in_root "$1" >"$out" 2>&1 </dev/null || rc=$?
  seconds=$(( $(date +%s) - start ))
  result="exit status $rc"
  if [ "$rc" = 0 ]; then
    result="$result, done"
  elif grep -q "needs a display" "$out" && grep -q "kavrel-cli is built at" "$out"; then
    result="$result: built, and kavrel said it has no display here, as it should"
  else
    result="$result, FAILED"
    status=1
  fi
  echo "   $seconds s, $result; last lines of $out:"
  tail -n 6 "$out" | sed 's/^/   | /'
  summary="$summary${2:-$1}: $seconds s, $result\n"
}
echo "$commands" | {
  while IFS= read -r command; do
    step "$command"
  done
  step "./make.sh deb"
  deb=$(ls "$work/root/root/kavrel"/kavrel_*_amd64.deb 2>/dev/null | head -n 1)
  if [ -n "$deb" ]; then
    rm -rf "$work/package-root"
    cp -a "$work/base" "$work/package-root"
    cp /etc/resolv.conf "$work/package-root/etc/resolv.conf"
    cp "$deb" "$work/package-root/root/"
    ROOT="$work/package-root"
    export ROOT
    step "apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y ./$(basename "$deb") man-db bash-completion"
    echo "   installed: $(chroot "$ROOT" dpkg-query -W -f='.\n' | wc -l) packages in the root (were $(chroot "$work/base" dpkg-query -W -f='.\n' | wc -l))"
    step "$package_check" "kavrel-cli cycle, man kavrel-cli, kavrel-cli wa<TAB>"
  else
    echo "== no kavrel_*_amd64.deb was built; the package is not checked"
    status=1
  fi
  echo "== summary"
  printf "$summary"
  exit $status
}
