/*
 * Drives the show's main-loop functions against a recording Direct3D device and checks the logged
 * calls. StubTracks gives the loop an array of Track pointers in showTrackNames order, with keys
 * chosen by each test. MainLoopTest writes effect files into the fixture's directory, loads
 * filters and scene resources, and clears the log so each test sees only its own calls. Its
 * TearDown releases everything before the live-object check. ShowLoopTest adds a short silent
 * stream and a display for whole runs of runShow, and FrameSelectionTest draws single frames for
 * every kind of float a track can hold.
 */
#include "app/main_loop.h"

#include "bass.h"
#include "geometry/grid.h"
#include "mp3.h"
#include "post/filters.h"
#include "post/render_texture.h"
#include "resources/transform.h"
#include "support/show_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

using show_test::ShowFixture;

// Every track of the show holding one constant value.
class StubTracks {
  public:
    StubTracks() {
        // pointers[i] is &tracks[i]; get() hands this array to the loop, which reads each track
        // through it.
        for (int i = 0; i < showTrackCount; ++i) {
            pointers[static_cast<std::size_t>(i)] = &tracks[static_cast<std::size_t>(i)];
        }
    }
    // Puts one key at row 0 on the named track. An unknown name fails the test instead of leaving
    // the track unset.
    void set(const char* name, float value) {
        for (int i = 0; i < showTrackCount; ++i) {
            if (std::string(showTrackNames[i]) == name) {
                tracks[static_cast<std::size_t>(i)].setKey(0, TrackKey{value});
                return;
            }
        }
        ADD_FAILURE() << "no track " << name;
    }
    // Step keys: (row, value) pairs.
    void setKeys(const char* name, std::initializer_list<std::pair<std::uint32_t, float>> keys) {
        for (int i = 0; i < showTrackCount; ++i) {
            if (std::string(showTrackNames[i]) == name) {
                for (const auto& [row, value] : keys) {
                    tracks[static_cast<std::size_t>(i)].setKey(row, TrackKey{value});
                }
                return;
            }
        }
        ADD_FAILURE() << "no track " << name;
    }
    Track* const* get() const { return pointers.data(); }

  private:
    std::array<Track, showTrackCount> tracks;
    std::array<Track*, showTrackCount> pointers;
};

class MainLoopTest : public ShowFixture {
  protected:
    void SetUp() override {
        ShowFixture::SetUp();
        // As the display does: a depth surface of the screen's size is current.
        device->CreateDepthStencilSurface(1024, 768, D3DFMT_D24X8, D3DMULTISAMPLE_NONE, 0, TRUE,
                                          &screenDepth, NULL);
        device->SetDepthStencilSurface(screenDepth);
        previous = std::filesystem::current_path();
        // The effect files below are written relative to the current directory, which stays the
        // fixture's directory until TearDown restores it.
        std::filesystem::current_path(dir);
        const std::vector<std::string> filter = {"float4x4 matProjection;", "texture tex0;"};
        write("DefaultFilters/DefaultFilter.fx", show_test::effectSource(filter, 1));
        write("DefaultFilters/Guassian.fx",
              show_test::effectSource(
                  {"float2 offset;", "float4x4 matProjection;", "float radius;", "texture tex0;"},
                  1));
        write(
            "DefaultFilters/NearestEdge.fx",
            show_test::effectSource(
                {"float2 offset;", "float4x4 matProjection;", "float power;", "texture tex0;"}, 1));
        // The last argument matches the passes the tests expect: BlurFilter's passes 0 to 2 are
        // begun, and for the texture effect, made with 7, passes 0 and 6.
        write(
            "DefaultFilters/BlurFilter.fx",
            show_test::effectSource(
                {"float4x4 matProjection;", "texture tex0;", "texture tex1;", "float radius;"}, 3));
        write("DefaultFilters/color.fx", show_test::effectSource({"float4x4 matProjection;"}, 1));
        loadFilters();
        // Naming the target makes the log read "SetRenderTarget(0, mainTarget.ms)", as the part
        // fallback test expects.
        recorder.setName(mainTarget.multisampleTarget, "mainTarget.ms");
        addEffect(sceneEffects, "texture",
                  {"float4x4 matWorldViewProjection;", "texture tex0;", "float alpha;",
                   "float inv;", "float fade;"},
                  7);
        for (const char* name : {"grad2", "grad4", "bluefilter"}) {
            addTexture(name);
        }
        // Setup's own calls are dropped so each test's expectations start from an empty log.
        recorder.calls.clear();
    }

