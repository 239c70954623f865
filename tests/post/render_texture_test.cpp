// Render textures and the fixed-size texture: what each step creates, binds
// and restores, and what every refused call shows and gives up.
#include "post_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

namespace {

using post_test::Lines;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using post_test::operator+;

class RenderTextureTest : public post_test::PostFixture {
  protected:
    // Releases the render texture before the fixture's own teardown, whatever state a test left it
    // in.
    void TearDown() override {
        target.release();
        PostFixture::TearDown();
    }

    // The render texture holds no object; whatever of it is still alive is
    // only what the device itself still has bound.
    void expectEmpty() {
        EXPECT_EQ(target.texture, nullptr);
        EXPECT_EQ(target.surface, nullptr);
        EXPECT_EQ(target.depthSurface, nullptr);
        EXPECT_EQ(target.multisampleTarget, nullptr);
        EXPECT_EQ(target.savedRenderTarget, nullptr);
        EXPECT_EQ(target.savedDepthSurface, nullptr);
        // The device, back buffer and screen depth belong to the fixture. Any other object still
        // alive must be one the device still has bound, as after a release made inside a bracket.
        for (const std::string& object : recorder.liveObjects()) {
            if (object != "device" && object != "backBuffer" && object != "screenDepth") {
                EXPECT_TRUE(object == name(recorder.renderTarget()) ||
                            object == name(recorder.depthStencilSurface()))
                    << object << " is left over";
            }
        }
    }

