// Blend factors and stencil operations with Direct3D's meanings.
#include "gl_fixture.h"

namespace gltest {
namespace {

// Source (0.5, 0.25, 1.0, alpha 0.5) over destination (0.4, 0.6, 0.2) in an
// X8R8G8B8 back buffer; expected bytes worked out by hand.
struct BlendCase {
    D3DBLEND source, destination;
    int r, g, b;
};

const BlendCase blendCases[] = {
    {D3DBLEND_ONE, D3DBLEND_DESTCOLOR, 168, 156, 255},
    {D3DBLEND_ONE, D3DBLEND_INVDESTCOLOR, 189, 125, 255},
    {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 115, 108, 153},
    {D3DBLEND_DESTCOLOR, D3DBLEND_INVDESTCOLOR, 112, 99, 92},
    {D3DBLEND_DESTCOLOR, D3DBLEND_ONE, 153, 191, 102},
    {D3DBLEND_SRCCOLOR, D3DBLEND_ONE, 166, 169, 255},
    {D3DBLEND_INVSRCCOLOR, D3DBLEND_ONE, 166, 201, 51},
    {D3DBLEND_INVSRCCOLOR, D3DBLEND_SRCCOLOR, 115, 86, 51},
    {D3DBLEND_SRCALPHA, D3DBLEND_INVDESTCOLOR, 125, 93, 168},
};

class Blending : public GlDevice, public ::testing::WithParamInterface<BlendCase> {};

TEST_P(Blending, CombinesSourceAndDestinationAsDirect3D) {
    const BlendCase& c = GetParam();
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF669933, 1.0f, 0);
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device_->SetRenderState(D3DRS_SRCBLEND, c.source);
    device_->SetRenderState(D3DRS_DESTBLEND, c.destination);
    fill(basic_, fullScreen(), 0.5f, 0.25f, 1.0f, 0.5f);
    std::uint32_t pixel = at(backBuffer(), 20, 20);
    EXPECT_NEAR(red(pixel), c.r, 1);
    EXPECT_NEAR(green(pixel), c.g, 1);
    EXPECT_NEAR(blue(pixel), c.b, 1);
}

INSTANTIATE_TEST_SUITE_P(FactorPairsOfTheShow, Blending, ::testing::ValuesIn(blendCases));

TEST_F(GlDevice, BlendFactorsAreKeptWhileBlendingIsOff) {
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF669933, 1.0f, 0);
    fill(basic_, fullScreen(), 1, 1, 1);
    EXPECT_EQ(at(backBuffer(), 5, 5), 0xFFFFFFFFu);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF669933, 1.0f, 0);
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    fill(basic_, fullScreen(), 1, 1, 1);
    EXPECT_EQ(at(backBuffer(), 5, 5), 0xFF669933u);
}

// The stencil value a run of operations leaves, read back through an
// EQUAL test.
struct StencilCase {
    DWORD start;
    D3DSTENCILOP op;
    int times;
    DWORD expected;
};

const StencilCase stencilCases[] = {
    {0, D3DSTENCILOP_INCR, 3, 3},        {255, D3DSTENCILOP_INCR, 1, 0},
    {255, D3DSTENCILOP_INCRSAT, 2, 255}, {3, D3DSTENCILOP_DECRSAT, 5, 0},
    {0, D3DSTENCILOP_DECR, 1, 255},      {2, D3DSTENCILOP_DECR, 1, 1},
    {9, D3DSTENCILOP_ZERO, 1, 0},        {0, D3DSTENCILOP_INVERT, 1, 255},
};

class Stencil : public GlDevice, public ::testing::WithParamInterface<StencilCase> {
  protected:
    bool drawnWhereStencilEquals(DWORD value) {
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        device_->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
        device_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
        device_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
        device_->SetRenderState(D3DRS_STENCILREF, value);
        fill(basic_, fullScreen(), 1, 1, 1);
        return red(at(backBuffer(), 30, 30)) == 255;
    }
};

TEST_P(Stencil, OperationsWrapOrSaturateAsDirect3D) {
    const StencilCase& c = GetParam();
    device_->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, c.start);
    device_->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    device_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    device_->SetRenderState(D3DRS_STENCILPASS, c.op);
    device_->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    for (int i = 0; i < c.times; ++i) {
        fill(basic_, fullScreen(), 1, 1, 1);
    }
    EXPECT_TRUE(drawnWhereStencilEquals(c.expected));
    EXPECT_FALSE(drawnWhereStencilEquals(c.expected ^ 1));
}

