#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs them.
#
#   fuzz/run.sh build                      configure, build the targets and their seeds
#   fuzz/run.sh one TARGET SECONDS [ARGS]  fuzz one target (ARGS go to libFuzzer)
#   fuzz/run.sh all MINUTES [ARGS]         fuzz every target in turn, MINUTES each; each
#                                          keeps going past crashes, leaks, timeouts and
#                                          out-of-memory inputs (libFuzzer's fork mode)
#   fuzz/run.sh seeds                      every target once over its seeds and the
#                                          fixed regressions (seconds; for CI)
#   fuzz/run.sh seeds-only                 the same in a folder already built with the
#                                          fuzzers and fuzz_seeds targets, building nothing
#   fuzz/run.sh list                       the target names
#
# New inputs go to build-fuzz/fuzz/corpus/TARGET, crashes to
# build-fuzz/fuzz/artifacts/TARGET/. Set ZESTRO_FUZZ_BUILD to use another folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZESTRO_FUZZ_BUILD:-$root/build-fuzz}
targets=(fuzz_track_file fuzz_mesh_file fuzz_fx fuzz_png fuzz_mp3 fuzz_track_text fuzz_score)

export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen} SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
# Undefined behaviour stops the run like a crash, so libFuzzer keeps the input.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}

usage() {
  sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
}

known_target() {
  local t
  for t in "${targets[@]}"; do [ "$t" = "$1" ] && return 0; done
  echo "run.sh: unknown target '$1' (one of ${targets[*]})" >&2
  exit 2
}

build() {
  bash "$root/tools/install-deps.sh" --fuzz
  CC=${CC:-clang-14} CXX=${CXX:-clang++-14} cmake -S "$root" -B "$build" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZESTRO_FUZZ=ON -DZESTRO_TESTS=OFF -DZESTRO_BENCH=OFF \
    >/dev/null
  cmake --build "$build" -j2 --target fuzzers
  # The data tree's generators are instrumented too; leaks in them are not
  # what is being looked for here.
  ASAN_OPTIONS=detect_leaks=0 cmake --build "$build" -j2 --target fuzz_seeds
}

# libFuzzer options that differ per target.
options() {
  local common=(-close_fd_mask=1 "-artifact_prefix=$build/fuzz/artifacts/$1/")
  [ -f "$root/fuzz/dict/$1.dict" ] && common+=("-dict=$root/fuzz/dict/$1.dict")
  case $1 in
    # Announced lengths can still make the audio layer allocate a lot; the
    # limit turns that into a report instead of taking the machine.
    fuzz_mp3) common+=(-rss_limit_mb=1536 -malloc_limit_mb=1024) ;;
    fuzz_png) common+=(-rss_limit_mb=1536) ;;
  esac
  printf '%s\n' "${common[@]}"
}

# Longest input while fuzzing: the data tree's big pictures and meshes are
# cut to this (seeds mode reads them whole).
max_len() {
  case $1 in
    fuzz_mp3 | fuzz_png | fuzz_mesh_file) echo 65536 ;;
    *) echo 16384 ;;
  esac
}

corpora() {
  printf '%s\n' "$build/fuzz/corpus/$1" "$build/fuzz/seeds/$1"
  [ -d "$root/fuzz/seeds/$1" ] && printf '%s\n' "$root/fuzz/seeds/$1"
  return 0
}

fuzz_one() {
  local target=$1 seconds=$2
  shift 2
  known_target "$target"
  mkdir -p "$build/fuzz/corpus/$target" "$build/fuzz/artifacts/$target"
  local opts dirs
  mapfile -t opts < <(options "$target")
  mapfile -t dirs < <(corpora "$target")
  echo "== $target for ${seconds}s"
  "$build/fuzz/$target" "${opts[@]}" -timeout=10 -max_len="$(max_len "$target")" \
    -max_total_time="$seconds" -print_final_stats=1 "$@" "${dirs[@]}"
}

# Reproducers of faults still being mended are listed in regressions/open.txt
# and left out of the seeds run until they are fixed.
fixed_regressions() {
  local dir=$root/fuzz/regressions/$1 file
  [ -d "$dir" ] || return 0
  for file in "$dir"/*; do
    [ -f "$file" ] || continue
    if grep -qxF "$1/$(basename "$file")" \
      <(sed 's/[[:space:]]*#.*//' "$root/fuzz/regressions/open.txt" 2>/dev/null); then
      continue
    fi
    printf '%s\n' "$file"
  done
}

seeds() {
  local target failed=()
  for target in "${targets[@]}"; do
    local opts dirs regressions
    mkdir -p "$build/fuzz/artifacts/$target"
    mapfile -t opts < <(options "$target")
    dirs=("$build/fuzz/seeds/$target")
    [ -d "$root/fuzz/seeds/$target" ] && dirs+=("$root/fuzz/seeds/$target")
    mapfile -t regressions < <(fixed_regressions "$target")
    echo "== $target: $(find "${dirs[@]}" -type f | wc -l) seeds, ${#regressions[@]} regression(s)"
    if ! "$build/fuzz/$target" "${opts[@]}" -timeout=60 -runs=0 "${dirs[@]}" 2>"$build/fuzz/$target.seeds.log"; then
      tail -40 "$build/fuzz/$target.seeds.log"
      failed+=("$target")
      continue
    fi
    if [ ${#regressions[@]} -gt 0 ] &&
      ! "$build/fuzz/$target" "${opts[@]}" -timeout=60 "${regressions[@]}" \
        2>"$build/fuzz/$target.regressions.log"; then
      tail -40 "$build/fuzz/$target.regressions.log"
      failed+=("$target")
    fi
  done
  local total=${#targets[@]}
  echo "seeds: $((total - ${#failed[@]})) passed, ${#failed[@]} failed"
  [ ${#failed[@]} -eq 0 ]
}

[ $# -ge 1 ] || usage
mode=$1
shift
case $mode in
  build) build ;;
  one)
    [ $# -ge 2 ] || usage
    build
    fuzz_one "$@"
    ;;
  all)
    [ $# -ge 1 ] || usage
    minutes=$1
    shift
    build
    for target in "${targets[@]}"; do
      fuzz_one "$target" $((minutes * 60)) -fork=1 -ignore_crashes=1 -ignore_timeouts=1 \
        -ignore_ooms=1 "$@" || true
      echo "== $target: findings in $build/fuzz/artifacts/$target/:"
      ls "$build/fuzz/artifacts/$target/"
    done
    ;;
  seeds)
    build
    seeds
    ;;
  seeds-only) seeds ;;
  list) printf '%s\n' "${targets[@]}" ;;
  *) usage ;;
esac
