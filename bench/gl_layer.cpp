// Cost of the Direct3D 9 layer over raw OpenGL: N full-screen textured
// passes at 1280 x 720 into a render target, with and without 4x
// multisampling (then resolved into a texture), drawn once through the
// device and effects and once with plain GL calls in a context of its own.
// Each iteration ends with glFinish, so the time includes the rasterising.
//
//   SDL_VIDEODRIVER=offscreen bench_gl_layer
#include "d3dx_effect.h"
#include "win32.h"

#include "bench_device.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr UINT width = 1280, height = 720;

// The shader body has no version line, uniforms or sampler, because each path wraps it: the effect
// file declares fade and image before it, and the raw path prepends a GLSL 3.30 header. POSITION
// and TEXCOORD0 match the declaration usages in Layer and the attribute locations 0 and 2 bound in
// Raw.
const char* const vertexCode = R"(
    in vec3 POSITION;
    in vec2 TEXCOORD0;
    out vec2 uv;
    void main() { uv = TEXCOORD0; gl_Position = vec4(POSITION, 1.0); }
)";
// The image and fade it reads come from the wrapping, as the effect's sampler2D and float or as
// the raw header's uniforms, so both paths run the same text.
const char* const pixelCode = R"(
    in vec2 uv;
    out vec4 result;
    void main() { result = texture(image, uv) * fade; }
)";

// Twenty bytes per vertex. The texture coordinates start at byte 12, which is the offset both the
// Direct3D declaration and glVertexAttribPointer use.
struct Vertex {
    float x, y, z, u, v;
};
// The corners cover all of clip space at depth 0.5. The top edge (y = 1) gets v = 0, so the first
// row of the pattern shows at the top.
const Vertex quadVertices[4] = {
    {-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0}, {-1, -1, 0.5f, 0, 1}, {1, -1, 0.5f, 1, 1}};
// There are two triangles, 0-1-2 and 2-1-3, sharing the diagonal from vertex 1 to vertex 2, so
// both draws use six 16-bit indices.
const std::uint16_t quadIndices[6] = {0, 1, 2, 2, 1, 3};

// Each texel packs alpha, red, green and blue from high byte to low. Red ramps across x, green
// ramps down y, and blue is the low byte of x ^ y. For example, x = 640 gives red 640 * 255 / 1280
// = 127. The largest product, 1279 * 255, fits easily in a UINT.
std::vector<std::uint32_t> pattern() {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    for (UINT y = 0; y < height; ++y) {
        for (UINT x = 0; x < width; ++x) {
            pixels[y * width + x] = 0xFF000000u | ((x * 255 / width) << 16) |
                                    ((y * 255 / height) << 8) | (((x ^ y) & 0xFF));
        }
    }
    return pixels;
}

// The show's way: device, effect, buffers, render targets.
struct Layer {
    // Every pointer starts null, so close releases only what open managed to create.
    HWND window = nullptr;
    IDirect3D9* direct3D = nullptr;
    IDirect3DDevice9* device = nullptr;
    ID3DXEffect* effect = nullptr;
    IDirect3DTexture9* source = nullptr;
    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;

