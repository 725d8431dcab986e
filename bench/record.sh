#!/bin/sh
# The recorder (kavrel-record) on a tmpfs of its own, so that nothing else the machine does enters
# its journal:
# - events/s: writers make, write, rename and remove files at full speed while it records; the
#   changes it journalled (all of them, and no overflow of the kernel's queue, or it did not keep
#   up) per second, and its processor time;
# - memory: its peak resident size over that run and one over paths of about 900 bytes;
# - setup slowdown: dpkg installing a package of RECORD_FILES (3,000) small files into a root on
#   that tmpfs, and on an ext4 of its own (an image file loop-mounted), timed with and without
#   recording (medians of alternating runs; each install is purged again, the machine's own dpkg
#   is not touched).
# It needs root (fanotify marks whole file systems with CAP_SYS_ADMIN, and the tmpfs is mounted):
# otherwise each line says why, and the benchmark goes on.
# Usage: bench/record.sh BUILD_DIR [ignored...]
set -eu
. "$(dirname "$0")/common.sh"
build=$(cd "$1" && pwd)
bench="$build/bench/bench_record"
recorder="$build/kavrel-record"
seconds=${RECORD_SECONDS:-3}
writers=${RECORD_WRITERS:-3}
runs=${RECORD_RUNS:-9}
files=${RECORD_FILES:-3000}

skip() {
  echo "record: events/s: not measured: $1"
  echo "record: setup slowdown: not measured: $1"
  exit 0
}
[ "$(id -u)" = 0 ] || skip "it needs root (fanotify marks a whole file system only with CAP_SYS_ADMIN)"
[ -x "$recorder" ] || skip "$recorder is not built"

work=$(mktemp -d "${TMPDIR:-/tmp}/kavrel-record-XXXXXX")
drive="$work/drive"
mkdir "$drive"
mounted=0
cleanup() {
  if [ "$mounted" = 1 ]; then umount -l "$drive" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT INT TERM
if ! why=$(mount -t tmpfs -o size=512m kavrel-bench "$drive" 2>&1); then skip "no tmpfs can be mounted: $why"; fi
mounted=1

echo "record: machine load $(uptime | sed 's/.*load average: //') (1, 5, 15 minutes)"

# One run of the writers: "made N journalled N overflow N seconds S cpu S peakKiB K", or why the
# recorder refused.
events() {
  rm -rf "${drive:?}"/* "$work/journal"
  "$bench" events "$recorder" "$drive" "$work/journal" "$seconds" "$writers" "$1" || return 1
  rm -f "$work/journal"
}
short=$(events 1) || skip "the recorder refused: ${short#refused }"
long=$(events 8) || skip "the recorder refused: ${long#refused }"
echo "$short" | awk -v s="$seconds" -v w="$writers" '{
  made = $2; journalled = $4; lost = $6; cpu = $10
  kept = journalled == made && lost == 0
  printf "record: events/s %.0f (goal 200,000): %d of %d changes journalled in %s s by %d writers, %s; ", \
    journalled / s, journalled, made, s, w, kept ? "none lost" : "SOME LOST (the queue overflowed " lost " times)"
  printf "the recorder used %.2f s of processor time, %.0f changes a processor second\n", cpu, journalled / cpu
}'
printf '%s\n%s\n' "$short" "$long" | awk '
  { peak[NR] = $12 }
  END { printf "record: memory peak %.1f MiB, %.1f MiB over paths of about 900 bytes (goal 32 MiB)\n", peak[1] / 1024, peak[2] / 1024 }'

# The package: RECORD_FILES files of 200 bytes in folders of 100.
pkg="$work/pkg"
mkdir -p "$pkg/DEBIAN"
cat >"$pkg/DEBIAN/control" <<EOF
Package: kavrel-bench-files
Version: 1.0
Architecture: all
Maintainer: Kavrel benchmark <bench@localhost>
Description: small files for the recorder's benchmark
EOF
awk -v n="$files" -v root="$pkg/usr/share/kavrel-bench" 'BEGIN {
  line = sprintf("%199s", "")
  for (i = 0; i < n; i++) {
    if (i % 100 == 0) { folder = root "/f" int(i / 100); system("mkdir -p " folder) }
    print line > (folder "/file" i); close(folder "/file" i)
  }
}'
dpkg-deb -Zgzip --root-owner-group --build "$pkg" "$work/files.deb" >/dev/null

# dpkg -i into a root on the drive (timed), then purged there again; $2: the recorder or "-".
install_once() {
  root="$1/root"
  rm -rf "${root:?}"
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  : >"$root/var/lib/dpkg/status"
  : >"$root/var/lib/dpkg/available"
  line=$("$bench" run "$2" "$work/journal" "$1" -- dpkg --root="$root" --log=/dev/null -i "$work/files.deb")
  dpkg --root="$root" --log=/dev/null -P kavrel-bench-files >/dev/null
  rm -f "$work/journal"
  echo "$line" | awk '{ print $2 }'
}
# The slowdown of installing onto a drive: "$1" names it in the line.
slowdown() {
  : >"$work/with.txt"
  : >"$work/without.txt"
  install_once "$2" - >/dev/null # the first install warms the caches
  i=0
  while [ "$i" -lt "$runs" ]; do
    install_once "$2" - >>"$work/without.txt"
    install_once "$2" "$recorder" >>"$work/with.txt"
    i=$((i + 1))
  done
  with=$(median <"$work/with.txt")
  without=$(median <"$work/without.txt")
  awk -v a="$with" -v b="$without" -v n="$files" -v r="$runs" -v on="$1" 'BEGIN {
    printf "record: setup slowdown %.2f (goal 1.1): dpkg -i of %d files onto %s, %.3f s recorded, %.3f s not; medians of %d runs each\n", a / b, n, on, a, b, r
  }'
}
slowdown "a tmpfs" "$drive"

# The same on a disk's file system: ext4 in an image file, loop-mounted (dpkg syncs each file).
disk="$work/disk"
mkdir "$disk"
if ! why=$(mkfs.ext4 -q -F "$work/disk.img" 512M 2>&1 && mount -o loop "$work/disk.img" "$disk" 2>&1); then
  echo "record: setup slowdown onto ext4: not measured: no loop-mounted ext4: $why"
  exit 0
fi
umount_disk() { umount -l "$disk" 2>/dev/null || true; }
trap 'umount_disk; cleanup' EXIT INT TERM
slowdown "ext4 (loop-mounted)" "$disk"
