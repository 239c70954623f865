// The blur chains: their steps into the fixed render textures, the final
// "Blur" pass, and the values each step receives.
#include "post_fixture.h"

#include "post/blur_chains.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

using post_test::Lines;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using post_test::operator+;

// Builds the expected call lines for each chain step from FilterFixture's pieces. gaussianInto and
// edgeInto wrap one off-screen pass in a render texture's bracket, finalPass builds the
// "BlurFilter" pass, and chain3Off is all of chain 3 drawn into secondTarget.
class BlurChainTest : public post_test::FilterFixture {
  public:
    // The recorder's name for a target's texture is what a later step shows as its tex0 or tex1,
    // so expectations name sources this way.
    std::string texture(const RenderTexture& target) const { return name(target.texture); }

    // One texel of the 1280 x 720 picture, which every off-screen step sets.
    static constexpr const char* referenceOffset = "{0.00078125, 0.0013888889}";

    // X <- Gaussian(radius, off-screen, source)
    Lines gaussianInto(const RenderTexture& target, const std::string& radius,
                       const std::string& source) const {
        // The parameters are set in this order: offset, projection, radius, source. Then pass 0
        // draws screenQuad. bracket wraps it by saving the current target and depth surface and
        // binding the multisampled target. After the scene it restores backBuffer and screenDepth,
        // resolves into target.surface with StretchRect, and releases the two references it got.
        return bracket(
            target, Lines{std::string("Guassian.SetFloatArray(offset, ") + referenceOffset + ", 2)",
                          std::string("Guassian.SetMatrix(matProjection, ") + projection + ")",
                          "Guassian.SetFloat(radius, " + radius + ")",
                          "Guassian.SetTexture(tex0, " + source + ")"} +
                        pass("Guassian", 0, screenQuad));
    }

    // Same shape as gaussianInto, but NearestEdge sets "power" where the Gaussian sets "radius".
    Lines edgeInto(const RenderTexture& target, const std::string& power,
                   const std::string& source) const {
        return bracket(
            target,
            Lines{std::string("NearestEdge.SetFloatArray(offset, ") + referenceOffset + ", 2)",
                  std::string("NearestEdge.SetMatrix(matProjection, ") + projection + ")",
                  "NearestEdge.SetFloat(power, " + power + ")",
                  "NearestEdge.SetTexture(tex0, " + source + ")"} +
                pass("NearestEdge", 0, screenQuad));
    }

    // The last pass of a chain, to the screen or over the bound target.
    Lines finalPass(int number, const std::string& tex0, const std::string& tex1,
                    const std::string& radius, bool toScreen) const {
        // The last pass reads two textures: tex0 is the chain's source and tex1 is its most
        // blurred copy. It sets no offset.
        const Lines parameters = {std::string("BlurFilter.SetMatrix(matProjection, ") + projection +
                                      ")",
                                  "BlurFilter.SetTexture(tex0, " + tex0 + ")",
                                  "BlurFilter.SetTexture(tex1, " + tex1 + ")",
                                  "BlurFilter.SetFloat(radius, " + radius + ")"};
        // Off-screen, only the parameters and the pass over screenQuad are recorded. The caller's
        // bracket supplies the scene and target switch, as chain3Off does for secondTarget.
        if (!toScreen) {
            return parameters + pass("BlurFilter", number, screenQuad);
        }
        // To the screen, the pass draws renderQuad inside a cleared back-buffer scene and is
        // followed by the strip and EndScene.
        return screenStart() + parameters + pass("BlurFilter", number, renderQuad) + screenEnd();
    }

    // mainTarget is blurred into halfTarget2 and then into halfTarget1, each with radius "2". Pass
    // 0 then mixes `source` with halfTarget1 into secondTarget. The blurChain5 row reuses this as
    // its inner chain.
    Lines chain3Off(const std::string& radius, const std::string& source) const {
        return opaqueFlat() + gaussianInto(halfTarget2, "2", texture(mainTarget)) +
               gaussianInto(halfTarget1, "2", texture(halfTarget2)) +
               bracket(secondTarget, finalPass(0, source, texture(halfTarget1), radius, false));
    }
};

// One row of the sequence test. run calls a chain with a given source texture, and expected builds
// its exact call list from the fixture and that source's name.
struct ChainCase {
    const char* chain;
    std::function<void(IDirect3DTexture9* source)> run;
    std::function<Lines(const BlurChainTest& test, const std::string& source)> expected;
};

// Lets gtest print a row by its chain label when a parameterised case fails.
std::ostream& operator<<(std::ostream& out, const ChainCase& c) {
    return out << c.chain;
}

