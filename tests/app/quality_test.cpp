// The internal render size: the steps and the automatic mode's decisions
// from frame-time sequences, the --quality and --multisample choices, and a
// change of scale reaching the back buffer, the depth surface and every
// render texture.
#include "app/options.h"
#include "app/quality.h"
#include "app/setup_dialog.h"
#include "gfx/display.h"
#include "post/render_texture.h"
#include "recording.h"
#include "support/fake_adapter.h"
#include "win32_ext.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

namespace {

using ::testing::HasSubstr;

// Step indices as the quality code returns them, from the largest render size (full) to the
// smallest (lowest). A larger number means fewer pixels; medium is the 0.5 scale the cases below
// refer to.
constexpr int full = 0, high = 1, medium = 2, low = 3, lowest = 4;

// Builds a run of equal frame times. The quality code takes seconds, so frames(30, 25) is thirty
// values of 0.025.
std::vector<double> frames(int count, double milliseconds) {
    return std::vector<double>(static_cast<std::size_t>(count), milliseconds / 1000.0);
}

// Joins two runs so a case can spell out a sequence such as twenty fast frames then ten slow ones;
// the left side is taken by value and extended.
std::vector<double> operator+(std::vector<double> a, const std::vector<double>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(QualitySteps, AutoStartsAtTheLargestStepWithinThePixelCap) {
    struct Case {
        std::int32_t width, height;
        int step;
    };
    // Full 1920 x 1080 and 3/4 of it (1440 x 810) hold more pixels than
    // 1280 x 720; half (960 x 540) does not.
    for (const Case& c : {Case{640, 360, full}, Case{1280, 720, full}, Case{1366, 768, high},
                          Case{1920, 1080, medium}, Case{2560, 1440, medium}, Case{3413, 1920, low},
                          Case{3840, 2160, lowest}, Case{7680, 4320, lowest}}) {
        SCOPED_TRACE(c.width);
        // The cap counts as met when equal. 1280 x 720 stays full, and 2560 x 1440 at half is
        // exactly 1280 x 720, so it gets medium. 1366 x 768 is just over the cap at full and fits
        // at 3/4.
        EXPECT_EQ(autoStartStep(c.width, c.height), c.step);
    }
    // A fixed quality ignores the screen: medium even where auto would pick full, and full even at
    // 3840 x 2160.
    EXPECT_EQ(qualityStep(Quality::Medium, 640, 360), medium);
    EXPECT_EQ(qualityStep(Quality::Full, 3840, 2160), full);
}

TEST(QualitySteps, ADecisionJudgesTheMedianOfAWindow) {
    struct Case {
        const char* what;
        int current;
        bool mayRaise;
        std::vector<double> seconds;
        int step;
    };
    // Traced medians: 25 fast plus 10 slow frames put the middle (18th) value at 20 ms, so high
    // stays. 10 fast plus 25 slow put it at 40 ms, one step down. The step-up case predicts 6 x
    // 2.25 = 13.5 ms at high.
    const Case cases[] = {
        {"within the budget", medium, true, frames(30, 25), medium},
        {"above the budget", medium, true, frames(30, 45), low},
        {"at the lowest step already", lowest, true, frames(30, 90), lowest},
        {"a few slow frames do not count", high, true, frames(25, 20) + frames(10, 200), high},
        {"mostly slow frames do", high, true, frames(10, 20) + frames(25, 40), medium},
        {"fast enough for the next larger step", medium, true, frames(30, 6), high},
        // 0.5 -> 0.75 is 2.25 times the pixels: 8 ms predicts 18 ms there.
        {"not quite fast enough to step up", medium, true, frames(30, 8), medium},
        {"never up once it has stepped down", medium, false, frames(30, 2), medium},
        {"full is the top", full, true, frames(30, 2), full},
        {"no frames", high, true, {}, high},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case judges one whole window. mayRaise false forbids stepping up, and an empty
        // window keeps the current step.
        QualityDecision decision = decideQualityStep(c.current, c.mayRaise, c.seconds);
        EXPECT_EQ(decision.step, c.step);
        // frames reports how many values the decision judged: here every value given, and zero for
        // the empty case.
        EXPECT_EQ(decision.frames, c.seconds.size());
    }
}

// Feeds frames one at a time, as the main loop does; the steps taken.
std::vector<int> feed(AutoQuality& quality, const std::vector<double>& seconds) {
    // These tests expect an entry only for windows that change the step, so a window that keeps
    // the step leaves the list as it was.
    std::vector<int> steps;
    for (double s : seconds) {
        if (auto decision = quality.addFrame(s)) {
            steps.push_back(decision->step);
            // By the time addFrame returns, the object already holds the new step.
            EXPECT_EQ(decision->step, quality.step());
        }
    }
    return steps;
}

TEST(AutoQualityWindows, SlowFramesStepDownOneStepPerWindowAfterSettling) {
    // Traced: after the five settling frames, 25 frames of 60 ms reach 1.5 s, so a run of 30
    // closes exactly one window. The second run puts five more frames ahead of its window, as the
    // first had after the start.
    AutoQuality quality(medium);
    // The settling frames after the start are left out however slow they
    // are; each window then covers at least 1.5 s.
    EXPECT_THAT(feed(quality, frames(5, 2000)), ::testing::IsEmpty());
    EXPECT_THAT(feed(quality, frames(30, 60)), ::testing::ElementsAre(low));
    EXPECT_THAT(feed(quality, frames(5 + 30, 60)), ::testing::ElementsAre(lowest));
    // At lowest there is nothing below, so slow windows report nothing.
    EXPECT_THAT(feed(quality, frames(200, 60)), ::testing::IsEmpty());
    EXPECT_EQ(quality.step(), lowest);
}

TEST(AutoQualityWindows, AWindowEndsAfterAtMost90Frames) {
    // At 1 ms a frame, 90 frames last only 0.09 s, far short of 1.5 s, so the frame count closes
    // the window: nothing after 89 frames, a step up on the 90th.
    AutoQuality quality(medium);
    feed(quality, frames(5, 1));
    EXPECT_THAT(feed(quality, frames(89, 1)), ::testing::IsEmpty());
    // 1 ms at medium predicts 2.25 ms at high, well within reach, hence high.
    EXPECT_THAT(feed(quality, frames(1, 1)), ::testing::ElementsAre(high));
}

TEST(AutoQualityWindows, NoGoingBackAndForth) {
    // Traced: 90 frames of 5 ms close on the count and step up. At high, 38 frames of 40 ms pass
    // 1.5 s with a 40 ms median, so it steps down. After that mayRaise is off, so 300 fast frames
    // change nothing.
    AutoQuality quality(medium);
    // Fast: up to high. Too slow there: down to medium. Fast again: stays.
    std::vector<int> steps = feed(quality, frames(5, 5) + frames(90, 5) + frames(5, 40) +
                                               frames(40, 40) + frames(5, 5) + frames(300, 5));
    EXPECT_THAT(steps, ::testing::ElementsAre(high, medium));
}

TEST(QualityOptions, ParsedOrRefusedInOneLine) {
    struct Case {
        std::vector<std::string> arguments;
        std::optional<Quality> quality;
        bool refused;
    };
    // Quality names are lowercase words only. A capitalised name, a number or a missing value is
    // refused, and a run without --quality leaves the choice unset.
    const Case cases[] = {
        {{"--quality", "full"}, Quality::Full, false},
        {{"--quality", "high"}, Quality::High, false},
        {{"--quality", "medium"}, Quality::Medium, false},
        {{"--quality", "low"}, Quality::Low, false},
        {{"--quality", "lowest"}, Quality::Lowest, false},
        {{"--quality", "auto"}, Quality::Auto, false},
        {{"--windowed"}, std::nullopt, false},
        {{"--quality", "Full"}, std::nullopt, true},
        {{"--quality", "0.5"}, std::nullopt, true},
        {{"--quality"}, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        ParsedOptions parsed = parseOptions(c.arguments);
        // A refusal must carry a message, and no message may span lines.
        EXPECT_EQ(!parsed.error.empty(), c.refused) << parsed.error;
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos);
        if (!c.refused) {
            // An accepted parse that names an option is expected to produce choices.
            ASSERT_TRUE(parsed.choices);
            EXPECT_EQ(parsed.choices->quality, c.quality);
        }
    }
}

// Fixture that puts the real display code on the fake adapter. The factory hands it the adapter,
// and each device the adapter makes is a recording device sized from the present parameters' back
// buffer, so every new back buffer size reaches the recorder.
class ScaleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The display code reads these globals; clearing them keeps a device or settings from an
        // earlier test out of this one.
        device = nullptr;
        direct3D = nullptr;
        displaySettings = DisplaySettings{};
        // Message boxes land in boxes instead of on screen, so a test can check that none
        // appeared.
        win32::setMessageBoxSink([this](const std::string& caption, const std::string& text) {
            boxes.push_back(caption + ": " + text);
        });
        adapter.makeDevice = [this](const D3DPRESENT_PARAMETERS& parameters) {
            return d3d9::recording::createDevice(recorder, parameters.BackBufferWidth,
                                                 parameters.BackBufferHeight);
        };
        d3d9::setFactory([this]() -> IDirect3D9* { return &adapter; });
    }
    // Restores the globals this file changes, with qualityChoice back to full, so later tests
    // start from defaults.
    void TearDown() override {
        d3d9::setFactory(nullptr);
        win32::setMessageBoxSink(nullptr);
        presetChoices.reset();
        qualityChoice = Quality::Full;
        device = nullptr;
        direct3D = nullptr;
    }

