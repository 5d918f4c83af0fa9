#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# QarnLib.dll and the qarn tool for 32-bit Windows: cross-compiled with
# mingw-w64, their export and import tables shown, the test suite (the tool's
# tests included) run under wine through ctest.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

if ! command -v i686-w64-mingw32-g++-posix >/dev/null || ! command -v wine >/dev/null ||
   ! dpkg -s wine32:i386 googletest cmake make >/dev/null 2>&1; then
  dpkg --add-architecture i386
  apt-get update
  apt-get install -y --no-install-recommends g++-mingw-w64-i686 wine wine32:i386 googletest cmake make
fi

build=build-win
mkdir -p "$build"

# A 32-bit prefix of our own, quiet and without prompts. One persistent server
# is started first, with its output (and that of the services wineboot starts)
# sent to files: services that inherit a pipe would keep it open for good.
WINEPREFIX=$(mktemp -d /tmp/qarn-wine.XXXXXX)
export WINEPREFIX WINEARCH=win32 WINEDEBUG=-all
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
wineboot --init > "$build/wineboot.log" 2>&1

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw32.cmake -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j"$(nproc)"

dll="$build/bin/QarnLib.dll"
echo "--- $dll: exports"
i686-w64-mingw32-objdump -p "$dll" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p'
echo "--- $dll: imported DLLs, and GlobalAlloc/GlobalFree from KERNEL32"
i686-w64-mingw32-objdump -p "$dll" | grep -E 'DLL Name:|[[:space:]]Global(Alloc|Free)$'

tool="$build/bin/qarn.exe"
echo "--- $tool: imported DLLs (the runtime is linked statically)"
i686-w64-mingw32-objdump -p "$tool" | grep 'DLL Name:'

# wine's text-mode output ends lines with CR LF.
ctest --test-dir "$build" --output-on-failure -j2 --timeout 300 | tr -d '\r'
