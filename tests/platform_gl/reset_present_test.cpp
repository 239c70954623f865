// Reset to a smaller back buffer, its stretch over the window at Present,
// and sample counts: what the adapter reports is what the device makes.
#include "gl_fixture.h"

#include <string>

namespace gltest {
namespace {

using ResetAndPresent = GlDevice;

// Zeroed fields leave EnableAutoDepthStencil FALSE, so after a Reset with these parameters no
// depth surface is bound.
D3DPRESENT_PARAMETERS windowed(UINT width, UINT height) {
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = width;
    parameters.BackBufferHeight = height;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.Windowed = TRUE;
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return parameters;
}

TEST_F(ResetAndPresent, ResetGivesANewBackBufferAndTheStatesOfANewDevice) {
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    D3DPRESENT_PARAMETERS parameters = windowed(32, 16);
    // Reset drops the render states set above and replaces the back buffer with a 32 x 16 one.
    ASSERT_EQ(device_->Reset(&parameters), D3D_OK);

    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(device_->GetRenderTarget(0, &target), D3D_OK);
    D3DSURFACE_DESC description{};
    target->GetDesc(&description);
    EXPECT_EQ(description.Width, 32u);
    EXPECT_EQ(description.Height, 16u);
    target->Release();
    IDirect3DSurface9* depth = nullptr;
    EXPECT_EQ(device_->GetDepthStencilSurface(&depth), D3DERR_NOTFOUND);
    DWORD value = 0;
    device_->GetRenderState(D3DRS_ALPHABLENDENABLE, &value);
    // Back to the default values a new device starts with: blending off, counter-clockwise
    // culling.
    EXPECT_EQ(value, static_cast<DWORD>(FALSE));
    device_->GetRenderState(D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DCULL_CCW));

    // Drawing covers the new back buffer, not the old size.
    fill(basic_, fullScreen(), 0, 1, 0);
    auto pixels = backBuffer();
    ASSERT_EQ(pixels.size(), 32u * 16u);
    // (31,15) is the bottom-right pixel of the 32-wide back buffer.
    EXPECT_EQ(green(at(pixels, 31, 15, 32)), 255);

    // Refused inside a scene and for an empty back buffer.
    D3DPRESENT_PARAMETERS empty = windowed(0, 16);
    // A zero width is refused, as is a null parameter block.
    EXPECT_EQ(device_->Reset(&empty), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->Reset(nullptr), D3DERR_INVALIDCALL);
    device_->BeginScene();
    // Reset between BeginScene and EndScene is refused; EndScene closes the scene so later calls
    // are not affected.
    EXPECT_EQ(device_->Reset(&parameters), D3DERR_INVALIDCALL);
    device_->EndScene();
}

TEST_F(ResetAndPresent, ASmallerBackBufferIsStretchedOverTheWholeWindowWithLinearFiltering) {
    // The back buffer is half the window on each side, so Present stretches it 2x.
    D3DPRESENT_PARAMETERS parameters = windowed(size / 2, size / 2);
    ASSERT_EQ(device_->Reset(&parameters), D3D_OK);
    // Blue, with the left half red and the top quarter green.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    D3DRECT left{0, 0, size / 4, size / 2};
    device_->Clear(1, &left, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    D3DRECT top{0, 0, size / 2, size / 8};
    device_->Clear(1, &top, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

    int width = 0, height = 0;
    auto window = d3d9::gl::readWindow(device_, &width, &height);
    ASSERT_EQ(width, static_cast<int>(size));
    ASSERT_EQ(height, static_cast<int>(size));
    // The hard-coded pixels assume a size of 64: red covers back-buffer columns 0 to 15 (window 0
    // to 31), green rows 0 to 7 (window 0 to 15), blue the rest.
    EXPECT_EQ(at(window, 2, 40) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(at(window, 60, 40) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(at(window, 40, 2) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(at(window, 60, 62) & 0xFFFFFF, 0x0000FFu);
    // Window column 31 lies three quarters in the last red texel and one
    // quarter in the first blue one: blended, not the nearest texel.
    const std::uint32_t edge = at(window, 31, 40);
    EXPECT_GT(red(edge), 150) << std::hex << edge;
    EXPECT_LT(red(edge), 230) << std::hex << edge;
    EXPECT_GT(blue(edge), 25) << std::hex << edge;
}

TEST_F(ResetAndPresent, TheAdapterReportsExactlyTheSampleCountsTheDeviceMakes) {
    for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_D24S8, D3DFMT_D24X8}) {
        const bool depth = format == D3DFMT_D24S8 || format == D3DFMT_D24X8;
        // Multisample type values 2 to 16 are the sample counts themselves.
        for (int count = 2; count <= 16; ++count) {
            SCOPED_TRACE(std::to_string(format) + " with " + std::to_string(count));
            const auto type = static_cast<D3DMULTISAMPLE_TYPE>(count);
            // Asked for windowed use, matching the windowed device.
            const bool reported =
                direct3D_->CheckDeviceMultiSampleType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, format,
                                                      TRUE, type, nullptr) == D3D_OK;
            IDirect3DSurface9* surface = nullptr;
            HRESULT made = depth ? device_->CreateDepthStencilSurface(8, 8, format, type, 0, TRUE,
                                                                      &surface, nullptr)
                                 : device_->CreateRenderTarget(8, 8, format, type, 0, FALSE,
                                                               &surface, nullptr);
            // A surface must be creatable exactly when the adapter reports the count, never for an
            // unreported one.
            EXPECT_EQ(made == D3D_OK, reported);
            if (surface) {
                // The backing storage must hold exactly the requested number of samples, not more.
                EXPECT_EQ(d3d9::gl::storageSamples(device_, surface), count);
                surface->Release();
            }
        }
    }
    // Single sampling is always there.
    EXPECT_EQ(direct3D_->CheckDeviceMultiSampleType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL,
                                                    D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_NONE,
                                                    nullptr),
              D3D_OK);
}

} // namespace
} // namespace gltest