    bool open() {
        device = openBenchDevice(width, height, &window, &direct3D);
        if (!device) {
            return false;
        }
        // D3DXCreateEffectFromFileA reads from a path, so the effect text is written to a
        // temporary file first.
        auto path = std::filesystem::temp_directory_path() / "zestro-bench-gl-layer.fx";
        {
            // The inner scope closes the stream, which flushes the file before the effect compiler
            // reads it.
            std::ofstream file(path);
            // The effect declares fade with a default of 1, and the tex0 and image pair with
            // linear filtering, ahead of the shared bodies. Its single pass turns off depth
            // testing and culling, as the raw path does by never enabling them.
            file << "float fade = 1;\ntexture tex0;\n"
                    "sampler2D image = sampler_state { Texture = <tex0>; MinFilter = Linear; "
                    "MagFilter = Linear; };\n"
                 << "vertexshader VS {" << vertexCode << "}\n"
                 << "pixelshader PS {" << pixelCode << "}\n"
                 << "technique T { pass { VertexShader = VS; PixelShader = PS; ZEnable = false; "
                    "CullMode = None; } }\n";
        }
        ID3DXBuffer* errors = nullptr;
        HRESULT result = D3DXCreateEffectFromFileA(device, path.string().c_str(), nullptr, nullptr,
                                                   0, nullptr, &effect, &errors);
        // The file is removed before the result is checked, so it is gone on failure too.
        std::filesystem::remove(path);
        if (FAILED(result)) {
            if (errors) {
                std::fprintf(stderr, "%s", static_cast<const char*>(errors->GetBufferPointer()));
            }
            return false;
        }
        // The source texture is filled once here and reused by every run. It holds 1280 * 720 * 4
        // = 3,686,400 bytes of pattern.
        device->CreateTexture(width, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &source,
                              nullptr);
        D3DLOCKED_RECT locked{};
        source->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD);
        auto pixels = pattern();
        std::memcpy(locked.pBits, pixels.data(), pixels.size() * 4);
        source->UnlockRect(0);

        // The helper is handed the quad arrays and their byte sizes, 80 and 12.
        makeQuadBuffers(device, quadVertices, sizeof quadVertices, quadIndices, sizeof quadIndices,
                        &vertices, &indices);
        // Position is three floats at offset 0 and texture coordinate is two floats at offset 12,
        // mirroring Vertex.
        const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
            D3DDECL_END()};
        device->CreateVertexDeclaration(elements, &declaration);
        return true;
    }

    // Objects are released in dependency order, from the declaration and buffers through the
    // effect and device to direct3D last. The window is destroyed after that.
    void close() {
        for (IUnknown* object : std::initializer_list<IUnknown*>{
                 declaration, indices, vertices, source, effect, device, direct3D}) {
            if (object) {
                object->Release();
            }
        }
        if (window) {
            DestroyWindow(window);
        }
    }
};

// The function-local statics make open run once, on first use. A failure ends the process instead
// of letting benchmarks touch null pointers.
Layer& layer() {
    static Layer instance;
    static bool opened = instance.open();
    if (!opened) {
        std::fprintf(stderr, "no device\n");
        std::exit(1);
    }
    return instance;
}

