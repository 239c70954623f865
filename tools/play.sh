#!/usr/bin/env bash
# Installs what is missing, builds the show and its data, and plays it.
# Options are passed to the program (see: tools/play.sh --help).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"

bash "$root/tools/install-deps.sh"
echo "play: building the show and its data in $build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target zestro data

args=("$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then
  export SDL_VIDEODRIVER=offscreen
  echo "play: no display found; rendering off-screen (nothing will be visible)"
  if [ ${#args[@]} -eq 0 ]; then
    args=(--mode 1280x720 --windowed --quality auto)
    echo "play: no setup dialog without a display; using ${args[*]}"
  fi
fi
if [ -z "${SDL_AUDIODRIVER:-}" ] && ! ls /dev/snd/pcm* >/dev/null 2>&1 &&
   [ -z "${PULSE_SERVER:-}" ] && [ ! -S "${XDG_RUNTIME_DIR:-/nonexistent}/pulse/native" ] &&
   [ ! -S "${XDG_RUNTIME_DIR:-/nonexistent}/pipewire-0" ]; then
  export SDL_AUDIODRIVER=dummy
  echo "play: no sound card found; the music plays silently to keep time"
fi

cd "$build/data"
echo "play: starting the show from $build/data (Escape ends it)"
set +e
"$build/zestro" "${args[@]}"
status=$?
echo "play: the show ended with exit code $status"
exit $status
