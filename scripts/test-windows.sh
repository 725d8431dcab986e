#!/bin/sh
# Runs the Windows tests of a cross build under wine, in a fresh wine prefix of its own, with two
# drive letters bound (dosdevices links) to new temporary folders: K: is scanned, W: is the work
# folder; N: is bound to a folder that is not there, a drive that is not ready.
# Usage: test-windows.sh BUILD_FOLDER
set -eu
build=$(cd "${1:-build-windows}" && pwd)
prefix="$build/wine-prefix"
# The folders' own names hold a character outside the BMP; the drives hide them from the tests.
drives=$(mktemp -d "${TMPDIR:-/tmp}/kavrel-wine-$(printf '\360\237\230\200')-XXXXXX")
mkdir "$drives/scanned" "$drives/work"

export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
# A zone with daylight saving time, for the test of local times.
export TZ=Europe/Berlin
export KAVREL_TEST_DRIVE=K KAVREL_TEST_WORK=W KAVREL_TEST_NOT_READY=N

console="kavrel-wine-$$"
xvfb="" wm=""
cleanup() {
  tmux -L "$console" kill-server 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  [ -z "$wm" ] || kill "$wm" 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT

# The window tests (test_windows_ui.exe) need an X display for wine: the one given (DISPLAY), else
# a virtual one of Xvfb's (KAVREL_XVFB_DISPLAY=N picks its number) with openbox as its window
# manager, when they are installed. Without a display the window tests skip with the reason.
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null 2>&1; then
  : > "$drives/display"
  Xvfb ${KAVREL_XVFB_DISPLAY:+":$KAVREL_XVFB_DISPLAY"} -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp \
    3> "$drives/display" >/dev/null 2>&1 &
  xvfb=$!
  i=0
  until [ -s "$drives/display" ] || [ $i -ge 100 ]; do i=$((i + 1)); sleep 0.05; done
  if [ -s "$drives/display" ]; then
    DISPLAY=":$(cat "$drives/display")"
    export DISPLAY
    if command -v openbox >/dev/null 2>&1; then
      openbox >/dev/null 2>&1 &
      wm=$!
    fi
  else
    echo "Xvfb did not start: the window tests are skipped" >&2
  fi
fi
[ -n "${DISPLAY:-}" ] || echo "No X display and no Xvfb: the window tests are skipped" >&2

rm -rf "$prefix"
wineboot --init >/dev/null 2>&1
# Wine gives names that begin with "." the hidden attribute; Windows gives them none.
wine reg add 'HKCU\Software\Wine' /v ShowDotFiles /d Y /f >/dev/null 2>&1
wineserver -w
ln -s "$drives/scanned" "$prefix/dosdevices/k:"
ln -s "$drives/work" "$prefix/dosdevices/w:"
ln -s "$drives/missing" "$prefix/dosdevices/n:"
# One wine server for every test program, so that each starts in a moment.
wineserver -p

failed=0
# The counts of the closing line: every test of the programs, and the checks of this script.
passes=0 failures=0 skips=0
count() {
  # $1: a test program's output, whose lines end in CR LF as a Windows program writes them. Failed:
  # those that ran and neither passed nor were skipped; a program that ended without its summary
  # counts as one failure.
  # A summary line may follow, on the same line, what wine itself wrote to the same stream.
  summary=$(tr -d '\r' < "$1")
  r=$(echo "$summary" | sed -n 's/^.*\[==========\] \([0-9]*\) tests\{0,1\} from .* ran\..*$/\1/p')
  n=$(echo "$summary" | sed -n 's/^.*\[  PASSED  \] \([0-9]*\) tests\{0,1\}\.$/\1/p')
  k=$(echo "$summary" | sed -n 's/^.*\[  SKIPPED \] \([0-9]*\) tests\{0,1\}[.,].*$/\1/p')
  if [ -z "$r" ] || [ -z "$n" ]; then
    failures=$((failures + 1))
    return
  fi
  passes=$((passes + n)) skips=$((skips + ${k:-0})) failures=$((failures + r - n - ${k:-0}))
}
# kavrel-cli.exe and kavrel.exe are shipped alone: they may need no DLL but the system's own.
dlls_ok=1
for program in kavrel-cli.exe kavrel.exe; do
  for dll in $(x86_64-w64-mingw32-objdump -p "$build/$program" | sed -n 's/^[[:space:]]*DLL Name: //p'); do
    case $program:$(echo "$dll" | tr 'A-Z' 'a-z') in
      *:kernel32.dll|*:advapi32.dll|*:shell32.dll|*:user32.dll|*:msvcrt.dll|*:ntdll.dll) ;;
      kavrel.exe:comctl32.dll|kavrel.exe:gdi32.dll) ;;
      *) echo "$program needs $dll, which Windows does not bring" >&2; failed=1; dlls_ok=0 ;;
    esac
  done
