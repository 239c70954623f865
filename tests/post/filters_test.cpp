// The filter set-up and the single-pass filters: what loadFilters creates
// and in which order, the to-screen frame around a pass, the off-screen
// form, the strip, and the "offset" every pass sets.
#include "post_fixture.h"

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
using post_test::operator+=;

// Unlike FilterFixture, nothing is loaded in SetUp, so each test sees loadFilters' own calls.
class LoadFiltersTest : public post_test::PostFixture {};

TEST_F(LoadFiltersTest, CreatesEverythingInOrder) {
    loadShippedFilters();
    EXPECT_THAT(boxes, IsEmpty());
    // The fixed-size texture first, then the four quads.
    const Lines creations =
        recorder.only({"CreateTexture", "CreateDepthStencilSurface", "CreateRenderTarget",
                       "CreateVertexBuffer", "D3DXCreateEffectFromFileA"});
    // The 1280 x 720 fixed-size texture is dynamic and single-sampled, with its own depth surface.
    Lines expected = {
        "CreateTexture(1280, 720, 1, D3DUSAGE_DYNAMIC, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT)",
        "CreateDepthStencilSurface(1280, 720, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, 1)"};
    // Each quad's 128-byte buffer holds four 32-byte vertices, matching the stride 32 and the four
    // vertices of the draw in PostFixture.
    for (int quad = 0; quad < 4; ++quad) {
        expected.push_back("CreateVertexBuffer(128, D3DUSAGE_WRITEONLY|D3DUSAGE_DYNAMIC, "
                           "D3DFVF_XYZ|D3DFVF_NORMAL|D3DFVF_TEX1, D3DPOOL_DEFAULT)");
    }
    // The nine render textures from the 1024 x 576 render area, all
    // multisampled with the chosen type.
    for (const char* size : {"1024, 576", "1024, 576", "512, 288", "512, 288", "512, 288",
                             "512, 288", "512, 288", "512, 288", "256, 144"}) {
        // The sizes follow allTargets' order. mainTarget and secondTarget are full size, the four
        // spares and both half targets are half size, and quarterTarget is a quarter: 1024 / 4 =
        // 256 and 576 / 4 = 144.
        const std::string s = size;
        // Each render texture makes three creation calls: the texture, a multisampled depth
        // surface and a multisampled render target.
        expected += Lines{
            "CreateTexture(" + s + ", 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT)",
            "CreateDepthStencilSurface(" + s + ", D3DFMT_D24S8, D3DMULTISAMPLE_2_SAMPLES, 0, 1)",
            "CreateRenderTarget(" + s + ", D3DFMT_X8R8G8B8, D3DMULTISAMPLE_2_SAMPLES, 0, 0)"};
    }
    // Effects load from relative paths in this fixed order with the debug flag. This order sets
    // the indexes that filterEffects.names shows.
    for (const char* file : {"DefaultFilter", "Guassian", "NearestEdge", "BlurFilter", "color"}) {
        expected.push_back(std::string("D3DXCreateEffectFromFileA(DefaultFilters/") + file +
                           ".fx, D3DXSHADER_DEBUG)");
    }
    EXPECT_THAT(creations, ElementsAreArray(expected));

    // The globals in the order of creation.
    const std::vector<RenderTexture*> targets = post_test::allTargets();
    // The i-th target's texture is named "texture" + (i + 2). For example, spareTargets[0], the
    // third entry, is texture4, which the filter rows use.
    for (std::size_t i = 0; i < targets.size(); ++i) {
        EXPECT_EQ(name(targets[i]->texture), "texture" + std::to_string(i + 2));
        EXPECT_TRUE(targets[i]->multisampled);
    }
    EXPECT_EQ(fixedSizeTexture.width, 1280);
    EXPECT_EQ(fixedSizeTexture.height, 720);
    // The effects by their short names, "NearestEdge.fx" as "NearestEgde".
    EXPECT_THAT(filterEffects.names,
                ElementsAre(::testing::StrEq("DefaultFilter"), ::testing::StrEq("Guassian"),
                            ::testing::StrEq("NearestEgde"), ::testing::StrEq("Blur"),
                            ::testing::StrEq("color")));
    // Only the short name finds the effect created from NearestEdge.fx. Each failed lookup shows a
    // "No Match" box, in the order of the lookups.
    EXPECT_EQ(filterEffects.find("NearestEgde"), recorder.effect("NearestEdge"));
    EXPECT_EQ(filterEffects.find("NearestEdge"), nullptr);
    EXPECT_EQ(filterEffects.find("Gaussian"), nullptr);
    EXPECT_THAT(boxes, ElementsAre("No Match: NearestEdge", "No Match: Gaussian"));
}

// One failure row: which call fails and at which occurrence, the boxes expected, how many effects
// remain, and how many targets end with a surface.
struct LoadFailure {
    const char* call;
    int occurrence;
    Lines boxes;
    std::size_t effects;
    int readyTargets;
};

std::ostream& operator<<(std::ostream& out, const LoadFailure& c) {
    return out << c.call << " #" << c.occurrence;
}

