// Golden frames: one frame of each part, and one through a filter and an
// overlay, rendered with llvmpipe by the show's own start-up and frame code
// (the capture tool) from a copy of the data tree whose tracks hold fixed
// values, and compared with the reference PNGs in golden/ beside this file
// (the comparison and its tolerance: frame_image.h).
//
// Refreshing the references on purpose, after a change that is meant to
// alter how the show looks: run this program with ZESTRO_UPDATE_GOLDEN=1 in
// the environment, e.g.
//   ZESTRO_UPDATE_GOLDEN=1 build/tests/test_content_show --gtest_filter='EachPart/GoldenFrame.*'
// Every golden frame is then rendered and written over its reference instead
// of compared. Look at each new PNG before committing it.
//
// A frame that fails its comparison is written next to its scratch directory
// (in the temporary directory), with a picture of where it differs in red;
// the failure message gives both paths.
#include "golden_frames.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>

namespace {

using namespace show_capture;
using golden::Frame;
using golden::GoldenCase;

bool updatingReferences() {
    const char* update = std::getenv("ZESTRO_UPDATE_GOLDEN");
    return update && std::string(update) == "1";
}

struct Rendered {
    Frame frame;
    fs::path keptFrame, keptDifference; // where a failing frame goes
};

// Each golden frame is rendered once per run and shared by the tests.
const Rendered& rendered(const GoldenCase& c) {
    static std::map<std::string, Rendered> cache;
    auto found = cache.find(c.name);
    if (found == cache.end()) {
        DataCopy copy(c.name);
        copy.writeTracks(golden::tracksOf(c));
        Rendered result{copy.render(golden::frameTime), copy.scratch().beside("_rendered.png"),
                        copy.scratch().beside("_difference.png")};
        found = cache.emplace(c.name, std::move(result)).first;
    }
    return found->second;
}

class GoldenFrame : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenFrame, MatchesItsReference) {
    const GoldenCase& c = GetParam();
    const Rendered& result = rendered(c);
    ASSERT_FALSE(result.frame.empty()) << "no frame rendered";
    const fs::path reference = golden::referencePath(c.name);
    if (updatingReferences()) {
        fs::create_directories(reference.parent_path());
        ASSERT_TRUE(golden::writePng(reference.string(), result.frame)) << reference;
        std::printf("wrote %s\n", reference.c_str());
        return;
    }
    const Frame expected = golden::readPng(reference.string());
    ASSERT_FALSE(expected.empty())
        << "no reference " << reference << "; render it with ZESTRO_UPDATE_GOLDEN=1";
    const golden::Comparison comparison = golden::compareFrames(result.frame, expected);
    if (!comparison.passes({})) {
        golden::writePng(result.keptFrame.string(), result.frame);
        if (comparison.sameSize) {
            golden::writePng(result.keptDifference.string(), comparison.picture);
        }
        ADD_FAILURE() << c.name << " does not match " << reference << ": " << comparison.describe()
                      << "\n  rendered:   " << result.keptFrame
                      << "\n  difference: " << result.keptDifference;
    }
}

