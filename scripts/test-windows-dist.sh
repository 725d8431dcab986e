#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks what make windows-dist built: the zip holds kavrel.exe, kavrel-cli.exe and the README for
# Windows users, the programs are stripped and carry their resources (the manifest, the icon, the
# version information of this version), and the installer, run silently (/S) under wine in a
# wine prefix of its own, puts the programs under Program Files with a Start-menu entry that starts
# Kavrel in Documents\Kavrel and an uninstaller, which, run silently, takes them away again and
# leaves the working folder. Prints one line per check and a closing count.
# Usage: test-windows-dist.sh BUILD_FOLDER
set -eu
build=$(cd "${1:-build-windows}" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
zip="$build/kavrel-$version-windows-x64.zip"
installer="$build/kavrel-$version-windows-x64-installer.exe"
for f in "$zip" "$installer"; do
  [ -f "$f" ] || { echo "test-windows-dist.sh: $f is missing: run make windows-dist" >&2; exit 1; }
done

temp=$(mktemp -d "${TMPDIR:-/tmp}/kavrel-dist-XXXXXX")
# Wine's own prefix and home: the installer's Start-menu entry and Documents land in the temporary
# folder, and no menu entry of the host is made (winemenubuilder off).
export WINEPREFIX="$temp/prefix" HOME="$temp/home" WINEDEBUG=-all WINEARCH=win64
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
mkdir -p "$HOME"
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$temp"
}
trap cleanup EXIT

passes=0 failures=0
check() {
  # $1: what is checked; $2: why it failed, empty when it passed.
  if [ -z "$2" ]; then
    echo "[  PASSED  ] $1"
    passes=$((passes + 1))
  else
    echo "[  FAILED  ] $1: $2" >&2
    failures=$((failures + 1))
  fi
}

# The zip: these three files and nothing else, each program a stripped one with its resources.
unzip -q "$zip" -d "$temp/zip"
listed=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
check "the zip holds kavrel.exe, kavrel-cli.exe and README.txt" \
  "$([ "$listed" = "README.txt kavrel-cli.exe kavrel.exe " ] || echo "it holds: $listed")"
readme="$temp/zip/README.txt"
why=""
if [ "$(tr -cd '\n' < "$readme" | wc -c)" != "$(tr -cd '\r' < "$readme" | wc -c)" ]; then
  why="its lines do not all end in CR LF"
fi
for words in 'Kavrel for Windows' '%USERPROFILE%\Documents\Kavrel' 'kavrel-cli --help' 'Uninstall'; do
  grep -qF "$words" "$readme" || why="$why; it does not say \"$words\""
done
check "the README for Windows users says where the working folder is, with CR LF line ends" "${why#; }"

for program in kavrel kavrel-cli; do
  exe="$temp/zip/$program.exe"
  why=""
  flags=$(x86_64-w64-mingw32-objdump -f "$exe" | sed -n '/flags 0x/{n;p}')
  case $flags in *HAS_SYMS*|*HAS_DEBUG*) why="it has symbols or debug information ($flags)" ;; esac
  if x86_64-w64-mingw32-objdump -h "$exe" | grep -q '\.debug'; then why="$why; it has .debug sections"; fi
  check "$program.exe is stripped" "${why#; }"

  manifest=$(wrestool -x -t 24 --raw "$exe" 2>/dev/null | tr -d '\r' | tr '\n' ' ')
  why=""
  for part in 'requestedExecutionLevel level="asInvoker"' '<longPathAware [^>]*>true</longPathAware>' \
              '<dpiAwareness [^>]*>PerMonitorV2</dpiAwareness>' \
              'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"'; do
    echo "$manifest" | grep -q "$part" || why="$why; no $part"
  done
  check "$program.exe carries the manifest: asInvoker, long paths, per-monitor DPI, common controls 6" "${why#; }"

  why=""
  icons=$(wrestool -x -t 14 "$exe" 2>/dev/null > "$temp/$program.ico" && icotool -l "$temp/$program.ico" | wc -l || echo 0)
  [ "$icons" -ge 1 ] || why="no icon group with an image"
  strings=$(wrestool -x -t 16 --raw "$exe" 2>/dev/null | strings -el | tr '\n' '|')
  for pair in "ProductName|Kavrel|" "FileVersion|$version|" "ProductVersion|$version|" \
              "OriginalFilename|$program.exe|"; do
    case $strings in *"|$pair"*) ;; *) why="$why; the version information lacks ${pair%|}" ;; esac
  done
  check "$program.exe carries an icon and the version information of $version" "${why#; }"