INSTANTIATE_TEST_SUITE_P(Operations, Stencil, ::testing::ValuesIn(stencilCases));

// Front faces count up with wrap-around, back faces down with saturation,
// as the stencil composite of two meshes uses them.
TEST_F(GlDevice, StencilCountsFacesThroughIncrAndDecrSat) {
    device_->Clear(0, nullptr, D3DCLEAR_STENCIL | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    device_->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    device_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    device_->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    auto clockwise = quad(-1, 1, 1, -1);
    std::vector<Vertex> counterClockwise;
    for (std::size_t i = 0; i < clockwise.size(); i += 3) {
        counterClockwise.insert(counterClockwise.end(),
                                {clockwise[i], clockwise[i + 2], clockwise[i + 1]});
    }
    // Two front faces everywhere; then three back faces on the left half and
    // one over the whole target, each drawn with front faces culled.
    device_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INCR);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    fill(basic_, clockwise, 1, 1, 1);
    fill(basic_, clockwise, 1, 1, 1);
    device_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_DECRSAT);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    std::vector<Vertex> leftBack;
    for (int i = 0; i < 3; ++i) {
        auto left = quad(-1, 1, 0, -1);
        for (std::size_t k = 0; k < left.size(); k += 3) {
            leftBack.insert(leftBack.end(), {left[k], left[k + 2], left[k + 1]});
        }
    }
    fill(basic_, leftBack, 1, 1, 1);
    fill(basic_, counterClockwise, 1, 1, 1);
    fill(basic_, clockwise, 1, 1, 1); // culled

    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    device_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    device_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device_->SetRenderState(D3DRS_STENCILREF, 0);
    fill(basic_, fullScreen(), 1, 0, 0);
    device_->SetRenderState(D3DRS_STENCILREF, 1);
    fill(basic_, fullScreen(), 0, 1, 0);
    auto pixels = backBuffer();
    // Left: 2 - 4 saturates at 0 (red); right: 2 - 1 = 1 (green).
    EXPECT_EQ(at(pixels, 10, 30), 0xFFFF0000u);
    EXPECT_EQ(at(pixels, 50, 30), 0xFF00FF00u);
}

// A clear of depth alone keeps the stencil as it stands: one value
// everywhere (which the device may clear again along with the depth) or
// marks drawn on part of the target.
TEST_F(GlDevice, ClearingDepthAloneKeepsTheStencil) {
    struct Case {
        const char* name;
        DWORD cleared;     // stencil value of the first clear
        bool markLeft;     // INCR over the left half after it
        DWORD clearedLate; // then a second stencil clear, if not ~0
        DWORD left, right; // what the depth clear must leave
    };
    const Case cases[] = {
        {"one value", 5, false, ~0u, 5, 5},
        {"marks", 0, true, ~0u, 1, 0},
        {"marks cleared again", 0, true, 7, 7, 7},
    };
    auto stencilAt = [&](int x) {
        device_->SetRenderState(D3DRS_STENCILENABLE, TRUE);
        device_->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
        device_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
        device_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
        for (DWORD value = 0; value < 256; ++value) {
            device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            device_->SetRenderState(D3DRS_STENCILREF, value);
            fill(basic_, fullScreen(), 1, 1, 1);
            if (red(at(backBuffer(), x, 30)) == 255) {
                return static_cast<int>(value);
            }
        }
        return -1;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device_->Clear(0, nullptr, D3DCLEAR_STENCIL | D3DCLEAR_ZBUFFER, 0, 1.0f, c.cleared);
        if (c.markLeft) {
            device_->SetRenderState(D3DRS_STENCILENABLE, TRUE);
            device_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
            device_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INCR);
            device_->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
            fill(basic_, quad(-1, 1, 0, -1), 1, 1, 1);
        }
        if (c.clearedLate != ~0u) {
            device_->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, c.clearedLate);
        }
        // The depth clear itself: a draw at depth 0.75 passes LESS after it.
        device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.8f, 0);
        device_->SetRenderState(D3DRS_STENCILENABLE, FALSE);
        device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        device_->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        device_->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        fill(basic_, fullScreen(0.75f), 1, 1, 1);
        EXPECT_EQ(at(backBuffer(), 10, 30), 0xFFFFFFFFu);
        device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        EXPECT_EQ(stencilAt(10), static_cast<int>(c.left));
        EXPECT_EQ(stencilAt(50), static_cast<int>(c.right));
    }
}

} // namespace
} // namespace gltest
