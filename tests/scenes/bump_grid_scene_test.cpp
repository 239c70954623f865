// The bump grid scene: the boxes composite only, then the box, the wash and
// the terrain into mainTarget under a fixed camera.
#include "scenes/scene_fixture.h"

#include "geometry/noise.h"
#include "scenes/scenes.h"

#include <gmock/gmock.h>

namespace scene_test {
namespace {

using ::testing::ElementsAre;

// The track camera sits at radius 30, height 4, angle 0.5 and looks at radius 6, height 1, angle
// 2. This lets the composite's camera be told apart from the fixed one.
class BumpGridSceneTest : public SceneFixture {
  public:
    void SetUp() override {
        SceneFixture::SetUp();
        camera.setCamera(30, 4, 0.5f, 6, 1, 2, 0.7f);
        camera.up = D3DXVECTOR3(0, 1, 0); // as the credits scene leaves it
    }
};

// Where the fixed camera looks from: across the terrain from above its near
// edge, with +z (the way the terrain rises) up.
Camera fixedCamera() {
    return cameraAt({0, -110, 140}, {0, 20, 20}, 1.0471976f, {0, 0, 1});
}

// Draws 0 to 6 are the composite into secondTarget. Draw 7 is the box, 8 the wash, and 9 the
// terrain, which samples secondTarget.
TEST_F(BumpGridSceneTest, CompositeThenBoxWashAndTerrain) {
    const std::vector<MeshVertex> ripple(waveGrid.workVertices,
                                         waveGrid.workVertices + waveGrid.vertexCount);
    drawBumpGridScene(1.5f, 2.0f);

    EXPECT_THAT(drawSummary(),
                ElementsAre("secondTarget torvik.0 base3", "secondTarget torvik.0 base4",
                            "secondTarget torvik.0 base4", "secondTarget torvik.1 base3",
                            "secondTarget torvik.0 base4", "secondTarget torvik.1 base4",
                            "secondTarget torvik.1 base3", "mainTarget torvik.1 base4",
                            "mainTarget texture.6 renderQuad", "mainTarget bumpgrid.0 tileGrid"));
    // Unlike the boxes scene, mainTarget is cleared with a non-zero colour here.
    EXPECT_THAT(
        clears(),
        ElementsAre(
            "secondTarget Clear(0, null, D3DCLEAR_TARGET|D3DCLEAR_ZBUFFER|D3DCLEAR_STENCIL, "
            "0x00000000, 1, 0)",
            "secondTarget Clear(0, null, D3DCLEAR_ZBUFFER, 0x00000000, 1, 0)",
            "mainTarget Clear(0, null, D3DCLEAR_TARGET|D3DCLEAR_ZBUFFER, 0x0008bcf7, 1, 0)"));
    const std::vector<Event> drawn = draws();
    ASSERT_EQ(drawn.size(), 10u);

    // The composite: track camera as cylinder coordinates, the boxes' own up,
    // both meshes scaled by 10, fade 1; the ripple grid is not touched.
    const Camera track = cameraAt({30 * std::sin(0.5f), 4, 30 * std::cos(0.5f)},
                                  {6 * std::sin(2.0f), 1, 6 * std::cos(2.0f)}, 0.7f, {0, -1, 0});
    EXPECT_TRUE(near(drawn[0].floats.at("matWorldViewProjection"),
                     floats(scaling(10, 10, 10) * track.viewProjectionMatrix())));
    EXPECT_TRUE(near(drawn[4].floats.at("matWorldViewProjection"),
                     floats(scaling(10, 10, 10) * track.viewProjectionMatrix())));
    EXPECT_EQ(drawn[3].value("fade"), 1.0f);
    // The composite is drawn here without the ripple, so the wave grid's working vertices must
    // stay byte for byte as they were.
    EXPECT_EQ(std::memcmp(ripple.data(), waveGrid.workVertices, ripple.size() * sizeof(MeshVertex)),
              0);

    // The scene leaves the up vector that the scenes after it have always had.
    const Camera fixed = fixedCamera();
    Camera left = fixed;
    left.up = D3DXVECTOR3(0, -1, 0);
    expectCamera(camera, left);

    // The box's matrix is base2Placement, then the world matrix, then the fixed view-projection.
    // Its light sits at the fixed camera's eye.
    const Event& box = drawn[7];
    expectStates(box, flat());
    EXPECT_TRUE(near(box.floats.at("matWorldViewProjection"),
                     floats(base2Placement() * worldMatrix(0, 0, 0, 0.9f, 1.8f, 1.35f, 40) *
                            fixed.viewProjectionMatrix())));
    EXPECT_EQ(box.textures.at("tex0"), "base4");
    EXPECT_TRUE(near(box.floats.at("LightPosition"), {0, -110, 140}));
    EXPECT_EQ(box.value("fade"), 3.0f);

    const Event& wash = drawn[8];
    expectStates(wash, blended(D3DBLEND_SRCALPHA, D3DBLEND_INVDESTCOLOR));
    EXPECT_TRUE(near(wash.floats.at("matWorldViewProjection"), floats(orthoMatrix(1024, 1400))));
    EXPECT_EQ(wash.textures.at("tex0"), "grad4");
    EXPECT_EQ(wash.value("inv"), 0.0f);
    EXPECT_EQ(wash.value("fade"), 0.5f);

    // The terrain is lit from the fixed eye, textured with the composite from secondTarget and
    // scaled by 3. matWorld is that scaling alone.
    const Event& terrain = drawn[9];
    expectStates(terrain, blended(D3DBLEND_INVSRCCOLOR, D3DBLEND_ONE));
    EXPECT_TRUE(near(terrain.floats.at("CameraPosition"), floats(fixed.eye)));
    EXPECT_EQ(terrain.textures.at("tex0"), "secondTarget");
    EXPECT_TRUE(near(terrain.floats.at("matWorldViewProjection"),
                     floats(scaling(3, 3, 3) * fixed.viewProjectionMatrix())));
    EXPECT_TRUE(near(terrain.floats.at("matWorld"), floats(scaling(3, 3, 3))));
    EXPECT_EQ(terrain.value("alpha"), 1.0f);
    EXPECT_TRUE(unknownParameters().empty());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(BumpGridSceneTest, TerrainFollowsTheHeightTableOfTheTime) {
    drawBumpGridScene(1.5f, 2.0f);
    const std::vector<MeshVertex> terrain = uploaded(recorder, tileGrid.vertexBuffer);
    ASSERT_EQ(terrain.size(), 2500u);
    // The table the scene filled: 40 rows per second.
    const std::vector<float> table(heightTable, heightTable + heightTableSize);
    // Time 1.5 at 40 rows per second gives 60. Refilling the table for 60 must reproduce it
    // exactly, with tolerance 0.
    FillHeightTable(60.0f);
    EXPECT_TRUE(near(table, std::vector<float>(heightTable, heightTable + heightTableSize), 0));
    // Without this flag, a constant table would pass the loop.
    bool varies = false;
    for (std::size_t k = 0; k < terrain.size(); ++k) {
        // Each height is its table entry plus 1, times the second argument 2.0. An entry of 0.25
        // gives z = (0.25 + 1) * 2 = 2.5, while x and y keep their rest values.
        EXPECT_FLOAT_EQ(terrain[k].position.z, (table[k] + 1) * 2.0f) << k;
        EXPECT_EQ(terrain[k].position.x, tileGrid.restVertices[k].position.x) << k;
        EXPECT_EQ(terrain[k].position.y, tileGrid.restVertices[k].position.y) << k;
        varies = varies || terrain[k].position.z != terrain[0].position.z;
    }
    EXPECT_TRUE(varies);
}

// With the height argument 0, every vertex lies at z = 0 and its normal is (0, 0, ±1). Only the
// size of the normal's z is checked, not its sign.
TEST_F(BumpGridSceneTest, HeightZeroGivesAFlatTerrainFacingAlongZ) {
    drawBumpGridScene(0.8f, 0.0f);
    const std::vector<MeshVertex> terrain = uploaded(recorder, tileGrid.vertexBuffer);
    ASSERT_EQ(terrain.size(), 2500u);
    for (const MeshVertex& vertex : terrain) {
        ASSERT_EQ(vertex.position.z, 0.0f);
        ASSERT_EQ(vertex.normal.x, 0.0f);
        ASSERT_EQ(vertex.normal.y, 0.0f);
        ASSERT_EQ(std::fabs(vertex.normal.z), 1.0f);
    }
}

} // namespace
} // namespace scene_test
