// The render-state helpers, the float clamp and the green fallback scene.
#include "post_fixture.h"

#include "gfx/render_state.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using post_test::Lines;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

class RenderStateTest : public post_test::PostFixture {};

// setCullAndDepth writes exactly two render states, the cull mode first and then ZENABLE as 0 or 1
// from the bool. ElementsAreArray compares in sequence, so swapping the two writes fails every
// case.
TEST_F(RenderStateTest, CullAndDepth) {
    struct Case {
        D3DCULL cull;
        bool depth;
        Lines calls;
    };
    const Case cases[] = {
        {D3DCULL_NONE,
         false,
         {"SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE)", "SetRenderState(D3DRS_ZENABLE, 0)"}},
        {D3DCULL_CCW,
         true,
         {"SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW)", "SetRenderState(D3DRS_ZENABLE, 1)"}},
        {D3DCULL_CW,
         false,
         {"SetRenderState(D3DRS_CULLMODE, D3DCULL_CW)", "SetRenderState(D3DRS_ZENABLE, 0)"}},
    };
    for (const Case& c : cases) {
        // The first expected call names the cull mode, so a failure shows which case it came from.
        SCOPED_TRACE(c.calls[0]);
        // Clearing before each case keeps the calls of earlier cases out of this case's
        // comparison.
        recorder.calls.clear();
        setCullAndDepth(c.cull, c.depth);
        EXPECT_THAT(recorder.calls, ElementsAreArray(c.calls));
    }
}

// With blending on, setBlend writes four states in a fixed order: enable 1, the operation, the
// source factor, then the destination factor.
TEST_F(RenderStateTest, BlendCombinationsOfTheShow) {
    struct Case {
        D3DBLEND source, destination;
        const char *sourceName, *destinationName;
    };
    const Case cases[] = {
        {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, "D3DBLEND_SRCALPHA", "D3DBLEND_INVSRCALPHA"},
        {D3DBLEND_ONE, D3DBLEND_DESTCOLOR, "D3DBLEND_ONE", "D3DBLEND_DESTCOLOR"},
        {D3DBLEND_ONE, D3DBLEND_INVDESTCOLOR, "D3DBLEND_ONE", "D3DBLEND_INVDESTCOLOR"},
        {D3DBLEND_DESTCOLOR, D3DBLEND_INVDESTCOLOR, "D3DBLEND_DESTCOLOR", "D3DBLEND_INVDESTCOLOR"},
        {D3DBLEND_INVSRCCOLOR, D3DBLEND_SRCCOLOR, "D3DBLEND_INVSRCCOLOR", "D3DBLEND_SRCCOLOR"},
        {D3DBLEND_SRCALPHA, D3DBLEND_INVDESTCOLOR, "D3DBLEND_SRCALPHA", "D3DBLEND_INVDESTCOLOR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.sourceName << " " << c.destinationName);
        recorder.calls.clear();
        setBlend(true, D3DBLENDOP_ADD, c.source, c.destination);
        EXPECT_THAT(
            recorder.calls,
            ElementsAre("SetRenderState(D3DRS_ALPHABLENDENABLE, 1)",
                        "SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD)",
                        std::string("SetRenderState(D3DRS_SRCBLEND, ") + c.sourceName + ")",
                        std::string("SetRenderState(D3DRS_DESTBLEND, ") + c.destinationName + ")"));
    }
}

// The first call leaves the additive factors ONE and INVDESTCOLOR on the device. With blending
// off, only ALPHABLENDENABLE 0 is written, and the operation and factors passed in are ignored.
// renderState reads the recorder's current value, so the earlier factors are still there.
TEST_F(RenderStateTest, BlendingOffKeepsTheAdditivePassFactors) {
    setBlend(true, D3DBLENDOP_ADD, D3DBLEND_ONE, D3DBLEND_INVDESTCOLOR);
    recorder.calls.clear();
    setBlend(false, D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    EXPECT_THAT(recorder.calls, ElementsAre("SetRenderState(D3DRS_ALPHABLENDENABLE, 0)"));
    EXPECT_EQ(recorder.renderState(D3DRS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(recorder.renderState(D3DRS_BLENDOP), DWORD{D3DBLENDOP_ADD});
    EXPECT_EQ(recorder.renderState(D3DRS_SRCBLEND), DWORD{D3DBLEND_ONE});
    EXPECT_EQ(recorder.renderState(D3DRS_DESTBLEND), DWORD{D3DBLEND_INVDESTCOLOR});
}

// clampRange tests against high before low. With crossed bounds 10..0, 5 is above high 0 and gives
// 0. The value -1 is not above 0 but is below 10, so it gives 10.
TEST(ClampRange, UpperBoundFirst) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float value, low, high, result;
    };
    const Case cases[] = {
        {1.5f, 0, 1, 1},
        {-0.2f, 0, 1, 0},
        {0.25f, 0, 1, 0.25f},
        {1, 0, 1, 1},
        {0, 0, 1, 0},
        {inf, 0, 1, 1},
        {-inf, 0, 1, 0},
        // Crossed bounds show the order of the tests: above high wins.
        {5, 10, 0, 0},
        {-1, 10, 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.value << " in " << c.low << ".." << c.high);
        EXPECT_EQ(clampRange(c.value, c.low, c.high), c.result);
    }
    // NaN fails both comparisons and comes back unchanged; EXPECT_EQ cannot match NaN, so it is
    // checked with isnan.
    EXPECT_TRUE(std::isnan(clampRange(std::numeric_limits<float>::quiet_NaN(), 0, 1)));
}

// With factor 1, createRelative gives mainTarget the 64 x 36 render area. The test then checks
// where clearScene clears and what it resolves.
TEST_F(RenderStateTest, ClearSceneFillsMainTargetGreenAndLeavesItsDepth) {
    displaySettings.renderWidth = 64;
    displaySettings.renderHeight = 36;
    mainTarget.createRelative(1, 1, true, D3DFMT_X8R8G8B8);
    recorder.calls.clear();
    std::vector<std::string> clears;
    // onCall sees each recorded line as it is made; rfind at position 0 tests for the Clear(
    // prefix. It records which target was bound at that moment.
    recorder.onCall = [&](const std::string& line) {
        if (line.rfind("Clear(", 0) == 0) {
            clears.push_back(name(recorder.renderTarget()) + " " + line);
        }
    };
    // Only D3DCLEAR_TARGET is passed, so the depth surface keeps its contents. The colour
    // 0x0000ff00 is green in X8R8G8B8.
    clearScene();
    recorder.onCall = nullptr;
    // Colour only, into the render texture, never the back buffer.
    EXPECT_THAT(clears, ElementsAre(name(mainTarget.multisampleTarget) +
                                    " Clear(0, null, D3DCLEAR_TARGET, 0x0000ff00, 1, 0)"));
    // The scene is closed before the multisampled target is resolved into the texture's surface by
    // StretchRect.
    EXPECT_THAT(recorder.only({"BeginScene", "EndScene", "StretchRect"}),
                ElementsAre("BeginScene()", "EndScene()",
                            "StretchRect(" + name(mainTarget.multisampleTarget) + ", null, " +
                                name(mainTarget.surface) + ", null, D3DTEXF_NONE)"));
    // After clearScene the device draws into the back buffer and screen depth again.
    EXPECT_EQ(recorder.renderTarget(), recorder.backBuffer());
    EXPECT_EQ(recorder.depthStencilSurface(), screenDepth);
}

} // namespace
