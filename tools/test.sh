#!/usr/bin/env bash
# Installs what is missing, builds everything (the browser version too) and
# runs the whole test suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"

bash "$root/tools/install-deps.sh"
# The browser version first: its tests, part of the suite, load build-web/.
bash "$root/tools/web.sh" --build-only
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZESTRO_WEB_DIR="$root/build-web"
cmake --build "$build" -j2
cd "$build"
ctest --output-on-failure -j2 --timeout 300