done

# The installer, silently, in a fresh wine prefix.
wineboot --init >/dev/null 2>&1
wineserver -w
wine "$installer" /S >/dev/null 2>&1 || true
wineserver -w
programs="$WINEPREFIX/drive_c/Program Files/Kavrel"
user=$(ls "$WINEPREFIX/drive_c/users" | grep -vx 'Public' | head -1)
profile="$WINEPREFIX/drive_c/users/$user"
menu="$profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Kavrel"
echo "What the installer put down:"
(cd "$WINEPREFIX/drive_c" && find "Program Files/Kavrel" "users/$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Kavrel" \
  "users/$user/Documents/Kavrel" 2>/dev/null | sed 's/^/  /')
why=""
for f in kavrel.exe kavrel-cli.exe README.txt Uninstall.exe; do
  [ -f "$programs/$f" ] || why="$why; no Program Files\\Kavrel\\$f"
done
for f in kavrel.exe kavrel-cli.exe README.txt; do
  [ ! -f "$programs/$f" ] || cmp -s "$programs/$f" "$temp/zip/$f" || why="$why; $f is not the one of the zip"
done
check "the installer put the programs, the README and an uninstaller in Program Files\\Kavrel" "${why#; }"

why=""
[ -f "$menu/Kavrel.lnk" ] && [ -f "$menu/Uninstall Kavrel.lnk" ] || why="no Start menu\\Kavrel\\Kavrel.lnk and Uninstall Kavrel.lnk"
[ -d "$profile/Documents/Kavrel" ] || why="$why; no Documents\\Kavrel"
if [ -f "$menu/Kavrel.lnk" ]; then
  link=$( (strings -a "$menu/Kavrel.lnk"; strings -el "$menu/Kavrel.lnk") | tr '\n' '|')
  case $link in *'\Program Files\Kavrel\kavrel.exe'*) ;; *) why="$why; the entry does not start kavrel.exe" ;; esac
  case $link in *"\\$user\\Documents\\Kavrel|"*) ;; *) why="$why; the entry does not start it in Documents\\Kavrel" ;; esac
fi
check "the Start menu has an entry that starts Kavrel in Documents\\Kavrel, and one that uninstalls it" "${why#; }"

key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kavrel'
registered=$(wine reg query "$key" 2>/dev/null | tr -d '\r' | tr '\n' '|')
why=""
case $registered in *"DisplayVersion    REG_SZ    $version|"*) ;; *) why="no DisplayVersion $version" ;; esac
case $registered in *'UninstallString    REG_SZ    "C:\Program Files\Kavrel\Uninstall.exe"|'*) ;;
  *) why="$why; no UninstallString" ;; esac
check "Apps & features knows Kavrel $version and its uninstaller" "${why#; }"

said=$(cd "$profile/Documents/Kavrel" 2>/dev/null && wine 'C:\Program Files\Kavrel\kavrel-cli.exe' --version </dev/null 2>/dev/null | tr -d '\r')
check "the installed kavrel-cli.exe runs" "$(case $said in "kavrel-cli $version"*) ;; *) echo "it said: $said" ;; esac)"

# A log of the user's in the working folder stays when Kavrel goes.
[ ! -d "$profile/Documents/Kavrel" ] || echo kept > "$profile/Documents/Kavrel/setup.log"
wine 'C:\Program Files\Kavrel\Uninstall.exe' /S >/dev/null 2>&1 || true
wineserver -w
why=""
[ ! -e "$programs" ] || why="Program Files\\Kavrel is still there: $(ls -A "$programs" | tr '\n' ' ')"
[ ! -e "$menu" ] || why="$why; the Start menu's Kavrel is still there"
! wine reg query "$key" >/dev/null 2>&1 || why="$why; the uninstall key is still there"
[ -f "$profile/Documents/Kavrel/setup.log" ] || why="$why; the working folder's log went with it"
check "the uninstaller, silently, took everything away but the working folder" "${why#; }"

echo "windows-dist: $passes passed, $failures failed"
[ "$failures" = 0 ]