    void TearDown() override {
        // Every target and quad that loadFilters or a test may have made is released before the
        // live-object check at the end.
        for (RenderTexture* target :
             {&mainTarget, &secondTarget, &halfTarget1, &halfTarget2, &quarterTarget,
              &spareTargets[0], &spareTargets[1], &spareTargets[2], &spareTargets[3]}) {
            target->release();
        }
        for (Mesh* quad : {&renderQuad, &screenQuad, &barStrip, &fixedQuad}) {
            quad->release();
        }
        // loadFilters made the fixed-size texture too; it has no release of
        // its own before exit.
        for (IUnknown** object : {reinterpret_cast<IUnknown**>(&fixedSizeTexture.texture),
                                  reinterpret_cast<IUnknown**>(&fixedSizeTexture.surface),
                                  reinterpret_cast<IUnknown**>(&fixedSizeTexture.depthSurface)}) {
            // Each object is released only if it was made, then cleared.
            if (*object) {
                (*object)->Release();
                *object = nullptr;
            }
        }
        // The working directory comes back before the fixture's TearDown. The depth surface is
        // unset before it is released, so it is no longer current on the device.
        std::filesystem::current_path(previous);
        device->SetDepthStencilSurface(NULL);
        screenDepth->Release();
        ShowFixture::TearDown();
        // Whatever a test made on the device, it gave back.
        EXPECT_THAT(recorder.liveObjects(), ::testing::IsEmpty());
    }

    // The effects whose passes were begun, in order, as "name.pass".
    std::vector<std::string> passes() const {
        std::vector<std::string> begun;
        // Works on log lines such as "DefaultFilter.BeginPass(0)": the text before the first '.'
        // and the single character after '(' give "DefaultFilter.0". Only one digit is taken, so
        // this covers passes 0 to 9.
        for (const auto& line : recorder.only({"BeginPass"})) {
            auto dot = line.find('.');
            begun.push_back(line.substr(0, dot) + "." + line.substr(line.find('(') + 1, 1));
        }
        return begun;
    }

    StubTracks tracks;
    IDirect3DSurface9* screenDepth = nullptr;
    std::filesystem::path previous;
};

