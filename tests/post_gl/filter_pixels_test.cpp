// The shipped filter effects drawn by llvmpipe: the letterboxed frame, the
// strip, the resolve of multisampled render textures, and pictures that
// look like what each filter promises.
#include "platform_gl/gl_fixture.h"

#include "geometry/grid.h"
#include "gfx/display.h"
#include "gfx/render_state.h"
#include "post/blur_chains.h"
#include "post/filters.h"
#include "post/render_texture.h"
#include "resources/effect_stack.h"
#include "resources/transform.h"
#include "win32_ext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using gltest::blue;
using gltest::green;
using gltest::red;

// A 64 x 64 screen with a 64 x 36 render area: bars of 14 rows above and
// below, the picture in rows 14 to 49, the strip on rows 48 and 49.
constexpr std::int32_t renderWidth = 64, renderHeight = 36, offset = 14;
constexpr UINT stripTop = 48, areaBottom = 50;

// A checkerboard of 2 x 2 texel squares.
const char* const checkerEffect = R"(
vertexshader VS {
    in vec3 POSITION;
    void main() { gl_Position = vec4(POSITION, 1.0); }
}
pixelshader PS {
    out vec4 result;
    void main() {
        ivec2 square = ivec2(gl_FragCoord.xy) / 2;
        result = vec4(vec3(float((square.x + square.y) & 1)), 1.0);
    }
}
technique Checker { pass P0 { VertexShader = VS; PixelShader = PS; } }
)";

bool close(std::uint32_t pixel, int r, int g, int b, int tolerance = 3) {
    return std::abs(red(pixel) - r) <= tolerance && std::abs(green(pixel) - g) <= tolerance &&
           std::abs(blue(pixel) - b) <= tolerance;
}

std::string rgb(std::uint32_t pixel) {
    return std::to_string(red(pixel)) + "," + std::to_string(green(pixel)) + "," +
           std::to_string(blue(pixel));
}

class FilterPixels : public gltest::GlDevice {
  protected:
    void SetUp() override {
        GlDevice::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        win32::setMessageBoxSink([this](const std::string& caption, const std::string& text) {
            boxes.push_back(caption + ": " + text);
        });
        ::device = device_;
        displaySettings = DisplaySettings{};
        displaySettings.screenWidth = gltest::size;
        displaySettings.screenHeight = gltest::size;
        displaySettings.renderWidth = renderWidth;
        displaySettings.renderHeight = renderHeight;
        displaySettings.offset = offset;
        displaySettings.ms = multisampling();
        const auto previous = std::filesystem::current_path();
        std::filesystem::current_path(ZESTRO_SOURCE_DIR "/content/effects");
        loadFilters();
        std::filesystem::current_path(previous);
        // Every shipped effect compiles and every target exists.
        ASSERT_EQ(boxes, std::vector<std::string>{});
        ASSERT_EQ(filterEffects.size(), 5u);
    }

    void TearDown() override {
        for (RenderTexture* target :
             {&mainTarget, &secondTarget, &spareTargets[0], &spareTargets[1], &spareTargets[2],
              &spareTargets[3], &halfTarget1, &halfTarget2, &quarterTarget}) {
            target->release();
        }
        for (Mesh* quad : {&renderQuad, &screenQuad, &barStrip, &fixedQuad}) {
            quad->release();
        }
        for (IUnknown** object : {reinterpret_cast<IUnknown**>(&fixedSizeTexture.texture),
                                  reinterpret_cast<IUnknown**>(&fixedSizeTexture.surface),
                                  reinterpret_cast<IUnknown**>(&fixedSizeTexture.depthSurface)}) {
            if (*object) {
                (*object)->Release();
                *object = nullptr;
            }
        }
        for (ID3DXEffect*& effect : filterEffects.resources) {
            effect->Release();
        }
        filterEffects.names.clear();
        filterEffects.resources.clear();
        filterEffects.currentName = nullptr;
        ::device = nullptr;
        win32::setMessageBoxSink(nullptr);
        GlDevice::TearDown();
    }

