#!/usr/bin/env bash
# Builds the students' .deb in <build dir> and prints its path: a release build
# without automation that talks to <API URL> (the dev server's when empty), only
# the window host and what the package holds. Every date in it is the last
# commit's (SOURCE_DATE_EPOCH), so the same commit gives the same bytes in any
# checkout and build folder.
# Usage: build-package.sh <build dir> [API URL] [extra cmake arguments...]
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:?usage: build-package.sh <build dir> [API URL] [cmake arguments...]}
api=${2:-http://127.0.0.1:8787/api}
shift $(($# < 2 ? $# : 2))

if [[ -z "${SOURCE_DATE_EPOCH:-}" ]]; then
  SOURCE_DATE_EPOCH=$(git -C "$src" log -1 --format=%ct)
fi
export SOURCE_DATE_EPOCH

cmake -S "$src" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTREL_AUTOMATION=OFF \
  -DKESTREL_API_BASE_URL="$api" "$@" >/dev/null
cmake --build "$dir" -j "${JOBS:-$(nproc)}" --target kestrel kestrel_package_docs
rm -f "$dir"/kestrel_*.deb
(cd "$dir" && cpack -G DEB >cpack.log 2>&1) || { cat "$dir/cpack.log" >&2; exit 1; }
ls -1 "$(cd "$dir" && pwd)"/kestrel_*.deb
