#!/usr/bin/env bash
# Plays the show through every way start-up can go wrong, each several times,
# and checks the exit code, the message and that nothing crashed or was
# reported by a sanitizer. Prints one table; exits non-zero on any mismatch.
#
#   tools/error-paths.sh BUILD_DIR [RUNS]
#
# BUILD_DIR holds `zestro`, `tools/tonegen/tonegen` and the data tree `data/`
# (any build: plain or with sanitizers). Each case runs in a copy of the tree
# with a short generated soundtrack, headless and with a silent sound device.
set -uo pipefail
build=$(cd "${1:?usage: error-paths.sh BUILD_DIR [RUNS]}" && pwd)
runs=${2:-3}
exe="$build/zestro"
data="$build/data"
for needed in "$exe" "$build/tools/tonegen/tonegen" "$data/s"; do
  [ -e "$needed" ] || { echo "error-paths: $needed is missing (build the zestro, tonegen and data targets)" >&2; exit 2; }
done

work=$(mktemp -d /tmp/zestro-error-paths.XXXXXX)
trap 'rm -rf "$work"' EXIT
"$build/tools/tonegen/tonegen" --out "$work/tone.mp3" --seconds 2 >/dev/null || exit 2
head -c 4000 /dev/urandom >"$work/noise.bin"

# Each case: name | expected exit code | text expected on stdout or stderr | set-up (run in the
# tree) | extra environment.
cases=(
  "whole show (2 s)|0|loading complete|:|"
  "missing soundtrack|0|fucked stream|rm vellumir/orvek-qar-tz2008.mp3|"
  "missing track|0|synced_0_part.track|rm s/synced_0_part.track|"
  "missing effect|0|sky.fx|rm vellumir/shaders/sky.fx|"
  "missing texture|0|With font|rm vellumir/textures/font.png|"
  "missing mesh|0|base1.SCENEBox01.mesh|rm vellumir/meshes/base1.SCENEBox01.mesh|"
  "broken .fx|0|Guassian.fx|printf 'technique T { pass P { VertexShader = ; } ' >DefaultFilters/Guassian.fx|"
  "truncated mesh|0|dissphere.SCENEGeoSphere01.mesh|truncate -s 1000 vellumir/meshes/dissphere.SCENEGeoSphere01.mesh|"
  "truncated PNG|0|With orvek|truncate -s 200 vellumir/textures/orvek.png|"
  "truncated MP3|0|loading complete|truncate -s 12000 vellumir/orvek-qar-tz2008.mp3|"
  "MP3 of noise|0|fucked stream|cp \"$work/noise.bin\" vellumir/orvek-qar-tz2008.mp3|"
  "no sound device|255|failed to init bass|:|SDL_AUDIODRIVER=none-such"
  "exception while loading|255|*** error: std::bad_alloc|:|ZESTRO_INJECT_FAULT=loading"
  "exception at the sync device|255|*** error: std::bad_alloc|:|ZESTRO_INJECT_FAULT=sync-device"
  "exception while playing|255|*** error: std::bad_alloc|:|ZESTRO_INJECT_FAULT=playing"
)

# A copy of the data tree with the soundtrack replaced by the short tone.
make_tree() {
  local tree=$1
  rm -rf "$tree"
  cp -r "$data" "$tree"
  rm -f "$tree/lol.txt"
  cp "$work/tone.mp3" "$tree/vellumir/orvek-qar-tz2008.mp3"
}

failed=0
printf '| case | runs | expected exit | exit codes seen | message | sanitizer reports | crashes |\n'
printf '|---|---|---|---|---|---|---|\n'
for entry in "${cases[@]}"; do
  IFS='|' read -r name expected text setup environment <<<"$entry"
  codes=() ; reports=0 ; crashes=0 ; missing=0
  for ((run = 1; run <= runs; run++)); do
    tree="$work/tree"
    make_tree "$tree"
    (cd "$tree" && eval "$setup") || { echo "error-paths: set-up of '$name' failed" >&2; exit 2; }
    (cd "$tree" && env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy $environment \
      timeout 120 "$exe" --mode 320x180 --windowed --multisample 0 >"$work/out" 2>"$work/err" </dev/null)
    code=$?
    codes+=("$code")
    if grep -qE 'Sanitizer|runtime error:' "$work/err"; then
      reports=$((reports + 1))
      sed -n '1,40p' "$work/err" >"$work/report-$(echo "$name" | tr -c 'a-z0-9' '_')-$run.txt"
      echo "error-paths: $name, run $run: sanitizer report:" >&2; sed -n '1,30p' "$work/err" >&2
    fi
    # 128 + signal number from the shell, or 124 from timeout; 255 is the show's own −1.
    if { [ "$code" -gt 128 ] && [ "$code" -lt 160 ]; } || [ "$code" -eq 124 ]; then
      crashes=$((crashes + 1))
    fi
    if ! grep -qF -- "$text" "$work/out" "$work/err"; then missing=$((missing + 1)); fi
  done
  seen=$(printf '%s\n' "${codes[@]}" | sort -n | uniq -c | awk '{printf "%s%s×%s", sep, $2, $1; sep=", "}')
  message="yes"
  [ "$missing" -eq 0 ] || message="missing in $missing"
  printf '| %s | %d | %d | %s | %s | %d | %d |\n' "$name" "$runs" "$expected" "$seen" "$message" "$reports" "$crashes"
  for code in "${codes[@]}"; do
    [ "$code" -eq "$expected" ] || failed=1
  done
  [ "$reports" -eq 0 ] && [ "$crashes" -eq 0 ] && [ "$missing" -eq 0 ] || failed=1
done
if [ "$failed" -ne 0 ]; then
  echo "error-paths: some runs did not end as expected" >&2
fi
exit "$failed"
