#!/bin/bash
# Builds the audio check for the browser, writes its MP3 fixtures with the
# native tone generator and runs it in headless Chromium.
#   bash tests/web/audio_check/run.sh [NATIVE_BUILD_DIR] [OUT_DIR]
# NATIVE_BUILD_DIR (default build) must hold tools/tonegen/tonegen;
# OUT_DIR defaults to build-audio-check. Exit status 0 when every check passed.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
native="$(cd "${1:-$root/build}" && pwd)"
out="${2:-$root/build-audio-check}"
mkdir -p "$out"
tonegen="$native/tools/tonegen/tonegen"
if [ ! -x "$tonegen" ]; then
    echo "run.sh: $tonegen is missing: build the native target tonegen first" >&2
    exit 2
fi

"$tonegen" --out "$out/tone44s.mp3" --seconds 3
"$tonegen" --out "$out/tone48m.mp3" --seconds 2 --rate 48000 --channels 1
"$tonegen" --out "$out/tone22s.mp3" --seconds 2 --rate 22050 --bitrate 64
"$tonegen" --out "$out/clicks.mp3" --seconds 2 --freq 0.001
echo '["tone44s.mp3", "tone48m.mp3", "tone22s.mp3", "clicks.mp3"]' >"$out/fixtures.json"
cp "$here/index.html" "$out/index.html"

export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
em++ -std=c++20 -O2 -Wall -Wextra -Werror -I "$root/platform/win32" -I "$root/platform/bass" \
    "$here/audio_check.cpp" "$root/platform/web/audio_web.cpp" -o "$out/audio_check.js" \
    -sASYNCIFY -sALLOW_MEMORY_GROWTH=1 -sFORCE_FILESYSTEM=1 -sEXIT_RUNTIME=1 -sINVOKE_RUN=0 \
    -sEXPORTED_RUNTIME_METHODS=callMain,FS

python3 "$here/serve_and_run.py" --dir "$out" --page index.html --timeout 120 \
    --log "$out/report.jsonl"
