// The credits scene: the wobbling sphere lit from the orbiting eye, then the
// credits picture of the tenth of a second.
#include "scenes/scene_fixture.h"

#include "scenes/scenes.h"

#include <gmock/gmock.h>

namespace scene_test {
namespace {

using ::testing::ElementsAre;

using CreditsSceneTest = SceneFixture;

// The camera orbits the origin at radius 240 and height 0, at an angle equal to the time, with fov
// halfPi and up (0, 1, 0).
TEST_F(CreditsSceneTest, SphereThenPicture) {
    const float time = 0.7f, smile = 0.8f;
    drawCreditsScene(time, smile);

    EXPECT_THAT(drawSummary(),
                ElementsAre("mainTarget colordiffuse.0 googly", "mainTarget texture.3 sceneQuad"));
    EXPECT_THAT(clears(), ElementsAre("mainTarget Clear(0, null, D3DCLEAR_TARGET|D3DCLEAR_ZBUFFER, "
                                      "0x00000000, 1, 0)"));
    const Camera expected =
        cameraAt({240 * std::sin(time), 0, 240 * std::cos(time)}, {0, 0, 0}, 1.5707964f, {0, 1, 0});
    expectCamera(camera, expected);
    const std::vector<Event> drawn = draws();
    ASSERT_EQ(drawn.size(), 2u);

    const Event& sphere = drawn[0];
    // The sphere is blended additively (SRCCOLOR, ONE), with counter-clockwise culling and depth
    // testing on.
    expectStates(sphere, blended(D3DBLEND_SRCCOLOR, D3DBLEND_ONE, D3DCULL_CCW, D3DZB_TRUE));
    const D3DXMATRIX world = worldMatrix(0, 0, 0, -0.105f, 0.14f, -0.245f, 6.3f);
    EXPECT_EQ(sphere.floats.at("color"), (std::vector<float>{1, 1, 1, 0}));
    EXPECT_TRUE(near(sphere.floats.at("matWorldViewProjection"),
                     floats(world * expected.viewProjectionMatrix())));
    EXPECT_TRUE(near(sphere.floats.at("matWorld"), floats(world)));
    // matRotation uses the same yaw, pitch and roll as the world matrix.
    EXPECT_TRUE(near(sphere.floats.at("matRotation"),
                     floats(rotationYawPitchRoll(-0.105f, 0.14f, -0.245f))));
    // The sphere is lit from the camera's eye.
    EXPECT_TRUE(near(sphere.floats.at("LightPosition"), floats(expected.eye)));

    const Event& picture = drawn[1];
    expectStates(picture, blended(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA));
    // The smile argument becomes the picture's alpha.
    EXPECT_EQ(picture.value("alpha"), smile);
    EXPECT_TRUE(near(picture.floats.at("CameraPosition"), floats(expected.eye)));
    EXPECT_EQ(picture.textures.at("tex0"), "of"); // 10 x 0.7 wraps to 3
    EXPECT_TRUE(near(picture.floats.at("matWorldViewProjection"), floats(orthoMatrix(800, 450))));
    EXPECT_TRUE(near(picture.floats.at("matWorld"), floats(scaling(2, 2, 2))));
    EXPECT_TRUE(unknownParameters().empty());
    EXPECT_TRUE(boxes.empty());
}

// Each vertex is its rest position times 1 - s, where s sums three sines of a rest coordinate plus
// the time, each scaled by 0.1. So s stays within ±0.3, and a vertex keeps 0.7 to 1.3 times its
// rest distance. Normals are sent unchanged.
TEST_F(CreditsSceneTest, SphereIsDeformedFromItsRestShape) {
    const float time = 0.7f;
    drawCreditsScene(time, 1.0f);
    Mesh* googly = meshes.find("googly");
    const std::vector<MeshVertex> sent = uploaded(recorder, googly->vertexBuffer);
    ASSERT_EQ(sent.size(), googly->vertexCount);
    for (std::size_t k = 0; k < sent.size(); ++k) {
        const D3DXVECTOR3 r = googly->restVertices[k].position;
        const float s = std::sin(r.x * 0.2f + time) * 0.1f + std::sin(r.y * 0.3f + time) * 0.1f +
                        std::sin(r.z * 0.2f + time) * 0.1f;
        EXPECT_TRUE(near(floats(sent[k].position), floats(r * (1 - s)), 1e-5f)) << k;
        EXPECT_EQ(floats(sent[k].normal), floats(googly->restVertices[k].normal)) << k;
    }
}

// A time and the name of the credits picture expected for it.
struct PictureCase {
    float time;
    const char* picture;
};

class CreditsPicture : public SceneFixture, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(CreditsPicture, ChangesEveryTenthOfASecond) {
    drawCreditsScene(GetParam().time, 1.0f);
    ASSERT_EQ(draws().size(), 2u);
    EXPECT_EQ(draws()[1].textures.at("tex0"), GetParam().picture);
}

// The picture follows ten times the time, so 0.15, 0.25 and 0.35 give the second, third and fourth
// names. Later times and negative times wrap back into the same five names.
INSTANTIATE_TEST_SUITE_P(
    Times, CreditsPicture,
    ::testing::Values(PictureCase{0.0f, "mirvoke"}, PictureCase{0.15f, "orvek"},
                      PictureCase{0.25f, "corvanel"}, PictureCase{0.35f, "of"},
                      // 10 x 0.4 is 4 exactly, the one value WrapAbove leaves.
                      PictureCase{0.4f, "pelmora"}, PictureCase{0.45f, "mirvoke"},
                      PictureCase{0.7f, "of"}, PictureCase{0.52f, "orvek"},
                      PictureCase{-0.05f, "mirvoke"}, PictureCase{-0.3f, "pelmora"}));

// At time 0, sin 0 = 0 and cos 0 = 1 put the eye at (0, 0, 240).
TEST_F(CreditsSceneTest, AtTimeZeroTheEyeIsOnTheZAxis) {
    drawCreditsScene(0.0f, 1.0f);
    expectCamera(camera, cameraAt({0, 0, 240}, {0, 0, 0}, 1.5707964f, {0, 1, 0}));
}

} // namespace
} // namespace scene_test
