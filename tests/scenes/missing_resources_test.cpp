// Each scene looks its effects, textures and meshes up by name every time: a
// missing one is reported, the step that needed it is left out and the rest
// of the frame is drawn.
#include "scenes/scene_fixture.h"

#include "resources/texture_stack.h"
#include "scenes/scenes.h"

#include <functional>

namespace scene_test {
namespace {

// Which registry a case removes its name from.
enum class Kind { effect, texture, mesh };

struct MissingCase {
    const char* scene;
    Kind kind;
    const char* name;
    // Draws one scene with fixed arguments.
    std::function<void()> run;
    std::vector<std::string> drawn; // summaries of the draws left
    int reports;                    // "No Match" boxes for the name
};

void PrintTo(const MissingCase& c, std::ostream* out) {
    *out << c.scene << " without " << c.name;
}

class MissingResource : public SceneFixture, public ::testing::WithParamInterface<MissingCase> {};

// Only the draws that need the removed resource drop out, and the rest keep their order.
TEST_P(MissingResource, IsReportedAndOnlyItsStepIsLeftOut) {
    const MissingCase& c = GetParam();
    switch (c.kind) {
    case Kind::effect:
        remove(sceneEffects, c.name);
        break;
    case Kind::texture:
        remove(textures, c.name);
        break;
    case Kind::mesh:
        remove(meshes, c.name);
        break;
    }
    c.run();
    EXPECT_EQ(drawSummary(), c.drawn);
    // Each failed lookup shows one "No Match: name" box, so the count gives how many lookups of
    // that name failed.
    EXPECT_EQ(boxes, std::vector<std::string>(static_cast<std::size_t>(c.reports),
                                              std::string("No Match: ") + c.name));
    // The frame goes on: every scene begun is ended and the back buffer is
    // the target again.
    EXPECT_EQ(recorder.only({"BeginScene"}).size(), recorder.only({"EndScene"}).size());
    EXPECT_EQ(recorder.renderTarget(), recorder.backBuffer());
}

// The same seven composite draws as in the boxes scene test.
const std::vector<std::string> composite = {
    "secondTarget torvik.0 base3", "secondTarget torvik.0 base4", "secondTarget torvik.0 base4",
    "secondTarget torvik.1 base3", "secondTarget torvik.0 base4", "secondTarget torvik.1 base4",
    "secondTarget torvik.1 base3"};

// Returns first followed by then, taking both by value.
std::vector<std::string> with(std::vector<std::string> first, std::vector<std::string> then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

// Overlay alphas of 50 stay below 100 and present is true, so every step of the boxes scene draws.
void boxesScene() {
    drawBoxesScene(1, 0.5f, 1, 1, 0, 1, 0.4f, 0.01f, 50, 50, true);
}
void bumpGridScene() {
    drawBumpGridScene(1, 1);
}
void particleScene() {
    drawParticleScene(1, 0.5f, 0);
}
void creditsScene() {
    // At time 0.35, ten times the time is 3.5, which picks the picture "of".
    drawCreditsScene(0.35f, 1); // the picture "of"
}
void litSphereScene() {
    drawLitSphereScene(1);
}

// Without torvik, all seven composite draws vanish with one report each. Without the base4 mesh,
// its four composite draws go with a single report. Without the base3 texture, only the two
// torvik.1 base3 draws go. The bump grid's box draw, summarised as base4, needs the base2 mesh.
// Removing googly gives two reports.
const MissingCase cases[] = {
    {"boxes", Kind::texture, "logo", boxesScene,
     with(composite, {"mainTarget texture.5 waveGrid", "mainTarget texture.3 sceneQuad"}), 1},
    {"boxes",
     Kind::effect,
     "torvik",
     boxesScene,
     {"mainTarget texture.5 waveGrid", "mainTarget texture.3 sceneQuad",
      "mainTarget texture.3 sceneQuad"},
     7},
    {"boxes",
     Kind::mesh,
     "base4",
     boxesScene,
     {"secondTarget torvik.0 base3", "secondTarget torvik.1 base3", "secondTarget torvik.1 base3",
      "mainTarget texture.5 waveGrid", "mainTarget texture.3 sceneQuad",
      "mainTarget texture.3 sceneQuad"},
     1},
    {"boxes",
     Kind::texture,
     "base3",
     boxesScene,
     {"secondTarget torvik.0 base3", "secondTarget torvik.0 base4", "secondTarget torvik.0 base4",
      "secondTarget torvik.0 base4", "secondTarget torvik.1 base4", "mainTarget texture.5 waveGrid",
      "mainTarget texture.3 sceneQuad", "mainTarget texture.3 sceneQuad"},
     1},
    {"boxes", Kind::effect, "texture", boxesScene, composite, 3},
    {"bump grid", Kind::mesh, "base2", bumpGridScene,
     with(composite, {"mainTarget texture.6 renderQuad", "mainTarget bumpgrid.0 tileGrid"}), 1},
    {"bump grid", Kind::effect, "bumpgrid", bumpGridScene,
     with(composite, {"mainTarget torvik.1 base4", "mainTarget texture.6 renderQuad"}), 1},
    {"bump grid", Kind::texture, "grad4", bumpGridScene,
     with(composite, {"mainTarget torvik.1 base4", "mainTarget bumpgrid.0 tileGrid"}), 1},
    {"particles",
     Kind::effect,
     "sky",
     particleScene,
     {"mainTarget torvik.1 base4", "mainTarget torvik.1 base3", "mainTarget texture.6 fixedQuad",
      "mainTarget partikkel.0 particles"},
     1},
    {"particles",
     Kind::texture,
     "grad2",
     particleScene,
     {"mainTarget torvik.1 base4", "mainTarget torvik.1 base3", "mainTarget partikkel.0 particles"},
     2},
    {"particles",
     Kind::texture,
     "font",
     particleScene,
     {"mainTarget sky.0 sceneQuad", "mainTarget torvik.1 base4", "mainTarget torvik.1 base3",
      "mainTarget texture.6 fixedQuad"},
     1},
    {"particles",
     Kind::mesh,
     "base3",
     particleScene,
     {"mainTarget sky.0 sceneQuad", "mainTarget torvik.1 base4", "mainTarget texture.6 fixedQuad",
      "mainTarget partikkel.0 particles"},
     1},
    {"credits", Kind::texture, "of", creditsScene, {"mainTarget colordiffuse.0 googly"}, 1},
    {"credits", Kind::mesh, "googly", creditsScene, {"mainTarget texture.3 sceneQuad"}, 2},
    {"credits", Kind::effect, "colordiffuse", creditsScene, {"mainTarget texture.3 sceneQuad"}, 1},
    {"lit sphere",
     Kind::texture,
     "lightmap",
     litSphereScene,
     {"mainTarget colordiffuse.0 fucksphere"},
     1},
    {"lit sphere", Kind::mesh, "fucksphere", litSphereScene, {"mainTarget sky.0 sky"}, 1},
};

INSTANTIATE_TEST_SUITE_P(Scenes, MissingResource, ::testing::ValuesIn(cases));

} // namespace
} // namespace scene_test
