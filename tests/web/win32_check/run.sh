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
         -I "$root" -I "$root/tests" -I "$root/platform/win32" -I "$root/platform/web"
         -I "$root/platform/d3d9" -I "$root/platform/d3dx" -I "$root/platform/bass"
         -I /usr/include/stb)
link=(-sASYNCIFY -sMAX_WEBGL_VERSION=2 -sMIN_WEBGL_VERSION=2 -sALLOW_MEMORY_GROWTH=1
      -sFORCE_FILESYSTEM=1 -sEXIT_RUNTIME=1 -sINVOKE_RUN=0
      -sEXPORTED_RUNTIME_METHODS=callMain,FS,ENV)
# Compiles each source into $out/obj and appends its object to `objects`.
compile_into_objects() {
    local source object
    for source in "$@"; do
        object="$out/obj/$(echo "$source" | tr / _).o"
        em++ "${compile[@]}" -c "$root/$source" -o "$object"
        objects+=("$object")
    done
}
mkdir -p "$out/obj"
objects=()
compile_into_objects platform/web/win32_web.cpp platform/win32/dialog_state.cpp \
    platform/win32/shared_calls.cpp platform/d3dx/png_decode.cpp
platform=("${objects[@]}")
# The small program of its own, and the show's setup dialog with what it needs.
objects=()
compile_into_objects tests/web/win32_check/check_main.cpp
em++ "${platform[@]}" "${objects[@]}" "${link[@]}" -o "$out/check.js"
objects=()
compile_into_objects app/setup_dialog.cpp app/quality.cpp resources/error_report.cpp \
    tests/web/win32_check/setup_main.cpp
em++ "${platform[@]}" "${objects[@]}" "${link[@]}" -o "$out/setup.js"
cp "$here/check.html" "$out/"
if [ "$build_only" = 1 ]; then
    echo "built $out/check.html"
    exit 0
fi
python3 "$here/check.py" "$out"
