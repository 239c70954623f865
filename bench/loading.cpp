// Start-up loading time: the filters (quads, render textures, filter
// effects) and the resources (grids, particles, meshes, textures, scene
// effects) from the generated data tree, once each, as the show does it.
#include "bench_device.h"
#include "gfx/display.h"
#include "post/filters.h"
#include "resources/effect_stack.h"
#include "win32_ext.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

void loadEverything(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    win32::setMessageBoxSink([](const std::string& caption, const std::string& text) {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    });
    HWND window = nullptr;
    device = openBenchDevice(1280, 720, &window, &direct3D);
    if (!device) {
        state.SkipWithError("no device");
        return;
    }
    displaySettings.screenWidth = 1280;
    displaySettings.screenHeight = 720;
    displaySettings.renderWidth = 1280;
    displaySettings.renderHeight = 720;
    displaySettings.ms = static_cast<D3DMULTISAMPLE_TYPE>(state.range(0));
    std::filesystem::current_path(ZESTRO_DATA_DIR);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        loadFilters();
        glFinish();
        auto filtersDone = std::chrono::steady_clock::now();
        loadResources();
        glFinish();
        auto resourcesDone = std::chrono::steady_clock::now();
        state.counters["filters_ms"] =
            std::chrono::duration<double, std::milli>(filtersDone - start).count();
        state.counters["resources_ms"] =
            std::chrono::duration<double, std::milli>(resourcesDone - filtersDone).count();
    }
}

} // namespace

// Loading fills process-wide collections, so it is measured once per run.
BENCHMARK(loadEverything)
    ->ArgNames({"ms"})
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
