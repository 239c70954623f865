// The boxes scene: the composite into secondTarget with the track or orbit
// camera, then the ripple, the logo and the picture into mainTarget.
#include "scenes/scene_fixture.h"

#include "geometry/noise.h"
#include "scenes/scenes.h"

#include <gmock/gmock.h>

namespace scene_test {
namespace {

using ::testing::ElementsAre;

// The track angle used in SetUp and the camera cases, where radius 10 at this angle gives x = 10
// sin(halfPi) = 10 and z = 10 cos(halfPi) ≈ 0, so the eye lies on +x.
constexpr float halfPi = 1.5707964f;

// These are the seven draws into secondTarget, each written as "target effect.pass mesh", that
// come before anything reaches mainTarget. The overlay cases read from draw composite.size()
// onward, so this length must match the scene's composite draw count.
const std::vector<std::string> composite = {
    "secondTarget torvik.0 base3", "secondTarget torvik.0 base4", "secondTarget torvik.0 base4",
    "secondTarget torvik.1 base3", "secondTarget torvik.0 base4", "secondTarget torvik.1 base4",
    "secondTarget torvik.1 base3"};

// A default for each argument of drawBoxesScene, kept in the order run passes them, so each test
// changes only the fields it checks.
struct BoxesArguments {
    float time = 2.0f, flash = 0.3f, scaleA = 1.5f, scaleB = 2.5f;
    int cameraMode = 0;
    // logoAlpha and pictureAlpha below 100 let their overlays draw, while 100 or more leaves one
    // out. Setting present false keeps every draw off mainTarget.
    float fade = 0.7f, rippleFrequency = 0.4f, rippleAmplitude = 0.02f, logoAlpha = 50.0f,
          pictureAlpha = 60.0f;
    bool present = true;
};

// SetUp leaves a known track camera and a stray up vector. Tests can then tell which camera the
// scene picked, and whether it set its own up of (0, -1, 0).
class BoxesSceneTest : public SceneFixture {
  public:
    void SetUp() override {
        SceneFixture::SetUp();
        // The track camera as the main loop sets it: radius, height, angle.
        camera.setCamera(10, 5, halfPi, 2, 3, 0, 0.9f);
        // Whatever an earlier scene left; the scene sets its own.
        camera.up = D3DXVECTOR3(0.25f, 0.5f, 0.75f);
    }
    // Passes the fields in drawBoxesScene's parameter order. A test may call this more than once,
    // and the recorder keeps what each call drew.
    void run(const BoxesArguments& a) {
        drawBoxesScene(a.time, a.flash, a.scaleA, a.scaleB, a.cameraMode, a.fade, a.rippleFrequency,
                       a.rippleAmplitude, a.logoAlpha, a.pictureAlpha, a.present);
    }
};

// With the defaults, cameraMode 0 selects the orbit camera. Draws 0 and 4 carry scaleA and scaleB
// times the orbit's view-projection. Draw 7 is the ripple, and draws 8 and 9 are the two overlays.
TEST_F(BoxesSceneTest, CompositeThenRippleLogoAndPicture) {
    run({});
    std::vector<std::string> expected = composite;
    expected.insert(expected.end(),
                    {"mainTarget texture.5 waveGrid", "mainTarget texture.3 sceneQuad",
                     "mainTarget texture.3 sceneQuad"});
    EXPECT_EQ(drawSummary(), expected);
    // secondTarget is cleared fully once and then in depth only, and mainTarget is cleared once in
    // target and depth.
    EXPECT_THAT(
        clears(),
        ElementsAre(
            "secondTarget Clear(0, null, D3DCLEAR_TARGET|D3DCLEAR_ZBUFFER|D3DCLEAR_STENCIL, "
            "0x00000000, 1, 0)",
            "secondTarget Clear(0, null, D3DCLEAR_ZBUFFER, 0x00000000, 1, 0)",
            "mainTarget Clear(0, null, D3DCLEAR_TARGET|D3DCLEAR_ZBUFFER, 0x00000000, 1, 0)"));

    const std::vector<Event> drawn = draws();
    ASSERT_EQ(drawn.size(), 10u);
    // The mode 0 orbit ignores the track camera set in SetUp. Its eye is at radius 200, height 50
    // and angle 1.2, it looks at (0, 50, 0), and up (0, -1, 0) replaces the stray up.
    const Camera orbit = cameraAt({200 * std::sin(1.2f), 50, 200 * std::cos(1.2f)}, {0, 50, 0},
                                  1.2566371f, {0, -1, 0});
    EXPECT_TRUE(near(drawn[0].floats.at("matWorldViewProjection"),
                     floats(scaling(1.5f, 1.5f, 1.5f) * orbit.viewProjectionMatrix())));
    EXPECT_TRUE(near(drawn[4].floats.at("matWorldViewProjection"),
                     floats(scaling(2.5f, 2.5f, 2.5f) * orbit.viewProjectionMatrix())));
    EXPECT_EQ(drawn[3].value("fade"), 0.7f);
    EXPECT_EQ(drawn[3].textures.at("tex0"), "base3");
    EXPECT_EQ(drawn[5].textures.at("tex0"), "base4");

    const Event& ripple = drawn[7];
    expectStates(ripple, flat());
    EXPECT_EQ(ripple.textures.at("tex0"), "secondTarget");
    // The ripple's inv parameter carries the flash argument, 0.3.
    EXPECT_EQ(ripple.value("inv"), 0.3f);
    EXPECT_TRUE(near(ripple.floats.at("matWorldViewProjection"), floats(orthoMatrix(800, 450))));

    struct Overlay {
        std::size_t draw;
        const char* texture;
        float alpha;
    };
    // The logo is draw 8 with logoAlpha 50, and the picture pelmora is draw 9 with pictureAlpha
    // 60. Both use the same blend and the 800 by 450 ortho matrix as the ripple.
    for (Overlay overlay : {Overlay{8, "logo", 50.0f}, Overlay{9, "pelmora", 60.0f}}) {
        SCOPED_TRACE(overlay.texture);
        const Event& event = drawn[overlay.draw];
        expectStates(event, blended(D3DBLEND_INVSRCCOLOR, D3DBLEND_SRCCOLOR));
        EXPECT_EQ(event.textures.at("tex0"), overlay.texture);
        EXPECT_EQ(event.value("alpha"), overlay.alpha);
        EXPECT_TRUE(near(event.floats.at("matWorldViewProjection"), floats(orthoMatrix(800, 450))));
    }
    // Any effect parameter the fixture does not know, or any message box, would fail the frame.
    EXPECT_TRUE(unknownParameters().empty());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(BoxesSceneTest, RippleShiftsOnlyTheVerticalCoordinate) {
    run({});
    const std::vector<MeshVertex> grid = uploaded(recorder, waveGrid.vertexBuffer);
    // The grid is 80 vertices across and 60 down, stored row by row, so vertex (i, j) sits at i *
    // 80 + j.
    ASSERT_EQ(grid.size(), 80u * 60u);
    for (int i : {0, 1, 30, 59}) {
        for (int j : {0, 1, 40, 79}) {
            SCOPED_TRACE(std::to_string(i) + ", " + std::to_string(j));
            const MeshVertex& vertex = grid[static_cast<std::size_t>(i * 80 + j)];
            const float v = static_cast<float>(i) / 60.0f;
            EXPECT_NEAR(vertex.u, static_cast<float>(j) / 80.0f, 1e-6f);
            // v is the row fraction plus amplitude times cos(frequency times that fraction plus
            // time). For i = 30 this is 0.5 + 0.02 cos(0.4 * 0.5 + 2) = 0.5 + 0.02 cos 2.2 ≈
            // 0.4882, while u stays j / 80.
            EXPECT_NEAR(vertex.v, v + 0.02f * std::cos(0.4f * v + 2.0f), 1e-6f);
        }
    }
    // Without amplitude the grid spans 0 to 79/80 and 59/60.
    BoxesArguments still;
    still.rippleAmplitude = 0.0f;
    // A second run in the same fixture, so uploaded reads the buffer as this frame left it.
    run(still);
    const std::vector<MeshVertex> flatGrid = uploaded(recorder, waveGrid.vertexBuffer);
    EXPECT_NEAR(flatGrid.back().u, 79.0f / 80.0f, 1e-6f);
    EXPECT_NEAR(flatGrid.back().v, 59.0f / 60.0f, 1e-6f);
}

// A camera mode, with the track camera it starts from (radius, height and angle for eye and
// target) and the eye, target and fov the scene must end with.
struct CameraCase {
    const char* name;
    int mode;
    D3DXVECTOR3 trackEye, trackTarget;
    D3DXVECTOR3 eye, target;
    float fov;
};

// Lets gtest print a case by its name rather than its bytes.
void PrintTo(const CameraCase& c, std::ostream* out) {
    *out << c.name;
}

class BoxesCamera : public BoxesSceneTest, public ::testing::WithParamInterface<CameraCase> {};

TEST_P(BoxesCamera, SetsEyeTargetFovAndUp) {
    const CameraCase& c = GetParam();
    camera.setCamera(c.trackEye.x, c.trackEye.y, c.trackEye.z, c.trackTarget.x, c.trackTarget.y,
                     c.trackTarget.z, 0.9f);
    BoxesArguments arguments;
    arguments.cameraMode = c.mode;
    run(arguments);
    // Every mode ends with up (0, -1, 0), whatever SetUp left.
    const Camera expected = cameraAt(c.eye, c.target, c.fov, {0, -1, 0});
    expectCamera(camera, expected);
    // The composite is drawn with it.
    ASSERT_FALSE(draws().empty());
    EXPECT_TRUE(near(draws()[0].floats.at("matWorldViewProjection"),
                     floats(scaling(1.5f, 1.5f, 1.5f) * expected.viewProjectionMatrix())));
}

// Mode 1 turns the track's cylinder coordinates into points with x = r sin a and z = r cos a. For
// example, target (2, 3, 0) becomes (2 sin 0, 3, 2 cos 0) = (0, 3, 2). Modes 0, 2 and -1 all give
// the same orbit.
const CameraCase cameraCases[] = {
    {"track as cylinder", 1, {10, 5, halfPi}, {2, 3, 0}, {10, 5, 0}, {0, 3, 2}, 0.9f},
    {"radius 0 on the axis", 1, {0, 7, 1.3f}, {4, -1, -halfPi}, {0, 7, 0}, {-4, -1, 0}, 0.9f},
    {"orbit for 0",
     0,
     {10, 5, 1},
     {2, 3, 0},
     {200 * std::sin(1.2f), 50, 200 * std::cos(1.2f)},
     {0, 50, 0},
     1.2566371f},
    {"orbit for 2",
     2,
     {10, 5, 1},
     {2, 3, 0},
     {200 * std::sin(1.2f), 50, 200 * std::cos(1.2f)},
     {0, 50, 0},
     1.2566371f},
    {"orbit for -1",
     -1,
     {10, 5, 1},
     {2, 3, 0},
     {200 * std::sin(1.2f), 50, 200 * std::cos(1.2f)},
     {0, 50, 0},
     1.2566371f},
};

INSTANTIATE_TEST_SUITE_P(Modes, BoxesCamera, ::testing::ValuesIn(cameraCases));

// The alphas and present flag for one run, with what must be drawn after the composite.
struct OverlayCase {
    float logoAlpha, pictureAlpha;
    bool present;
    std::vector<std::string> afterComposite; // "effect.pass geometry tex0"
};

class BoxesOverlays : public BoxesSceneTest, public ::testing::WithParamInterface<OverlayCase> {};

TEST_P(BoxesOverlays, DrawWhatTheirAlphasAndPresentAllow) {
    const OverlayCase& c = GetParam();
    // Copied before the run, so a frame with present false can be shown to leave the ripple grid's
    // working vertices untouched.
    const std::vector<MeshVertex> before(waveGrid.workVertices,
                                         waveGrid.workVertices + waveGrid.vertexCount);
    BoxesArguments arguments;
    arguments.logoAlpha = c.logoAlpha;
    arguments.pictureAlpha = c.pictureAlpha;
    arguments.present = c.present;
    run(arguments);

    const std::vector<Event> drawn = draws();
    // Guards the loop below, which starts where the composite ends.
    ASSERT_GE(drawn.size(), composite.size());
    std::vector<std::string> after;
    for (std::size_t i = composite.size(); i < drawn.size(); ++i) {
        after.push_back(drawn[i].effect + " " + drawn[i].geometry + " " +
                        drawn[i].textures.at("tex0"));
        // Every draw after the composite goes into mainTarget.
        EXPECT_EQ(drawn[i].target, "mainTarget");
    }
    EXPECT_EQ(after, c.afterComposite);
    if (!c.present) {
        // Nothing reaches mainTarget and the ripple grid is left alone.
        for (const Event& event : events) {
            EXPECT_NE(event.target, "mainTarget") << event.call;
        }
        // The back buffer is the render target again, even though nothing went to mainTarget.
        EXPECT_EQ(recorder.renderTarget(), recorder.backBuffer());
        EXPECT_EQ(
            std::memcmp(before.data(), waveGrid.workVertices, before.size() * sizeof(MeshVertex)),
            0);
    }
}

// An overlay draws while its alpha is below 100, including 0 and -5, and is left out at 100 or
// 110. The ripple draws in every case with present true. With present false, all three are left
// out.
INSTANTIATE_TEST_SUITE_P(
    Alphas, BoxesOverlays,
    ::testing::Values(
        OverlayCase{99.9f,
                    99.9f,
                    true,
                    {"texture.5 waveGrid secondTarget", "texture.3 sceneQuad logo",
                     "texture.3 sceneQuad pelmora"}},
        OverlayCase{-5.0f,
                    0.0f,
                    true,
                    {"texture.5 waveGrid secondTarget", "texture.3 sceneQuad logo",
                     "texture.3 sceneQuad pelmora"}},
        OverlayCase{
            99.9f, 100.0f, true, {"texture.5 waveGrid secondTarget", "texture.3 sceneQuad logo"}},
        OverlayCase{100.0f,
                    99.9f,
                    true,
                    {"texture.5 waveGrid secondTarget", "texture.3 sceneQuad pelmora"}},
        OverlayCase{110.0f, 110.0f, true, {"texture.5 waveGrid secondTarget"}},
        OverlayCase{0.0f, 0.0f, false, {}}));

} // namespace
} // namespace scene_test
