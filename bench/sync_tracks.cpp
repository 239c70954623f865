// Per-frame cost of the show's tracks: every frame the main loop evaluates
// each of its tracks once at the timer's row. The goal is a few
// microseconds per frame for the whole set.
#include "sync/track.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int trackCount = 23;
constexpr float rowsPerSecond = 12.75f;
constexpr float showRows = 4.0f * 60.0f * rowsPerSecond; // a four-minute show
constexpr float rowsPerFrame = rowsPerSecond / 60.0f;    // at 60 frames per second

// Tracks shaped like a real show's: a few hundred keys each, unevenly spaced
// (dense where the camera moves, sparse where a part holds), all four kinds.
std::vector<Track> makeShow() {
    std::mt19937 random(1234);
    std::vector<Track> tracks(trackCount);
    for (int i = 0; i < trackCount; ++i) {
        std::uniform_int_distribution<int> keyCount(200, 600);
        const int keys = keyCount(random);
        const auto meanGap =
            static_cast<std::uint32_t>(showRows) / static_cast<std::uint32_t>(keys);
        std::uniform_int_distribution<std::uint32_t> gap(1, 2 * meanGap);
        std::uniform_real_distribution<float> value(-100.0f, 100.0f);
        std::uniform_int_distribution<int> kind(0, 3);
        std::uint32_t row = 0;
        for (int k = 0; k < keys; ++k) {
            tracks[static_cast<std::size_t>(i)].setKey(
                row, {value(random), static_cast<Interpolation>(kind(random))});
            row += gap(random);
        }
    }
    return tracks;
}

// Frames in order, as the show plays.
void BM_SyncTracksPerFrame(benchmark::State& state) {
    const std::vector<Track> tracks = makeShow();
    float row = 0.0f;
    for (auto _ : state) {
        for (const Track& track : tracks) {
            benchmark::DoNotOptimize(track.getValue(row));
        }
        row += rowsPerFrame;
        if (row > showRows) {
            row = 0.0f;
        }
    }
    state.SetItemsProcessed(state.iterations() * trackCount);
    state.SetLabel("one iteration = one frame of 23 tracks");
}
BENCHMARK(BM_SyncTracksPerFrame)->Unit(benchmark::kMicrosecond);

// Rows all over the show, as after seeking: no help from warm caches.
void BM_SyncTracksScatteredRows(benchmark::State& state) {
    const std::vector<Track> tracks = makeShow();
    std::mt19937 random(99);
    std::uniform_real_distribution<float> anyRow(0.0f, showRows);
    std::vector<float> rows(4096);
    for (float& r : rows) {
        r = anyRow(random);
    }
    std::size_t next = 0;
    for (auto _ : state) {
        const float row = rows[next++ % rows.size()];
        for (const Track& track : tracks) {
            benchmark::DoNotOptimize(track.getValue(row));
        }
    }
    state.SetItemsProcessed(state.iterations() * trackCount);
}
BENCHMARK(BM_SyncTracksScatteredRows)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