// Failing the first CreateTexture (the fixed-size texture) loses no target. Failing the third
// CreateRenderTarget loses spareTargets[0], leaving 8. Failing the third effect keeps only the two
// before it.
const LoadFailure loadFailures[] = {
    {"CreateTexture", 1, {"DTexture: CreateTexture"}, 5, 9},
    // The third render texture, the first spare one.
    {"CreateRenderTarget", 3, {"RenderTexture: CreateRenderTarget (ms)"}, 5, 8},
    {"CreateVertexBuffer", 2, {"GenerateGrid: CreateVertexBuffer"}, 5, 9},
    // A broken effect ends the list: the later ones are missing.
    {"D3DXCreateEffectFromFileA",
     3,
     {"Shader Compilation Error In [DefaultFilters/NearestEdge.fx]: the effect could not be "
      "created"},
     2,
     9},
};

class LoadFiltersFailure : public LoadFiltersTest,
                           public ::testing::WithParamInterface<LoadFailure> {};

TEST_P(LoadFiltersFailure, IsShownAndLoadingGoesOn) {
    const LoadFailure& c = GetParam();
    // Only the given occurrence of the call returns E_FAIL; loading is then expected to carry on
    // past it.
    recorder.failCall(c.call, E_FAIL, c.occurrence);
    loadShippedFilters();
    EXPECT_THAT(boxes, ElementsAreArray(c.boxes));
    EXPECT_EQ(filterEffects.size(), c.effects);
    int ready = 0;
    // A target counts as ready when its resolved surface exists; the bool adds as 0 or 1.
    for (RenderTexture* target : post_test::allTargets()) {
        ready += target->surface != nullptr;
    }
    EXPECT_EQ(ready, c.readyTargets);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadFiltersFailure, ::testing::ValuesIn(loadFailures));

// ---- The single-pass filters ----

class FilterTest : public post_test::FilterFixture {};

// A row for one single-pass filter: a call taking the to-screen flag and source, plus its expected
// parameter lines in each mode.
struct FilterCase {
    const char* filter;
    std::function<void(bool toScreen, IDirect3DTexture9* source)> run;
    // The parameter settings of a to-screen pass and of an off-screen one.
    Lines screenParameters, offScreenParameters;
};

std::ostream& operator<<(std::ostream& out, const FilterCase& c) {
    return out << c.filter;
}

const std::string matrix =
    std::string("SetMatrix(matProjection, ") + post_test::FilterFixture::projection + ")";

// To the screen, the offset is one texel of the 1024 x 576 render area: 1/1024 = 0.0009765625 and
// 1/576 ≈ 0.0017361111. Off-screen it is one texel of 1280 x 720. DefaultFilter sets no offset, so
// its two lists match.
const FilterCase filterCases[] = {
    {"DefaultFilter",
     [](bool toScreen, IDirect3DTexture9* source) { defaultFilter(toScreen, source); },
     {"DefaultFilter." + matrix, "DefaultFilter.SetTexture(tex0, texture4)"},
     {"DefaultFilter." + matrix, "DefaultFilter.SetTexture(tex0, texture4)"}},
    {"Guassian",
     [](bool toScreen, IDirect3DTexture9* source) { gaussianFilter(2.5f, toScreen, source); },
     {"Guassian.SetFloatArray(offset, {0.0009765625, 0.0017361111}, 2)", "Guassian." + matrix,
      "Guassian.SetFloat(radius, 2.5)", "Guassian.SetTexture(tex0, texture4)"},
     {"Guassian.SetFloatArray(offset, {0.00078125, 0.0013888889}, 2)", "Guassian." + matrix,
      "Guassian.SetFloat(radius, 2.5)", "Guassian.SetTexture(tex0, texture4)"}},
    {"NearestEdge",
     [](bool toScreen, IDirect3DTexture9* source) { edgeFilter(0.75f, toScreen, source); },
     {"NearestEdge.SetFloatArray(offset, {0.0009765625, 0.0017361111}, 2)", "NearestEdge." + matrix,
      "NearestEdge.SetFloat(power, 0.75)", "NearestEdge.SetTexture(tex0, texture4)"},
     {"NearestEdge.SetFloatArray(offset, {0.00078125, 0.0013888889}, 2)", "NearestEdge." + matrix,
      "NearestEdge.SetFloat(power, 0.75)", "NearestEdge.SetTexture(tex0, texture4)"}},
};

class FilterSequence : public FilterTest, public ::testing::WithParamInterface<FilterCase> {};

// A to-screen filter opens a cleared back-buffer scene, draws renderQuad and ends with the strip
// and EndScene.
TEST_P(FilterSequence, ToScreenIsALetterboxedFrameWithTheStrip) {
    const FilterCase& c = GetParam();
    // The first spare render texture stands for any source.
    ASSERT_EQ(name(spareTargets[0].texture), "texture4");
    c.run(true, spareTargets[0].texture);
    EXPECT_THAT(recorder.calls, ElementsAreArray(screenStart() + c.screenParameters +
                                                 pass(c.filter, 0, renderQuad) + screenEnd()));
    EXPECT_THAT(boxes, IsEmpty());
}

