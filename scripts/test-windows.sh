#!/bin/sh
# Runs the Windows tests of a cross build under wine, in a fresh wine prefix of its own, with two
# drive letters bound (dosdevices links) to new temporary folders: K: is scanned, W: is the work
# folder. Usage: test-windows.sh BUILD_FOLDER
set -eu
build=$(cd "${1:-build-windows}" && pwd)
prefix="$build/wine-prefix"
# The folders' own names hold a character outside the BMP; the drives hide them from the tests.
drives=$(mktemp -d "${TMPDIR:-/tmp}/kavrel-wine-$(printf '\360\237\230\200')-XXXXXX")
mkdir "$drives/scanned" "$drives/work"

export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
# A zone with daylight saving time, for the test of local times.
export TZ=Europe/Berlin
export KAVREL_TEST_DRIVE=K KAVREL_TEST_WORK=W

cleanup() {
  wineserver -k 2>/dev/null || true
}
trap cleanup EXIT

rm -rf "$prefix"
wineboot --init >/dev/null 2>&1
wineserver -w
ln -s "$drives/scanned" "$prefix/dosdevices/k:"
ln -s "$drives/work" "$prefix/dosdevices/w:"
# One wine server for every test program, so that each starts in a moment.
wineserver -p

failed=0
# kavrel-cli.exe is shipped alone: it may need no DLL but the system's own.
for dll in $(x86_64-w64-mingw32-objdump -p "$build/kavrel-cli.exe" | sed -n 's/^[[:space:]]*DLL Name: //p'); do
  case $(echo "$dll" | tr 'A-Z' 'a-z') in
    kernel32.dll|advapi32.dll|shell32.dll|user32.dll|msvcrt.dll|ntdll.dll) ;;
    *) echo "kavrel-cli.exe needs $dll, which Windows does not bring" >&2; failed=1 ;;
  esac
done
for test in "$build"/tests/test_*.exe; do
  echo "== $(basename "$test")"
  if ! (cd "$drives/work" && wine "$test" --gtest_brief=1); then
    failed=1
  fi
done
if [ "$failed" = 0 ]; then
  rm -rf "$drives"
  echo "All Windows tests passed."
else
  echo "Windows tests failed; the drives are kept in $drives" >&2
fi
exit "$failed"