// The numbers passed to run come back as strings in expected. For example, blurChain4(0.25f) gives
// radius "0.25" in final pass 1, while that chain's Gaussian radii "3" and "2" are fixed and do
// not come from the argument.
const ChainCase chainCases[] = {
    {"blurChain3", [](IDirect3DTexture9* source) { blurChain3(0.5f, true, source, nullptr); },
     [](const BlurChainTest& test, const std::string& source) {
         const auto& e = test;
         // The blurred copies come from mainTarget whatever the source.
         return e.opaqueFlat() + e.gaussianInto(halfTarget2, "2", e.texture(mainTarget)) +
                e.gaussianInto(halfTarget1, "2", e.texture(halfTarget2)) +
                e.finalPass(0, source, e.texture(halfTarget1), "0.5", true);
     }},
    {"blurChain3 into a target",
     [](IDirect3DTexture9* source) { blurChain3(0.5f, false, source, &secondTarget); },
     [](const BlurChainTest& test, const std::string& source) {
         // Only the to-screen flag and the target differ from the row above. Into secondTarget
         // there is no back-buffer frame: no clear, no strip, no EndScene of the screen.
         return test.chain3Off("0.5", source);
     }},
    {"blurChain4", [](IDirect3DTexture9* source) { blurChain4(0.25f, true, source); },
     [](const BlurChainTest& test, const std::string& source) {
         const auto& e = test;
         // Chain 4 blurs harder first, with radius "3" into halfTarget2, then "2" into
         // quarterTarget, and its last pass is pass 1.
         return e.opaqueFlat() + e.gaussianInto(halfTarget2, "3", e.texture(mainTarget)) +
                e.gaussianInto(quarterTarget, "2", e.texture(halfTarget2)) +
                e.finalPass(1, source, e.texture(quarterTarget), "0.25", true);
     }},
    {"blurChain5", [](IDirect3DTexture9* source) { blurChain5(1.5f, 0.75f, true, source); },
     [](const BlurChainTest& test, const std::string& source) {
         const auto& e = test;
         // "0_fp" drives the inner chain and the Gaussian into quarterTarget,
         // "0_fp2" only the last pass.
         return e.opaqueFlat() + e.chain3Off("1.5", source) +
                e.gaussianInto(quarterTarget, "1.5", e.texture(halfTarget2)) +
                e.finalPass(2, e.texture(secondTarget), e.texture(quarterTarget), "0.75", true);
     }},
    {"blurChain6", [](IDirect3DTexture9* source) { blurChain6(1.25f, true, source); },
     [](const BlurChainTest& test, const std::string& source) {
         // Unlike chains 3 to 5, the first step here reads the source itself, not mainTarget.
         const auto& e = test;
         // One value for the edge power, the Gaussian radius and the last pass.
         return e.opaqueFlat() + e.edgeInto(secondTarget, "1.25", source) +
                e.gaussianInto(quarterTarget, "1.25", e.texture(secondTarget)) +
                e.finalPass(2, e.texture(secondTarget), e.texture(quarterTarget), "1.25", true);
     }},
};

class ChainSequence : public BlurChainTest, public ::testing::WithParamInterface<ChainCase> {};

// Runs one chain with the first spare target's texture and compares the whole recorded call list.
TEST_P(ChainSequence, ExactCalls) {
    const ChainCase& c = GetParam();
    // A source other than mainTarget shows where the source goes.
    const std::string source = texture(spareTargets[0]);
    c.run(spareTargets[0].texture);
    // Exact order matters: the lists must match line by line, so an extra or reordered call fails.
    EXPECT_THAT(recorder.calls, ElementsAreArray(c.expected(*this, source)));
    // A chain must end with no message shown, no scene left open and the back buffer bound again,
    // as it was before.
    EXPECT_THAT(boxes, IsEmpty());
    EXPECT_FALSE(recorder.inScene());
    EXPECT_EQ(recorder.renderTarget(), recorder.backBuffer());
}

INSTANTIATE_TEST_SUITE_P(Chains, ChainSequence, ::testing::ValuesIn(chainCases));

