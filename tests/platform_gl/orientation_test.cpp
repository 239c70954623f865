// Pictures keep Direct3D's orientation everywhere: an image file, a render
// texture and the window after Present all show their top row at the top.
#include "gl_fixture.h"

#include <stb_image_write.h>

namespace gltest {
namespace {

// Packed colours with alpha in the top byte, then red, green and blue. Back-buffer reads are
// compared to these words directly.
constexpr std::uint32_t redPixel = 0xFFFF0000, bluePixel = 0xFF0000FF, greenPixel = 0xFF00FF00,
                        whitePixel = 0xFFFFFFFF;

// The image differs in every quadrant, so a flip in either direction anywhere on the way from file
// to screen shows as two colours swapped.
class Orientation : public GlDevice {
  protected:
    // A 4 x 4 image: top-left quarter red, top-right green, bottom-left
    // blue, bottom-right white.
    IDirect3DTexture9* quadrantImage() {
        // Rows are built top row first, 3 bytes per pixel with no padding, so the row stride given
        // to stbi_write_png is 4 * 3 = 12.
        std::vector<std::uint8_t> rgb;
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                std::uint32_t c =
                    y < 2 ? (x < 2 ? redPixel : greenPixel) : (x < 2 ? bluePixel : whitePixel);
                rgb.push_back(red(c));
                rgb.push_back(green(c));
                rgb.push_back(blue(c));
            }
        }
        // A real PNG file is written so the texture arrives through D3DXCreateTextureFromFileA,
        // the loading route whose orientation is under test.
        std::string path = (scratch_ / "quadrants.png").string();
        EXPECT_NE(stbi_write_png(path.c_str(), 4, 4, 3, rgb.data(), 12), 0);
        IDirect3DTexture9* texture = nullptr;
        // On failure the texture stays nullptr; the first test asserts on that before using it.
        EXPECT_EQ(D3DXCreateTextureFromFileA(device_, path.c_str(), &texture), D3D_OK);
        return texture;
    }

    void expectQuadrants(const std::vector<std::uint32_t>& pixels, UINT width = size) {
        // Samples the centre of each quadrant, away from the borders between colours. With width
        // 64, q = 16 and the points are (16,16), (48,16), (16,48) and (48,48); with 32 they are at
        // 8 and 24.
        UINT q = width / 4;
        EXPECT_EQ(at(pixels, q, q, width), redPixel);
        EXPECT_EQ(at(pixels, 3 * q, q, width), greenPixel);
        EXPECT_EQ(at(pixels, q, 3 * q, width), bluePixel);
        EXPECT_EQ(at(pixels, 3 * q, 3 * q, width), whitePixel);
    }
};

TEST_F(Orientation, ImageFileIsUprightInTheBackBuffer) {
    IDirect3DTexture9* image = quadrantImage();
    ASSERT_NE(image, nullptr);
    basic_->SetTexture("tex0", image);
    draw(basic_, 1, fullScreen());
    expectQuadrants(backBuffer());
    image->Release();
}

TEST_F(Orientation, RenderTextureIsUprightWhenDrawn) {
    IDirect3DTexture9* image = quadrantImage();
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(device_->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8,
                                     D3DPOOL_DEFAULT, &target, nullptr),
              D3D_OK);
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &surface), D3D_OK);
    IDirect3DSurface9* backBufferSurface = nullptr;
    // Keeps the back buffer so it can be made the target again after the texture pass; the
    // reference this adds is released at the end.
    device_->GetRenderTarget(0, &backBufferSurface);

    ASSERT_EQ(device_->SetRenderTarget(0, surface), D3D_OK);
    // The depth buffer is detached while drawing into the texture and put back as depth_
    // afterwards.
    device_->SetDepthStencilSurface(nullptr);
    basic_->SetTexture("tex0", image);
    draw(basic_, 1, fullScreen());
    expectQuadrants(read(surface), 32);

    device_->SetRenderTarget(0, backBufferSurface);
    device_->SetDepthStencilSurface(depth_);
    // The render texture is now the source, so any flip in how it was written or how it is sampled
    // shows in the back buffer.
    basic_->SetTexture("tex0", target);
    draw(basic_, 1, fullScreen());
    expectQuadrants(backBuffer());

    // The effect is unbound from the target before the target is released.
    basic_->SetTexture("tex0", nullptr);
    backBufferSurface->Release();
    surface->Release();
    target->Release();
    image->Release();
}

TEST_F(Orientation, PresentShowsTheBackBufferUpright) {
    IDirect3DTexture9* image = quadrantImage();
    basic_->SetTexture("tex0", image);
    device_->BeginScene();
    draw(basic_, 1, fullScreen());
    device_->EndScene();
    ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    int width = 0, height = 0;
    // The window is read after Present, not the back buffer, so a flip applied only when
    // presenting would show. The size checks let expectQuadrants use its default width.
    auto window = d3d9::gl::readWindow(device_, &width, &height);
    ASSERT_EQ(width, static_cast<int>(size));
    ASSERT_EQ(height, static_cast<int>(size));
    expectQuadrants(window);
    image->Release();
}

} // namespace
} // namespace gltest
