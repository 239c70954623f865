// The stencil composite against the recording device: the render states in
// force at each of its draws, the draws themselves, and the state it leaves.
#include "scenes/scene_fixture.h"
#include "scenes/stencil_composite.h"

#include "resources/texture_stack.h"

#include <gmock/gmock.h>

#include <functional>

namespace scene_test {
namespace {

using ::testing::ElementsAre;

// Runs the stencil composite into secondTarget from a device left in unrelated states, and
// compares each draw with a table of the states it needs.
class StencilCompositeTest : public SceneFixture {
  public:
    void SetUp() override {
        SceneFixture::SetUp();
        // The eye (3, 40, -90) comes back as LightPosition in the lit passes.
        camera.setCamera(3, 40, -90, 1, 2, 3, 0.9f);
        // Values the composite must not rely on.
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
        // A partial colour write mask, so a draw that relies on this value instead of setting its
        // own mask shows up as wrong.
        device->SetRenderState(D3DRS_COLORWRITEENABLE, 0x5);
        device->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_INVERT);
        device->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_INVERT);
        device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INVERT);
        device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_NEVER);
        device->SetRenderState(D3DRS_STENCILREF, 9);
        // Clears after the state changes, so that neither events nor the call log include them.
        events.clear();
        recorder.calls.clear();
    }

    // Into secondTarget, whose depth surface has stencil bits.
    void compose(Mesh* a, IDirect3DTexture9* textureA, Mesh* b, IDirect3DTexture9* textureB) {
        // secondTarget.begin and secondTarget.end bracket the draws, so the draws land in
        // secondTarget. A is scaled by 1.5 and B by 2.5, and the lit passes get fade 0.75.
        secondTarget.begin();
        drawStencilComposite(a, textureA, 1.5f, b, textureB, 2.5f, 0.75f);
        secondTarget.end();
    }
    void compose() {
        // base3 serves as A and base4 as B throughout these tests.
        compose(meshes.find("base3"), textures.find("base3"), meshes.find("base4"),
                textures.find("base4"));
    }
};

// The states each step sets, and whether it then draws.
struct Step {
    // States set by this step. They add to those of the earlier steps rather than replacing them.
    States states;
    std::string draw; // "effect.pass mesh", or "" for none
};

