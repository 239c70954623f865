// The lit sphere scene: the sky with the track camera, then the sphere with
// a fixed orbit camera, in one frame.
#include "scenes/scene_fixture.h"

#include "scenes/scenes.h"

#include <gmock/gmock.h>

namespace scene_test {
namespace {

using ::testing::ElementsAre;

// The track camera sits at radius 50, height 10, angle 1 and looks at radius 5, height 2, angle
// 0.3, with up (0, 1, 0). The sky is drawn with it.
class LitSphereSceneTest : public SceneFixture {
  public:
    void SetUp() override {
        SceneFixture::SetUp();
        camera.setCamera(50, 10, 1.0f, 5, 2, 0.3f, 0.8f);
        camera.up = D3DXVECTOR3(0, 1, 0);
    }
};

TEST_F(LitSphereSceneTest, SkyWithTheTrackCameraSphereWithTheOrbit) {
    const float time = 0.9f;
    drawLitSphereScene(time);

    EXPECT_THAT(drawSummary(),
                ElementsAre("mainTarget sky.0 sky", "mainTarget colordiffuse.0 fucksphere"));
    EXPECT_THAT(clears(), ElementsAre("mainTarget Clear(0, null, D3DCLEAR_TARGET|D3DCLEAR_ZBUFFER, "
                                      "0x00000000, 1, 0)"));
    const std::vector<Event> drawn = draws();
    ASSERT_EQ(drawn.size(), 2u);

    const Camera track = cameraAt({50 * std::sin(1.0f), 10, 50 * std::cos(1.0f)},
                                  {5 * std::sin(0.3f), 2, 5 * std::cos(0.3f)}, 0.8f, {0, 1, 0});
    const Event& sky = drawn[0];
    expectStates(sky, blended(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA));
    EXPECT_EQ(sky.value("alpha"), 1.0f);
    // The negative y scale flips the sky, and the translation then raises it to y = 1200.
    const D3DXMATRIX skyWorld = scaling(20, -20, 20) * translation(0, 1200, 0);
    EXPECT_TRUE(near(sky.floats.at("matWorldViewProjection"),
                     floats(skyWorld * track.viewProjectionMatrix())));
    EXPECT_EQ(sky.textures.at("tex0"), "lightmap");

    // After the sky, the scene switches to an orbit of radius 80 at the time's angle, with up (0,
    // -1, 0), and leaves that camera in place.
    const Camera orbit =
        cameraAt({80 * std::sin(time), 0, 80 * std::cos(time)}, {0, 0, 0}, 1.0471976f, {0, -1, 0});
    expectCamera(camera, orbit);
    const Event& sphere = drawn[1];
    expectStates(sphere, blended(D3DBLEND_DESTCOLOR, D3DBLEND_ONE, D3DCULL_CCW, D3DZB_TRUE));
    const D3DXMATRIX world = rotationYawPitchRoll(0.18f, 0.99f, 1.35f);
    EXPECT_EQ(sphere.floats.at("color"), (std::vector<float>{0, 1, 0, 0}));
    EXPECT_TRUE(near(sphere.floats.at("matWorldViewProjection"),
                     floats(world * orbit.viewProjectionMatrix())));
    EXPECT_TRUE(near(sphere.floats.at("matWorld"), floats(world)));
    // matRotation shares the yaw 0.18 with the world matrix, but uses pitch 0.09 and roll 0.45
    // instead of 0.99 and 1.35.
    EXPECT_TRUE(
        near(sphere.floats.at("matRotation"), floats(rotationYawPitchRoll(0.18f, 0.09f, 0.45f))));
    EXPECT_TRUE(near(sphere.floats.at("LightPosition"), floats(orbit.eye)));
    // The sphere's states stay for whatever draws next.
    EXPECT_EQ(recorder.renderState(D3DRS_SRCBLEND), D3DBLEND_DESTCOLOR);
    EXPECT_EQ(recorder.renderState(D3DRS_CULLMODE), D3DCULL_CCW);
    EXPECT_TRUE(unknownParameters().empty());
    EXPECT_TRUE(boxes.empty());
}

// At time 0 both matrices are exactly the identity. The light at the orbit eye is then (80 sin 0,
// 0, 80 cos 0) = (0, 0, 80).
TEST_F(LitSphereSceneTest, AtTimeZeroTheSphereIsUnturned) {
    drawLitSphereScene(0.0f);
    ASSERT_EQ(draws().size(), 2u);
    const Event sphere = draws()[1];
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    EXPECT_EQ(sphere.floats.at("matRotation"), floats(identity));
    EXPECT_EQ(sphere.floats.at("matWorld"), floats(identity));
    EXPECT_EQ(sphere.floats.at("LightPosition"), (std::vector<float>{0, 0, 80}));
}

} // namespace
} // namespace scene_test
