#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# QarnLib.dll for 64-bit Windows: cross-compiled with mingw-w64 (x86-64), its
# export and import tables shown, the test suite run under wine64 through ctest.
set -euo pipefail
cd "$(dirname "$0")/../.."
export DEBIAN_FRONTEND=noninteractive

packages=(g++-mingw-w64-x86-64-posix wine wine64 googletest cmake make)
if ! dpkg -s "${packages[@]}" >/dev/null 2>&1; then
  apt-get update
  apt-get install -y --no-install-recommends "${packages[@]}"
fi

build=build-win64
mkdir -p "$build"

# A 64-bit prefix of our own, quiet and without prompts. One persistent server
# is started first, with its output (and that of the services wineboot starts)
# sent to files: services that inherit a pipe would keep it open for good.
WINEPREFIX=$(mktemp -d /tmp/qarn-wine64.XXXXXX)
export WINEPREFIX WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY
server_id=$(printf 'server-%x-%x' $(stat -c '%d %i' "$WINEPREFIX"))
stop_wine() {
  # -k ends only the server of this WINEPREFIX and the programs it runs.
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  for socket_dir in /tmp/wine-*/"$server_id"; do
    [ -d "$socket_dir" ] || continue
    rm -rf "$socket_dir"
    rmdir "$(dirname "$socket_dir")" 2>/dev/null || true
  done
  rm -rf "$WINEPREFIX"
}
trap stop_wine EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
wineserver -p > "$build/wineserver.log" 2>&1
/usr/lib/wine/wine64 wineboot --init > "$build/wineboot.log" 2>&1
# In a 64-bit prefix the debugger that wine starts for a crashed program ends
# it with status 0, so a test that crashed would pass. Without a debugger the
# status is the exception's (5 for an access violation); checked below.
/usr/lib/wine/wine64 reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
  /v Debugger /d '' /f >> "$build/wineboot.log" 2>&1
printf 'int main(void) { volatile int* nothing = 0; return *nothing; }\n' > "$build/crash.c"
x86_64-w64-mingw32-gcc-posix -o "$build/crash.exe" "$build/crash.c"
if /usr/lib/wine/wine64 "$build/crash.exe" > "$build/crash.log" 2>&1; then
  echo "a program that crashed under wine64 ended with status 0" >&2
  exit 1
fi

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw64.cmake -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j"$(nproc)"

dll="$build/bin/QarnLib.dll"
echo "--- $dll: exports"
x86_64-w64-mingw32-objdump -p "$dll" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p'
echo "--- $dll: imported DLLs, and GlobalAlloc/GlobalFree from KERNEL32"
x86_64-w64-mingw32-objdump -p "$dll" | grep -E 'DLL Name:|[[:space:]]Global(Alloc|Free)$'
x86_64-w64-mingw32-objdump -f "$dll" | grep -q 'file format pei-x86-64' ||
  { echo "$dll is not a 64-bit DLL" >&2; exit 1; }

# wine's text-mode output ends lines with CR LF.
ctest --test-dir "$build" --output-on-failure -j2 --timeout 300 | tr -d '\r'