// The range arguments are the passes per iteration and the sample count. The count casts directly,
// so 4 means D3DMULTISAMPLE_4_SAMPLES. Targets are created per run, outside the timed loop.
void throughLayer(benchmark::State& state) {
    Layer& l = layer();
    int passes = static_cast<int>(state.range(0));
    auto samples = static_cast<D3DMULTISAMPLE_TYPE>(state.range(1));
    IDirect3DTexture9* texture = nullptr;
    IDirect3DSurface9 *level = nullptr, *multisampled = nullptr, *depth = nullptr,
                      *previous = nullptr, *previousDepth = nullptr;
    // Level 0 of this texture is drawn into directly without multisampling. With multisampling it
    // is the resolve destination.
    l.device->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8,
                            D3DPOOL_DEFAULT, &texture, nullptr);
    texture->GetSurfaceLevel(0, &level);
    if (samples != D3DMULTISAMPLE_NONE) {
        l.device->CreateRenderTarget(width, height, D3DFMT_X8R8G8B8, samples, 0, FALSE,
                                     &multisampled, nullptr);
    }
    // The depth surface must match the target's sample count, so it takes samples as well.
    l.device->CreateDepthStencilSurface(width, height, D3DFMT_D24S8, samples, 0, TRUE, &depth,
                                        nullptr);
    // Both getters add a reference. The saved surfaces are restored after every iteration and
    // released at the end.
    l.device->GetRenderTarget(0, &previous);
    l.device->GetDepthStencilSurface(&previousDepth);
    for (auto _ : state) {
        l.device->SetRenderTarget(0, multisampled ? multisampled : level);
        l.device->SetDepthStencilSurface(depth);
        l.device->BeginScene();
        // Fade drops by 0.01 per pass, so pass 7 of 8 draws at 0.93. The texture and fade are set
        // before Begin so the pass applies them.
        for (int pass = 0; pass < passes; ++pass) {
            l.effect->SetTexture("tex0", l.source);
            l.effect->SetFloat("fade", 1.0f - static_cast<float>(pass) * 0.01f);
            UINT count = 0;
            l.effect->Begin(&count, 0);
            l.effect->BeginPass(0);
            l.device->SetStreamSource(0, l.vertices, 0, sizeof(Vertex));
            l.device->SetVertexDeclaration(l.declaration);
            l.device->SetIndices(l.indices);
            // The draw uses four vertices from index 0 and two triangles.
            l.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
            l.effect->EndPass();
            l.effect->End();
        }
        l.device->EndScene();
        // The default target is restored before the resolve. StretchRect then copies the
        // multisampled surface into the texture level with no filtering.
        l.device->SetRenderTarget(0, previous);
        l.device->SetDepthStencilSurface(previousDepth);
        if (multisampled) {
            l.device->StretchRect(multisampled, nullptr, level, nullptr, D3DTEXF_NONE);
        }
        // This blocks until the queued GL work is done, so the iteration time covers execution and
        // not just submission.
        glFinish();
    }
    // The counter counts passes per second and is then inverted, giving time per pass. For
    // example, 8 passes in a 4 ms iteration report 0.5 ms.
    state.counters["per_pass"] = benchmark::Counter(
        passes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // The effect is left with no texture bound between runs. The source itself lives on in Layer.
    l.effect->SetTexture("tex0", nullptr);
    for (IUnknown* object : std::initializer_list<IUnknown*>{previousDepth, previous, depth,
                                                             multisampled, level, texture}) {
        if (object) {
            object->Release();
        }
    }
}

// The same work with GL calls written for it, in a context of its own so
// neither path sees the other's state.
struct Raw {
    // The window exists only to own a context. All drawing goes to framebuffers created per run.
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    GLuint program = 0, vertexArray = 0, buffers[2] = {}, source = 0;
    GLint fade = -1;

    // The shader name is returned without a compile check. Failures show up only through the link
    // status read in open.
    static GLuint compile(GLenum type, const std::string& text) {
        GLuint shader = glCreateShader(type);
        const char* pointer = text.c_str();
        glShaderSource(shader, 1, &pointer, nullptr);
        glCompileShader(shader);
        return shader;
    }

    // SDL reads these attributes when the context is created, so setting them after the window
    // still yields a 3.3 core context.
    bool open() {
        window = SDL_CreateWindow("raw", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        context = window ? SDL_GL_CreateContext(window) : nullptr;
        if (!context) {
            return false;
        }
        // The #version line must come first. The uniforms it declares are the ones the shared
        // bodies use.
        std::string header = "#version 330 core\nuniform float fade;\nuniform sampler2D image;\n";
        program = glCreateProgram();
        glAttachShader(program, compile(GL_VERTEX_SHADER, header + vertexCode));
        glAttachShader(program, compile(GL_FRAGMENT_SHADER, header + pixelCode));
        // Attribute bindings take effect at link time, so they come before glLinkProgram.
        // Locations 0 and 2 match the pointers set below.
        glBindAttribLocation(program, 0, "POSITION");
        glBindAttribLocation(program, 2, "TEXCOORD0");
        glLinkProgram(program);
        GLint linked = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (!linked) {
            return false;
        }
        // The fade location is cached for the per-pass glUniform1f. The program must be current
        // before glUniform1i can point image at unit 0.
        fade = glGetUniformLocation(program, "fade");
        glUseProgram(program);
        glUniform1i(glGetUniformLocation(program, "image"), 0);

        // The vertex array records the element buffer and both attribute pointers, so throughRawGL
        // only has to bind it.
        glGenVertexArrays(1, &vertexArray);
        glBindVertexArray(vertexArray);
        glGenBuffers(2, buffers);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        glBufferData(GL_ARRAY_BUFFER, sizeof quadVertices, quadVertices, GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof quadIndices, quadIndices, GL_STATIC_DRAW);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              reinterpret_cast<const void*>(12));
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(2);

        // The packed ARGB words lie in memory as B, G, R, A on little-endian hosts, which is why
        // the upload uses GL_BGRA.
        auto pixels = pattern();
        glGenTextures(1, &source);
        glBindTexture(GL_TEXTURE_2D, source);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                     pixels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // With only level 0 present, a maximum level of 0 keeps the texture complete without
        // mipmaps.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        // The viewport is set once to the full render size, even though the window is 16 x 16.
        glViewport(0, 0, width, height);
        return true;
    }
};

