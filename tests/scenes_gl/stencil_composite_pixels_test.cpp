// The stencil composite on the OpenGL device: two overlapping boxes, and
// colour only where the stencil marks say.
#include "platform_gl/gl_fixture.h"
#include "scenes/box_mesh.h"

#include "gfx/display.h"
#include "resources/effect_stack.h"
#include "resources/transform.h"
#include "scenes/stencil_composite.h"
#include "win32_ext.h"

#include <cstring>

namespace gltest {
namespace {

// Pass 0 writes depth only (the composite turns colour writes off); pass 1
// is the texture's colour times "fade", added to what is there, so that a
// pixel shows every lit draw that reached it.
const char* const killerEffect = R"(
float4x4 matWorldViewProjection;
float3 LightPosition;
float fade = 1.0;
texture tex0;
sampler2D image = sampler_state { Texture = <tex0>; };

vertexshader VS {
    in vec3 POSITION;
    invariant gl_Position;
    void main() { gl_Position = matWorldViewProjection * vec4(POSITION, 1.0); }
}
pixelshader Depth {
    out vec4 result;
    void main() { result = vec4(1.0); }
}
pixelshader Flat {
    out vec4 result;
    void main() { result = vec4(texture(image, vec2(0.5)).rgb * fade, 1.0); }
}
technique Killer {
    pass P0 { VertexShader = VS; PixelShader = Depth; }
    pass P1 {
        VertexShader = VS; PixelShader = Flat;
        AlphaBlendEnable = true; SrcBlend = One; DestBlend = One;
    }
}
)";

// Box A, 6 x 6 x 2 about the origin, is red; box B, to its right, is green.
// The camera looks along +z from 10 units away with a 90 degree field, so a
// point at depth d appears at x / d, y / d in clip space.
struct CompositeCase {
    const char* name;
    D3DXVECTOR3 low, high; // box B
    // Where colour is expected, in clip space, and which; black elsewhere.
    float x0, x1, y0, y1;
    std::uint32_t color;
};

void PrintTo(const CompositeCase& c, std::ostream* out) {
    *out << c.name;
}

const CompositeCase cases[] = {
    // Only the part of A's front face inside B: A, once, at step 4.
    {"B cuts through A's front face",
     {0, -1.5f, -3},
     {5, 1.5f, 0},
     0,
     3.0f / 9,
     -1.5f / 9,
     1.5f / 9,
     0xFF0000},
    // Marked with 3 where B lies behind A: B at step 7, then A over it.
    {"B behind A", {0, -1.5f, 2}, {5, 1.5f, 4}, 0, 3.0f / 9, -1.5f / 12, 1.5f / 12, 0xFFFF00},
    // B wholly in front of A counts up and down again: nothing.
    {"B in front of A", {0, -1.5f, -5}, {5, 1.5f, -2}, 0, 0, 0, 0, 0},
};

class StencilCompositePixels : public GlDevice,
                               public ::testing::WithParamInterface<CompositeCase> {
  protected:
    void SetUp() override {
        GlDevice::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        device = device_;
        win32::setMessageBoxSink([this](const std::string& caption, const std::string& text) {
            boxes.push_back(caption + ": " + text);
        });
        const std::string path = writeFile("killer.fx", killerEffect);
        const char* list[] = {path.c_str(), "torvik", nullptr};
        sceneEffects.load(list);
        ASSERT_EQ(sceneEffects.size(), 1u) << (boxes.empty() ? "" : boxes.front());

        camera = Camera{};
        camera.setCamera(0, 0, -10, 0, 0, 0, 1.5707964f);
        camera.up = D3DXVECTOR3(0, 1, 0);
        camera.aspect = 1.0f;
        red = solid(0xFFFF0000);
        green = solid(0xFF00FF00);
    }

    void TearDown() override {
        for (auto*& effect : sceneEffects.resources) {
            effect->Release();
        }
        sceneEffects.names.clear();
        sceneEffects.resources.clear();
        sceneEffects.currentName = nullptr;
        boxA.release();
        boxB.release();
        for (IDirect3DTexture9* texture : {red, green}) {
            if (texture) {
                texture->Release();
            }
        }
        camera = Camera{};
        win32::setMessageBoxSink(nullptr);
        device = nullptr;
        GlDevice::TearDown();
    }

    IDirect3DTexture9* solid(std::uint32_t argb) {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(
            device_->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
            D3D_OK);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        std::memcpy(locked.pBits, &argb, sizeof argb);
        texture->UnlockRect(0);
        return texture;
    }

    void load(Mesh& mesh, const char* name, const D3DXVECTOR3& low, const D3DXVECTOR3& high) {
        const std::string path = (scratch_ / name).string();
        ASSERT_TRUE(writeMeshFile(path.c_str(), scene_test::boxMesh(low, high)));
        mesh.loadMeshFile(path.c_str());
        ASSERT_TRUE(mesh.drawable());
    }

    Mesh boxA, boxB;
    IDirect3DTexture9* red = nullptr;
    IDirect3DTexture9* green = nullptr;
    std::vector<std::string> boxes;
};

TEST_P(StencilCompositePixels, ColoursOnlyWhereTheStencilSays) {
    const CompositeCase& c = GetParam();
    load(boxA, "a.mesh", {-3, -3, -1}, {3, 3, 1});
    load(boxB, "b.mesh", c.low, c.high);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000,
                   1.0f, 0);
    device_->BeginScene();
    drawStencilComposite(&boxA, red, 1.0f, &boxB, green, 1.0f, 1.0f);
    device_->EndScene();
    EXPECT_TRUE(boxes.empty());

    const auto pixels = backBuffer();
    // Pixels within 1.5 pixels of an edge of the expected area may go
    // either way.
    const float margin = 1.5f * 2.0f / size;
    int coloured = 0;
    for (UINT py = 0; py < size; ++py) {
        for (UINT px = 0; px < size; ++px) {
            const float x = (static_cast<float>(px) + 0.5f) / size * 2.0f - 1.0f;
            const float y = 1.0f - (static_cast<float>(py) + 0.5f) / size * 2.0f;
            const bool inside =
                x > c.x0 + margin && x < c.x1 - margin && y > c.y0 + margin && y < c.y1 - margin;
            const bool outside =
                x < c.x0 - margin || x > c.x1 + margin || y < c.y0 - margin || y > c.y1 + margin;
            const std::uint32_t rgb = at(pixels, px, py) & 0xFFFFFF;
            if (inside) {
                EXPECT_EQ(rgb, c.color) << "at " << px << ", " << py;
                ++coloured;
            } else if (outside) {
                EXPECT_EQ(rgb, 0u) << "at " << px << ", " << py;
            }
        }
    }
    if (c.color != 0) {
        EXPECT_GT(coloured, 20);
    }
}

INSTANTIATE_TEST_SUITE_P(Boxes, StencilCompositePixels, ::testing::ValuesIn(cases));

} // namespace
} // namespace gltest
