// The main loop's part table reaches the scenes: each value of "0_part"
// draws its scene with the track values as arguments; any other value
// clears mainTarget to green.
#include "scenes/scene_fixture.h"

#include "app/main_loop.h"
#include "sync/track.h"

#include <array>
#include <optional>

namespace scene_test {
namespace {

// Holds one Track per name in showTrackNames, in that order, plus a parallel array of pointers for
// runPart, which takes the tracks as an array of Track pointers.
class Tracks {
  public:
    // Points each pointers[i] at tracks[i], so index i means the same track in both arrays.
    Tracks() {
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            pointers[i] = &tracks[i];
        }
    }
    // Finds a track by linear search over showTrackNames. An unknown name throws
    // std::invalid_argument carrying the name, so a misspelt track fails the test instead of
    // setting another track.
    Track& operator[](const std::string& name) {
        for (int i = 0; i < showTrackCount; ++i) {
            if (name == showTrackNames[i]) {
                return tracks[static_cast<std::size_t>(i)];
            }
        }
        throw std::invalid_argument(name);
    }
    // Sets a single key at row 0, the row that runPart is given below.
    void set(const std::string& name, float value) { (*this)[name].setKey(0, TrackKey{value}); }

    std::array<Track, showTrackCount> tracks;
    std::array<Track*, showTrackCount> pointers;
};

// One effect parameter to check: the index into draws(), the parameter name, and its expected
// first float.
struct Parameter {
    std::size_t draw;
    const char* name;
    float value;
};

// drawn is the whole expected drawSummary(), in order. cleared is compared only when it is
// non-empty.
struct PartCase {
    float part;
    std::vector<std::string> drawn;
    std::optional<Parameter> parameter; // one argument, seen where it lands
    std::vector<std::string> cleared;
};

// gtest uses this to describe a failing case, so a failure shows only the part value.
void PrintTo(const PartCase& c, std::ostream* out) {
    *out << "part " << c.part;
}

class PartTable : public SceneFixture, public ::testing::WithParamInterface<PartCase> {};

TEST_P(PartTable, DrawsTheSceneOfThePart) {
    const PartCase& c = GetParam();
    Tracks tracks;
    tracks.set("0_part", c.part);
    // The flash value 0.3 comes back as "inv" in part 1 and as "alpha" in part 3.
    tracks.set("0_flash", 0.3f);
    tracks.set("2_st1", 1.5f);
    tracks.set("2_st5", 150.0f); // no logo
    tracks.set("2_st6", 20.0f);
    // The value 0.8 comes back as "alpha" on the second draw of part 4.
    tracks.set("3_smile", 0.8f);
    // As the main loop reads it: truncated toward zero.
    runPart(static_cast<int>(tracks["0_part"].getValue(0)), 1.25f, 0, tracks.pointers.data());

    // Both the order and the count of draws count, not only which draws happen.
    EXPECT_EQ(drawSummary(), c.drawn);
    if (c.parameter) {
        // Check the index first, so that a short draw list stops the test before draws() is
        // indexed out of range.
        ASSERT_GT(draws().size(), c.parameter->draw);
        EXPECT_FLOAT_EQ(draws()[c.parameter->draw].value(c.parameter->name), c.parameter->value);
    }
    // Parts that draw list no clears, so their clears are left unchecked.
    if (!c.cleared.empty()) {
        EXPECT_EQ(clears(), c.cleared);
    }
    // No lookup in any part reports a miss.
    EXPECT_TRUE(boxes.empty());
}

// The seven stencil-composite draws into secondTarget that begin parts 1 and 2, in the same order
// as the draws in stencil_composite_test.
const std::vector<std::string> composite = {
    "secondTarget torvik.0 base3", "secondTarget torvik.0 base4", "secondTarget torvik.0 base4",
    "secondTarget torvik.1 base3", "secondTarget torvik.0 base4", "secondTarget torvik.1 base4",
    "secondTarget torvik.1 base3"};

// first is taken by value, so the shared lists such as composite stay unchanged.
std::vector<std::string> with(std::vector<std::string> first, std::vector<std::string> then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

const std::vector<std::string> litSphere = {"mainTarget sky.0 sky",
                                            "mainTarget colordiffuse.0 fucksphere"};
const std::vector<std::string> green = {
    "mainTarget Clear(0, null, D3DCLEAR_TARGET, 0x0000ff00, 1, 0)"};

// The part value is truncated toward zero before runPart sees it. So 5.99 becomes 5 and draws
// litSphere, -0.7 becomes 0, and 0, 6 and -3 all fall outside 1 to 5 and clear to green.
const PartCase partCases[] = {
    {1,
     with(composite, {"mainTarget texture.5 waveGrid", "mainTarget texture.3 sceneQuad"}),
     Parameter{7, "inv", 0.3f},
     {}},
    {2,
     with(composite, {"mainTarget torvik.1 base4", "mainTarget texture.6 renderQuad",
                      "mainTarget bumpgrid.0 tileGrid"}),
     Parameter{3, "fade", 1.0f},
     {}},
    {3,
     {"mainTarget sky.0 sceneQuad", "mainTarget torvik.1 base4", "mainTarget torvik.1 base3",
      "mainTarget texture.6 fixedQuad", "mainTarget partikkel.0 particles"},
     Parameter{4, "alpha", 0.3f},
     {}},
    {4,
     {"mainTarget colordiffuse.0 googly", "mainTarget texture.3 sceneQuad"},
     Parameter{1, "alpha", 0.8f},
     {}},
    {5, litSphere, std::nullopt, {}},
    {5.99f, litSphere, std::nullopt, {}},
    {0, {}, std::nullopt, green},
    {-0.7f, {}, std::nullopt, green},
    {6, {}, std::nullopt, green},
    {-3, {}, std::nullopt, green},
};

// One test instance per entry of partCases.
INSTANTIATE_TEST_SUITE_P(Values, PartTable, ::testing::ValuesIn(partCases));

} // namespace
} // namespace scene_test