// The comma expression opens the Layer first and the raw context second. Each call then makes this
// context current again, because the other path may have left another one current.
Raw& raw() {
    static Raw instance;
    static bool opened = (layer(), instance.open());
    if (!opened) {
        std::fprintf(stderr, "no raw GL context\n");
        std::exit(1);
    }
    SDL_GL_MakeCurrent(instance.window, instance.context);
    return instance;
}

// The framebuffer is left bound to GL_FRAMEBUFFER. A zero depth name skips the depth-stencil
// attachment.
GLuint framebufferWith(GLuint color, GLuint depth, bool renderbufferColor) {
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    if (renderbufferColor) {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    } else {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    }
    if (depth) {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  depth);
    }
    return fbo;
}

// With samples 0, drawing goes straight into the target texture, and the color renderbuffer and
// the resolved framebuffer sit unused. With 4 samples, it goes to the renderbuffers and is blitted
// into the texture.
void throughRawGL(benchmark::State& state) {
    Raw& r = raw();
    int passes = static_cast<int>(state.range(0));
    auto samples = static_cast<GLsizei>(state.range(1));
    GLuint target = 0, renderbuffers[2] = {};
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    glGenRenderbuffers(2, renderbuffers);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[0]);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGB8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[1]);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, width, height);
    GLuint resolved = framebufferWith(target, 0, false);
    GLuint drawTo = samples ? framebufferWith(renderbuffers[0], renderbuffers[1], true)
                            : framebufferWith(target, renderbuffers[1], false);
    glUseProgram(r.program);
    glBindVertexArray(r.vertexArray);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, r.source);
    // Program, vertex array and texture are bound once before the loop. Each iteration only
    // rebinds the framebuffer, because the blit changes the read and draw bindings.
    for (auto _ : state) {
        glBindFramebuffer(GL_FRAMEBUFFER, drawTo);
        for (int pass = 0; pass < passes; ++pass) {
            glUniform1f(r.fade, 1.0f - static_cast<float>(pass) * 0.01f);
            glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
        }
        if (samples) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, drawTo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolved);
            glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                              GL_NEAREST);
        }
        glFinish();
    }
    state.counters["per_pass"] = benchmark::Counter(
        passes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // The framebuffer is unbound before the deletes. The program, buffers and source texture stay
    // for later runs.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &resolved);
    glDeleteFramebuffers(1, &drawTo);
    glDeleteRenderbuffers(2, renderbuffers);
    glDeleteTextures(1, &target);
}

// Arguments: passes per frame, samples (0 or 4).
BENCHMARK(throughLayer)->Args({8, 0})->Args({8, 4})->Unit(benchmark::kMillisecond)->UseRealTime();
// Real time is used so that the time spent blocked in glFinish counts.
BENCHMARK(throughRawGL)->Args({8, 0})->Args({8, 4})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// A hand-written main lets layer().close() run after every benchmark. If no benchmark touched the
// device, that call opens it only to close it.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    layer().close();
    return 0;
}