// What each draw of a chain sees: the render target, the effect pass and,
// for the Gaussian steps, the "offset" they use.
class ChainDraws : public BlurChainTest {
  protected:
    // The hook is installed after the base SetUp, so the filter loading done there never reaches
    // `draws`.
    void SetUp() override {
        BlurChainTest::SetUp();
        recorder.onCall = [this](const std::string& line) {
            // rfind at position 0 is a prefix test: only lines starting with
            // "DrawIndexedPrimitive(" are recorded as draws.
            if (line.rfind("DrawIndexedPrimitive(", 0) != 0) {
                return;
            }
            // Entries read like half2 + " <- Guassian.0": the bound target's name, then each
            // effect with an open pass and its pass number.
            std::string what = name(recorder.renderTarget()) + " <- ";
            for (const char* effect : {"Guassian", "NearestEdge", "BlurFilter", "color"}) {
                int pass = recorder.effectPass(effect);
                if (pass >= 0) {
                    what += std::string(effect) + "." + std::to_string(pass);
                }
            }
            draws.push_back(what);
            // The offset is read at draw time, so it is the value that draw used, even if set
            // earlier in the chain.
            if (recorder.effectPass("Guassian") >= 0) {
                offsets.push_back(recorder.effectFloats("Guassian", "offset"));
            }
        };
    }
    void TearDown() override {
        // The hook captures `this`. It is cleared before the base teardown, so releases made there
        // reach no hook.
        recorder.onCall = nullptr;
        BlurChainTest::TearDown();
    }

    std::vector<std::string> draws;
    std::vector<std::vector<float>> offsets;
};

TEST_F(ChainDraws, GaussianStepsUseTheReferenceOffsetWhateverCameBefore) {
    // One texel of the 1280 x 720 picture, before and after a to-screen
    // Gaussian of another render area: a chain's look has no history.
    const std::vector<float> reference = {1.0f / 1280, 1.0f / 720};
    // Checks the number of Gaussian draws, and that each used one texel of 1280 x 720: 1/1280 =
    // 0.00078125 and 1/720 ≈ 0.0013888889.
    auto expectReference = [&](std::size_t count) {
        ASSERT_EQ(offsets.size(), count);
        for (const auto& offset : offsets) {
            ASSERT_EQ(offset.size(), 2u);
            EXPECT_FLOAT_EQ(offset[0], reference[0]);
            EXPECT_FLOAT_EQ(offset[1], reference[1]);
        }
    };
    // Chain 4 has two Gaussian steps, into halfTarget2 and quarterTarget.
    blurChain4(1, true, mainTarget.texture);
    expectReference(2);

    // A to-screen Gaussian sets the offset from the 1024 x 576 area, and the area then changes to
    // 1280 x 540. Neither may leak into the chain that follows.
    gaussianFilter(1, true, mainTarget.texture);
    displaySettings.renderWidth = 1280;
    displaySettings.renderHeight = 540;
    // Cleared so that only chain 5's Gaussians are counted: two in its inner chain 3 and one into
    // quarterTarget, giving 3.
    offsets.clear();
    blurChain5(1, 1, true, mainTarget.texture);
    expectReference(3);
}

TEST_F(ChainDraws, TargetsAndPasses) {
    struct Case {
        const char* chain;
        std::function<void()> run;
        std::vector<std::string> draws;
    };
    const std::string main = name(mainTarget.texture);
    // Draws land on each target's multisampled surface, so these are the names the hook sees while
    // a target is bound.
    const std::string second = name(secondTarget.multisampleTarget);
    const std::string half1 = name(halfTarget1.multisampleTarget);
    const std::string half2 = name(halfTarget2.multisampleTarget);
    const std::string quarter = name(quarterTarget.multisampleTarget);
    const Case cases[] = {
        {"3",
         [] { blurChain3(1, true, mainTarget.texture, nullptr); },
         {half2 + " <- Guassian.0", half1 + " <- Guassian.0", "backBuffer <- BlurFilter.0",
          "backBuffer <- color.0"}},
        // Into a target, the back buffer is left alone.
        {"3 into secondTarget",
         [] { blurChain3(1, false, mainTarget.texture, &secondTarget); },
         {half2 + " <- Guassian.0", half1 + " <- Guassian.0", second + " <- BlurFilter.0"}},
        {"4",
         [] { blurChain4(1, true, mainTarget.texture); },
         {half2 + " <- Guassian.0", quarter + " <- Guassian.0", "backBuffer <- BlurFilter.1",
          "backBuffer <- color.0"}},
        {"5",
         [] { blurChain5(1, 1, true, mainTarget.texture); },
         {half2 + " <- Guassian.0", half1 + " <- Guassian.0", second + " <- BlurFilter.0",
          quarter + " <- Guassian.0", "backBuffer <- BlurFilter.2", "backBuffer <- color.0"}},
        {"6",
         [] { blurChain6(1, true, mainTarget.texture); },
         {second + " <- NearestEdge.0", quarter + " <- Guassian.0", "backBuffer <- BlurFilter.2",
          "backBuffer <- color.0"}},
    };
    // Each case clears both `draws` and the recorded calls, so the draws and the Clear count
    // belong to that case alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chain);
        draws.clear();
        recorder.calls.clear();
        c.run();
        EXPECT_THAT(draws, ElementsAreArray(c.draws));
        // A chain that ends with the strip on the back buffer went to the screen. "3 into
        // secondTarget" ends with second + " <- BlurFilter.0", so no Clear is expected for it.
        const bool toScreen = c.draws.back() == "backBuffer <- color.0";
        // Only screenStart clears; bracket does not, so off-screen steps add no Clear.
        EXPECT_EQ(recorder.only({"Clear"}).size(), toScreen ? 1u : 0u);
    }
}

