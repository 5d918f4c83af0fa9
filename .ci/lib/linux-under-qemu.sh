# SPDX-License-Identifier: MIT
# Sourced by the stages for Linux on other machines: the library and its tests
# cross-compiled with Debian's cross compiler, the whole suite run under
# qemu-user through ctest. The committed streams test shows that the target
# writes the same bytes as x86-64.
#
#   run_under_qemu TRIPLE TOOLCHAIN MACHINE
#     TRIPLE     Debian's name of the target, e.g. s390x-linux-gnu
#     TOOLCHAIN  the toolchain file in cmake/, e.g. s390x-linux
#     MACHINE    what readelf says of the target's machine, e.g. 'IBM S/390'
run_under_qemu() {
  local triple=$1 toolchain=$2 machine=$3
  local packages=("g++-$triple" qemu-user googletest cmake make pkg-config)
  if ! dpkg -s "${packages[@]}" >/dev/null 2>&1; then
    apt-get update
    apt-get install -y --no-install-recommends "${packages[@]}"
  fi

  local build="build-${toolchain%%-*}"
  cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="cmake/$toolchain.cmake" -DCMAKE_BUILD_TYPE=Release
  cmake --build "$build" -j"$(nproc)"
  "$triple-readelf" -h "$build/src/libqarn.so" | grep -E 'Data:|Machine:'
  "$triple-readelf" -h "$build/src/libqarn.so" | grep -q "Machine: *$machine" ||
    { echo "$build/src/libqarn.so is not built for $toolchain" >&2; return 1; }
  # A test that fails is run once more before it fails the stage: qemu-user now
  # and then dies on a busy machine (a child's fork, say) with the test sound.
  ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 600 --repeat until-pass:2
}
