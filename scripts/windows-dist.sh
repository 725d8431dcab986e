#!/bin/sh
# Packs a Windows build for Windows users: the programs stripped, with the README for Windows
# users, in BUILD/dist/, in the zip BUILD/kavrel-VERSION-windows-x64.zip and in the installer
# BUILD/kavrel-VERSION-windows-x64-installer.exe (packaging/windows/kavrel.nsi, by makensis).
# Usage: windows-dist.sh BUILD_FOLDER
set -eu
build=$(cd "${1:-build-windows}" && pwd)
# The version CMake's project() gave the build.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "windows-dist.sh: no project version in $build/CMakeCache.txt" >&2; exit 1; }
source=$(cd "$(dirname "$0")/.." && pwd)
dist="$build/dist"
rm -rf "$dist"
mkdir -p "$dist"
for program in kavrel kavrel-cli; do
  x86_64-w64-mingw32-strip -o "$dist/$program.exe" "$build/$program.exe"
done
# Windows users' editors expect CR LF line ends.
sed 's/$/\r/' "$source/packaging/windows/README.txt" > "$dist/README.txt"
zip="$build/kavrel-$version-windows-x64.zip"
rm -f "$zip"
(cd "$dist" && zip -q -X -9 "$zip" kavrel.exe kavrel-cli.exe README.txt)
installer="$build/kavrel-$version-windows-x64-installer.exe"
rm -f "$installer"
makensis -V2 -DVERSION="$version" -DDIST="$dist" -DOUTFILE="$installer" "$source/packaging/windows/kavrel.nsi"
echo "$zip"
echo "$installer"