// A "Blur" effect with two passes: chains 5 and 6 ask for a third.
class ShortBlurTest : public post_test::PostFixture {
  protected:
    // Builds a DefaultFilters folder under the fixture's directory. The four other shipped effects
    // are copied unchanged, and BlurFilter.fx is generated with the four parameters the final pass
    // sets but only passes 0 and 1. Filters are then loaded from there.
    void SetUp() override {
        PostFixture::SetUp();
        const std::string effects = ZESTRO_SOURCE_DIR "/content/effects/DefaultFilters/";
        auto copy = [&](const char* file) {
            std::ifstream in(effects + file);
            std::stringstream text;
            text << in.rdbuf();
            write(std::string("DefaultFilters/") + file, text.str());
        };
        for (const char* file : {"DefaultFilter.fx", "Guassian.fx", "NearestEdge.fx", "color.fx"}) {
            copy(file);
        }
        write(
            "DefaultFilters/BlurFilter.fx",
            show_test::effectSource(
                {"float4x4 matProjection;", "texture tex0;", "texture tex1;", "float radius;"}, 2));
        // loadFilters opens relative "DefaultFilters/..." paths, so the working directory is
        // switched to `dir` and restored afterwards so later tests are not affected.
        const auto previous = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        loadFilters();
        std::filesystem::current_path(previous);
        // Five effects means the generated Blur effect compiled. The creation calls are then
        // dropped, so tests see only the chain's calls.
        ASSERT_EQ(filterEffects.size(), 5u);
        recorder.calls.clear();
    }
};

// Chain 6 asks for pass 2 of a two-pass effect. A message box names the missing pass, yet the quad
// is still drawn and the strip still follows.
TEST_F(ShortBlurTest, AMissingPassIsShownAndTheQuadDrawnWithoutIt) {
    blurChain6(1, true, mainTarget.texture);
    EXPECT_THAT(boxes, ElementsAre("Effect Error [Begin]: Effect[Blur] -  has MaxPasses[2] and "
                                   "cannot use Pass[2]\n"));
    // The last eight begin/end lines are the failed final pass, the strip's pass and the closing
    // EndScene. BeginPass is absent and the recorder logs EndPass as failed.
    const Lines calls = recorder.only({"Begin", "BeginPass", "EndPass", "End", "EndScene"});
    // The effect is begun and ended around the draw, with no pass.
    EXPECT_THAT(Lines(calls.end() - 8, calls.end()),
                ElementsAre("BlurFilter.Begin(0)", "BlurFilter.EndPass() -> FAILED 0x8876086c",
                            "BlurFilter.End()", "color.Begin(0)", "color.BeginPass(0)",
                            "color.EndPass()", "color.End()", "EndScene()"));
    // Four draws (edge, Gaussian, the Blur quad and the strip) show the quad is drawn even without
    // a pass.
    EXPECT_EQ(recorder.only({"DrawIndexedPrimitive"}).size(), 4u);
}

TEST_F(ShortBlurTest, AMissingBlurLeavesOutOnlyTheFinalPass) {
    // "Blur" under another name is as good as missing.
    filterEffects.names[3] = "Blurred";
    // This fixture's SetUp does not clear boxes, so they are cleared here to count only the
    // chain's messages.
    boxes.clear();
    blurChain4(1, true, mainTarget.texture);
    EXPECT_THAT(boxes, ElementsAre("No Match: Blur"));
    // Both Gaussian brackets run, then the back-buffer frame clears and draws the strip. No
    // BlurFilter pass appears between the Clear and the strip.
    EXPECT_THAT(recorder.only({"BeginPass", "Clear", "EndScene"}),
                ElementsAre("Guassian.BeginPass(0)", "EndScene()", "Guassian.BeginPass(0)",
                            "EndScene()", "Clear(0, null, D3DCLEAR_TARGET, 0x00000000, 1, 0)",
                            "color.BeginPass(0)", "EndScene()"));
}

} // namespace
