// CPU cost per frame of the scenes' procedural work, without the GPU: the
// placement of the 4000 particles and their upload, the terrain (height
// table, heights and normals of the 50 x 50 tile grid) and the wave
// deformation of the 80 x 60 wave grid. The grids and the particle system
// are built on the recording device, so an upload is a copy into its buffer
// plus the recorder's own bookkeeping (it refills a discarded buffer with a
// marker byte first): an upper bound on what a driver's mapped buffer costs.
// The goal is well under a millisecond for the heaviest.
#include "geometry/grid.h"
#include "geometry/noise.h"
#include "geometry/particles.h"
#include "gfx/display.h"
#include "recording.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr float frameTime = 1.0f / 60.0f;

// The show's objects on a recording device, built once for all runs.
struct Scene {
    d3d9::recording::Recorder recorder;

    Scene() {
        device = d3d9::recording::createDevice(recorder, 1024, 576);
        generateSceneGrids();
        particles.Init(particleCount);
        recorder.calls.clear();
    }
};

Scene& scene() {
    static Scene built;
    return built;
}

// The particle scene's placement: a wrapped drift along x, two noise curves
// for y and z, a fixed per-particle attribute.
void placeParticles(PointSprites& sprites, float time, float swing) {
    const float t = 3.0f * time + 2.5f * swing;
    for (std::uint32_t i = 0; i < sprites.count; ++i) {
        const auto fi = static_cast<float>(i);
        const float s = 0.3f * fi + 9.0f * t;
        sprites.items[i].position = {200.0f - WrapAbove(1.1f * fi + 7.0f * t, 0.0f, 400.0f),
                                     60.0f * SmoothNoise(s, 10.1f, 1),
                                     60.0f * SmoothNoise(s, 10.1f, 43)};
        sprites.items[i].attributes = {
            4.0f, 1.0f, 30.0f * std::fabs(IntegerNoise(static_cast<std::int32_t>(345 * i)))};
    }
}

void BM_ParticlePlacement(benchmark::State& state) {
    scene();
    float time = 0.0f;
    for (auto _ : state) {
        placeParticles(particles, time, 0.3f);
        benchmark::DoNotOptimize(particles.items);
        time += frameTime;
    }
    state.SetItemsProcessed(state.iterations() * particles.count);
}
BENCHMARK(BM_ParticlePlacement);

void BM_ParticleUpload(benchmark::State& state) {
    Scene& built = scene();
    placeParticles(particles, 1.0f, 0.3f);
    for (auto _ : state) {
        particles.Upload();
        built.recorder.calls.clear();
    }
    state.SetBytesProcessed(state.iterations() * particles.count * 4 * sizeof(SpriteVertex));
}
BENCHMARK(BM_ParticleUpload);

void BM_ParticleFrame(benchmark::State& state) {
    Scene& built = scene();
    float time = 0.0f;
    for (auto _ : state) {
        placeParticles(particles, time, 0.3f);
        particles.Upload();
        built.recorder.calls.clear();
        time += frameTime;
    }
}
BENCHMARK(BM_ParticleFrame);

// The terrain as the bump grid scene makes it, and its three parts.
void BM_TerrainFrame(benchmark::State& state) {
    scene();
    float time = 0.0f;
    for (auto _ : state) {
        HeightFieldGrid(tileGrid, time, 4.0f, 0);
        benchmark::DoNotOptimize(tileGrid.workVertices);
        time += frameTime;
    }
}
BENCHMARK(BM_TerrainFrame);

void BM_TerrainHeightTable(benchmark::State& state) {
    float time = 0.0f;
    for (auto _ : state) {
        FillHeightTable(time * 40.0f);
        benchmark::DoNotOptimize(heightTable);
        time += frameTime;
    }
}
BENCHMARK(BM_TerrainHeightTable);

void BM_TerrainNormals(benchmark::State& state) {
    scene();
    for (auto _ : state) {
        ComputeNormals(tileGrid.workVertices, tileGrid.indices, tileGrid.vertexCount,
                       tileGrid.faceCount * 3);
        benchmark::DoNotOptimize(tileGrid.workVertices);
    }
}
BENCHMARK(BM_TerrainNormals);

// The wave grid: positions swelled, texture coordinates reset and rippled.
void BM_WaveFrame(benchmark::State& state) {
    scene();
    float time = 0.0f;
    for (auto _ : state) {
        WaveDeform(waveGrid, time);
        ResetGridUV(waveGrid, 80, 60);
        WobbleGridUV(waveGrid, 80, 60, 0.0f, 0.02f, 0.0f, 12.0f, time);
        benchmark::DoNotOptimize(waveGrid.workVertices);
        time += frameTime;
    }
    state.SetItemsProcessed(state.iterations() * waveGrid.vertexCount);
}
BENCHMARK(BM_WaveFrame);

} // namespace

BENCHMARK_MAIN();
