// The display on an adapter that says what the test wants: the warning for
// an adapter without hardware vertex processing, each refusal on the way to
// a window and a device, and the release of whatever a start left behind.
#include "gfx/display.h"
#include "recording.h"
#include "support/fake_adapter.h"
#include "win32_ext.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each test builds a D3D9Display against the FakeAdapter. SetUp clears the display globals, sets
// an 800 by 600 window, routes message boxes into `boxes` as "caption: text", and routes the
// Direct3D factory to the adapter. TearDown removes both hooks so no later test sees this
// fixture's adapter or sink.
class DisplayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        device = nullptr;
        direct3D = nullptr;
        displaySettings = DisplaySettings{};
        displaySettings.screenWidth = 800;
        displaySettings.screenHeight = 600;
        displaySettings.fullscreen = false;
        win32::setMessageBoxSink([this](const std::string& caption, const std::string& text) {
            boxes.push_back(caption + ": " + text);
        });
        d3d9::setFactory([this]() -> IDirect3D9* { return &adapter; });
    }
    void TearDown() override {
        d3d9::setFactory(nullptr);
        win32::setMessageBoxSink(nullptr);
        device = nullptr;
        direct3D = nullptr;
    }

    // The adapter hands out recording devices.
    void withDevices() {
        // Without this, adapter.makeDevice stays empty and the adapter refuses CreateDevice, which
        // is the first refusal case below.
        adapter.makeDevice = [this](const D3DPRESENT_PARAMETERS& parameters) {
            return d3d9::recording::createDevice(recorder, parameters.BackBufferWidth,
                                                 parameters.BackBufferHeight);
        };
    }

    d3d9::recording::Recorder recorder;
    FakeAdapter adapter;
    std::vector<std::string> boxes;
};

TEST_F(DisplayTest, WithoutHardwareVertexProcessingItWarnsAndGoesOnInSoftware) {
    struct Case {
        DWORD caps;
        DWORD behaviour;
        std::vector<std::string> boxes;
    };
    // With hardware T&L the display must ask for hardware vertex processing and show nothing. With
    // no caps it must ask for software processing and show the one warning.
    const Case cases[] = {
        {D3DDEVCAPS_HWTRANSFORMANDLIGHT, D3DCREATE_HARDWARE_VERTEXPROCESSING, {}},
        {0,
         D3DCREATE_SOFTWARE_VERTEXPROCESSING,
         {"D3D9CAPS: No D3DDEVCAPS_HWTRANSFORMANDLIGHT (May Run Slow)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caps);
        // The adapter and recorder outlive each case, so boxes and caps are reset here, and every
        // case must release everything before the next one starts.
        boxes.clear();
        adapter.devCaps = c.caps;
        withDevices();
        D3D9Display display;
        ASSERT_EQ(direct3D, &adapter);
        EXPECT_TRUE(display.createDevice(nullptr));
        EXPECT_EQ(boxes, c.boxes);
        // behaviour records the flags the display passed to CreateDevice. It is empty when
        // CreateDevice never reached the adapter.
        ASSERT_TRUE(adapter.behaviour);
        EXPECT_EQ(*adapter.behaviour, c.behaviour);
        ASSERT_NE(device, nullptr);
        EXPECT_NE(display.depthSurface, nullptr);
        // The recorder's current depth surface is the display's own, which shows that
        // SetDepthStencilSurface took effect.
        EXPECT_EQ(recorder.depthStencilSurface(), display.depthSurface);
        display.release();
        EXPECT_EQ(device, nullptr);
        EXPECT_EQ(direct3D, nullptr);
        EXPECT_THAT(recorder.liveObjects(), IsEmpty());
    }
}

// Each refusal is shown, makes createDevice false, and release afterwards
// gives back exactly what had been made.
TEST_F(DisplayTest, RefusedStepsAreShownAndReleaseTakesWhatWasMade) {
    struct Case {
        const char* refused; // the recording device's call, or null: no device at all
        const char* box;
        bool device, depthSurface;
    };
    // The cases are ordered by how far creation gets: no device; a device but no depth surface;
    // both, but the surface never made current.
    const Case cases[] = {
        {nullptr, "Error::D3D9Init: CreateDevice", false, false},
        {"CreateDepthStencilSurface", "Error::D3D9Init: CreateDepthStencilSurface", true, false},
        {"SetDepthStencilSurface", "Error::D3D9Init: SetDepthStencilSurface", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        boxes.clear();
        // Undoes the previous case: with no makeDevice the adapter refuses CreateDevice, and the
        // recorder forgets which call it was told to fail.
        adapter.makeDevice = nullptr;
        recorder.clearFailures();
        if (c.refused) {
            withDevices();
            recorder.failCall(c.refused);
        }
        D3D9Display display;
        EXPECT_FALSE(display.createDevice(nullptr));
        EXPECT_THAT(boxes, ElementsAre(c.box));
        // The device and depth surface that were made before the refusal are kept until release.
        EXPECT_EQ(device != nullptr, c.device);
        EXPECT_EQ(display.depthSurface != nullptr, c.depthSurface);

        display.release();
        EXPECT_EQ(display.depthSurface, nullptr);
        EXPECT_EQ(device, nullptr);
        EXPECT_EQ(direct3D, nullptr);
        EXPECT_THAT(recorder.liveObjects(), IsEmpty());
        EXPECT_THAT(boxes, ElementsAre(c.box)); // releasing shows nothing
    }
}

TEST_F(DisplayTest, AWindowThatCannotBeMadeIsShownAndNoDeviceIsTried) {
    withDevices();
    // Far larger than any screen: the window layer refuses it.
    displaySettings.screenWidth = 100000;
    displaySettings.screenHeight = 100000;
    D3D9Display display;
    EXPECT_FALSE(display.openWindow());
    EXPECT_THAT(boxes, ElementsAre("ERROR: CreateWindowEx()"));
    // No CreateDevice reached the adapter, so a window refusal stops before any device is tried.
    EXPECT_FALSE(adapter.behaviour);
    EXPECT_EQ(device, nullptr);
    display.release();
    EXPECT_EQ(direct3D, nullptr);
}

TEST_F(DisplayTest, WithoutADirect3DObjectEveryStepIsShownAndReleaseDoesNothing) {
    // A factory that returns null makes the constructor show its box at once. createDevice then
    // fails without an adapter, and release has nothing to free.
    d3d9::setFactory([]() -> IDirect3D9* { return nullptr; });
    D3D9Display display;
    EXPECT_EQ(direct3D, nullptr);
    EXPECT_THAT(boxes, ElementsAre("D3D9Init: Failed Direct3DCreate9(SDK_VERSION)"));
    EXPECT_FALSE(display.createDevice(nullptr));
    EXPECT_THAT(boxes, ElementsAre("D3D9Init: Failed Direct3DCreate9(SDK_VERSION)",
                                   "Error::D3D9Init: CreateDevice"));
    display.release();
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(display.depthSurface, nullptr);
}

} // namespace