TEST_F(MainLoopTest, FilterTableAndItsFallback) {
    struct Case {
        float value;
        std::vector<std::string> passes;
    };
    // runFilter gets the value truncated to int. So 1.9 picks filter 1, while 7 and -1, being
    // outside 0 to 6, draw like filter 0.
    const Case cases[] = {
        {0, {"DefaultFilter.0", "color.0"}},
        {7, {"DefaultFilter.0", "color.0"}},
        {-1, {"DefaultFilter.0", "color.0"}},
        {1.9f, {"Guassian.0", "color.0"}},
        {2, {"NearestEdge.0", "color.0"}},
        {3, {"Guassian.0", "Guassian.0", "BlurFilter.0", "color.0"}},
        {4, {"Guassian.0", "Guassian.0", "BlurFilter.1", "color.0"}},
        {5, {"Guassian.0", "Guassian.0", "BlurFilter.0", "Guassian.0", "BlurFilter.2", "color.0"}},
        {6, {"NearestEdge.0", "Guassian.0", "BlurFilter.2", "color.0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        recorder.calls.clear();
        tracks.set("0_filter", c.value);
        runFilter(static_cast<int>(c.value), 0, tracks.get());
        EXPECT_EQ(passes(), c.passes);
    }
}

TEST_F(MainLoopTest, PartFallbackClearsTheMainTargetToGreen) {
    // Each value truncates to a part outside 1 to 5: -0.7 becomes 0, and 6, 7 and -3 lie beyond
    // the range. All of them take the fallback green clear and show no box.
    for (float value : {-0.7f, 0.0f, 6.0f, 7.5f, -3.0f}) {
        SCOPED_TRACE(value);
        recorder.calls.clear();
        runPart(static_cast<int>(value), 0, 0, tracks.get());
        EXPECT_THAT(recorder.only({"Clear", "SetRenderTarget"}),
                    ElementsAre("SetRenderTarget(0, mainTarget.ms)",
                                "Clear(0, null, D3DCLEAR_TARGET, 0x0000ff00, 1, 0)",
                                "SetRenderTarget(0, backBuffer)"));
        EXPECT_TRUE(boxes.empty());
    }
}

TEST_F(MainLoopTest, OverlaysSetTheirBlendsAndValues) {
    tracks.set("0_flash", 0.25f); // flash' = 0.75
    tracks.set("0_fade", 1.5f);   // fade' = 1
    tracks.set("2_st7", 2.0f);
    tracks.set("3_smile", 3.5f); // reaches overlay 3 unclamped

    // Keeps only the calls that show blending, values, passes, scenes and draws, in order.
    auto run = [&](int overlay) {
        recorder.calls.clear();
        drawGradientOverlay(overlay, 0, tracks.get());
        return recorder.only({"SetRenderState", "SetFloat", "BeginPass", "BeginScene", "EndScene",
                              "DrawIndexedPrimitive"});
    };
    // Overlay 1 runs inside one scene. It draws two gradients at pass 6, the first with DESTCOLOR
    // and the second with INVDESTCOLOR as the destination blend. It then draws an alpha-blended
    // picture at pass 0.
    EXPECT_THAT(
        run(1),
        ElementsAre(
            "BeginScene()", "SetRenderState(D3DRS_ALPHABLENDENABLE, 1)",
            "SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD)",
            "SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE)",
            "SetRenderState(D3DRS_DESTBLEND, D3DBLEND_DESTCOLOR)",
            "SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE)", "SetRenderState(D3DRS_ZENABLE, 0)",
            "texture.SetFloat(inv, 1.5)", "texture.SetFloat(fade, 1)", "texture.BeginPass(6)",
            "DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2)",
            "SetRenderState(D3DRS_ALPHABLENDENABLE, 1)",
            "SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD)",
            "SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE)",
            "SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVDESTCOLOR)",
            "SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE)", "SetRenderState(D3DRS_ZENABLE, 0)",
            "texture.SetFloat(inv, 0.75)", "texture.SetFloat(fade, 1)", "texture.BeginPass(6)",
            "DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2)",
            "SetRenderState(D3DRS_ALPHABLENDENABLE, 1)",
            "SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD)",
            "SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA)",
            "SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA)", "texture.SetFloat(alpha, 1)",
            "texture.BeginPass(0)", "DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2)",
            "EndScene()"));
    EXPECT_THAT(run(2), ElementsAre("BeginScene()", "SetRenderState(D3DRS_ALPHABLENDENABLE, 1)",
                                    "SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD)",
                                    "SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA)",
                                    "SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA)",
                                    "texture.SetFloat(alpha, 1)", "texture.BeginPass(0)",
                                    "DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2)",
                                    "EndScene()"));
    // Overlay 3 is checked only for its source blend and for values that reach it unclamped.
    auto third = run(3);
    EXPECT_THAT(third, ::testing::Contains("SetRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTCOLOR)"));
    EXPECT_THAT(third, ::testing::Contains("texture.SetFloat(inv, 3.5)"));
    EXPECT_THAT(third, ::testing::Contains("texture.SetFloat(fade, 2)"));

    // Overlay 1's gradients cover the render area; the others the fixed quad.
    recorder.calls.clear();
    drawGradientOverlay(1, 0, tracks.get());
    // Each draw sets one vertex buffer, so equal log lines mean the same buffer was used.
    auto quads = recorder.only({"SetStreamSource"});
    ASSERT_EQ(quads.size(), 3u);
    EXPECT_EQ(quads[0], quads[1]);
    EXPECT_NE(quads[1], quads[2]);
}

TEST_F(MainLoopTest, OverlayClampsFlashAndFade) {
    struct Case {
        float flash, fade, inv2, fade1;
    };
    // The second gradient's inv and fade are expected as 1 − flash and fade, each held to 0–1.
    // Flash 1.5 gives 0, flash -1 gives 1, and fade -0.2 gives 0.
    for (const Case& c : {Case{1.5f, -0.2f, 0.0f, 0.0f}, Case{-1.0f, 0.5f, 1.0f, 0.5f}}) {
        tracks.set("0_flash", c.flash);
        tracks.set("0_fade", c.fade);
        recorder.calls.clear();
        drawGradientOverlay(1, 0, tracks.get());
        auto floats = recorder.only({"SetFloat"});
        // The five values are inv and fade for each gradient, then alpha; floats[2] and floats[3]
        // belong to the second gradient.
        ASSERT_EQ(floats.size(), 5u);
        EXPECT_EQ(floats[2], "texture.SetFloat(inv, " + std::string(c.inv2 == 0 ? "0" : "1") + ")");
        EXPECT_EQ(floats[3],
                  "texture.SetFloat(fade, " + std::string(c.fade1 == 0 ? "0" : "0.5") + ")");
    }
}

// The whole loop over a silent stream of a third of a second.
class ShowLoopTest : public MainLoopTest {
  protected:
    void SetUp() override {
        MainLoopTest::SetUp();
        // 0.3 s of 16-bit stereo at 44100 Hz is 13230 frames, which is 26460 samples.
        std::vector<int16_t> silence(static_cast<std::size_t>(44100 * 0.3) * 2, 0);
        std::string error;
        ASSERT_TRUE(mp3::writeMp3((dir / "short.mp3").string(), silence, 44100, 2, 128, &error));
        // Device 0 is BASS's no-sound device, so the stream plays with no output.
        ASSERT_TRUE(BASS_Init(0, 44100, 0, 0, NULL));
        stream =
            BASS_StreamCreateFile(FALSE, (dir / "short.mp3").c_str(), 0, 0, BASS_STREAM_PRESCAN);
        ASSERT_NE(stream, 0u);
        // The display's Direct3D object now comes from the same recorder that logs the fixture's
        // device.
        d3d9::setFactory([this] { return d3d9::recording::createDirect3D(recorder); });
        display.emplace();
        // Drain messages left by earlier tests.
        MSG message;
        while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
        }
    }
    void TearDown() override {
        // The device belongs to the fixture; only the adapter is the display's.
        direct3D->Release();
        direct3D = nullptr;
        d3d9::setFactory(nullptr);
        BASS_StreamFree(stream);
        BASS_Free();
        MainLoopTest::TearDown();
    }

    HSTREAM stream = 0;
    std::optional<D3D9Display> display;
};

TEST_F(ShowLoopTest, EscapeEndsTheShowAfterTheFrameIsPresentedAndTheQueueEmptied) {
    BassTimer timer(stream, 153.0f, 5);
    std::unique_ptr<sync::Device> syncDevice(createPlayerDevice("s/none", timer));
    tracks.set("0_gradient", 2);
    // Escape is followed by another key. The loop must stop after the frame but still take every
    // queued message, as the final PeekMessage checks.
    PostMessageA(NULL, WM_KEYDOWN, VK_ESCAPE, 0);
    PostMessageA(NULL, WM_KEYDOWN, 'A', 0);
    timer.play();
    runShow(timer, *syncDevice, tracks.get(), *display);
    auto frame = recorder.only({"Clear", "BeginPass", "Present"});
    // The single frame is: the part fallback's green clear, a black clear, filter 0's two passes,
    // overlay 2's single pass, and one Present.
    EXPECT_THAT(frame, ElementsAre("Clear(0, null, D3DCLEAR_TARGET, 0x0000ff00, 1, 0)",
                                   "Clear(0, null, D3DCLEAR_TARGET, 0x00000000, 1, 0)",
                                   "DefaultFilter.BeginPass(0)", "color.BeginPass(0)",
                                   "texture.BeginPass(0)", "Present(null, null, null, null)"));
    MSG message;
    EXPECT_FALSE(PeekMessageA(&message, NULL, 0, 0, PM_REMOVE));
}

TEST_F(ShowLoopTest, QuitMessageEndsTheShowToo) {
    BassTimer timer(stream, 153.0f, 5);
    std::unique_ptr<sync::Device> syncDevice(createPlayerDevice("s/none", timer));
    // WM_QUIT also ends the show after exactly one presented frame.
    PostQuitMessage(0);
    timer.play();
    runShow(timer, *syncDevice, tracks.get(), *display);
    EXPECT_EQ(recorder.only({"Present"}).size(), 1u);
}

TEST_F(ShowLoopTest, TheShowEndsAtTheEndOfTheMusic) {
    BassTimer timer(stream, 153.0f, 5);
    std::unique_ptr<sync::Device> syncDevice(createPlayerDevice("s/none", timer));
    timer.play();
    runShow(timer, *syncDevice, tracks.get(), *display);
    // The show must run until within 50 ms of the stream's length.
    EXPECT_GT(timer.getPositionSeconds(), timer.getLengthSeconds() - 0.05f);
    EXPECT_GE(recorder.only({"Present"}).size(), 1u);
}

// Whole frames drawn from real tracks: the loop's own reading of the tracks
// that select a part, a filter, an overlay and the boxes' camera mode, for
// any float a track file can hold.
class FrameSelectionTest : public ShowLoopTest {
  protected:
    void SetUp() override {
        ShowLoopTest::SetUp();
        timer.emplace(stream, 153.0f, 5);
        syncDevice.reset(createPlayerDevice("s/none", *timer));
        // What each part draws, told apart by the resources it asks for.
        for (int part = 0; part <= 5; ++part) {
            boxes.clear();
            runPart(part, 0, 0, tracks.get());
            partBoxes[part] = boxes;
        }
    }
    void TearDown() override {
        syncDevice.reset();
        timer.reset();
        ShowLoopTest::TearDown();
    }

    // One frame with every track at 0 but `name` at `value`.
    void frameWith(const char* name, float value) {
        // The four selection tracks are set to 0 every time, so only `name` differs between
        // frames.
        for (const char* track : {"0_part", "0_filter", "0_gradient", "1_cam.rot"}) {
            tracks.set(track, 0);
        }
        tracks.set(name, value);
        recorder.calls.clear();
        boxes.clear();
        EXPECT_TRUE(drawFrame(*timer, *syncDevice, tracks.get()));
    }
    std::vector<std::string> passesOf(const std::string& effect) const {
        std::vector<std::string> found;
        for (const std::string& pass : passes()) {
            // rfind at position 0 is a prefix test: "texture." matches "texture.6" but not
            // "textured.0".
            if (pass.rfind(effect + ".", 0) == 0) {
                found.push_back(pass);
            }
        }
        return found;
    }
    bool clearedGreen() const {
        const auto clears = recorder.only({"Clear"});
        return std::find(clears.begin(), clears.end(),
                         "Clear(0, null, D3DCLEAR_TARGET, 0x0000ff00, 1, 0)") != clears.end();
    }

    std::optional<BassTimer> timer;
    std::unique_ptr<sync::Device> syncDevice;
    std::map<int, std::vector<std::string>> partBoxes;
};

TEST_F(FrameSelectionTest, EveryTrackValueSelectsACaseOrTheFallback) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // part: 1-5, else 0 (green). filter: 0-6, else 0. overlay: 1-3, else
    // none (0). camera: 1 the track camera, else 0 (orbit).
    struct Case {
        float value;
        int part, filter, overlay, camera;
    };
    // The infinities, the NaNs and the values at and just past int's limits must all land on the
    // fallback, as must -0 and fractions below 1. 6 selects filter 6 but is past the parts, and
    // only values from 1 up to 2 choose the track camera.
    const Case cases[] = {
        {nan, 0, 0, 0, 0},
        {-nan, 0, 0, 0, 0},
        {inf, 0, 0, 0, 0},
        {-inf, 0, 0, 0, 0},
        {1e30f, 0, 0, 0, 0},
        {-1e30f, 0, 0, 0, 0},
        {2147483648.0f, 0, 0, 0, 0},  // 2^31, just past int
        {2147483520.0f, 0, 0, 0, 0},  // the largest float below 2^31
        {-2147483648.0f, 0, 0, 0, 0}, // int's least value itself
        {-2147483904.0f, 0, 0, 0, 0}, // the next float below it
        {-0.5f, 0, 0, 0, 0},
        {-0.0f, 0, 0, 0, 0},
        {0.99f, 0, 0, 0, 0},
        {1.0f, 1, 1, 1, 1},
        {1.99f, 1, 1, 1, 1},
        {2.0f, 2, 2, 2, 0},
        {3.5f, 3, 3, 3, 0},
        {3.99f, 3, 3, 3, 0},
        {4.0f, 4, 4, 0, 0},
        {5.99f, 5, 5, 0, 0},
        {6.0f, 0, 6, 0, 0},
        {6.99f, 0, 6, 0, 0},
        {7.0f, 0, 0, 0, 0},
        {-1.0f, 0, 0, 0, 0},
    };
    const std::map<int, std::vector<std::string>> filterPasses = {
        {0, {"DefaultFilter.0", "color.0"}},
        {1, {"Guassian.0", "color.0"}},
        {2, {"NearestEdge.0", "color.0"}},
        {3, {"Guassian.0", "Guassian.0", "BlurFilter.0", "color.0"}},
        {4, {"Guassian.0", "Guassian.0", "BlurFilter.1", "color.0"}},
        {5, {"Guassian.0", "Guassian.0", "BlurFilter.0", "Guassian.0", "BlurFilter.2", "color.0"}},
        {6, {"NearestEdge.0", "Guassian.0", "BlurFilter.2", "color.0"}},
    };
    const std::map<int, std::vector<std::string>> overlayPasses = {
        {0, {}},
        {1, {"texture.6", "texture.6", "texture.0"}},
        {2, {"texture.0"}},
        {3, {"texture.6", "texture.0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "track value " << c.value);

        // frameChoice, which the frame cost bench groups frames by, names
        // what the frame drew.
        frameWith("0_part", c.value);
        EXPECT_EQ(clearedGreen(), c.part == 0);
        EXPECT_EQ(boxes, partBoxes.at(c.part));
        // frameChoice has to name what the frame actually drew.
        EXPECT_EQ(frameChoice(timer->getRow(), tracks.get()).part, c.part);

        frameWith("0_filter", c.value);
        std::vector<std::string> filtered = passes();
        EXPECT_EQ(filtered, filterPasses.at(c.filter));
        EXPECT_EQ(frameChoice(timer->getRow(), tracks.get()).filter, c.filter);

        frameWith("0_gradient", c.value);
        EXPECT_EQ(passesOf("texture"), overlayPasses.at(c.overlay));
        EXPECT_EQ(frameChoice(timer->getRow(), tracks.get()).overlay, c.overlay);

        // The boxes' camera: the track camera (all at 0 here) or the orbit
        // at 50 units of height.
        frameWith("0_part", 1);
        // The orbit height is read from a frame of part 1 drawn before the camera track changes.
        const float orbitHeight = camera.eye.y;
        tracks.set("1_cam.rot", c.value);
        recorder.calls.clear();
        drawFrame(*timer, *syncDevice, tracks.get());
        EXPECT_EQ(camera.eye.y, c.camera == 1 ? 0.0f : orbitHeight);
        EXPECT_EQ(orbitHeight, 50.0f);
    }
}

// The looks are found where the tracks first reach them; a look that comes
// back later is not drawn again, and the boxes' optional pictures make looks
// of their own.
TEST_F(MainLoopTest, PrimingDrawsEachLookOnceAndPresentsBlack) {
    // Row 10 (part 3), 15 (filter 3), 20 (part 5, now with filter 3), 30 (part 1), 35 (2_st5 at
    // 50), 45 (overlay 0) and 50 (part 9) each bring a new look. The key at 40 repeats filter 3
    // and adds nothing.
    tracks.setKeys("0_part", {{0, 5}, {10, 3}, {20, 5}, {30, 1}, {50, 9}});
    tracks.setKeys("0_filter", {{0, 1}, {15, 3}, {40, 3}});
    tracks.setKeys("0_gradient", {{0, 2}, {45, 0}});
    tracks.setKeys("2_st5", {{0, 110}, {35, 50}});
    tracks.setKeys("2_st6", {{0, 110}});
    EXPECT_THAT(firstRowsOfEachLook(tracks.get(), 60),
                ElementsAre(0.0f, 10.0f, 15.0f, 20.0f, 30.0f, 35.0f, 45.0f, 50.0f));
    // Nothing past the last row is looked at.
    EXPECT_THAT(firstRowsOfEachLook(tracks.get(), 12), ElementsAre(0.0f, 10.0f));

    // With the last row at 12, only the looks at rows 0 and 10 are drawn, so there are two frames.
    primeShow(tracks.get(), 12.75f, 12);
    // What is presented is the black of a cleared back buffer, after every
    // look was drawn.
    const auto calls = recorder.only({"Present", "Clear", "BeginPass"});
    ASSERT_GE(calls.size(), 2u);
    EXPECT_THAT(calls.back(), HasSubstr("Present"));
    EXPECT_EQ(calls[calls.size() - 2], "Clear(0, null, D3DCLEAR_TARGET, 0x00000000, 1, 0)");
    EXPECT_EQ(recorder.only({"Present"}).size(), 1u);
    // Two frames, each ending with its filter's strip and its overlay.
    const std::vector<std::string> begun = passes();
    EXPECT_EQ(std::count(begun.begin(), begun.end(), "color.0"), 2);
}

TEST(FrameRate, ReportedEveryHundredthFrame) {
    d3d9::recording::Recorder recorder;
    d3d9::setFactory([&] { return d3d9::recording::createDirect3D(recorder); });
    D3D9Display display;
    // frameCounter is shared with every other caller, so it is set to 0 before counting.
    frameCounter = 0;
    ::testing::internal::CaptureStdout();
    // 250 calls pass the hundredth frame twice, so two printed lines are expected.
    for (int frame = 0; frame < 250; ++frame) {
        reportFrameRate(display);
    }
    // Flushing moves anything stdout has buffered into the capture before it ends.
    std::fflush(stdout);
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 2);
    EXPECT_THAT(printed, HasSubstr("fps = "));
    EXPECT_THAT(printed, HasSubstr("  time = "));
    EXPECT_EQ(frameCounter, 250);
    display.release();
    d3d9::setFactory(nullptr);
}

} // namespace
