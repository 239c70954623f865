#!/usr/bin/env bash
# Fills one seed-corpus folder per fuzz target from the generated data tree
# and content/. Called by the build (target fuzz_seeds):
#   make-seeds.sh DATA_DIR SOURCE_DIR OUT_DIR TONEGEN
set -euo pipefail
data=$1 source=$2 out=$3 tonegen=$4

rm -rf "$out"
for target in track_file mesh_file fx png mp3 track_text score; do
  mkdir -p "$out/fuzz_$target"
done

# Copies each file under its path with '/' turned into '_', so names stay
# unique and tell where a seed came from.
copy_found() {
  local dir=$1 target=$2
  shift 2
  while IFS= read -r -d '' file; do
    local name=${file#"$dir"/}
    cp "$file" "$out/$target/${name//\//_}"
  done < <(find "$dir" -type f "$@" -print0)
}

copy_found "$data" fuzz_track_file -name '*.track'
copy_found "$data" fuzz_mesh_file -name '*.mesh'
copy_found "$source/content/effects" fuzz_fx -name '*.fx'
copy_found "$data" fuzz_png -name '*.png'
copy_found "$source/content/tracks" fuzz_track_text -name '*.tracks'
copy_found "$source/content/music" fuzz_score -name '*.score'

# Each track of the show on its own: small seeds mutate faster.
awk -v dir="$out/fuzz_track_text" '
  /^track / { n++; file = sprintf("%s/show-track-%02d.tracks", dir, n) }
  n > 0 { print > file }' "$source/content/tracks/show.tracks"

# MP3: the start of the soundtrack, and short tones in every layout the
# encoder makes (MPEG-1 rates, mono and stereo, low and high bit rates).
soundtrack=$(find "$data" -name '*.mp3' -print -quit)
if [ -n "$soundtrack" ]; then
  head -c 24576 "$soundtrack" >"$out/fuzz_mp3/soundtrack-start.mp3"
fi
for spec in "44100 2 128" "48000 2 320" "32000 2 64" "32000 1 40" "48000 1 320"; do
  read -r rate channels bitrate <<<"$spec"
  "$tonegen" --out "$out/fuzz_mp3/tone-$rate-$channels-$bitrate.mp3" --seconds 0.15 \
    --rate "$rate" --channels "$channels" --bitrate "$bitrate" >/dev/null
done

for dir in "$out"/*/; do
  printf 'seeds: %-16s %3d files\n' "$(basename "$dir")" "$(find "$dir" -type f | wc -l)"
done