// Off-screen there is no scene, clear or target switch: only the parameters and a pass over
// screenQuad. The caller is left to bind the target.
TEST_P(FilterSequence, OffScreenIsThePassAloneOverTheWholeTarget) {
    const FilterCase& c = GetParam();
    c.run(false, spareTargets[0].texture);
    EXPECT_THAT(recorder.calls,
                ElementsAreArray(c.offScreenParameters + pass(c.filter, 0, screenQuad)));
    EXPECT_THAT(boxes, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Filters, FilterSequence, ::testing::ValuesIn(filterCases));

// The strip sets only its projection and draws barStrip, without opening or ending a scene of its
// own.
TEST_F(FilterTest, ColorStripSetsOnlyTheProjection) {
    colorStrip();
    EXPECT_THAT(
        recorder.calls,
        ElementsAreArray(Lines{std::string("color.SetMatrix(matProjection, ") + projection + ")"} +
                         pass("color", 0, barStrip)));
}

TEST_F(FilterTest, EveryPassSetsItsOwnOffsetWhateverCameBefore) {
    // A pass never takes the step of an earlier one: to the screen one texel
    // of the render area, off-screen one texel of the 1280 x 720 picture.
    struct Step {
        const char* what;
        std::function<void()> run;
        const char* effect;
        std::vector<float> offset;
    };
    const std::vector<float> reference = {1.0f / 1280, 1.0f / 720};
    const std::vector<float> small = {1.0f / 1024, 1.0f / 576};
    const std::vector<float> wide = {1.0f / 1280, 1.0f / 540};
    // The area change persists for the later steps, so the last step runs with the 1280 x 540 area
    // and must still get the 1280 x 720 texel.
    auto area = [](std::int32_t width, std::int32_t height) {
        displaySettings.renderWidth = width;
        displaySettings.renderHeight = height;
    };
    IDirect3DTexture9* source = mainTarget.texture;
    const Step steps[] = {
        {"off-screen Gaussian", [&] { gaussianFilter(1, false, source); }, "Guassian", reference},
        {"to-screen Gaussian", [&] { gaussianFilter(1, true, source); }, "Guassian", small},
        {"off-screen Gaussian after it", [&] { gaussianFilter(1, false, source); }, "Guassian",
         reference},
        {"to-screen edge", [&] { edgeFilter(1, true, source); }, "NearestEdge", small},
        {"off-screen edge after it", [&] { edgeFilter(1, false, source); }, "NearestEdge",
         reference},
        {"to-screen Gaussian, other area",
         [&] {
             area(1280, 540);
             gaussianFilter(1, true, source);
         },
         "Guassian", wide},
        {"off-screen Gaussian, other area", [&] { gaussianFilter(1, false, source); }, "Guassian",
         reference},
    };
    // The steps share one fixture and run in array order, so each checks its offset after whatever
    // the step before left set.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.run();
        const std::vector<float> offset = recorder.effectFloats(step.effect, "offset");
        ASSERT_EQ(offset.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_FLOAT_EQ(offset[i], step.offset[i]);
        }
    }
}

// Only "DefaultFilter" loads: the second effect of the list is broken.
class MissingFilterTest : public post_test::FilterFixture {
  protected:
    // This calls PostFixture::SetUp, skipping FilterFixture's load and its five-effect check. It
    // then fails the second effect file, and since a broken effect ends the list, only
    // DefaultFilter remains.
    void SetUp() override {
        PostFixture::SetUp();
        recorder.failCall("D3DXCreateEffectFromFileA", E_FAIL, 2);
        loadShippedFilters();
        ASSERT_EQ(filterEffects.size(), 1u);
        recorder.calls.clear();
        boxes.clear();
    }
};

// Missing effects drop only their passes. The to-screen frame still begins, clears and ends. The
// off-screen edge filter records nothing, and its box uses the lookup name "NearestEgde".
// defaultFilter draws its own pass but loses the strip.
TEST_F(MissingFilterTest, LeavesOutThePassButNotTheFrame) {
    gaussianFilter(2, true, mainTarget.texture);
    EXPECT_THAT(recorder.calls, ElementsAreArray(screenStart() + Lines{"EndScene()"}));
    EXPECT_THAT(boxes, ElementsAre("No Match: Guassian", "No Match: color"));

    recorder.calls.clear();
    boxes.clear();
    edgeFilter(2, false, mainTarget.texture);
    EXPECT_THAT(recorder.calls, IsEmpty());
    EXPECT_THAT(boxes, ElementsAre("No Match: NearestEgde"));

    recorder.calls.clear();
    boxes.clear();
    defaultFilter(true, mainTarget.texture);
    EXPECT_THAT(recorder.only({"BeginPass", "EndScene"}),
                ElementsAre("DefaultFilter.BeginPass(0)", "EndScene()"));
    EXPECT_THAT(boxes, ElementsAre("No Match: color"));
}

} // namespace
