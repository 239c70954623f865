// Where geometry lands: winding and culling, the 0..1 depth range, clears
// that leave depth alone, and Direct3D 9's pixel centres.
#include "gl_fixture.h"

namespace gltest {
namespace {

// A triangle covering the top-left half of the target, clockwise or
// counter-clockwise as seen on screen.
std::vector<Vertex> topLeftTriangle(bool clockwise) {
    Vertex tl{-1, 1, 0.5f, 0, 0}, tr{1, 1, 0.5f, 1, 0}, bl{-1, -1, 0.5f, 0, 1};
    if (clockwise) {
        return {tl, tr, bl};
    }
    return {tl, bl, tr};
}

struct CullCase {
    D3DCULL mode;
    bool clockwise;
    bool drawn;
};

class Culling : public GlDevice,
                public ::testing::WithParamInterface<std::tuple<CullCase, bool>> {};

TEST_P(Culling, RemovesTheWindingDirect3DRemoves) {
    auto [c, inRenderTexture] = GetParam();
    IDirect3DTexture9* texture = nullptr;
    IDirect3DSurface9* target = nullptr;
    if (inRenderTexture) {
        ASSERT_EQ(device_->CreateTexture(size, size, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                         D3DPOOL_DEFAULT, &texture, nullptr),
                  D3D_OK);
        texture->GetSurfaceLevel(0, &target);
        ASSERT_EQ(device_->SetRenderTarget(0, target), D3D_OK);
    } else {
        device_->GetRenderTarget(0, &target);
    }
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device_->SetRenderState(D3DRS_CULLMODE, c.mode);
    fill(basic_, topLeftTriangle(c.clockwise), 1, 1, 1);
    auto pixels = read(target);
    EXPECT_EQ(red(at(pixels, 8, 8)), c.drawn ? 255 : 0)
        << "cull mode " << c.mode << (c.clockwise ? ", clockwise" : ", counter-clockwise");
    // The other half of the target is never touched.
    EXPECT_EQ(red(at(pixels, 56, 56)), 0);
    target->Release();
    if (texture) {
        texture->Release();
    }
}

INSTANTIATE_TEST_SUITE_P(BackBufferAndRenderTexture, Culling,
                         ::testing::Combine(::testing::Values(CullCase{D3DCULL_NONE, true, true},
                                                              CullCase{D3DCULL_NONE, false, true},
                                                              CullCase{D3DCULL_CCW, true, true},
                                                              CullCase{D3DCULL_CCW, false, false},
                                                              CullCase{D3DCULL_CW, true, false},
                                                              CullCase{D3DCULL_CW, false, true}),
                                            ::testing::Bool()));

using Rasterization = GlDevice;

TEST_F(Rasterization, DefaultCullModeRemovesCounterClockwise) {
    DWORD mode = 0;
    device_->GetRenderState(D3DRS_CULLMODE, &mode);
    EXPECT_EQ(mode, D3DCULL_CCW);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    fill(basic_, topLeftTriangle(false), 1, 1, 1);
    EXPECT_EQ(red(at(backBuffer(), 8, 8)), 0);
}

TEST_F(Rasterization, DepthRunsFromZeroToOne) {
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    device_->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 0.5f, 0);
    // Left third at z = 0.25 (in front of 0.5), middle third at 0.75
    // (behind), right third at -0.25 (in front of the near plane: clipped).
    auto left = quad(-1, 1, clipX(21), -1, 0.25f);
    auto middle = quad(clipX(22), 1, clipX(42), -1, 0.75f);
    auto right = quad(clipX(43), 1, 1, -1, -0.25f);
    std::vector<Vertex> all = left;
    all.insert(all.end(), middle.begin(), middle.end());
    all.insert(all.end(), right.begin(), right.end());
    fill(basic_, all, 1, 1, 1);
    auto pixels = backBuffer();
    EXPECT_EQ(red(at(pixels, 10, 32)), 255);
    EXPECT_EQ(red(at(pixels, 32, 32)), 0);
    EXPECT_EQ(red(at(pixels, 54, 32)), 0);
}

TEST_F(Rasterization, DepthWrittenIsTheClipSpaceZ) {
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    fill(basic_, fullScreen(0.3f), 0, 0, 0);
    // Only what lies in front of 0.3 passes now.
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    fill(basic_, quad(-1, 1, 0, -1, 0.29f), 1, 1, 1);
    fill(basic_, quad(0, 1, 1, -1, 0.31f), 1, 1, 1);
    auto pixels = backBuffer();
    EXPECT_EQ(red(at(pixels, 16, 32)), 255);
    EXPECT_EQ(red(at(pixels, 48, 32)), 0);
}

TEST_F(Rasterization, ClearOfColourOnlyLeavesDepthAndStencil) {
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000,
                   0.5f, 7);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device_->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    device_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    device_->SetRenderState(D3DRS_STENCILREF, 7);
    // Had depth been cleared to 1, the right half would be drawn too.
    fill(basic_, quad(-1, 1, 0, -1, 0.25f), 1, 1, 1);
    fill(basic_, quad(0, 1, 1, -1, 0.75f), 1, 1, 1);
    auto pixels = backBuffer();
    EXPECT_EQ(red(at(pixels, 16, 32)), 255);
    EXPECT_EQ(red(at(pixels, 48, 32)), 0);
}

