/*
 * Each test gets a hidden 64 x 64 window, a HAL device with a D24S8 depth-stencil surface, a
 * dynamic vertex buffer, an index buffer holding 0..63, a declaration matching Vertex, and the
 * compiled basic effect. Effect sources are written into a per-test scratch folder and compiled
 * from those files, so compile errors name an .fx file. draw copies at most 64 vertices into the
 * dynamic buffer and issues them through one effect pass. fill sets `color` and then draws pass 0.
 * backBuffer reads render target 0 back as ARGB words. TearDown releases everything in reverse
 * order and expects the device to reach a count of zero.
 */
#include "gl_fixture.h"

#include <cstring>
#include <fstream>
#include <unistd.h>

namespace gltest {

const char* const basicEffect = R"(
float4 color = {1, 1, 1, 1};
texture tex0;
sampler2D image = sampler_state { Texture = <tex0>; };

vertexshader VS {
    in vec3 POSITION;
    in vec2 TEXCOORD0;
    out vec2 uv;
    void main() {
        uv = TEXCOORD0;
        gl_Position = vec4(POSITION, 1.0);
    }
}
pixelshader Fill {
    out vec4 result;
    void main() { result = color; }
}
pixelshader Textured {
    in vec2 uv;
    out vec4 result;
    void main() { result = texture(image, uv); }
}
pixelshader Coordinates {
    in vec2 uv;
    out vec4 result;
    void main() { result = vec4(uv, 0.0, 1.0); }
}
technique Basic {
    pass P0 { VertexShader = VS; PixelShader = Fill; }
    pass P1 { VertexShader = VS; PixelShader = Textured; }
    pass P2 { VertexShader = VS; PixelShader = Coordinates; }
}
)";

// Process id plus test name keeps parallel test processes and successive tests in separate
// folders.
void GlDevice::SetUp() {
    scratch_ = std::filesystem::temp_directory_path() /
               ("zestro-gl-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(scratch_);

    window_ = CreateWindowExA(0, "static", "test", WS_POPUP, 0, 0, size, size, nullptr, nullptr,
                              nullptr, nullptr);
    // A failed ASSERT only returns from SetUp, and TearDown still runs, which is why TearDown
    // checks every member for null.
    ASSERT_NE(window_, nullptr);
    direct3D_ = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(direct3D_, nullptr);
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = size;
    parameters.BackBufferHeight = size;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = window_;
    parameters.Windowed = TRUE;
    // No vertical-blank wait: tests present many frames.
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    ASSERT_EQ(direct3D_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window_,
                                      D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &device_),
              D3D_OK);
    // Eight stencil bits give the 0..255 range that the stencil wrap and saturate cases depend on.
    ASSERT_EQ(device_->CreateDepthStencilSurface(size, size, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0,
                                                 TRUE, &depth_, nullptr),
              D3D_OK);
    ASSERT_EQ(device_->SetDepthStencilSurface(depth_), D3D_OK);

    // Room for 64 vertices matches both draw's size check and the 64 indices below.
    ASSERT_EQ(device_->CreateVertexBuffer(64 * sizeof(Vertex),
                                          D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT,
                                          &vertices_, nullptr),
              D3D_OK);
    ASSERT_EQ(device_->CreateIndexBuffer(64 * sizeof(std::uint16_t), D3DUSAGE_WRITEONLY,
                                         D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices_, nullptr),
              D3D_OK);
    void* data = nullptr;
    ASSERT_EQ(indices_->Lock(0, 0, &data, 0), D3D_OK);
    auto* index = static_cast<std::uint16_t*>(data);
    // Identity indices make index i name vertex i, so an indexed draw behaves like a plain
    // triangle list over the copied vertices.
    for (std::uint16_t i = 0; i < 64; ++i) {
        index[i] = i;
    }
    indices_->Unlock();
    // The offsets 0 and 12 follow Vertex: three position floats (12 bytes), then two texture
    // floats.
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END()};
    ASSERT_EQ(device_->CreateVertexDeclaration(elements, &declaration_), D3D_OK);
    basic_ = loadEffect(basicEffect);
    ASSERT_NE(basic_, nullptr);
}