    d3d9::recording::Recorder recorder;
    FakeAdapter adapter;
    std::vector<std::string> boxes;
};

D3DSURFACE_DESC describe(IDirect3DSurface9* surface) {
    // A null surface gives an all-zero description, so a missing surface fails the size checks
    // instead of being dereferenced.
    D3DSURFACE_DESC description{};
    if (surface) {
        surface->GetDesc(&description);
    }
    return description;
}

TEST_F(ScaleTest, TheScaleReachesTheBackBufferTheDepthSurfaceAndEveryRenderTexture) {
    // A letterboxed full screen: the render area is narrower than the screen.
    displaySettings.screenWidth = 1024;
    displaySettings.screenHeight = 768;
    displaySettings.renderWidth = 1024;
    displaySettings.renderHeight = 576;
    displaySettings.ms = static_cast<D3DMULTISAMPLE_TYPE>(2);
    D3D9Display display;
    ASSERT_TRUE(display.createDevice(nullptr));
    // Render textures at whole, half and quarter of the render area. They are made before any
    // scale change and must follow every one.
    RenderTexture whole, half, quarter;
    whole.createRelative(1, 1, true, D3DFMT_X8R8G8B8);
    half.createRelative(0.5f, 0.5f, true, D3DFMT_X8R8G8B8);
    quarter.createRelative(0.25f, 0.25f, false, D3DFMT_X8R8G8B8);

    struct Case {
        float scale;
        UINT screenWidth, screenHeight;
        std::int32_t wholeWidth, wholeHeight, halfWidth, halfHeight, quarterWidth, quarterHeight;
    };
    // Traced for 0.5: the back buffer and depth surface take half the screen, 512 x 384. The
    // textures take fractions of half the render area: 512 x 288, 256 x 144 and 128 x 72. The
    // order steps down, further down, up and back to 1, covering both directions.
    for (const Case& c : {Case{0.5f, 512, 384, 512, 288, 256, 144, 128, 72},
                          Case{0.375f, 384, 288, 384, 216, 192, 108, 96, 54},
                          Case{0.75f, 768, 576, 768, 432, 384, 216, 192, 108},
                          Case{1.0f, 1024, 768, 1024, 576, 512, 288, 256, 144}}) {
        SCOPED_TRACE(c.scale);
        // Named before the change so the check below can tell that the old texture is gone.
        const std::string oldTexture = recorder.nameOf(whole.texture);
        ASSERT_TRUE(applyRenderScale(display, c.scale));
        EXPECT_EQ(displaySettings.scale, c.scale);
        // The device's new back buffer and the display's depth surface.
        D3DSURFACE_DESC back = describe(recorder.backBuffer());
        EXPECT_EQ(back.Width, c.screenWidth);
        EXPECT_EQ(back.Height, c.screenHeight);
        // After the change, the new back buffer is bound as the render target and the display's
        // depth surface as the depth stencil.
        EXPECT_EQ(recorder.renderTarget(), recorder.backBuffer());
        D3DSURFACE_DESC depth = describe(display.depthSurface);
        EXPECT_EQ(depth.Width, c.screenWidth);
        EXPECT_EQ(depth.Height, c.screenHeight);
        EXPECT_EQ(recorder.depthStencilSurface(), display.depthSurface);
        // Nothing holds the old back buffer or the old render textures.
        const std::vector<std::string> live = recorder.liveObjects();
        // Exactly one live back buffer means the old one was released rather than kept beside the
        // new one.
        EXPECT_EQ(std::count(live.begin(), live.end(), "backBuffer"), 1) << oldTexture;
        EXPECT_EQ(std::count(live.begin(), live.end(), oldTexture), 0);
        // Every render texture at its fraction of the scaled render area,
        // each of its surfaces alike.
        for (auto [target, width, height] :
             {std::tuple{&whole, c.wholeWidth, c.wholeHeight},
              std::tuple{&half, c.halfWidth, c.halfHeight},
              std::tuple{&quarter, c.quarterWidth, c.quarterHeight}}) {
            EXPECT_EQ(target->width, width);
            EXPECT_EQ(target->height, height);
            for (IDirect3DSurface9* surface :
                 {target->surface, target->depthSurface, target->multisampleTarget}) {
                // Absent surfaces are skipped unless the texture is multisampled; in that case a
                // null one reads as 0 x 0 and fails.
                if (surface || target->multisampled) {
                    D3DSURFACE_DESC d = describe(surface);
                    EXPECT_EQ(d.Width, static_cast<UINT>(width));
                    EXPECT_EQ(d.Height, static_cast<UINT>(height));
                }
            }
        }
    }
    // Four scale changes must pass without a single message box.
    EXPECT_EQ(boxes, std::vector<std::string>{});
    // The render textures are released before the display.
    releaseRelativeTargets();
    display.release();
}