INSTANTIATE_TEST_SUITE_P(EachPart, GoldenFrame, ::testing::ValuesIn(golden::goldenCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The effect text with `states` assigned at the start of pass `pass` (counted
// from 0 in the order the passes stand); an empty text, after a failure has
// been recorded, when there is no such pass.
std::string withPassStates(const std::string& effect, int pass, const std::string& states) {
    std::istringstream lines(effect);
    std::string line, result;
    int seen = 0;
    bool changed = false;
    while (std::getline(lines, line)) {
        const std::size_t first = line.find_first_not_of(" \t");
        if (!changed && first != std::string::npos && line.compare(first, 5, "pass ") == 0 &&
            seen++ == pass) {
            const std::size_t brace = line.find('{', first);
            if (brace != std::string::npos) {
                line.insert(brace + 1, " " + states);
                changed = true;
            }
        }
        result += line + "\n";
    }
    if (!changed) {
        ADD_FAILURE() << "no pass " << pass << " standing on a line of its own";
        return {};
    }
    return result;
}

// A fault put into the show from outside: another picture in a texture's
// place, a pass that draws nothing or blends otherwise (render states the
// effect's pass sets win over the scene's), or a step turned off by a track.
struct Fault {
    const char* name;
    const char* goldenFrame;
    show_capture::TrackValues tracks;
    std::function<void(const DataCopy&)> apply;
};

std::function<void(const DataCopy&)> swapFile(std::string path, std::string replacement) {
    return [=](const DataCopy& copy) { copy.replaceWith(path, replacement); };
}

std::function<void(const DataCopy&)> passStates(std::string effect, int pass, std::string states) {
    return [=](const DataCopy& copy) {
        copy.rewrite(effect, withPassStates(readText(dataDir / effect), pass, states));
    };
}

const char* const textureEffect = "DefaultShaders/texture.fx";
const char* const noColour = "ColorWriteEnable = 0;";

const Fault faults[] = {
    // Wrong textures.
    {"BoxSkinSwapped",
     "boxes",
     {},
     swapFile("vellumir/meshes/base3.png", "vellumir/meshes/base4.png")},
    {"CreditsPictureSwapped",
     "credits",
     {},
     swapFile("vellumir/textures/orvek.png", "vellumir/textures/corvanel.png")},
    {"SkyTextureSwapped",
     "lit_sphere",
     {},
     swapFile("vellumir/textures/lightmap.png", "vellumir/textures/gradient.png")},
    // Missing passes.
    {"LogoPassMissing", "boxes", {}, passStates(textureEffect, 3, noColour)},
    {"TerrainPassMissing", "bump_grid", {}, passStates("vellumir/shaders/bumpgrid.fx", 0, noColour)},
    {"GlowFilterMissing", "boxes_glow_overlay1", {{"0_filter", 0}}, {}},
    {"OverlayMissing", "boxes_glow_overlay1", {{"0_gradient", 0}}, {}},
    // Wrong blends.
    {"LogoAddedInsteadOfMultiplied",
     "boxes",
     {},
     passStates(textureEffect, 3, "AlphaBlendEnable = true; SrcBlend = One; DestBlend = One;")},
    {"SphereLaidOverInsteadOfAdded",
     "lit_sphere",
     {},
     passStates("vellumir/shaders/colordiffuse.fx", 0, "AlphaBlendEnable = false;")},
    {"ParticlesAddedInsteadOfBlended",
     "particles",
     {},
     passStates("vellumir/shaders/particle.fx", 0, "SrcBlend = One; DestBlend = One;")},
};

void PrintTo(const Fault& fault, std::ostream* out) {
    *out << fault.name;
}

class BrokenShow : public ::testing::TestWithParam<Fault> {};

// Each fault, rendered, fails the comparison with the frame rendered without
// it in the same run (so this holds whatever the references are).
TEST_P(BrokenShow, FailsTheComparison) {
    const Fault& fault = GetParam();
    const GoldenCase& c = golden::goldenCase(fault.goldenFrame);
    const Rendered& good = rendered(c);
    ASSERT_FALSE(good.frame.empty());

    DataCopy copy(std::string("fault_") + fault.name);
    copy.writeTracks(golden::tracksOf(c, fault.tracks));
    if (fault.apply) {
        fault.apply(copy);
    }
    const Frame broken = copy.render(golden::frameTime);
    ASSERT_FALSE(broken.empty());
    const golden::Comparison comparison = golden::compareFrames(broken, good.frame);
    EXPECT_FALSE(comparison.passes({})) << comparison.describe();
}

INSTANTIATE_TEST_SUITE_P(Faults, BrokenShow, ::testing::ValuesIn(faults),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
