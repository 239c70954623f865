// Render targets: multisampled surfaces resolved into textures, viewport
// reset on target change, states kept across targets, references.
#include "gl_fixture.h"

namespace gltest {
namespace {

using RenderTargets = GlDevice;

TEST_F(RenderTargets, MultisampledSurfaceResolvesIntoATexture) {
    IDirect3DSurface9* multisampled = nullptr;
    IDirect3DSurface9* depth = nullptr;
    // The depth surface below uses the same four-sample type, since Direct3D 9 draws only when
    // depth and colour sample types match.
    ASSERT_EQ(device_->CreateRenderTarget(size, size, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_4_SAMPLES, 0,
                                          FALSE, &multisampled, nullptr),
              D3D_OK);
    ASSERT_EQ(device_->CreateDepthStencilSurface(size, size, D3DFMT_D24S8, D3DMULTISAMPLE_4_SAMPLES,
                                                 0, TRUE, &depth, nullptr),
              D3D_OK);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(size, size, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8,
                                     D3DPOOL_DEFAULT, &texture, nullptr),
              D3D_OK);
    IDirect3DSurface9* level = nullptr;
    // GetSurfaceLevel adds a reference to the level, dropped again with the other releases at the
    // end.
    texture->GetSurfaceLevel(0, &level);

    ASSERT_EQ(device_->SetRenderTarget(0, multisampled), D3D_OK);
    ASSERT_EQ(device_->SetDepthStencilSurface(depth), D3D_OK);
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000,
                   1.0f, 0);
    // A triangle whose long edge crosses pixels diagonally.
    fill(basic_, {{-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 0, 0}, {-1, -0.3f, 0.5f, 0, 0}}, 1, 1, 1);
    // Copying the four-sample surface into the single-sample level resolves it, averaging each
    // pixel's samples.
    ASSERT_EQ(device_->StretchRect(multisampled, nullptr, level, nullptr, D3DTEXF_NONE), D3D_OK);

    auto pixels = read(level);
    // (2,2) lies inside the top-left triangle and (60,60) far outside it.
    EXPECT_EQ(red(at(pixels, 2, 2)), 255);
    EXPECT_EQ(red(at(pixels, 60, 60)), 0);
    int partial = 0;
    for (std::uint32_t p : pixels) {
        // Only resolved edge pixels, covered by some samples but not all, can land strictly
        // between 0 and 255.
        partial += red(p) > 0 && red(p) < 255;
    }
    EXPECT_GT(partial, 10) << "edge pixels should be partly covered";

    level->Release();
    texture->Release();
    depth->Release();
    multisampled->Release();
}

TEST_F(RenderTargets, StretchRectScalesAndCopiesRectangles) {
    IDirect3DSurface9* source = nullptr;
    ASSERT_EQ(device_->CreateRenderTarget(16, 16, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                          &source, nullptr),
              D3D_OK);
    device_->SetRenderTarget(0, source);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    // Rows 0 to 3 of the blue 16 x 16 source become red.
    D3DRECT topRows{0, 0, 16, 4};
    device_->Clear(1, &topRows, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);

    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(size, size, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                     D3DPOOL_DEFAULT, &texture, nullptr),
              D3D_OK);
    IDirect3DSurface9* level = nullptr;
    texture->GetSurfaceLevel(0, &level);
    // With a size of 64, a 4x stretch: source rows 0 to 3 fill level rows 0 to 15, so row 15 is
    // red and row 16 blue.
    ASSERT_EQ(device_->StretchRect(source, nullptr, level, nullptr, D3DTEXF_NONE), D3D_OK);
    auto pixels = read(level);
    EXPECT_EQ(at(pixels, 30, 15), 0xFFFF0000u); // top quarter, scaled by 4
    EXPECT_EQ(at(pixels, 30, 16), 0xFF0000FFu);

    // The source's red 4 x 4 corner is copied unscaled into the level's bottom-right 4 x 4 block,
    // which was cleared black first.
    RECT from{0, 0, 4, 4}, to{60, 60, 64, 64};
    device_->SetRenderTarget(0, level);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(device_->StretchRect(source, &from, level, &to, D3DTEXF_NONE), D3D_OK);
    pixels = read(level);
    EXPECT_EQ(at(pixels, 61, 61), 0xFFFF0000u);
    EXPECT_EQ(at(pixels, 59, 59), 0xFF000000u);

    // A surface cannot be both source and destination of StretchRect.
    EXPECT_EQ(device_->StretchRect(source, nullptr, source, nullptr, D3DTEXF_NONE),
              D3DERR_INVALIDCALL);
    level->Release();
    texture->Release();
    source->Release();
}

