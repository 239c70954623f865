#!/usr/bin/env bash
# Installs what is missing, builds the show for the browser into build-web/
# (the program, the page and the data tree) and serves it on this machine.
#   --build-only   build, do not serve (the tests use it)
#   --port N       serve on N or the first free port after it (default 8000)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
web="$root/build-web"

serve=1
port=8000
while [ $# -gt 0 ]; do
  case $1 in
    --build-only) serve=0 ;;
    --port) port=${2:?--port needs a number}; shift ;;
    *) echo "web: unknown option $1 (--build-only, --port N)" >&2; exit 2 ;;
  esac
  shift
done

bash "$root/tools/install-deps.sh"
echo "web: building the data tree in $build/data"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target data

echo "web: building the program in $web"
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S "$root" -B "$web" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$web" -j2

cp "$root"/platform/web/page/* "$web/"
# The show reads everything below the top of the tree (the track files in s/
# included); the files at the top are left by played shows and edit mode.
rm -rf "$web/data"
mkdir -p "$web/data"
find "$build/data" -mindepth 1 -maxdepth 1 -type d -exec cp -r {} "$web/data/" \;
(cd "$web/data" && find . -mindepth 2 -type f | sed 's|^\./||' | LC_ALL=C sort |
  python3 -c 'import json, sys; json.dump([l.rstrip("\n") for l in sys.stdin], sys.stdout)' \
    >manifest.json)
echo "web: $(du -sh "$web/zestro.wasm" | cut -f1) program, $(du -sh "$web/data" | cut -f1) data in $web"

if [ $serve -eq 0 ]; then
  exit 0
fi
echo "web: serving $web on 127.0.0.1 (Ctrl+C stops)"
python3 -u "$root/tests/web/serve.py" --root "$web" --port "$port" | {
  read -r _ bound
  echo "web: open http://127.0.0.1:$bound/ (options: http://127.0.0.1:$bound/?args=--mode%201280x720%20--windowed)"
  cat
}
