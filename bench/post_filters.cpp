// Frames per second of the show's filters: each frame draws a fixed test
// picture into mainTarget, runs the filter the "0_filter" track selects
// (values 0 to 6) to the 1280 x 720 back buffer and presents, with the
// render textures multisampled 0 or 4 times. Also the time loadFilters takes
// to build the quads and render textures and compile the five effects.
// Each frame ends with glFinish, so the time includes the rasterising.
//
//   SDL_VIDEODRIVER=offscreen bench_post_filters
#include "app/main_loop.h"
#include "geometry/grid.h"
#include "gfx/display.h"
#include "gfx/render_state.h"
#include "post/filters.h"
#include "post/render_texture.h"
#include "resources/effect_stack.h"
#include "win32.h"
#include "win32_ext.h"

#include "bench_device.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

constexpr UINT width = 1280, height = 720;

// The effects as built into the data tree when run from there, else from
// the source tree next to this file.
std::filesystem::path effectsFolder() {
    if (std::filesystem::exists("DefaultFilters/DefaultFilter.fx")) {
        return std::filesystem::current_path();
    }
    return std::filesystem::path(__FILE__).parent_path().parent_path() / "content" / "effects";
}

struct Show {
    HWND window = nullptr;
    IDirect3D9* direct3D = nullptr;
    IDirect3DSurface9* depth = nullptr;
    IDirect3DTexture9* picture = nullptr;
    std::array<Track, showTrackCount> tracks;
    std::array<Track*, showTrackCount> trackPointers{};
    D3DMULTISAMPLE_TYPE loaded = static_cast<D3DMULTISAMPLE_TYPE>(-1);

    bool open() {
        win32::setMessageBoxSink([](const std::string& caption, const std::string& text) {
            std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        });
        device = openBenchDevice(width, height, &window, &direct3D);
        if (!device ||
            FAILED(device->CreateDepthStencilSurface(
                width, height, D3DFMT_D24X8, D3DMULTISAMPLE_NONE, 0, TRUE, &depth, nullptr))) {
            return false;
        }
        device->SetDepthStencilSurface(depth);

        // A 16:9 screen: the render area is all of it.
        displaySettings.screenWidth = width;
        displaySettings.screenHeight = height;
        displaySettings.ratio = 16.0f / 9.0f;
        displaySettings.renderWidth = width;
        displaySettings.renderHeight = height;
        displaySettings.offset = 0;

        // The test picture: gradients and a fine pattern, edges everywhere.
        device->CreateTexture(width, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &picture,
                              nullptr);
        D3DLOCKED_RECT locked{};
        if (!picture || FAILED(picture->LockRect(0, &locked, nullptr, 0))) {
            return false;
        }
        for (UINT y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<char*>(locked.pBits) +
                                                         y * static_cast<UINT>(locked.Pitch));
            for (UINT x = 0; x < width; ++x) {
                row[x] = 0xFF000000u | ((x * 255 / width) << 16) | ((y * 255 / height) << 8) |
                         (((x / 8 + y / 8) & 1) ? 0xC0u : 0x20u);
            }
        }
        picture->UnlockRect(0);

        for (std::size_t i = 0; i < tracks.size(); ++i) {
            trackPointers[i] = &tracks[i];
            const std::string name = showTrackNames[i];
            tracks[i].setKey(0, TrackKey{name == "0_fp" ? 1.5f : name == "0_fp2" ? 0.75f : 0.0f});
        }
        return true;
    }

    static void unloadFilters() {
        for (RenderTexture* target :
             {&mainTarget, &secondTarget, &spareTargets[0], &spareTargets[1], &spareTargets[2],
              &spareTargets[3], &halfTarget1, &halfTarget2, &quarterTarget}) {
            target->release();
        }
        for (Mesh* quad : {&renderQuad, &screenQuad, &barStrip, &fixedQuad}) {
            quad->release();
        }
        for (IUnknown** object : {reinterpret_cast<IUnknown**>(&fixedSizeTexture.texture),
                                  reinterpret_cast<IUnknown**>(&fixedSizeTexture.surface),
                                  reinterpret_cast<IUnknown**>(&fixedSizeTexture.depthSurface)}) {
            if (*object) {
                (*object)->Release();
                *object = nullptr;
            }
        }
        for (ID3DXEffect*& effect : filterEffects.resources) {
            effect->Release();
        }
        filterEffects.names.clear();
        filterEffects.resources.clear();
        filterEffects.currentName = nullptr;
    }

    static void loadFiltersFrom(const std::filesystem::path& folder) {
        const auto previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        loadFilters();
        std::filesystem::current_path(previous);
    }

    // The filters with render textures of the given multisampling.
    void use(D3DMULTISAMPLE_TYPE ms) {
        if (ms == loaded) {
            return;
        }
        unloadFilters();
        displaySettings.ms = ms;
        loadFiltersFrom(effectsFolder());
        if (filterEffects.size() != 5 || !mainTarget.texture) {
            std::fprintf(stderr, "the filters did not load\n");
            std::exit(1);
        }
        loaded = ms;
    }

    // One frame: the picture into mainTarget, the filter to the screen.
    void frame(int filter) {
        mainTarget.begin();
        setBlend(false, D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        setCullAndDepth(D3DCULL_NONE, false);
        defaultFilter(false, picture);
        mainTarget.end();
        runFilter(filter, 0, trackPointers.data());
        device->Present(nullptr, nullptr, nullptr, nullptr);
    }
};

Show& show() {
    static Show instance;
    static bool opened = instance.open();
    if (!opened) {
        std::fprintf(stderr, "no device\n");
        std::exit(1);
    }
    return instance;
}

void filterFrame(benchmark::State& state) {
    Show& s = show();
    const int filter = static_cast<int>(state.range(0));
    s.use(static_cast<D3DMULTISAMPLE_TYPE>(state.range(1)));
    s.frame(filter); // warm-up: first use of each program
    glFinish();
    for (auto _ : state) {
        s.frame(filter);
        glFinish();
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void loadFiltersTime(benchmark::State& state) {
    Show& s = show();
    const std::filesystem::path folder = effectsFolder();
    displaySettings.ms = static_cast<D3DMULTISAMPLE_TYPE>(state.range(0));
    for (auto _ : state) {
        Show::unloadFilters();
        Show::loadFiltersFrom(folder);
        glFinish();
    }
    s.loaded = static_cast<D3DMULTISAMPLE_TYPE>(-1);
}

} // namespace

BENCHMARK(filterFrame)
    ->ArgNames({"filter", "ms"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {0, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(loadFiltersTime)
    ->ArgNames({"ms"})
    ->Arg(0)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
