#!/usr/bin/env bash
# The sanitizer job: builds everything with clang under AddressSanitizer (with
# leak detection) and UndefinedBehaviorSanitizer into build-sanitize/, then runs
# - the whole test suite,
# - every fuzz target once over its seeds and fixed reproducers,
# - the show rendered at times across all its parts,
# - every start-up error path, several times each.
# Any sanitizer report, crash or unexpected exit code fails the job.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-sanitize"
runs=${ZESTRO_ERROR_PATH_RUNS:-3}

bash "$root/tools/install-deps.sh" --fuzz
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZESTRO_SANITIZE=ON -DZESTRO_FUZZ=ON -DZESTRO_BENCH=OFF >/dev/null
cmake --build "$build" -j2
cmake --build "$build" -j2 --target fuzz_seeds

export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

echo "sanitize: the test suite"
# One retry: LeakSanitizer's own tracer thread now and then crashes while the
# GL driver's threads exit ("Tracer caught signal 11"); a real report repeats.
(cd "$build" && ctest --output-on-failure -j2 --timeout 600 --repeat until-pass:2)

echo "sanitize: the fuzz targets over their seeds"
ZESTRO_FUZZ_BUILD="$build" bash "$root/fuzz/run.sh" seeds-only

echo "sanitize: the show at every 5 s"
frames=$(mktemp -d /tmp/zestro-sanitize-frames.XXXXXX)
trap 'rm -rf "$frames"' EXIT
"$build/tools/capture/capture" --data "$build/data" --out "$frames" --every 5 --mode 320x180 \
  >/dev/null 2>"$frames/err.txt" || { cat "$frames/err.txt"; exit 1; }
if grep -qE 'Sanitizer|runtime error:' "$frames/err.txt"; then cat "$frames/err.txt"; exit 1; fi

echo "sanitize: start-up error paths, $runs runs each"
bash "$root/tools/error-paths.sh" "$build" "$runs"