TEST_F(ScaleTest, AMultisampleCountTheDriverLacksIsRefusedNamingTheCountsItGives) {
    // The dialog code reads the adapter through direct3D, not through the factory.
    direct3D = &adapter;
    adapter.modes = {mode(800, 600)};
    // The settings file is written where the show runs.
    const auto previous = std::filesystem::current_path();
    const auto dir = std::filesystem::temp_directory_path() / "zestro_quality_test";
    std::filesystem::create_directories(dir);
    // The settings file now lands in the temp folder; the previous path is restored at the end.
    std::filesystem::current_path(dir);
    // The driver gives 0 and 4 only, so 2, 6 and 16 are all missing.
    adapter.supportedSamples = {0, 4};
    for (int count : {2, 6, 16}) {
        SCOPED_TRACE(count);
        SetupChoices choices;
        choices.ms = static_cast<D3DMULTISAMPLE_TYPE>(count);
        // runSetupDialog takes the preset choices and throws UnavailableChoice for a count the
        // driver lacks.
        presetChoices = choices;
        try {
            runSetupDialog();
            ADD_FAILURE() << "accepted";
        } catch (const UnavailableChoice& error) {
            const std::string line = error.what();
            // The refusal names the option as typed and the counts given, comma-separated, on one
            // line.
            EXPECT_THAT(line, HasSubstr("--multisample " + std::to_string(count)));
            EXPECT_THAT(line, HasSubstr("gives 0, 4"));
            EXPECT_EQ(line.find('\n'), std::string::npos);
        }
    }
    // A count it gives is taken, also past one it lacks.
    SetupChoices choices;
    choices.ms = static_cast<D3DMULTISAMPLE_TYPE>(4);
    choices.quality = Quality::Low;
    presetChoices = choices;
    ::testing::internal::CaptureStdout();
    // Output is captured only to keep the console quiet; its text is not checked.
    EXPECT_TRUE(runSetupDialog());
    ::testing::internal::GetCapturedStdout();
    // Both the multisample count and the quality reach the globals.
    EXPECT_EQ(displaySettings.ms, 4u);
    EXPECT_EQ(qualityChoice, Quality::Low);
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);
}

} // namespace