// Seven drawing steps between a setup step and a closing step, neither of which draws. Each draw
// is checked against all states set by its own step and every earlier step.
const Step steps[] = {
    {{{D3DRS_ALPHABLENDENABLE, FALSE}, {D3DRS_CULLMODE, D3DCULL_CCW}, {D3DRS_ZENABLE, D3DZB_TRUE}},
     ""},
    {{{D3DRS_ZENABLE, D3DZB_TRUE},
      {D3DRS_ZWRITEENABLE, TRUE},
      {D3DRS_ZFUNC, D3DCMP_LESS},
      {D3DRS_COLORWRITEENABLE, 0}},
     "torvik.0 base3"},
    {{{D3DRS_STENCILENABLE, TRUE},
      {D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP},
      {D3DRS_STENCILPASS, D3DSTENCILOP_INCR},
      {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
      {D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP},
      {D3DRS_STENCILREF, 0},
      {D3DRS_CULLMODE, D3DCULL_CCW},
      {D3DRS_ZWRITEENABLE, FALSE}},
     "torvik.0 base4"},
    {{{D3DRS_STENCILENABLE, TRUE},
      {D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP},
      {D3DRS_STENCILPASS, D3DSTENCILOP_DECRSAT},
      {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
      {D3DRS_STENCILREF, 0},
      {D3DRS_CULLMODE, D3DCULL_CW}},
     "torvik.0 base4"},
    {{{D3DRS_COLORWRITEENABLE, 0xF},
      {D3DRS_ZFUNC, D3DCMP_EQUAL},
      {D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP},
      {D3DRS_STENCILPASS, D3DSTENCILOP_INCR},
      {D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP},
      {D3DRS_STENCILFUNC, D3DCMP_NOTEQUAL},
      {D3DRS_STENCILREF, 0},
      {D3DRS_CULLMODE, D3DCULL_CCW}},
     "torvik.1 base3"},
    {{{D3DRS_COLORWRITEENABLE, 0},
      {D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP},
      {D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE},
      {D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP},
      {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
      {D3DRS_ZFUNC, D3DCMP_GREATER},
      {D3DRS_ZWRITEENABLE, FALSE},
      {D3DRS_STENCILREF, 3},
      {D3DRS_CULLMODE, D3DCULL_CCW}},
     "torvik.0 base4"},
    {{{D3DRS_ZENABLE, D3DZB_TRUE},
      {D3DRS_ZWRITEENABLE, TRUE},
      {D3DRS_ZFUNC, D3DCMP_LESS},
      {D3DRS_COLORWRITEENABLE, 0xF},
      {D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP},
      {D3DRS_STENCILPASS, D3DSTENCILOP_KEEP},
      {D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP},
      {D3DRS_STENCILFUNC, D3DCMP_EQUAL},
      {D3DRS_STENCILREF, 3},
      {D3DRS_CULLMODE, D3DCULL_CCW}},
     "torvik.1 base4"},
    {{{D3DRS_ZWRITEENABLE, TRUE},
      {D3DRS_ZENABLE, D3DZB_TRUE},
      {D3DRS_ZFUNC, D3DCMP_LESS},
      {D3DRS_COLORWRITEENABLE, 0xF},
      {D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP},
      {D3DRS_STENCILPASS, D3DSTENCILOP_KEEP},
      {D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP},
      {D3DRS_STENCILFUNC, D3DCMP_EQUAL},
      {D3DRS_STENCILREF, 3},
      {D3DRS_CULLMODE, D3DCULL_CCW}},
     "torvik.1 base3"},
    {{{D3DRS_ZFUNC, D3DCMP_LESS},
      {D3DRS_ZWRITEENABLE, TRUE},
      {D3DRS_COLORWRITEENABLE, 0xF},
      {D3DRS_STENCILENABLE, FALSE}},
     ""},
};

// What every run leaves, whatever it drew.
const States stateAfter = {
    {D3DRS_ALPHABLENDENABLE, FALSE}, {D3DRS_STENCILENABLE, FALSE}, {D3DRS_COLORWRITEENABLE, 0xF},
    {D3DRS_ZENABLE, D3DZB_TRUE},     {D3DRS_ZWRITEENABLE, TRUE},   {D3DRS_ZFUNC, D3DCMP_LESS},
    {D3DRS_CULLMODE, D3DCULL_CCW},
};

TEST_F(StencilCompositeTest, EachDrawRunsUnderTheStatesOfItsStep) {
    compose();
    const std::vector<Event> drawn = draws();
    // Accumulates the states across steps, since a later step leaves the states of earlier steps
    // in force unless it sets them again.
    std::map<D3DRENDERSTATETYPE, DWORD> expected;
    std::size_t next = 0;
    for (std::size_t s = 0; s < std::size(steps); ++s) {
        for (auto [state, value] : steps[s].states) {
            expected[state] = value;
        }
        if (steps[s].draw.empty()) {
            continue;
        }
        SCOPED_TRACE("step " + std::to_string(s));
        // A missing draw stops the test here, before drawn is indexed.
        ASSERT_LT(next, drawn.size());
        const Event& event = drawn[next++];
        EXPECT_EQ(event.effect + " " + event.geometry, steps[s].draw);
        for (auto [state, value] : expected) {
            EXPECT_EQ(event.states.at(state), value) << "render state " << state;
        }
    }
    // Every recorded draw matched a step, so the composite made no extra draws.
    EXPECT_EQ(next, drawn.size());
    for (auto [state, value] : stateAfter) {
        EXPECT_EQ(recorder.renderState(state), value) << "render state " << state;
    }
}

TEST_F(StencilCompositeTest, DepthIsClearedOnceBetweenTheMarkingAndTheFinalDraws) {
    compose();
    std::vector<std::string> order;
    for (const Event& event : events) {
        order.push_back(event.call);
    }
    // Five draws, one depth-only clear, then the last two draws.
    EXPECT_THAT(order,
                ElementsAre("draw", "draw", "draw", "draw", "draw",
                            "Clear(0, null, D3DCLEAR_ZBUFFER, 0x00000000, 1, 0)", "draw", "draw"));
    // The stencil is never written through a mask nor cleared.
    for (const std::string& line : recorder.only({"SetRenderState"})) {
        EXPECT_EQ(line.find("STENCILMASK"), std::string::npos) << line;
        EXPECT_EQ(line.find("STENCILWRITEMASK"), std::string::npos) << line;
    }
}

TEST_F(StencilCompositeTest, DepthPassesAreScaledAndLitPassesLitFromTheEye) {
    compose();
    const std::vector<Event> drawn = draws();
    ASSERT_EQ(drawn.size(), 7u);
    const D3DXMATRIX viewProjection = camera.viewProjectionMatrix();
    // Draws 0, 3 and 6 are of base3 and are scaled by 1.5. Draws 1, 2, 4 and 5 are of base4 and
    // are scaled by 2.5.
    const std::size_t scaledByA[] = {0, 3, 6}, scaledByB[] = {1, 2, 4, 5};
    for (std::size_t i : scaledByA) {
        EXPECT_TRUE(near(drawn[i].floats.at("matWorldViewProjection"),
                         floats(scaling(1.5f, 1.5f, 1.5f) * viewProjection)))
            << "draw " << i;
    }
    for (std::size_t i : scaledByB) {
        EXPECT_TRUE(near(drawn[i].floats.at("matWorldViewProjection"),
                         floats(scaling(2.5f, 2.5f, 2.5f) * viewProjection)))
            << "draw " << i;
    }
    // The lit passes set texture, light and fade; the depth passes only the
    // matrix, so the recorder still holds the effect's defaults there.
    EXPECT_EQ(drawn[0].textures.at("tex0"), "null");
    // The default value of fade is 0.
    EXPECT_EQ(drawn[0].value("fade"), 0.0f);
    struct Lit {
        std::size_t draw;
        const char* texture;
    };
    // Draws 3, 5 and 6 are the torvik.1 passes.
    for (Lit lit : {Lit{3, "base3"}, Lit{5, "base4"}, Lit{6, "base3"}}) {
        SCOPED_TRACE(lit.draw);
        EXPECT_EQ(drawn[lit.draw].textures.at("tex0"), lit.texture);
        EXPECT_EQ(drawn[lit.draw].floats.at("LightPosition"), floats(D3DXVECTOR3(3, 40, -90)));
        EXPECT_EQ(drawn[lit.draw].value("fade"), 0.75f);
    }
    EXPECT_TRUE(unknownParameters().empty());
    EXPECT_TRUE(boxes.empty());
}

// run draws with some input missing. drawn lists the expected "effect.pass mesh" strings, and
// boxes lists the expected messages.
struct MissingCase {
    const char* name;
    std::function<void(StencilCompositeTest&, Mesh& empty)> run;
    std::vector<std::string> drawn;
    std::vector<std::string> boxes;
};

void PrintTo(const MissingCase& c, std::ostream* out) {
    *out << c.name;
}

// empty is a member, so it outlives the run callback that draws it.
class StencilCompositeMissing : public StencilCompositeTest,
                                public ::testing::WithParamInterface<MissingCase> {
  public:
    Mesh empty;
};

// Whatever is missing, the composite still leaves the states listed in stateAfter.
TEST_P(StencilCompositeMissing, LeavesOutItsDrawsButNotTheStates) {
    GetParam().run(*this, empty);
    std::vector<std::string> drawn;
    for (const Event& event : draws()) {
        drawn.push_back(event.effect + " " + event.geometry);
    }
    EXPECT_EQ(drawn, GetParam().drawn);
    EXPECT_EQ(boxes, GetParam().boxes);
    for (auto [state, value] : stateAfter) {
        EXPECT_EQ(recorder.renderState(state), value) << "render state " << state;
    }
}

// A missing mesh A keeps only the four base4 draws, and a missing mesh B keeps the three base3
// draws. Without textures only the first three draws remain. Empty meshes draw nothing, and a
// missing effect gives one "No Match: torvik" message for each of the seven draws.
const MissingCase missingCases[] = {
    {"mesh A missing",
     [](StencilCompositeTest& t, Mesh&) {
         t.compose(nullptr, textures.find("base3"), meshes.find("base4"), textures.find("base4"));
     },
     {"torvik.0 base4", "torvik.0 base4", "torvik.0 base4", "torvik.1 base4"},
     {}},
    {"mesh B missing",
     [](StencilCompositeTest& t, Mesh&) {
         t.compose(meshes.find("base3"), textures.find("base3"), nullptr, textures.find("base4"));
     },
     {"torvik.0 base3", "torvik.1 base3", "torvik.1 base3"},
     {}},
    {"textures missing",
     [](StencilCompositeTest& t, Mesh&) {
         t.compose(meshes.find("base3"), nullptr, meshes.find("base4"), nullptr);
     },
     {"torvik.0 base3", "torvik.0 base4", "torvik.0 base4"},
     {}},
    {"meshes without geometry",
     [](StencilCompositeTest& t, Mesh& empty) {
         t.compose(&empty, textures.find("base3"), &empty, textures.find("base4"));
     },
     {},
     {}},
    {"effect missing",
     [](StencilCompositeTest& t, Mesh&) {
         // Removing the effect makes each effect lookup in the composite report a miss.
         StencilCompositeTest::remove(sceneEffects, "torvik");
         t.compose();
     },
     {},
     std::vector<std::string>(7, "No Match: torvik")},
};

// One test instance per entry of missingCases, named through PrintTo.
INSTANTIATE_TEST_SUITE_P(Cases, StencilCompositeMissing, ::testing::ValuesIn(missingCases));

} // namespace
} // namespace scene_test
