#!/bin/bash
# Builds the check program of the page's Win32 calls with em++ (the web build's
# flags, warnings as errors) into a folder (default build-web/win32_check) and
# runs it in headless Chromium through check.py.
#   bash tests/web/win32_check/run.sh [folder]
# Give --build-only to stop after building; then serve the folder
# (python3 -m http.server --bind 127.0.0.1 -d FOLDER) and open check.html to use
# the form and press keys by hand.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
build_only=0
if [ "${1:-}" = "--build-only" ]; then
    build_only=1
    shift
fi
out="${1:-$root/build-web/win32_check}"
mkdir -p "$out"
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"

compile=(-std=c++20 -O2 -Wall -Wextra -Werror
         -I "$root/platform/win32" -I "$root/platform/web" -I "$root/platform/d3dx"
         -I /usr/include/stb)
link=(-sASYNCIFY -sMAX_WEBGL_VERSION=2 -sMIN_WEBGL_VERSION=2 -sALLOW_MEMORY_GROWTH=1
      -sFORCE_FILESYSTEM=1 -sEXIT_RUNTIME=1 -sINVOKE_RUN=0
      -sEXPORTED_RUNTIME_METHODS=callMain,FS,ENV)
sources=("$root/platform/web/win32_web.cpp" "$root/platform/win32/dialog_state.cpp"
         "$root/platform/d3dx/png_decode.cpp" "$here/check_main.cpp")
objects=()
for source in "${sources[@]}"; do
    object="$out/$(basename "${source%.cpp}").o"
    em++ "${compile[@]}" -c "$source" -o "$object"
    objects+=("$object")
done
em++ "${objects[@]}" "${link[@]}" -o "$out/check.js"
cp "$here/check.html" "$out/"
if [ "$build_only" = 1 ]; then
    echo "built $out/check.html"
    exit 0
fi
python3 "$here/check.py" "$out"