TEST_F(Rasterization, ClearIgnoresTheWriteMasks) {
    device_->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    device_->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204060, 1.0f, 0);
    EXPECT_EQ(at(backBuffer(), 5, 5), 0xFF204060u);
    // And the masks still hold for drawing afterwards.
    fill(basic_, fullScreen(), 1, 1, 1);
    EXPECT_EQ(at(backBuffer(), 5, 5), 0xFF204060u);
}

TEST_F(Rasterization, ClearOfRectanglesCountsRowsFromTheTop) {
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    D3DRECT top{0, 0, 64, 8};
    device_->Clear(1, &top, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
    auto pixels = backBuffer();
    EXPECT_EQ(at(pixels, 3, 7), 0xFFFFFFFFu);
    EXPECT_EQ(at(pixels, 3, 8), 0xFF000000u);
}

TEST_F(Rasterization, ClearOfStencilNeedsStencilBits) {
    IDirect3DSurface9* noStencil = nullptr;
    ASSERT_EQ(device_->CreateDepthStencilSurface(size, size, D3DFMT_D24X8, D3DMULTISAMPLE_NONE, 0,
                                                 TRUE, &noStencil, nullptr),
              D3D_OK);
    device_->SetDepthStencilSurface(noStencil);
    EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    device_->SetDepthStencilSurface(nullptr);
    EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    noStencil->Release();
}

// Direct3D 9 programs draw the pixel at column c with a quad from c - 0.5 to
// c + 0.5; the same quad lands one column to the left on plain GL.
TEST_F(Rasterization, OnePixelQuadLandsOnDirect3DsPixel) {
    struct Case {
        float left, top;  // screen coordinates of the quad's top-left corner
        UINT column, row; // the one pixel Direct3D 9 fills
    };
    const Case cases[] = {
        {9.5f, 19.5f, 10, 20},  // half-pixel offset: exactly one pixel
        {10.0f, 20.0f, 10, 20}, // integer corners: centres on the top and left edges count
        {-0.5f, -0.5f, 0, 0},
        {62.5f, 62.5f, 63, 63},
    };
    for (const Case& c : cases) {
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        fill(basic_, quad(clipX(c.left), clipY(c.top), clipX(c.left + 1), clipY(c.top + 1)), 1, 1,
             1);
        auto pixels = backBuffer();
        int lit = 0;
        for (UINT y = 0; y < size; ++y) {
            for (UINT x = 0; x < size; ++x) {
                lit += red(at(pixels, x, y)) != 0;
            }
        }
        EXPECT_EQ(lit, 1) << "quad at " << c.left << ", " << c.top;
        EXPECT_EQ(red(at(pixels, c.column, c.row)), 255) << "quad at " << c.left << ", " << c.top;
    }
}

// Across a full-screen quad, column i sees the texture coordinate i / width
// (Direct3D 9), not (i + 0.5) / width (GL's pixel centres).
TEST_F(Rasterization, InterpolationSamplesAtDirect3DsPixelCentres) {
    draw(basic_, 2, fullScreen());
    auto pixels = backBuffer();
    for (UINT i : {0u, 1u, 17u, 40u, 63u}) {
        int expected = static_cast<int>(i * 255.0f / size + 0.5f);
        EXPECT_NEAR(red(at(pixels, i, 30)), expected, 1) << "column " << i;
        EXPECT_NEAR(green(at(pixels, 30, i)), expected, 1) << "row " << i;
    }
}

} // namespace
} // namespace gltest
