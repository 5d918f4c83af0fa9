# SPDX-License-Identifier: MIT
# Sourced by the Windows stages: a wine prefix of the stage's own, and the
# DLL's and the tool's tables.

# start_wine BUILD ARCH WINE: a prefix (ARCH win32 or win64), quiet and without
# prompts, ended with the stage. One persistent server is started first, with
# its output (and that of the services wineboot starts) sent to files in BUILD:
# services that inherit a pipe would keep it open for good.
start_wine() {
  local build=$1 arch=$2 wine=$3
  WINEPREFIX=$(mktemp -d "/tmp/qarn-${arch}.XXXXXX")
  export WINEPREFIX WINEARCH=$arch WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  unset DISPLAY
  wine_server_id=$(printf 'server-%x-%x' $(stat -c '%d %i' "$WINEPREFIX"))
  trap stop_wine EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  wineserver -p > "$build/wineserver.log" 2>&1
  "$wine" wineboot --init > "$build/wineboot.log" 2>&1
}

stop_wine() {
  # -k ends only the server of this WINEPREFIX and the programs it runs.
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  for socket_dir in /tmp/wine-*/"$wine_server_id"; do
    [ -d "$socket_dir" ] || continue
    rm -rf "$socket_dir"
    rmdir "$(dirname "$socket_dir")" 2>/dev/null || true
  done
  rm -rf "$WINEPREFIX"
}

# show_tables OBJDUMP BUILD: the DLL's exports and imports, and the tool's imports.
show_tables() {
  local objdump=$1 build=$2
  local dll="$build/bin/QarnLib.dll" tool="$build/bin/qarn.exe"
  echo "--- $dll: exports"
  "$objdump" -p "$dll" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p'
  echo "--- $dll: imported DLLs, and GlobalAlloc/GlobalFree from KERNEL32"
  "$objdump" -p "$dll" | grep -E 'DLL Name:|[[:space:]]Global(Alloc|Free)$'
  echo "--- $tool: imported DLLs (the runtime is linked statically)"
  "$objdump" -p "$tool" | grep 'DLL Name:'
}