    // The texture under test; each test starts from a freshly constructed one.
    RenderTexture target;
};

TEST_F(RenderTextureTest, ConstructionCreatesNothing) {
    EXPECT_EQ(target.width, 512);
    EXPECT_EQ(target.height, 512);
    EXPECT_FALSE(target.multisampled);
    // A release on a never-created texture records no device calls.
    target.release(); // safe when empty
    EXPECT_THAT(recorder.calls, IsEmpty());
    expectEmpty();
}

// The recorder names objects by order of creation: texture1 is the texture, surface2 the depth
// surface, and surface3 the separate multisampled target. texture1.level0 is the texture's top
// level.
struct BracketCase {
    bool multisampled;
    D3DMULTISAMPLE_TYPE ms;
    D3DFORMAT format;
    Lines create;
    // Render target bound by begin; the resolve of end, if any.
    std::string bound;
    Lines resolve;
};

std::ostream& operator<<(std::ostream& out, const BracketCase& c) {
    return out << (c.multisampled ? "multisampled" : "plain") << " ms " << c.ms;
}

// First case: the multisampled flag is false, so four samples in the settings still give a plain
// texture and a depth surface without samples. The A8R8G8B8 format is passed through unchanged.
const BracketCase bracketCases[] = {
    {false,
     D3DMULTISAMPLE_4_SAMPLES,
     D3DFMT_A8R8G8B8,
     {"CreateTexture(64, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT)",
      "CreateDepthStencilSurface(64, 32, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, 1)",
      "texture1.GetSurfaceLevel(0)"},
     "texture1.level0",
     {}},
    {true,
     D3DMULTISAMPLE_4_SAMPLES,
     D3DFMT_X8R8G8B8,
     {"CreateTexture(64, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT)",
      "CreateDepthStencilSurface(64, 32, D3DFMT_D24S8, D3DMULTISAMPLE_4_SAMPLES, 0, 1)",
      "CreateRenderTarget(64, 32, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_4_SAMPLES, 0, 0)",
      "texture1.GetSurfaceLevel(0)"},
     "surface3",
     {"StretchRect(surface3, null, texture1.level0, null, D3DTEXF_NONE)"}},
    // Multisampled without samples draws into the texture itself: a
    // separate surface would only be copied into it, unchanged.
    {true,
     D3DMULTISAMPLE_NONE,
     D3DFMT_X8R8G8B8,
     {"CreateTexture(64, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT)",
      "CreateDepthStencilSurface(64, 32, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, 1)",
      "texture1.GetSurfaceLevel(0)"},
     "texture1.level0",
     {}},
};

class RenderTextureBracket : public RenderTextureTest,
                             public ::testing::WithParamInterface<BracketCase> {};

TEST_P(RenderTextureBracket, CreateBeginEnd) {
    const BracketCase& c = GetParam();
    // The sample count comes from the display settings; create reads it, not an argument.
    displaySettings.ms = c.ms;
    target.create(64, 32, c.multisampled, c.format);
    EXPECT_THAT(recorder.calls, ElementsAreArray(c.create));
    EXPECT_EQ(target.width, 64);
    EXPECT_EQ(target.height, 32);
    // A separate surface exists only when the flag is set and the settings ask for samples. This
    // matches the third case, which draws straight into the texture.
    const bool separate = c.multisampled && c.ms != D3DMULTISAMPLE_NONE;
    EXPECT_EQ(target.multisampled, separate);
    EXPECT_EQ(target.multisampleTarget != nullptr, separate);
    ASSERT_NE(target.surface, nullptr);
    // Kept as a name because the depth surface's recorder name varies by case.
    const std::string depth = name(target.depthSurface);

    recorder.calls.clear();
    // begin first saves the current target and depth surface, then binds its own, then opens the
    // scene. The saved pair is what end restores.
    target.begin();
    EXPECT_THAT(recorder.calls,
                ElementsAre("GetRenderTarget(0)", "GetDepthStencilSurface()",
                            "SetRenderTarget(0, " + c.bound + ")",
                            "SetDepthStencilSurface(" + depth + ")", "BeginScene()"));
    EXPECT_EQ(name(recorder.renderTarget()), c.bound);
    EXPECT_EQ(recorder.depthStencilSurface(), target.depthSurface);
    // Binding a render target makes the viewport all of it.
    EXPECT_EQ(recorder.viewport().width, 64u);
    EXPECT_EQ(recorder.viewport().height, 32u);

    recorder.calls.clear();
    target.end();
    // end closes the scene and restores the saved pair before resolving. It then releases the
    // references begin took, depth surface first and then the back buffer.
    const Lines expected = Lines{"EndScene()", "SetRenderTarget(0, backBuffer)",
                                 "SetDepthStencilSurface(screenDepth)"} +
                           c.resolve + Lines{"screenDepth.Release()", "backBuffer.Release()"};
    EXPECT_THAT(recorder.calls, ElementsAreArray(expected));
    EXPECT_EQ(recorder.renderTarget(), recorder.backBuffer());
    EXPECT_EQ(recorder.depthStencilSurface(), screenDepth);
    EXPECT_EQ(target.savedRenderTarget, nullptr);
    EXPECT_EQ(target.savedDepthSurface, nullptr);
    EXPECT_FALSE(recorder.inScene());
    // The bracket holds on to nothing: only the fixture's depth surface
    // and the render texture's own objects stay referenced.
    EXPECT_EQ(recorder.references(screenDepth), 2u); // ours and the device's
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderTextureBracket, ::testing::ValuesIn(bracketCases));

// One refused creation call: the call name to refuse, the text expected after the "RenderTexture:
// " caption, and the log from the refusal onward.
struct CreateFailure {
    bool multisampled;
    const char* call;
    const char* text;
    Lines calls; // from the refused call on
};

std::ostream& operator<<(std::ostream& out, const CreateFailure& c) {
    return out << c.call << (c.multisampled ? " multisampled" : " plain");
}

// The logs show that creation stops at the refused call and releases what it made: the
// multisampled surface, then the texture, then the depth surface. A refused CreateTexture has
// nothing to release.
const CreateFailure createFailures[] = {
    {false,
     "CreateTexture",
     "CreateTexture",
     {"CreateTexture(64, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT) -> "
      "FAILED 0x80004005"}},
    {true,
     "CreateTexture",
     "CreateTexture",
     {"CreateTexture(64, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT) -> "
      "FAILED 0x80004005"}},
    {false,
     "CreateDepthStencilSurface",
     "CreateDepthStencil",
     {"CreateDepthStencilSurface(64, 32, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, 1) -> FAILED "
      "0x80004005",
      "texture1.Release()"}},
    {true,
     "CreateDepthStencilSurface",
     "CreateDepthStencil (ms)",
     {"CreateDepthStencilSurface(64, 32, D3DFMT_D24S8, D3DMULTISAMPLE_2_SAMPLES, 0, 1) -> "
      "FAILED 0x80004005",
      "texture1.Release()"}},
    {true,
     "CreateRenderTarget",
     "CreateRenderTarget (ms)",
     {"CreateRenderTarget(64, 32, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_2_SAMPLES, 0, 0) -> FAILED "
      "0x80004005",
      "texture1.Release()", "surface2.Release()"}},
    {false,
     "GetSurfaceLevel",
     "GetSurfaceLevel",
     {"texture1.GetSurfaceLevel(0) -> FAILED 0x80004005", "texture1.Release()",
      "surface2.Release()"}},
    // Release order: multisampled surface, texture, depth surface.
    {true,
     "GetSurfaceLevel",
     "GetSurfaceLevel",
     {"texture1.GetSurfaceLevel(0) -> FAILED 0x80004005", "surface3.Release()",
      "texture1.Release()", "surface2.Release()"}},
};

// The log from the first refused call on.
Lines fromFailure(const Lines& calls) {
    // Finds the first line the recorder marked as refused; if none is found, the result is empty.
    auto refused = std::find_if(calls.begin(), calls.end(), [](const std::string& line) {
        return line.find("FAILED") != std::string::npos;
    });
    return Lines(refused, calls.end());
}

class RenderTextureCreateFailure : public RenderTextureTest,
                                   public ::testing::WithParamInterface<CreateFailure> {};

TEST_P(RenderTextureCreateFailure, IsShownAndGivesUpEverything) {
    const CreateFailure& c = GetParam();
    // Refuses the first call of that name, so the calls before it in create succeed.
    recorder.failCall(c.call);
    target.create(64, 32, c.multisampled, D3DFMT_X8R8G8B8);
    // Each refusal raises exactly one message box, with the RenderTexture caption.
    EXPECT_THAT(boxes, ElementsAre(std::string("RenderTexture: ") + c.text));
    // Nothing is created after the refused call.
    EXPECT_THAT(fromFailure(recorder.calls), ElementsAreArray(c.calls));
    expectEmpty();
    // The requested size is kept even though every object was given up.
    EXPECT_EQ(target.width, 64);
    EXPECT_EQ(target.height, 32);
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderTextureCreateFailure, ::testing::ValuesIn(createFailures));

// A release made inside a bracket drops the texture's own objects first, with level0 last. It then
// drops the saved back buffer and screen depth that begin took.
TEST_F(RenderTextureTest, ReleaseOrderInsideABracket) {
    target.create(64, 32, true, D3DFMT_X8R8G8B8);
    target.begin();
    recorder.calls.clear();
    target.release();
    EXPECT_THAT(recorder.calls, ElementsAre("surface3.Release()", "texture1.Release()",
                                            "surface2.Release()", "texture1.level0.Release()",
                                            "backBuffer.Release()", "screenDepth.Release()"));
    // The scene begin opened is still open, so it is closed on the device directly; the emptied
    // texture can no longer end it.
    device->EndScene();
    expectEmpty();
}

// A refusal inside a bracket on a texture that was created successfully.
struct BracketFailure {
    bool multisampled;
    const char* call;
    // occurrence 2 of SetRenderTarget or SetDepthStencilSurface is the restore made by end,
    // because begin makes one call of each.
    int occurrence; // counted from the start of begin: 2 is the call in end
    const char* box;
    Lines calls; // from the refused call on, through end
};

std::ostream& operator<<(std::ostream& out, const BracketFailure& c) {
    return out << c.call << " #" << c.occurrence << (c.multisampled ? " multisampled" : " plain");
}

// Release order of a created texture's objects: the multisampled surface, the texture, the depth
// surface, then level0. The plain list lacks only surface3.
const Lines msRelease = {"surface3.Release()", "texture1.Release()", "surface2.Release()",
                         "texture1.level0.Release()"};
const Lines plainRelease = {"texture1.Release()", "surface2.Release()",
                            "texture1.level0.Release()"};
// The references begin took on the previous target and depth surface, released after the texture's
// own objects.
const Lines savedRelease = {"backBuffer.Release()", "screenDepth.Release()"};
// What end does on a render texture a failure emptied.
const Lines emptyEnd = {"EndScene() -> FAILED 0x8876086c",
                        "SetRenderTarget(0, null) -> FAILED 0x8876086c"};

// A refused GetRenderTarget saves nothing, so nothing saved is released. A refused
// GetDepthStencilSurface has saved only the back buffer. Refusals after both gets release both.
const BracketFailure bracketFailures[] = {
    {true, "GetRenderTarget", 1, "RenderTexture: GetRenderTarget",
     Lines{"GetRenderTarget(0) -> FAILED 0x80004005"} + msRelease + emptyEnd},
    {true, "GetDepthStencilSurface", 1, "RenderTarget: GetDepthStencil",
     Lines{"GetDepthStencilSurface() -> FAILED 0x80004005"} + msRelease +
         Lines{"backBuffer.Release()"} + emptyEnd},
    {true, "SetRenderTarget", 1, "RenderTexture: SetRenderTarget (ms)",
     Lines{"SetRenderTarget(0, surface3) -> FAILED 0x80004005"} + msRelease + savedRelease +
         emptyEnd},
    {false, "SetRenderTarget", 1, "RenderTexture: SetRenderTarget",
     Lines{"SetRenderTarget(0, texture1.level0) -> FAILED 0x80004005"} + plainRelease +
         savedRelease + emptyEnd},
    // The render texture is already bound: the previous target is put back
    // before the render texture gives its surfaces up.
    {true, "SetDepthStencilSurface", 1, "RenderTexture: SetDepthStencilSurface",
     Lines{"SetDepthStencilSurface(surface2) -> FAILED 0x80004005",
           "SetRenderTarget(0, backBuffer)"} +
         msRelease + savedRelease + emptyEnd},
    {false, "SetDepthStencilSurface", 1, "RenderTexture: SetDepthStencilSurface",
     Lines{"SetDepthStencilSurface(surface2) -> FAILED 0x80004005",
           "SetRenderTarget(0, backBuffer)"} +
         plainRelease + savedRelease + emptyEnd},
    // Refused in end: no resolve; the refused restore is tried once more and
    // the other one still made.
    {true, "SetRenderTarget", 2, "RenderTexture: SetRenderTarget (End)",
     Lines{"SetRenderTarget(0, backBuffer) -> FAILED 0x80004005", "SetRenderTarget(0, backBuffer)",
           "SetDepthStencilSurface(screenDepth)"} +
         msRelease + savedRelease},
    {true, "SetDepthStencilSurface", 2, "RenderTexture: SetDepthStencil (end)",
     Lines{"SetDepthStencilSurface(screenDepth) -> FAILED 0x80004005",
           "SetDepthStencilSurface(screenDepth)"} +
         msRelease + savedRelease},
};

// Each case creates the texture, refuses one call during begin or end, and then runs the full
// begin and end pair.
class RenderTextureBracketFailure : public RenderTextureTest,
                                    public ::testing::WithParamInterface<BracketFailure> {};

TEST_P(RenderTextureBracketFailure, IsShownAndGivesUpEverything) {
    const BracketFailure& c = GetParam();
    target.create(64, 32, c.multisampled, D3DFMT_X8R8G8B8);
    recorder.calls.clear();
    // E_FAIL is the result the refused call reports in the log.
    recorder.failCall(c.call, E_FAIL, c.occurrence);
    target.begin();
    target.end();
    // Only the restores in end are second occurrences; every other case fails inside begin.
    const bool inEnd = c.occurrence == 2;
    // After a refused begin, the end on the emptied render texture shows its
    // own message too.
    if (inEnd) {
        EXPECT_THAT(boxes, ElementsAre(c.box));
    } else {
        EXPECT_THAT(boxes, ElementsAre(c.box, "RenderTexture: SetRenderTarget (End)"));
    }
    EXPECT_THAT(fromFailure(recorder.calls), ElementsAreArray(c.calls));
    // A refused begin returns before its scene.
    EXPECT_EQ(recorder.only({"BeginScene"}).size(), inEnd ? 1u : 0u);
    expectEmpty();
    // The device draws where it drew before the bracket, and nothing of the
    // render texture is left alive.
    EXPECT_EQ(recorder.renderTarget(), recorder.backBuffer());
    EXPECT_EQ(recorder.depthStencilSurface(), screenDepth);
    // The refusal path gave up every object it had, including the saved references, so only the
    // fixture's three objects remain.
    EXPECT_THAT(recorder.liveObjects(), ElementsAre("device", "backBuffer", "screenDepth"));
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderTextureBracketFailure, ::testing::ValuesIn(bracketFailures));

// A frame after a refused bracket: another render texture's bracket, then
// drawing meant for the back buffer.
TEST_F(RenderTextureTest, FramesAfterARefusedBracketDrawIntoTheBackBuffer) {
    // Three refusals made after the render texture's target was bound: one in begin and both
    // restores in end.
    struct Refusal {
        const char* call;
        int occurrence; // 1: in begin, 2: in end
    };
    for (const Refusal refused :
         {Refusal{"SetDepthStencilSurface", 1}, Refusal{"SetRenderTarget", 2},
          Refusal{"SetDepthStencilSurface", 2}}) {
        SCOPED_TRACE(::testing::Message() << refused.call << " #" << refused.occurrence);
        RenderTexture other;
        target.create(64, 32, true, D3DFMT_X8R8G8B8);
        other.create(64, 32, true, D3DFMT_X8R8G8B8);
        // The refused call is reached only in target's bracket; clearFailures lifts it before
        // other is used.
        recorder.failCall(refused.call, E_FAIL, refused.occurrence);
        target.begin();
        target.end();
        recorder.clearFailures();
        std::vector<std::string> targetsAtClear;
        // Records the bound target at each Clear. This shows whether drawing meant for the back
        // buffer really lands there.
        recorder.onCall = [&](const std::string& line) {
            if (line.starts_with("Clear(")) {
                targetsAtClear.push_back(name(recorder.renderTarget()));
            }
        };
        // Two frames, so a target left bound by the refused bracket would show in the second frame
        // as well as the first.
        for (int frame = 0; frame < 2; ++frame) {
            other.begin();
            device->Clear(0, NULL, D3DCLEAR_TARGET, 0, 1.0f, 0);
            other.end();
            device->BeginScene();
            device->Clear(0, NULL, D3DCLEAR_TARGET, 0, 1.0f, 0);
            device->EndScene();
        }
        recorder.onCall = nullptr;
        const std::string otherTarget = name(other.multisampleTarget);
        // other draws into its own multisampled surface; each clear outside a bracket lands in the
        // back buffer.
        EXPECT_THAT(targetsAtClear,
                    ElementsAre(otherTarget, "backBuffer", otherTarget, "backBuffer"));
        EXPECT_EQ(recorder.depthStencilSurface(), screenDepth);
        other.release();
        target.release();
        // Drops the refusal's messages before the next refusal is tried on the same fixture.
        boxes.clear();
        EXPECT_THAT(recorder.liveObjects(), ElementsAre("device", "backBuffer", "screenDepth"));
    }
}

TEST_F(RenderTextureTest, AnEmptiedRenderTextureFailsAgainInEveryBracket) {
    // The refused CreateRenderTarget leaves the texture empty.
    recorder.failCall("CreateRenderTarget");
    target.create(64, 32, true, D3DFMT_X8R8G8B8);
    for (int frame = 0; frame < 2; ++frame) {
        boxes.clear();
        target.begin();
        target.end();
        // Every frame, begin still takes the multisampled path and is refused at SetRenderTarget,
        // and end raises its own message. The back buffer stays bound throughout.
        EXPECT_THAT(boxes, ElementsAre("RenderTexture: SetRenderTarget (ms)",
                                       "RenderTexture: SetRenderTarget (End)"));
        EXPECT_EQ(recorder.renderTarget(), recorder.backBuffer());
    }
    expectEmpty();
}

TEST_F(RenderTextureTest, DestructionReleases) {
    {
        RenderTexture local;
        local.create(8, 8, true, D3DFMT_X8R8G8B8);
        recorder.calls.clear();
    }
    // The destructor releases in the same order as release: surface3, the texture, the depth
    // surface, then level0.
    EXPECT_THAT(recorder.calls, ElementsAre("surface3.Release()", "texture1.Release()",
                                            "surface2.Release()", "texture1.level0.Release()"));
    expectEmpty();
}

// The size is the render area times the factor, rounded down. For example, 607 x 0.5 = 303.5 gives
// 303, and 341 x 0.5 = 170.5 gives 170.
TEST_F(RenderTextureTest, SizesFollowTheRenderArea) {
    struct Case {
        std::int32_t renderWidth, renderHeight;
        float factor;
        std::int32_t width, height;
    };
    const Case cases[] = {
        {1024, 576, 1.0f, 1024, 576}, {1024, 576, 0.5f, 512, 288},  {1024, 576, 0.25f, 256, 144},
        {1024, 607, 0.5f, 512, 303},  {1024, 607, 0.25f, 256, 151}, {607, 341, 0.5f, 303, 170},
        {1280, 720, 0.25f, 320, 180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.renderWidth << "x" << c.renderHeight << " * " << c.factor);
        displaySettings.renderWidth = c.renderWidth;
        displaySettings.renderHeight = c.renderHeight;
        recorder.calls.clear();
        target.createRelative(c.factor, c.factor, true, D3DFMT_X8R8G8B8);
        EXPECT_EQ(target.width, c.width);
        EXPECT_EQ(target.height, c.height);
        const std::string size = std::to_string(c.width) + ", " + std::to_string(c.height);
        // The first device call carries the computed size, so the size reaches the device as well
        // as the fields.
        EXPECT_EQ(recorder.calls.at(0),
                  "CreateTexture(" + size +
                      ", 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT)");
        target.release();
    }
}

// DTexture is a fixed-size texture whose create reports success as a bool.
class DTextureTest : public post_test::PostFixture {};

// DTexture creates a dynamic texture rather than a render target. Its destruction releases the
// texture, then level0, then the depth surface, an order unlike RenderTexture's.
TEST_F(DTextureTest, CreateAndDestroy) {
    {
        DTexture texture;
        EXPECT_TRUE(texture.create(1280, 720, D3DFMT_X8R8G8B8));
        EXPECT_EQ(texture.width, 1280);
        EXPECT_EQ(texture.height, 720);
        EXPECT_THAT(
            recorder.calls,
            ElementsAre(
                "CreateTexture(1280, 720, 1, D3DUSAGE_DYNAMIC, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT)",
                "CreateDepthStencilSurface(1280, 720, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, 1)",
                "texture1.GetSurfaceLevel(0)"));
        recorder.calls.clear();
    }
    EXPECT_THAT(recorder.calls, ElementsAre("texture1.Release()", "texture1.level0.Release()",
                                            "surface2.Release()"));
    EXPECT_THAT(boxes, IsEmpty());
}

// keepsTexture and keepsDepth record which objects exist when the refused call fails. Creation
// runs in the order texture, depth surface, level0.
struct DTextureFailure {
    const char* call;
    const char* box;
    bool keepsTexture, keepsDepth;
};

std::ostream& operator<<(std::ostream& out, const DTextureFailure& c) {
    return out << c.call;
}

const DTextureFailure dTextureFailures[] = {
    {"CreateTexture", "DTexture: CreateTexture", false, false},
    {"CreateDepthStencilSurface", "DTexture: CreateDepthStencil", true, false},
    {"GetSurfaceLevel", "DTexture: GetSurfaceLevel", true, true},
};

class DTextureFailureTest : public DTextureTest,
                            public ::testing::WithParamInterface<DTextureFailure> {};

TEST_P(DTextureFailureTest, IsShownAndKeepsWhatWasMadeUntilDestruction) {
    const DTextureFailure& c = GetParam();
    // Refuses the first call of that name, so the creation calls before it succeed.
    recorder.failCall(c.call);
    {
        DTexture texture;
        EXPECT_FALSE(texture.create(1280, 720, D3DFMT_X8R8G8B8));
        EXPECT_THAT(boxes, ElementsAre(c.box));
        // Nothing further is tried and nothing is released.
        EXPECT_THAT(recorder.calls.back(), ::testing::HasSubstr("FAILED"));
        // Unlike RenderTexture, a refused create gives nothing up; the objects it made stay held.
        EXPECT_THAT(recorder.only({"Release"}), IsEmpty());
        EXPECT_EQ(texture.texture != nullptr, c.keepsTexture);
        EXPECT_EQ(texture.depthSurface != nullptr, c.keepsDepth);
        EXPECT_EQ(texture.surface, nullptr);
        // The size stays 0 when creation fails, while RenderTexture keeps the requested size.
        EXPECT_EQ(texture.width, 0);
        EXPECT_EQ(texture.height, 0);
    }
    // Whatever a refused create kept is released by the destructor, so nothing of the texture
    // stays alive.
    EXPECT_THAT(recorder.liveObjects(), ElementsAre("device", "backBuffer", "screenDepth"));
}

INSTANTIATE_TEST_SUITE_P(Cases, DTextureFailureTest, ::testing::ValuesIn(dTextureFailures));

} // namespace