    virtual D3DMULTISAMPLE_TYPE multisampling() const { return D3DMULTISAMPLE_NONE; }

    // Draws into a render texture between its begin and end, opaque.
    void paint(RenderTexture& target, const std::function<void()>& drawing) {
        target.begin();
        setBlend(false, D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        setCullAndDepth(D3DCULL_NONE, false);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        drawing();
        target.end();
    }

    // A quad over texels [x0, x1) x [y0, y1) of a width x height target.
    static std::vector<gltest::Vertex> texels(float x0, float y0, float x1, float y1, float width,
                                              float height) {
        return quad(gltest::clipX(x0 - 0.5f, width), gltest::clipY(y0 - 0.5f, height),
                    gltest::clipX(x1 - 0.5f, width), gltest::clipY(y1 - 0.5f, height));
    }

    // The test picture in mainTarget: red left half, blue right half, a
    // green band over the top 8 rows.
    void paintTestPicture() {
        paint(mainTarget, [&] {
            const float w = renderWidth, h = renderHeight;
            fill(basic_, texels(0, 0, 32, h, w, h), 1, 0, 0);
            fill(basic_, texels(32, 0, w, h, w, h), 0, 0, 1);
            fill(basic_, texels(0, 0, w, 8, w, h), 0, 1, 0);
        });
    }

    void paintFlat(RenderTexture& target, float r, float g, float b) {
        paint(target, [&] { fill(basic_, fullScreen(), r, g, b); });
    }

    void paintChecker() {
        ID3DXEffect* checker = loadEffect(checkerEffect);
        ASSERT_NE(checker, nullptr);
        paint(mainTarget, [&] { draw(checker, 0, fullScreen()); });
        checker->Release();
    }

    // Black above and below the render area, and a strip of bright, varied
    // colours on its last two rows.
    void expectLetterbox(const std::vector<std::uint32_t>& screen) {
        for (UINT y = 0; y < gltest::size; ++y) {
            if (y >= static_cast<UINT>(offset) && y < areaBottom) {
                continue;
            }
            for (UINT x = 0; x < gltest::size; ++x) {
                ASSERT_TRUE(close(at(screen, x, y), 0, 0, 0, 0))
                    << "bar pixel " << x << ", " << y << " is " << rgb(at(screen, x, y));
            }
        }
        for (UINT y = stripTop; y < areaBottom; ++y) {
            for (UINT x = 0; x < gltest::size; ++x) {
                const std::uint32_t p = at(screen, x, y);
                const int high = std::max({red(p), green(p), blue(p)});
                const int low = std::min({red(p), green(p), blue(p)});
                EXPECT_GE(high - low, 100) << "strip pixel " << x << ", " << y << " is " << rgb(p);
            }
            // The hue runs along the strip.
            EXPECT_FALSE(close(at(screen, 0, y), red(at(screen, 32, y)), green(at(screen, 32, y)),
                               blue(at(screen, 32, y)), 60));
        }
    }

    std::vector<std::string> boxes;
};

// ---- The to-screen frame ----

class LetterboxedFrame : public FilterPixels,
                         public ::testing::WithParamInterface<D3DMULTISAMPLE_TYPE> {
  protected:
    D3DMULTISAMPLE_TYPE multisampling() const override { return GetParam(); }
};

TEST_P(LetterboxedFrame, BarsPictureOnePixelLeftAndStrip) {
    paintTestPicture();
    defaultFilter(true, mainTarget.texture);
    const std::vector<std::uint32_t> screen = backBuffer();
    expectLetterbox(screen);
    // Screen pixel x shows texel x + 1; the last column is left black.
    for (UINT y = offset; y < stripTop; ++y) {
        const UINT row = y - offset;
        for (UINT x = 0; x < gltest::size; ++x) {
            const std::uint32_t p = at(screen, x, y);
            const UINT texel = x + 1;
            if (texel == gltest::size) {
                EXPECT_TRUE(close(p, 0, 0, 0)) << x << ", " << y << ": " << rgb(p);
            } else if (row < 8) {
                EXPECT_TRUE(close(p, 0, 255, 0)) << x << ", " << y << ": " << rgb(p);
            } else if (texel < 32) {
                EXPECT_TRUE(close(p, 255, 0, 0)) << x << ", " << y << ": " << rgb(p);
            } else {
                EXPECT_TRUE(close(p, 0, 0, 255)) << x << ", " << y << ": " << rgb(p);
            }
        }
    }
    EXPECT_EQ(boxes, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Multisampling, LetterboxedFrame,
                         ::testing::Values(D3DMULTISAMPLE_NONE, D3DMULTISAMPLE_4_SAMPLES));

TEST_F(FilterPixels, EveryFilterKeepsTheLetterbox) {
    struct Case {
        const char* filter;
        std::function<void()> run;
    };
    IDirect3DTexture9* source = mainTarget.texture;
    const Case cases[] = {
        {"copy", [&] { defaultFilter(true, source); }},
        {"Gaussian", [&] { gaussianFilter(2, true, source); }},
        {"edge", [&] { edgeFilter(1, true, source); }},
        {"chain 3", [&] { blurChain3(0.5f, true, source, nullptr); }},
        {"chain 4", [&] { blurChain4(0.5f, true, source); }},
        {"chain 5", [&] { blurChain5(1, 0.5f, true, source); }},
        {"chain 6", [&] { blurChain6(1, true, source); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        paintTestPicture();
        c.run();
        const std::vector<std::uint32_t> screen = backBuffer();
        expectLetterbox(screen);
        // Something of the picture reaches the render area.
        int lit = 0;
        for (UINT y = offset; y < stripTop; ++y) {
            for (UINT x = 0; x < gltest::size; ++x) {
                lit += !close(at(screen, x, y), 0, 0, 0, 8);
            }
        }
        EXPECT_GT(lit, 0);
        EXPECT_EQ(boxes, std::vector<std::string>{});
    }
}

// ---- Multisampled render textures ----

TEST_F(FilterPixels, MultisampledRenderTextureResolvesIntoItsTexture) {
    struct Case {
        D3DMULTISAMPLE_TYPE ms;
        bool multisampled;
        bool partlyCovered;
    };
    const Case cases[] = {
        {D3DMULTISAMPLE_4_SAMPLES, true, true},
        {D3DMULTISAMPLE_NONE, true, false},
        {D3DMULTISAMPLE_4_SAMPLES, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.ms << " " << c.multisampled);
        displaySettings.ms = c.ms;
        RenderTexture target;
        target.create(gltest::size, gltest::size, c.multisampled, D3DFMT_X8R8G8B8);
        ASSERT_NE(target.surface, nullptr);
        // A triangle whose long edge crosses pixels diagonally.
        paint(target, [&] {
            fill(basic_, {{-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 0, 0}, {-1, -0.3f, 0.5f, 0, 0}}, 1, 1,
                 1);
        });
        const std::vector<std::uint32_t> pixels = read(target.surface);
        ASSERT_EQ(pixels.size(), std::size_t{gltest::size} * gltest::size);
        EXPECT_EQ(red(at(pixels, 2, 2)), 255);
        EXPECT_EQ(red(at(pixels, 60, 60)), 0);
        int partial = 0;
        for (std::uint32_t p : pixels) {
            partial += red(p) > 0 && red(p) < 255;
        }
        EXPECT_EQ(partial > 10, c.partlyCovered) << partial << " partly covered pixels";
        EXPECT_EQ(boxes, std::vector<std::string>{});
    }
}

// ---- What each effect draws ----

// Mean absolute difference between horizontal neighbours, and the mean
// brightness, of the render area's picture rows away from its edges.
struct Texture {
    double contrast = 0, mean = 0;
};

Texture measure(const std::vector<std::uint32_t>& screen) {
    auto at = [&](UINT x, UINT y) { return screen.at(y * gltest::size + x); };
    Texture result;
    int pairs = 0, pixels = 0;
    for (UINT y = offset + 4; y < stripTop - 4; ++y) {
        for (UINT x = 4; x < gltest::size - 5; ++x) {
            result.contrast += std::abs(red(at(x, y)) - red(at(x + 1, y)));
            result.mean += red(at(x, y));
            ++pairs;
            ++pixels;
        }
    }
    result.contrast /= pairs;
    result.mean /= pixels;
    return result;
}

TEST_F(FilterPixels, GaussianSmoothsACheckerboardByItsRadius) {
    paintChecker();
    defaultFilter(true, mainTarget.texture);
    const std::vector<std::uint32_t> copy = backBuffer();
    const Texture sharp = measure(copy);
    EXPECT_GT(sharp.contrast, 100);
    // The copy reads each texel at its centre, point sampled: the squares
    // come out pure black and white, with no trace of their neighbours.
    for (UINT y = offset; y < stripTop; ++y) {
        for (UINT x = 0; x + 1 < gltest::size; ++x) {
            const std::uint32_t p = at(copy, x, y);
            ASSERT_TRUE(close(p, 0, 0, 0, 0) || close(p, 255, 255, 255, 0))
                << x << ", " << y << ": " << rgb(p);
        }
    }

    // A radius of 0 is the copy, within what the linear filter's 8-bit
    // weights leave of a coordinate a hair off the texel centre.
    gaussianFilter(0, true, mainTarget.texture);
    const std::vector<std::uint32_t> zero = backBuffer();
    for (std::size_t i = 0; i < zero.size(); ++i) {
        ASSERT_TRUE(close(zero[i], red(copy[i]), green(copy[i]), blue(copy[i]), 2))
            << i << ": " << rgb(zero[i]) << " against " << rgb(copy[i]);
    }

    double previous = sharp.contrast;
    for (float radius : {1.0f, 2.0f, 4.0f}) {
        SCOPED_TRACE(radius);
        gaussianFilter(radius, true, mainTarget.texture);
        const Texture blurred = measure(backBuffer());
        EXPECT_LT(blurred.contrast, previous);
        EXPECT_NEAR(blurred.mean, sharp.mean, 12);
        previous = blurred.contrast;
    }
    EXPECT_LT(previous, 20);
}

// With the radius at 2 the taps fall one texel apart: one lit texel on black
// comes out as the 5 x 5 kernel, weight exp(-(i * i + j * j) / 2) at (i, j),
// normalised. The filter reads pairs of taps through the linear filter, so
// this is where a wrong weight or position of the pairs shows.
TEST_F(FilterPixels, GaussianOfOneTexelIsTheFiveByFiveKernel) {
    constexpr int litX = 20, litY = 18;
    paint(mainTarget, [&] {
        fill(basic_, texels(litX, litY, litX + 1, litY + 1, renderWidth, renderHeight), 1, 1, 1);
    });
    gaussianFilter(2, true, mainTarget.texture);
    const std::vector<std::uint32_t> screen = backBuffer();
    double total = 0;
    for (int k = -2; k <= 2; ++k) {
        total += std::exp(-0.5 * k * k);
    }
    for (int j = -3; j <= 3; ++j) {
        for (int i = -3; i <= 3; ++i) {
            const double weight = std::abs(i) > 2 || std::abs(j) > 2
                                      ? 0.0
                                      : std::exp(-0.5 * (i * i + j * j)) / (total * total);
            // Screen pixel x shows texel x + 1.
            const std::uint32_t p = at(screen, litX + i - 1, offset + litY + j);
            EXPECT_NEAR(red(p), 255 * weight, 2) << "tap " << i << ", " << j;
        }
    }
}

TEST_F(FilterPixels, EdgesOfAFlatColourAreDarkAndPowerScalesTheRest) {
    paintFlat(mainTarget, 0.6f, 0.3f, 0.9f);
    edgeFilter(4, true, mainTarget.texture);
    std::vector<std::uint32_t> screen = backBuffer();
    for (UINT y = offset; y < stripTop; ++y) {
        for (UINT x = 0; x < gltest::size; ++x) {
            ASSERT_TRUE(close(at(screen, x, y), 0, 0, 0, 2)) << x << ", " << y;
        }
    }

    // A low step between two greys at texel 32: a response at the step only.
    paint(mainTarget, [&] {
        const float w = renderWidth, h = renderHeight;
        fill(basic_, texels(0, 0, 32, h, w, h), 0.4f, 0.4f, 0.4f);
        fill(basic_, texels(32, 0, w, h, w, h), 0.5f, 0.5f, 0.5f);
    });
    const UINT row = offset + 18;
    std::vector<int> responses;
    for (float power : {1.0f, 2.0f}) {
        edgeFilter(power, true, mainTarget.texture);
        screen = backBuffer();
        // Texels 31 and 32 straddle the step: screen columns 30 and 31.
        EXPECT_LE(red(at(screen, 20, row)), 1);
        EXPECT_LE(red(at(screen, 45, row)), 1);
        responses.push_back(red(at(screen, 30, row)));
        EXPECT_EQ(red(at(screen, 31, row)), responses.back());
    }
    EXPECT_GT(responses[0], 10);
    EXPECT_NEAR(responses[1], 2 * responses[0], 2);
}

struct BlurPass {
    unsigned pass;
    float radius;
    int expected; // from tex0 = 0.2 and tex1 = 0.6
};

std::ostream& operator<<(std::ostream& out, const BlurPass& c) {
    return out << "pass " << c.pass << " radius " << c.radius;
}

const BlurPass blurPasses[] = {
    // A radius of 0 shows tex0 alone.
    {0, 0, 51},
    {1, 0, 51},
    {2, 0, 51},
    // Glow adds the blur: 0.2 + 0.6.
    {0, 1, 204},
    {0, 0.5f, 128},
    // Bloom adds the blur's brightness above one half: 0.2 + 2 x 0.1.
    {1, 1, 102},
    {1, 2, 153},
    // The strong mix screens the blur over: 1 - 0.8 x 0.4.
    {2, 1, 173},
    {2, 0.5f, 112},
};

class BlurFilterPass : public FilterPixels, public ::testing::WithParamInterface<BlurPass> {};

TEST_P(BlurFilterPass, CombinesTheTwoTextures) {
    const BlurPass& c = GetParam();
    paintFlat(halfTarget1, 0.2f, 0.2f, 0.2f);
    paintFlat(quarterTarget, 0.6f, 0.6f, 0.6f);
    paint(secondTarget, [&] {
        filterEffects.select("Blur");
        ID3DXEffect* effect = filterEffects.current();
        ASSERT_NE(effect, nullptr);
        const D3DXMATRIX projection = orthoMatrix(gltest::size, gltest::size);
        effect->SetMatrix("matProjection", &projection);
        effect->SetTexture("tex0", halfTarget1.texture);
        effect->SetTexture("tex1", quarterTarget.texture);
        effect->SetFloat("radius", c.radius);
        filterEffects.begin(c.pass);
        screenQuad.draw();
        filterEffects.end();
    });
    const std::vector<std::uint32_t> pixels = read(secondTarget.surface);
    for (const auto& [x, y] : {std::pair{0u, 0u}, {30u, 17u}, {63u, 35u}}) {
        const std::uint32_t p = at(pixels, x, y);
        EXPECT_TRUE(close(p, c.expected, c.expected, c.expected, 2))
            << x << ", " << y << ": " << rgb(p);
    }
    EXPECT_EQ(boxes, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Passes, BlurFilterPass, ::testing::ValuesIn(blurPasses));

} // namespace
