// The comparison of golden frames, tried on the references themselves: what a
// broken show would do to them (turned upside down, a surface with the wrong
// picture, a wrong blend) must fail; what another rasteriser does (edges a
// pixel over, rounding in the last bits, a few stray pixels) must pass.
#include "golden_frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

using golden::Frame;

Frame reference(const std::string& name) {
    const std::filesystem::path path = golden::referencePath(name);
    Frame frame = golden::readPng(path.string());
    EXPECT_FALSE(frame.empty()) << "no reference " << path;
    return frame;
}

using Change = std::function<Frame(const Frame& frame, const std::string& name)>;

// Applies `change` to every pixel of `frame`, channel by channel.
Frame eachChannel(Frame frame, const std::function<int(int value, std::size_t index)>& change) {
    for (std::size_t i = 0; i < frame.rgb.size(); ++i) {
        frame.rgb[i] = static_cast<std::uint8_t>(std::clamp(change(frame.rgb[i], i), 0, 255));
    }
    return frame;
}

struct Box {
    int x0, y0, x1, y1;
};

// The middle of the frame, a quarter of its width and of its height: where
// every golden frame has its main object.
Box middle(const Frame& frame) {
    return {frame.width * 3 / 8, frame.height * 3 / 8, frame.width * 5 / 8, frame.height * 5 / 8};
}

Frame upsideDown(const Frame& frame, const std::string&) {
    Frame result = frame;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            std::copy_n(frame.at(x, frame.height - 1 - y), 3, result.at(x, y));
        }
    }
    return result;
}

// The middle showing its own content turned half round, as a surface whose
// picture is mapped the wrong way round: the same colours, in other places.
Frame middleTurned(const Frame& frame, const std::string&) {
    Frame result = frame;
    const Box box = middle(frame);
    for (int y = box.y0; y < box.y1; ++y) {
        for (int x = box.x0; x < box.x1; ++x) {
            std::copy_n(frame.at(box.x1 - 1 - (x - box.x0), box.y1 - 1 - (y - box.y0)), 3,
                        result.at(x, y));
        }
    }
    return result;
}

// The middle showing what another golden frame has there, as a surface with
// another texture.
Frame middleFromAnotherFrame(const Frame& frame, const std::string& name) {
    std::size_t index = 0;
    while (golden::goldenCases[index].name != name) {
        ++index;
    }
    // Two along, so that no frame takes the content of its own filtered twin.
    const Frame other =
        reference(golden::goldenCases[(index + 2) % golden::goldenCases.size()].name);
    Frame result = frame;
    const Box box = middle(frame);
    for (int y = box.y0; y < box.y1; ++y) {
        for (int x = box.x0; x < box.x1; ++x) {
            std::copy_n(other.at(x, y), 3, result.at(x, y));
        }
    }
    return result;
}

// A faint layer added where it should have been blended away: a fifth of
// white over everything.
Frame washedWithWhite(const Frame& frame, const std::string&) {
    return eachChannel(frame, [](int v, std::size_t) { return v + (255 - v) / 5; });
}

// A layer multiplied in where it should have been added: every colour at
// four fifths.
Frame darkenedByAFifth(const Frame& frame, const std::string&) {
    return eachChannel(frame, [](int v, std::size_t) { return v * 4 / 5; });
}

// Every edge a pixel to the left, as a rasteriser that rounds the other way.
Frame onePixelOver(const Frame& frame, const std::string&) {
    Frame result = frame;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x + 1 < frame.width; ++x) {
            std::copy_n(frame.at(x + 1, y), 3, result.at(x, y));
        }
    }
    return result;
}

// Rounding in the last bits: every channel off by up to 2.
Frame lastBitsRounded(const Frame& frame, const std::string&) {
    return eachChannel(frame, [](int v, std::size_t i) { return v + static_cast<int>(i % 5) - 2; });
}

// One pixel in 400 turned to its negative, as stray pixels at seams.
Frame strayPixels(const Frame& frame, const std::string&) {
    return eachChannel(frame,
                       [](int v, std::size_t i) { return (i / 3) % 400 == 0 ? 255 - v : v; });
}

struct Case {
    const char* name;
    Change change;
    bool passes;
};

const Case cases[] = {
    {"UpsideDown", upsideDown, false},
    {"MiddleTurned", middleTurned, false},
    {"MiddleFromAnotherFrame", middleFromAnotherFrame, false},
    {"WashedWithWhite", washedWithWhite, false},
    {"DarkenedByAFifth", darkenedByAFifth, false},
    {"OnePixelOver", onePixelOver, true},
    {"LastBitsRounded", lastBitsRounded, true},
    {"StrayPixels", strayPixels, true},
};

void PrintTo(const Case& change, std::ostream* out) {
    *out << change.name;
}

class ChangedReference : public ::testing::TestWithParam<Case> {};

TEST_P(ChangedReference, PassesOnlyWhenTheChangeIsTiny) {
    const Case& change = GetParam();
    for (const golden::GoldenCase& golden : golden::goldenCases) {
        const Frame original = reference(golden.name);
        ASSERT_FALSE(original.empty());
        const golden::Comparison comparison =
            golden::compareFrames(change.change(original, golden.name), original);
        EXPECT_EQ(comparison.passes({}), change.passes)
            << golden.name << ": " << comparison.describe();
    }
}

INSTANTIATE_TEST_SUITE_P(EachReference, ChangedReference, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FrameComparison, FailsFramesOfAnotherSizeOrNoFrame) {
    const Frame original = reference("boxes");
    ASSERT_FALSE(original.empty());
    Frame cropped = original;
    cropped.height -= 1;
    cropped.rgb.resize(cropped.rgb.size() - static_cast<std::size_t>(original.width) * 3);
    EXPECT_FALSE(golden::compareFrames(cropped, original).passes({}));
    EXPECT_FALSE(golden::compareFrames(Frame{}, original).passes({}));
}

} // namespace
