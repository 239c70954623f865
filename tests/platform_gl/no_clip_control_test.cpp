// Drivers without clip control: the vertex programs flip y and remap depth
// themselves, and the picture must come out the same.
#include "gl_fixture.h"

#include <stb_image_write.h>

namespace gltest {
namespace {

// Clip control is disabled before the base fixture creates the device and enabled again only after
// the device is destroyed, so it covers the device's whole life and later tests see the default.
class WithoutClipControl : public GlDevice {
  protected:
    void SetUp() override {
        d3d9::gl::setClipControlAllowed(false);
        GlDevice::SetUp();
    }
    void TearDown() override {
        GlDevice::TearDown();
        d3d9::gl::setClipControlAllowed(true);
    }
};

TEST_F(WithoutClipControl, ImagesStayUprightThroughPresent) {
    // Top row red, bottom row blue.
    const std::uint8_t rgb[] = {255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255};
    std::string path = (scratch_ / "rows.png").string();
    // Stride 6 is 2 pixels times 3 bytes; PNG rows run top first, so red is the top row.
    ASSERT_NE(stbi_write_png(path.c_str(), 2, 2, 3, rgb, 6), 0);
    IDirect3DTexture9* image = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileA(device_, path.c_str(), &image), D3D_OK);
    basic_->SetTexture("tex0", image);
    draw(basic_, 1, fullScreen());
    device_->Present(nullptr, nullptr, nullptr, nullptr);
    auto window = d3d9::gl::readWindow(device_, nullptr, nullptr);
    // readWindow reads what Present put in the window; row 10 lies in the top half (red) and row
    // 50 in the bottom half (blue).
    EXPECT_EQ(at(window, 30, 10), 0xFFFF0000u);
    EXPECT_EQ(at(window, 30, 50), 0xFF0000FFu);
    image->Release();
}

TEST_F(WithoutClipControl, WindingDepthAndPixelCentresMatch) {
    Vertex tl{-1, 1, 0.5f, 0, 0}, tr{1, 1, 0.5f, 1, 0}, bl{-1, -1, 0.5f, 0, 1};
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    fill(basic_, {tl, bl, tr}, 1, 1, 1); // counter-clockwise: culled by default
    EXPECT_EQ(red(at(backBuffer(), 8, 8)), 0);
    fill(basic_, {tl, tr, bl}, 1, 1, 1);
    EXPECT_EQ(red(at(backBuffer(), 8, 8)), 255);

    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 0.5f, 0);
    fill(basic_, quad(-1, 1, 0, -1, 0.25f), 1, 1, 1);
    // z = -0.25 is below Direct3D's 0..1 depth range, so the quad is clipped even though it would
    // pass LESS against the cleared 0.5.
    fill(basic_, quad(0, 1, 1, -1, -0.25f), 1, 1, 1); // outside 0..1: clipped
    EXPECT_EQ(red(at(backBuffer(), 16, 32)), 255);
    EXPECT_EQ(red(at(backBuffer(), 48, 32)), 0);

    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // The quad spans screen 9.5..10.5 by 19.5..20.5, so it contains only the whole-number centre
    // (10, 20) that Direct3D 9 uses for pixel (10, 20), and no neighbouring centre.
    fill(basic_, quad(clipX(9.5f), clipY(19.5f), clipX(10.5f), clipY(20.5f)), 1, 1, 1);
    auto pixels = backBuffer();
    EXPECT_EQ(red(at(pixels, 10, 20)), 255);
    EXPECT_EQ(red(at(pixels, 9, 20)), 0);
    EXPECT_EQ(red(at(pixels, 10, 19)), 0);
}

} // namespace
} // namespace gltest
