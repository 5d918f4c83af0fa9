#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every C and C++ file of the repository as clang-format writes it with the
# settings in .clang-format (Debian 12's clang-format 14). To fix a finding:
# clang-format -i FILE.
set -euo pipefail
cd "$(dirname "$0")/../.."
export DEBIAN_FRONTEND=noninteractive

command -v clang-format >/dev/null ||
  { apt-get install -y --no-install-recommends clang-format ||
    { apt-get update && apt-get install -y --no-install-recommends clang-format; }; }
clang-format --version

status=0
while IFS= read -r -d '' file; do
  clang-format --dry-run --Werror "$file" || status=1
done < <(git ls-files -z '*.c' '*.h' '*.cpp' '*.hpp')
exit "$status"