void GlDevice::TearDown() {
    if (basic_) {
        basic_->Release();
    }
    if (declaration_) {
        declaration_->Release();
    }
    if (indices_) {
        indices_->Release();
    }
    if (vertices_) {
        vertices_->Release();
    }
    if (depth_) {
        depth_->Release();
    }
    if (device_) {
        // Zero here means every resource the test created has already been released, because this
        // runs after the fixture's own releases.
        EXPECT_EQ(device_->Release(), 0u);
    }
    if (direct3D_) {
        direct3D_->Release();
    }
    if (window_) {
        DestroyWindow(window_);
    }
    std::error_code ignored;
    // The error_code overload reports failure instead of throwing, so a leftover folder cannot
    // abort teardown.
    std::filesystem::remove_all(scratch_, ignored);
}

std::string GlDevice::writeFile(const std::string& name, const std::string& text) {
    return writeBytes(name, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::string GlDevice::writeBytes(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    auto path = scratch_ / name;
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

ID3DXEffect* GlDevice::loadEffect(const std::string& source, std::string* errors) {
    // The random suffix gives each load a distinct file within the test; a repeated number would
    // overwrite an earlier file.
    std::string path = writeFile("effect" + std::to_string(std::rand()) + ".fx", source);
    ID3DXEffect* effect = nullptr;
    ID3DXBuffer* buffer = nullptr;
    HRESULT result = D3DXCreateEffectFromFileA(device_, path.c_str(), nullptr, nullptr,
                                               D3DXSHADER_DEBUG, nullptr, &effect, &buffer);
    // The buffer can arrive even when creation succeeds; it is copied out only if the caller asked
    // for it, and released either way.
    if (buffer) {
        if (errors) {
            *errors = static_cast<const char*>(buffer->GetBufferPointer());
        }
        buffer->Release();
    }
    if (FAILED(result)) {
        return nullptr;
    }
    return effect;
}

void GlDevice::draw(ID3DXEffect* effect, UINT pass, const std::vector<Vertex>& triangles) {
    // A fatal assertion here returns from draw only; the calling test carries on.
    ASSERT_LE(triangles.size(), 64u);
    void* data = nullptr;
    // DISCARD replaces the whole buffer contents on every draw, so vertices never survive from one
    // call to the next.
    ASSERT_EQ(vertices_->Lock(0, 0, &data, D3DLOCK_DISCARD), D3D_OK);
    std::memcpy(data, triangles.data(), triangles.size() * sizeof(Vertex));
    vertices_->Unlock();
    UINT passes = 0;
    ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
    ASSERT_EQ(effect->BeginPass(pass), D3D_OK);
    // Buffers are bound after BeginPass and stay bound after End; tests that call
    // DrawIndexedPrimitive directly rely on this.
    device_->SetStreamSource(0, vertices_, 0, sizeof(Vertex));
    device_->SetVertexDeclaration(declaration_);
    device_->SetIndices(indices_);
    // NumVertices is the vertex count and primitives are count / 3; for example 6 vertices draw 2
    // triangles, and any leftover vertices beyond a multiple of three are not drawn.
    EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0,
                                            static_cast<UINT>(triangles.size()), 0,
                                            static_cast<UINT>(triangles.size() / 3)),
              D3D_OK);
    effect->EndPass();
    effect->End();
}

std::vector<Vertex> GlDevice::quad(float x1, float y1, float x2, float y2, float z) {
    // (x1, y1) is the top-left corner in clip space; texture coordinates run
    // from (0, 0) there to (1, 1) at the bottom right.
    Vertex tl{x1, y1, z, 0, 0}, tr{x2, y1, z, 1, 0}, bl{x1, y2, z, 0, 1}, br{x2, y2, z, 1, 1};
    // With y pointing up in clip space, the orders tl-tr-bl and bl-tr-br both run clockwise on
    // screen, so these triangles survive the default counter-clockwise culling.
    return {tl, tr, bl, bl, tr, br};
}

void GlDevice::fill(ID3DXEffect* effect, const std::vector<Vertex>& triangles, float r, float g,
                    float b, float a) {
    const float color[4] = {r, g, b, a};
    // Always uses `color` and pass 0; an effect without that parameter ignores the set and draws
    // with whatever its pass 0 does.
    effect->SetFloatArray("color", color, 4);
    draw(effect, 0, triangles);
}

// GetRenderTarget adds a reference, which is released once the pixels are copied.
std::vector<std::uint32_t> GlDevice::backBuffer() {
    IDirect3DSurface9* target = nullptr;
    device_->GetRenderTarget(0, &target);
    auto pixels = read(target);
    target->Release();
    return pixels;
}

} // namespace gltest