TEST_F(RenderTargets, SettingATargetResetsTheViewportAndKeepsStates) {
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(16, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8,
                                     D3DPOOL_DEFAULT, &texture, nullptr),
              D3D_OK);
    IDirect3DSurface9* level = nullptr;
    texture->GetSurfaceLevel(0, &level);
    IDirect3DSurface9* previous = nullptr;
    // GetRenderTarget adds a reference, so previous is released after it is bound again.
    device_->GetRenderTarget(0, &previous);
    device_->SetRenderTarget(0, level);
    device_->SetDepthStencilSurface(nullptr);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF400000, 1.0f, 0);
    // With ONE/ONE blending the red 0.5 (about 128) adds to the cleared 0x40, giving about 192.
    fill(basic_, fullScreen(), 0.5f, 0, 0);
    auto pixels = read(level);
    ASSERT_EQ(pixels.size(), 16u * 8u);
    // Whole target covered, blended additively.
    for (UINT corner : {0u, 15u, 16u * 7u, 16u * 8u - 1u}) {
        // Indices 0, 15, 112 and 127 are the four corners of the 16 x 8 target; all blended means
        // the viewport now spans the new target.
        EXPECT_NEAR(red(pixels[corner]), 0x40 + 128, 1) << "pixel " << corner;
    }
    DWORD value = 0;
    device_->GetRenderState(D3DRS_CULLMODE, &value);
    // States set before the target change survive it; only the viewport is reset.
    EXPECT_EQ(value, D3DCULL_NONE);
    device_->SetRenderTarget(0, previous);
    previous->Release();
    level->Release();
    texture->Release();
}

TEST_F(RenderTargets, GetCallsAddAReference) {
    IDirect3DSurface9* backBufferSurface = nullptr;
    device_->GetRenderTarget(0, &backBufferSurface);
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(device_->CreateRenderTarget(8, 8, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                          &target, nullptr),
              D3D_OK);
    device_->SetRenderTarget(0, target);
    IDirect3DSurface9* current = nullptr;
    ASSERT_EQ(device_->GetRenderTarget(0, &current), D3D_OK);
    EXPECT_EQ(current, target);
    // Count after Create, binding and Get is 3; releasing ours gives 2.
    EXPECT_EQ(current->Release(), 2u); // ours and the device's
    EXPECT_EQ(target->Release(), 1u);  // the device's
    device_->SetRenderTarget(0, backBufferSurface);
    backBufferSurface->Release();

    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(device_->GetDepthStencilSurface(&depth), D3D_OK);
    // depth_ is the fixture's own depth surface, still bound.
    EXPECT_EQ(depth, depth_);
    EXPECT_EQ(depth->Release(), 2u); // the fixture and the device
    device_->SetDepthStencilSurface(nullptr);
    // With no depth surface bound the call fails and also writes nullptr to the out pointer.
    EXPECT_EQ(device_->GetDepthStencilSurface(&depth), D3DERR_NOTFOUND);
    EXPECT_EQ(depth, nullptr);
    // Render target 0 may not be unbound.
    EXPECT_EQ(device_->SetRenderTarget(0, nullptr), D3DERR_INVALIDCALL);
}

TEST_F(RenderTargets, TextureLevelKeepsItsTextureAlive) {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8,
                                     D3DPOOL_DEFAULT, &texture, nullptr),
              D3D_OK);
    IDirect3DSurface9* level = nullptr;
    texture->GetSurfaceLevel(0, &level);
    // The texture survives this release because the level from GetSurfaceLevel holds a reference
    // to it.
    EXPECT_EQ(texture->Release(), 1u);
    device_->SetRenderTarget(0, level);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF123456, 1.0f, 0);
    // The clear reaches the texture's storage even though the test holds no texture pointer any
    // more.
    EXPECT_EQ(read(level)[0], 0xFF123456u);
    IDirect3DSurface9* backBufferSurface = nullptr;
    // Render target 0 still holds the level; restore the back buffer.
    device_->GetRenderTarget(0, &backBufferSurface);
    EXPECT_EQ(backBufferSurface, level);
    backBufferSurface->Release();
    level->Release();
}

} // namespace
} // namespace gltest
