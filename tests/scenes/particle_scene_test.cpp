// The particle scene: sky, two tumbling boxes, the band and the particle
// stream into mainTarget, all with the track camera read as cylinder
// coordinates.
#include "scenes/scene_fixture.h"

#include "geometry/noise.h"
#include "geometry/particles.h"
#include "scenes/scenes.h"

#include <gmock/gmock.h>

namespace scene_test {
namespace {

using ::testing::ElementsAre;

// Sets the camera track values before each test. The scene reads them as cylinder coordinates:
// radius 100, height 20 and angle 0.3 for the eye, and radius 10, height 5 and angle 2.0 for the
// target.
class ParticleSceneTest : public SceneFixture {
  public:
    void SetUp() override {
        SceneFixture::SetUp();
        // The field of view is 0.8, which trackCamera expects back unchanged.
        camera.setCamera(100, 20, 0.3f, 10, 5, 2.0f, 0.8f);
        // Starts with up at +y, so expectCamera can show that the scene sets up to (0, -1, 0), as
        // trackCamera expects.
        camera.up = D3DXVECTOR3(0, 1, 0); // as the credits scene leaves it
    }
    // Turns the cylinder values into Cartesian points: x = r sin(angle), y = height, z = r
    // cos(angle). For example, the eye is (100 sin 0.3, 20, 100 cos 0.3), about (29.6, 20, 95.5).
    static Camera trackCamera() {
        return cameraAt({100 * std::sin(0.3f), 20, 100 * std::cos(0.3f)},
                        {10 * std::sin(2.0f), 5, 10 * std::cos(2.0f)}, 0.8f, {0, -1, 0});
    }
};

TEST_F(ParticleSceneTest, SkyBoxesBandAndParticles) {
    const float time = 2.0f, flash = 0.6f, swing = 0.4f;
    drawParticleScene(time, flash, swing);

    EXPECT_THAT(drawSummary(),
                ElementsAre("mainTarget sky.0 sceneQuad", "mainTarget torvik.1 base4",
                            "mainTarget torvik.1 base3", "mainTarget texture.6 fixedQuad",
                            "mainTarget partikkel.0 particles"));
    // A single clear of colour and depth to black, into mainTarget, before the draws.
    EXPECT_THAT(clears(), ElementsAre("mainTarget Clear(0, null, D3DCLEAR_TARGET|D3DCLEAR_ZBUFFER, "
                                      "0x00000000, 1, 0)"));
    const Camera expected = trackCamera();
    expectCamera(camera, expected);
    const D3DXMATRIX viewProjection = expected.viewProjectionMatrix();
    const std::vector<Event> drawn = draws();
    // Stop here if the count is wrong, because the draws are read by index below.
    ASSERT_EQ(drawn.size(), 5u);

    const Event& sky = drawn[0];
    expectStates(sky, flat());
    EXPECT_EQ(sky.value("alpha"), 1.0f);
    // The sky fills the screen through an 800 by 450 orthographic matrix.
    EXPECT_TRUE(near(sky.floats.at("matWorldViewProjection"), floats(orthoMatrix(800, 450))));
    EXPECT_EQ(sky.textures.at("tex0"), "grad2");

    // With swing 0.4, k is 1.0, so the base4 box gets the values -0.2, 0.4 and 3.4 and the base3
    // box gets -0.2, -1.4 and 1.4, each with 40 as its last argument.
    const float k = 2.5f * swing;
    struct Box {
        std::size_t draw;
        D3DXMATRIX world;
        const char* texture;
    };
    for (const Box& box : {Box{1, worldMatrix(0, 0, 0, k - 1.2f, 0.4f, 2.4f + k, 40), "base4"},
                           Box{2, worldMatrix(0, 0, 0, k - 1.2f, -0.4f - k, 1.4f, 40), "base3"}}) {
        SCOPED_TRACE(box.texture);
        const Event& event = drawn[box.draw];
        expectStates(event, flat());
        // The mesh's own placement comes first, then the box's world matrix, then the camera, in
        // row-vector D3DX order.
        EXPECT_TRUE(near(event.floats.at("matWorldViewProjection"),
                         floats(base2Placement() * box.world * viewProjection)));
        EXPECT_EQ(event.textures.at("tex0"), box.texture);
        // Both boxes are lit from the camera eye.
        EXPECT_TRUE(near(event.floats.at("LightPosition"), floats(expected.eye)));
        EXPECT_EQ(event.value("fade"), 3.0f);
    }

    const Event& band = drawn[3];
    expectStates(band, blended(D3DBLEND_ONE, D3DBLEND_INVDESTCOLOR));
    EXPECT_TRUE(near(band.floats.at("matWorldViewProjection"), floats(orthoMatrix(1024, 3072))));
    EXPECT_EQ(band.textures.at("tex0"), "grad2");
    // inv = 0.5 sin(time) - 0.5. At time 2 this is 0.5 x 0.909 - 0.5, about -0.045.
    EXPECT_NEAR(band.value("inv"), 0.5f * std::sin(time) - 0.5f, 1e-6f);
    EXPECT_EQ(band.value("fade"), -1.0f);

    const Event& stream = drawn[4];
    expectStates(stream, blended(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA));
    EXPECT_EQ(stream.textures.at("tex0"), "font");
    EXPECT_TRUE(near(stream.floats.at("matViewProjection"), floats(viewProjection)));
    EXPECT_TRUE(near(stream.floats.at("matView"), floats(expected.viewMatrix())));
    // The light positions below are fixed constants, so they are compared exactly.
    EXPECT_EQ(stream.value("FogEnd"), 35.0f);
    EXPECT_EQ(stream.value("alpha"), flash);
    EXPECT_EQ(stream.value("const_rot"), 1.0f);
    EXPECT_TRUE(near(stream.floats.at("CameraPosition"), floats(expected.eye)));
    const std::pair<const char*, std::vector<float>> lights[] = {
        {"Light1", {-150, 5, 10}}, {"Light2", {-50, 40, 0}}, {"Light3", {50, 8, 30}},
        {"Light4", {100, 15, 15}}, {"Light5", {150, 6, 3}},  {"Light6", {0, 19, 8}}};
    for (const auto& [name, position] : lights) {
        EXPECT_EQ(stream.floats.at(name), position) << name;
    }
    // Every parameter the scene set is one that its effect declares in testEffects.
    EXPECT_TRUE(unknownParameters().empty());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ParticleSceneTest, ParticlesFlowAlongXThroughTwoNoiseCurves) {
    // T = 3 x 2 + 2.5 x 0.4 = 7: the phase of particle i is 1.1 i + 49.
    drawParticleScene(2.0f, 0.6f, 0.4f);
    struct Expected {
        std::uint32_t index;
        float x;
    };
    // The expected x is 200 minus the phase reduced modulo 400. Particle 0 has phase 49, giving x
    // = 151. Particle 1000 has phase 1149, which is 349 after reduction, giving -149. Particle
    // 3999 has phase 4447.9, which is 47.9, giving 152.1.
    for (Expected e : {Expected{0, 151}, Expected{1, 149.9f}, Expected{1000, -149},
                       Expected{3999, 200 - (1.1f * 3999 + 49 - 400 * 11)}}) {
        SCOPED_TRACE(e.index);
        const Particle& particle = particles.items[e.index];
        EXPECT_NEAR(particle.position.x, e.x, 1e-3f);
        // The noise input starts at 63 and rises by 0.3 with each particle index.
        const float s = 0.3f * static_cast<float>(e.index) + 63.0f;
        EXPECT_FLOAT_EQ(particle.position.y, 60 * SmoothNoise(s, 10.1f, 1));
        EXPECT_FLOAT_EQ(particle.position.z, 60 * SmoothNoise(s, 10.1f, 43));
        EXPECT_EQ(particle.attributes.x, 4.0f);
        EXPECT_EQ(particle.attributes.y, 1.0f);
        // The size is 30 times the absolute value of an integer noise of 345 times the index,
        // which keeps it within the 0 to 30 range checked below.
        EXPECT_FLOAT_EQ(particle.attributes.z,
                        30 * std::fabs(IntegerNoise(static_cast<std::int32_t>(345 * e.index))));
    }
    // ASSERT stops at the first particle out of range, rather than reporting thousands of
    // failures.
    for (std::uint32_t i = 0; i < particles.count; ++i) {
        const Particle& particle = particles.items[i];
        ASSERT_GE(particle.position.x, -200.0f) << i;
        ASSERT_LE(particle.position.x, 200.0f) << i;
        ASSERT_GE(particle.attributes.z, 0.0f) << i;
        ASSERT_LE(particle.attributes.z, 30.0f) << i;
    }
    // The draw carries this frame's positions.
    const std::vector<std::uint8_t> bytes = recorder.bufferBytes(particles.vertexBuffer);
    ASSERT_EQ(bytes.size(), particles.count * 4 * sizeof(SpriteVertex));
    SpriteVertex last;
    // memcpy reads the vertex from the raw byte buffer without relying on its alignment.
    std::memcpy(&last, bytes.data() + bytes.size() - sizeof last, sizeof last);
    EXPECT_EQ(floats(last.centre), floats(particles.items[particles.count - 1].position));
}

TEST_F(ParticleSceneTest, AtTheStartTheFirstParticleEntersAtTheNoiseSeeds) {
    drawParticleScene(0.0f, 0.0f, 0.0f);
    const Particle& first = particles.items[0];
    // At time 0 the phase of particle 0 is 0, so it sits at the +200 end of the range.
    EXPECT_EQ(first.position.x, 200.0f);
    EXPECT_FLOAT_EQ(first.position.y, 60 * IntegerNoise(1));
    EXPECT_FLOAT_EQ(first.position.z, 60 * IntegerNoise(43));
    EXPECT_FLOAT_EQ(first.attributes.z, 30 * std::fabs(IntegerNoise(0)));
    // Both boxes unturned: only the placement of "base2" and the scale.
    const std::vector<Event> drawn = draws();
    ASSERT_EQ(drawn.size(), 5u);
    // With swing 0 the expected matrix has no turn: only the base2 placement and a scale of 40,
    // followed by the camera.
    const D3DXMATRIX unturned =
        base2Placement() * scaling(40, 40, 40) * trackCamera().viewProjectionMatrix();
    EXPECT_TRUE(near(drawn[1].floats.at("matWorldViewProjection"), floats(unturned)));
    EXPECT_TRUE(near(drawn[2].floats.at("matWorldViewProjection"), floats(unturned)));
}

TEST_F(ParticleSceneTest, BandInvSpansMinusOneToZero) {
    const float pi = 3.14159265f;
    // sin(1.5 pi) = -1 gives inv = -1, and sin(0.5 pi) = 1 gives inv = 0.
    for (auto [time, inv] : {std::pair{1.5f * pi, -1.0f}, std::pair{0.5f * pi, 0.0f}}) {
        // Drops the previous frame's events, so draws() holds only this frame.
        events.clear();
        drawParticleScene(time, 0, 0);
        ASSERT_EQ(draws().size(), 5u);
        EXPECT_NEAR(draws()[3].value("inv"), inv, 1e-6f) << time;
    }
}

TEST_F(ParticleSceneTest, AnUnbuiltParticleSystemIsNotDrawn) {
    // Once released, the particle system draws nothing, and the other four draws remain.
    particles.Release();
    drawParticleScene(1.0f, 0.5f, 0.0f);
    EXPECT_THAT(drawSummary(),
                ElementsAre("mainTarget sky.0 sceneQuad", "mainTarget torvik.1 base4",
                            "mainTarget torvik.1 base3", "mainTarget texture.6 fixedQuad"));
    // The scene still ends with the back buffer as its render target.
    EXPECT_EQ(recorder.renderTarget(), recorder.backBuffer());
}

} // namespace
} // namespace scene_test