done
if [ "$dlls_ok" = 1 ]; then passes=$((passes + 1)); else failures=$((failures + 1)); fi
# The console tests (ConsoleTest.*) need a console: they run in a tmux pane below.
for test in "$build"/tests/test_*.exe; do
  echo "== $(basename "$test")"
  if ! (cd "$drives/work" && wine "$test" --gtest_brief=1 --gtest_filter=-ConsoleTest.*) > "$drives/output" 2>&1; then
    failed=1
  fi
  cat "$drives/output"
  count "$drives/output"
done
# Ctrl-C at a console. In a tmux pane wine gives kavrel-cli.exe a console, on which it draws its
# status line; Ctrl-C during the listing of 60,000 files stops it: the image being written is
# discarded, and the program ends with the status of a console program stopped so (0xC000013A,
# 58 as a shell sees it).
echo "== Ctrl-C at the console"
tree="$drives/scanned"
work="$drives/work"
rm -rf "$tree"/* "$work"/*
(cd "$tree" && awk 'BEGIN { for (a = 1; a <= 150; a++) for (b = 1; b <= 20; b++) print "T/d" a "/e" b }' |
  xargs mkdir -p &&
  awk 'BEGIN { for (a = 1; a <= 150; a++) for (b = 1; b <= 20; b++) for (c = 1; c <= 20; c++)
    print "T/d" a "/e" b "/f" c }' | xargs touch)
cli="$build/kavrel-cli.exe"
wine "$cli" set Options Disks K </dev/null >/dev/null 2>&1
tmux -L "$console" new-session -d -x 120 -y 10 \
  "cd '$work' && wine '$cli' --threads 1 before; echo \$? > '$drives/status'; sleep 600"
pane() { tmux -L "$console" capture-pane -p; }
i=0
until pane | grep -q 'K:\\T'; do
  i=$((i + 1)); [ $i -le 600 ] || break; sleep 0.05
done
seen=$(pane | grep -c 'K:\\T' || true)
tmux -L "$console" send-keys C-c
i=0
until [ -s "$drives/status" ]; do
  i=$((i + 1)); [ $i -le 1200 ] || break; sleep 0.05
done
status=$(cat "$drives/status" 2>/dev/null || echo none)
screen=$(pane)
tmux -L "$console" kill-server 2>/dev/null || true
left=$(ls -A "$work")
if [ "$seen" -ge 1 ] && [ "$status" = 58 ] && echo "$screen" | grep -q "interrupted; the disk image being written was discarded" &&
   [ -z "$left" ]; then
  echo "[  PASSED  ] the status line was drawn, Ctrl-C stopped the listing and left nothing behind"
  passes=$((passes + 1))
else
  echo "[  FAILED  ] status line seen: $seen; status: $status; left in the working folder: $left; screen:" >&2
  echo "$screen" >&2
  failed=1
  failures=$((failures + 1))
fi

# Closing the console window. The console runs the system's control routine on a thread of each
# program attached to it, with the event CTRL_CLOSE_EVENT (wine's console does not when its window
# is closed; the helper does as Windows' does): the listing is stopped as by Ctrl-C, the image being
# written is discarded, and nothing is left behind.
echo "== Closing the console window"
rm -rf "${work:?}"/*
rm -f "$drives/status"
(cd "$work" && wine "$cli" --threads 1 before </dev/null > "$drives/output" 2>&1 && s=0 || s=$?; echo "$s" > "$drives/status") &
i=0
until ls -A "$work" | grep -q 'part~$'; do
  i=$((i + 1)); [ $i -le 1200 ] || break; sleep 0.01
done
wine "$build/tests/kavrel_test_console_event.exe" 2 kavrel-cli.exe </dev/null > /dev/null 2>&1 || true
i=0
until [ -s "$drives/status" ]; do
  i=$((i + 1)); [ $i -le 1200 ] || break; sleep 0.05
done
status=$(cat "$drives/status" 2>/dev/null || echo none)
left=$(ls -A "$work")
if [ "$status" = 58 ] && grep -q "interrupted; the disk image being written was discarded" "$drives/output" &&
   [ -z "$left" ]; then
  echo "[  PASSED  ] closing the console stopped the listing and left nothing behind"
  passes=$((passes + 1))
else
  echo "[  FAILED  ] status: $status; left in the working folder: $left; the run said:" >&2
  cat "$drives/output" >&2
  failed=1
  failures=$((failures + 1))
fi

# A time zone changed between Before Setup and After Setup. Wine gives a program the zone of the
# TZ it was started with (a program started by another gets that one's), so each run is started
# here: After Setup lists in the zone of Before Setup, logs the one file that changed and says why.
echo "== A time zone changed between Before Setup and After Setup"
rm -rf "${tree:?}"/* "${work:?}"/*
printf w > "$tree/WINTER.TXT" && touch -d @1705320000 "$tree/WINTER.TXT"  # 2024-01-15 12:00 UTC
printf s > "$tree/SUMMER.TXT" && touch -d @1721044800 "$tree/SUMMER.TXT"  # 2024-07-15 12:00 UTC
printf c > "$tree/CHANGED.TXT" && touch -d @1721044800 "$tree/CHANGED.TXT"
(cd "$work" && TZ=UTC wine "$cli" before </dev/null) > "$drives/output" 2>&1
touch -d @1721048400 "$tree/CHANGED.TXT"  # an hour later
(cd "$work" && TZ=Europe/Berlin wine "$cli" after z </dev/null) >> "$drives/output" 2>&1
log=$(cat "$work/z.log" 2>/dev/null || true)
if grep -q "0 created folders, 1 modified file, 0 added files" "$drives/output" &&
   grep -q "now; at Before Setup it was " "$drives/output" && echo "$log" | grep -q 'K:\\CHANGED.TXT' &&
   ! echo "$log" | grep -q 'SUMMER\|WINTER'; then
  echo "[  PASSED  ] only the file that changed is logged, and the change of zone is said"
  passes=$((passes + 1))
else
  echo "[  FAILED  ] the runs said:" >&2
  cat "$drives/output" >&2
  echo "and logged: $log" >&2
  failed=1
  failures=$((failures + 1))
fi

# Started with no command on a console of its own (as a double-click in Explorer starts it), the
# program says what it is and waits for a key before its window goes; started from a command
# prompt, which shares its console, it gives the usage at once.
echo "== A start on a console of its own"
rm -f "$drives/status"
tmux -L "$console" new-session -d -x 120 -y 10 "cd '$work' && wine '$cli'; echo \$? > '$drives/status'; sleep 600"
i=0
until pane | grep -q 'Press a key'; do
  i=$((i + 1)); [ $i -le 600 ] || break; sleep 0.05
done
sleep 0.5
waited=$([ -s "$drives/status" ] && echo no || echo yes)
tmux -L "$console" send-keys x
i=0
until [ -s "$drives/status" ]; do
  i=$((i + 1)); [ $i -le 600 ] || break; sleep 0.05
done
status=$(cat "$drives/status" 2>/dev/null || echo none)
screen=$(pane)
tmux -L "$console" kill-server 2>/dev/null || true
prompt=$(cd "$work" && wine cmd /c "$(winepath -w "$cli")" </dev/null 2>&1 | tr -d '\r' | head -1)
if [ "$waited" = yes ] && [ "$status" = 2 ] && echo "$screen" | grep -q "kavrel-cli is Kavrel's command line" &&
   [ "$prompt" = "kavrel-cli: no command given." ]; then
  echo "[  PASSED  ] alone on its console it said what it is and waited for a key; from cmd the usage"
  passes=$((passes + 1))
else
  echo "[  FAILED  ] waited: $waited; status: $status; from cmd: $prompt; screen:" >&2
  echo "$screen" >&2
  failed=1
  failures=$((failures + 1))
fi

# The usage in Windows' words: the system's own drive letters, the working folder under Documents,
# no recorder and no undo; nothing of host folders, drive bindings or Debian.
echo "== The usage in Windows' words"
help=$(wine "$cli" --help </dev/null 2>&1 | tr -d '\r')
usage=$(wine "$cli" frobnicate </dev/null 2>&1 | tr -d '\r')
alien=$(printf '%s\n%s\n' "$help" "$usage" | grep -i -n 'host\|debian\|bind\|fanotify\|root\|/etc/' || true)
if [ -z "$alien" ] && echo "$help" | grep -q '^Usage: kavrel-cli' &&
   echo "$help" | grep -qF '%USERPROFILE%\Documents\Kavrel' &&
   echo "$help" | grep -q "drive set, drive remove    refused: the drive letters are the system's own" &&
   echo "$help" | grep -q 'undo NAME, redo NAME   taking a setup back: not available on Windows' &&
   echo "$help" | grep -q 'not available on Windows: the log compares listings' &&
   echo "$usage" | grep -q "drive letters are the system's own"; then
  echo "[  PASSED  ] --help and the usage speak of Windows' own drives and folders"
  passes=$((passes + 1))
else
  echo "[  FAILED  ] words of another system: $alien; --help said:" >&2
  echo "$help" >&2
  failed=1
  failures=$((failures + 1))
fi

# The tests of the console's code pages, on a console of their own in a tmux pane (last: they reset
# the settings).
echo "== test_windows.exe ConsoleTest.* on a console"
rm -f "$drives/status" "$drives/output"
tmux -L "$console" new-session -d -x 120 -y 10 \
  "cd '$work' && wine '$build/tests/test_windows.exe' --gtest_brief=1 --gtest_filter=ConsoleTest.* > '$drives/output' 2>&1; echo \$? > '$drives/status'"
i=0
until [ -s "$drives/status" ]; do
  i=$((i + 1)); [ $i -le 2400 ] || break; sleep 0.05
done
tmux -L "$console" kill-server 2>/dev/null || true
[ "$(cat "$drives/status" 2>/dev/null)" = 0 ] || failed=1
cat "$drives/output"
count "$drives/output"

if [ "$failed" = 0 ]; then
  rm -rf "$drives"
  echo "All Windows tests passed."
else
  echo "Windows tests failed; the drives are kept in $drives" >&2
fi
echo "windows: $passes passed, $failures failed, $skips skipped"
exit "$failed"
