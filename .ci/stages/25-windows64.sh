#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# QarnLib.dll and the qarn tool for 64-bit Windows: cross-compiled with
# mingw-w64 (x86-64), their tables shown, the test suite run under wine64.
set -euo pipefail
cd "$(dirname "$0")/../.."
export DEBIAN_FRONTEND=noninteractive
source .ci/lib/windows.sh

packages=(g++-mingw-w64-x86-64-posix wine wine64 googletest cmake make)
if ! dpkg -s "${packages[@]}" >/dev/null 2>&1; then
  apt-get update
  apt-get install -y --no-install-recommends "${packages[@]}"
fi

build=build-win64
mkdir -p "$build"

start_wine "$build" win64 /usr/lib/wine/wine64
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

show_tables x86_64-w64-mingw32-objdump "$build"
x86_64-w64-mingw32-objdump -f "$build/bin/QarnLib.dll" | grep -q 'file format pei-x86-64' ||
  { echo "$build/bin/QarnLib.dll is not a 64-bit DLL" >&2; exit 1; }

# wine's text-mode output ends lines with CR LF.
# A test that fails is run once more before it fails the stage: wine now and
# then fails to start a program on a busy machine, with the test sound.
ctest --test-dir "$build" --output-on-failure -j2 --timeout 300 --repeat until-pass:2 | tr -d '\r'
