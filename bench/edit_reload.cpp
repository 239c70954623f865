// Edit mode: how long from saving a track source or a small effect to the
// first presented frame that shows the change, and what watching the files
// costs a frame when nothing changes.
//
// The delay: frames run back to back on an off-screen OpenGL window, each
// one as edit mode draws it (look for saved files, reload, draw a quad whose
// colour is the track value times a constant of the effect, Present), and
// the window's picture is read back after each Present. A file is saved
// between two frames; the delay ends at the Present of the first frame whose
// picture has the new colour. An editor saves at any moment, so a real delay
// adds up to one frame on top; the frame time is printed beside it.
//
// The idle cost: one frame of drawing with and without the two looks for
// saved files (track sources and the effect, picture and mesh lists), side
// by side, and the looks alone.
//
//   SDL_VIDEODRIVER=offscreen bench_edit_reload
#include "d3dx_effect.h"
#include "edit/edit_device.h"
#include "edit/resource_reload.h"
#include "gfx/display.h"
#include "gl_readback.h"
#include "resources/effect_stack.h"
#include "win32.h"

#include "bench_device.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr UINT width = 320, height = 180;
const char* const effectPath = "vellumir/shaders/sky.fx";

std::string effectText(float constant) {
    return "float level = 1;\n"
           "vertexshader VS { in vec3 POSITION; void main() { gl_Position = vec4(POSITION, 1.0); "
           "} }\n"
           "pixelshader PS { out vec4 result; void main() { result = vec4(level * " +
           std::to_string(constant) +
           ", 0.0, 0.0, 1.0); } }\n"
           "technique T { pass { VertexShader = VS; PixelShader = PS; ZEnable = false; "
           "CullMode = None; } }\n";
}

std::string trackText(float value) {
    return "# the bench's track\ntrack 0_flash\n0  " + std::to_string(value) + "  step\n";
}

void save(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

struct Vertex {
    float x, y, z;
};
const Vertex quad[4] = {{-1, 1, 0.5f}, {1, 1, 0.5f}, {-1, -1, 0.5f}, {1, -1, 0.5f}};
const std::uint16_t quadIndices[6] = {0, 1, 2, 2, 1, 3};

struct Bench {
    HWND window = nullptr;
    IDirect3D9* direct3D = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    fs::path folder, previous;
    std::unique_ptr<EditDevice> tracks;
    std::unique_ptr<ResourceReload> resources;

    bool open() {
        device = openBenchDevice(width, height, &window, &direct3D);
        if (!device) {
            return false;
        }
        previous = fs::current_path();
        folder = fs::temp_directory_path() / "zestro-bench-edit";
        fs::remove_all(folder);
        fs::create_directories(folder / "vellumir/shaders");
        fs::current_path(folder);
        save(effectPath, effectText(1.0f));
        save("show.tracks", trackText(0.5f));
        const char* list[] = {effectPath, "sky", nullptr};
        sceneEffects.load(list);
        if (!sceneEffects.find("sky")) {
            return false;
        }
        const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            D3DDECL_END()};
        device->CreateVertexDeclaration(elements, &declaration);
        makeQuadBuffers(device, quad, sizeof quad, quadIndices, sizeof quadIndices, &vertices,
                        &indices);
        tracks = std::make_unique<EditDevice>(std::vector<std::string>{"show.tracks"},
                                              std::vector<std::string>{"0_flash"}, 1920);
        resources = std::make_unique<ResourceReload>();
        return true;
    }

    void close() {
        resources.reset();
        tracks.reset();
        for (auto*& effect : sceneEffects.resources) {
            effect->Release();
        }
        sceneEffects.resources.clear();
        sceneEffects.names.clear();
        for (IUnknown* object : std::initializer_list<IUnknown*>{declaration, vertices, indices}) {
            if (object) {
                object->Release();
            }
        }
        device->Release();
        direct3D->Release();
        DestroyWindow(window);
        fs::current_path(previous);
        fs::remove_all(folder);
    }

    void draw() {
        ID3DXEffect* effect = sceneEffects.find("sky");
        effect->SetFloat("level", tracks->getTrack("0_flash")->getValue(0.0f));
        device->BeginScene();
        UINT passes = 0;
        effect->Begin(&passes, 0);
        effect->BeginPass(0);
        device->SetStreamSource(0, vertices, 0, sizeof(Vertex));
        device->SetVertexDeclaration(declaration);
        device->SetIndices(indices);
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
        effect->EndPass();
        effect->End();
        device->EndScene();
    }

    // One frame as edit mode runs it.
    void frame(bool look) {
        if (look) {
            resources->update();
            tracks->update(0.0f);
        }
        draw();
        device->Present(nullptr, nullptr, nullptr, nullptr);
    }

    int presentedRed() {
        int w = 0, h = 0;
        const std::vector<std::uint32_t> picture = d3d9::gl::readWindow(device, &w, &h);
        return picture.empty() ? -1 : static_cast<int>(picture[picture.size() / 2] >> 16 & 0xFF);
    }
};

