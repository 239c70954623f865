// The ripple grid drawn with one quad per row strip shows what the full grid
// of cells shows, on the OpenGL device.
#include "platform_gl/gl_fixture.h"

#include "geometry/grid.h"
#include "geometry/noise.h"
#include "gfx/display.h"

#include <cstdlib>

namespace gltest {
namespace {

// The interpolated coordinates through a fine wave, so that a coordinate a
// little off shows as a different colour.
const char* const coordinateEffect = R"(
vertexshader VS {
    in vec3 POSITION;
    in vec2 TEXCOORD0;
    out vec2 uv;
    void main() {
        uv = TEXCOORD0;
        gl_Position = vec4(POSITION.xy, 0.5, 1.0);
    }
}
pixelshader PS {
    in vec2 uv;
    out vec4 result;
    void main() {
        result = vec4(0.5 + 0.5 * sin(uv * 40.0), 0.5 + 0.5 * sin((uv.x + uv.y) * 25.0), 1.0);
    }
}
technique Coordinates { pass P0 { VertexShader = VS; PixelShader = PS; } }
)";

class RippleGridPixels : public GlDevice {
  protected:
    void SetUp() override {
        GlDevice::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        ::device = device_;
        effect_ = loadEffect(coordinateEffect);
        ASSERT_NE(effect_, nullptr);
    }
    void TearDown() override {
        if (effect_) {
            effect_->Release();
        }
        ::device = nullptr;
        GlDevice::TearDown();
    }

    // The ripple of the boxes scene over the whole target, as the scene
    // deforms it, through the grid's own indices.
    std::vector<std::uint32_t> render(bool joined, float amplitude, float time) {
        Mesh grid;
        GenerateGrid(grid, 80, 60, 2.0f, 2.0f, -1.0f, -1.0f);
        if (joined) {
            joinGridRows(grid, 80, 60);
        }
        ResetGridUV(grid, 80, 60);
        WobbleGridUV(grid, 80, 60, 0.0f, amplitude, 0.0f, 0.4f, time);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        // As the scene draws it: no culling, no depth test.
        device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device_->SetRenderState(D3DRS_ZENABLE, FALSE);
        UINT passes = 0;
        effect_->Begin(&passes, 0);
        effect_->BeginPass(0);
        grid.uploadAndDraw();
        effect_->EndPass();
        effect_->End();
        std::vector<std::uint32_t> pixels = backBuffer();
        grid.release();
        return pixels;
    }

    ID3DXEffect* effect_ = nullptr;
};

TEST_F(RippleGridPixels, RowStripsDrawWhatTheCellsDraw) {
    for (float amplitude : {0.0f, 0.01f, 0.2f}) {
        for (float time : {0.0f, 1.7f}) {
            SCOPED_TRACE(::testing::Message() << "amplitude " << amplitude << " time " << time);
            const std::vector<std::uint32_t> cells = render(false, amplitude, time);
            const std::vector<std::uint32_t> strips = render(true, amplitude, time);
            ASSERT_EQ(cells.size(), strips.size());
            int worst = 0, lit = 0;
            for (std::size_t i = 0; i < cells.size(); ++i) {
                lit += cells[i] != 0xFF000000u;
                worst = std::max({worst, std::abs(red(cells[i]) - red(strips[i])),
                                  std::abs(green(cells[i]) - green(strips[i])),
                                  std::abs(blue(cells[i]) - blue(strips[i]))});
            }
            EXPECT_EQ(lit, static_cast<int>(cells.size()));
            EXPECT_LE(worst, 1);
        }
    }
}

} // namespace
} // namespace gltest