Bench& bench() {
    static Bench instance;
    static bool opened = instance.open();
    if (!opened) {
        std::fprintf(stderr, "no device or no effect\n");
        std::exit(1);
    }
    return instance;
}

// Saves, then runs frames until the picture shows `red`; milliseconds.
double delay(Bench& b, const std::string& path, const std::string& text, int red) {
    for (int i = 0; i < 3; ++i) {
        b.frame(true);
    }
    const auto saved = Clock::now();
    save(path, text);
    for (int frames = 0; frames < 1000; ++frames) {
        b.frame(true);
        if (std::abs(b.presentedRed() - red) <= 2) {
            return std::chrono::duration<double, std::milli>(Clock::now() - saved).count();
        }
    }
    return -1.0;
}

void measureDelays() {
    Bench& b = bench();
    std::vector<double> trackDelays, effectDelays;
    float constant = 1.0f;
    for (int run = 0; run < 10; ++run) {
        const float value = run % 2 ? 0.5f : 0.25f;
        trackDelays.push_back(delay(b, "show.tracks", trackText(value),
                                    static_cast<int>(value * constant * 255.0f + 0.5f)));
        constant = run % 2 ? 1.0f : 0.5f;
        effectDelays.push_back(delay(b, effectPath, effectText(constant),
                                     static_cast<int>(value * constant * 255.0f + 0.5f)));
    }
    const auto frameStart = Clock::now();
    for (int i = 0; i < 50; ++i) {
        b.frame(true);
        b.presentedRed();
    }
    const double frameMs =
        std::chrono::duration<double, std::milli>(Clock::now() - frameStart).count() / 50.0;
    auto report = [](const char* what, std::vector<double> ms) {
        std::sort(ms.begin(), ms.end());
        std::printf("save to presented frame, %-12s median %.2f ms, max %.2f ms (%zu saves)\n",
                    what, ms[ms.size() / 2], ms.back(), ms.size());
    };
    report("track source", trackDelays);
    report("effect", effectDelays);
    std::printf("one frame with its read-back: %.2f ms\n", frameMs);
}

void frameWithoutLooking(benchmark::State& state) {
    Bench& b = bench();
    for (auto _ : state) {
        b.frame(false);
        glFinish();
    }
}

void frameLookingForSavedFiles(benchmark::State& state) {
    Bench& b = bench();
    for (auto _ : state) {
        b.frame(true);
        glFinish();
    }
}

// The looks alone when nothing was saved: one read() each that finds nothing.
void lookingForSavedFiles(benchmark::State& state) {
    Bench& b = bench();
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.resources->update());
        benchmark::DoNotOptimize(b.tracks->update(0.0f));
    }
}

BENCHMARK(frameWithoutLooking)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(frameLookingForSavedFiles)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(lookingForSavedFiles)->Unit(benchmark::kNanosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    measureDelays();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench().close();
    return 0;
}
