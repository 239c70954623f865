// A frame of the show depends only on its time: rendered alone it is the same
// picture as rendered after other parts of the show. Each case renders frames
// that leave state behind (another scene's camera, a to-screen filter) before
// the frame under test, with the show's own choreography.
#include "golden_frames.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using namespace show_capture;
using golden::Frame;

struct HistoryCase {
    const char* what;
    std::string before; // times rendered first, in this order
    double at;          // the frame compared
};

std::ostream& operator<<(std::ostream& out, const HistoryCase& c) {
    return out << c.what;
}

const HistoryCase historyCases[] = {
    // Rows 1360 (boxes, double blur) after the credits' upright camera and
    // a to-screen Gaussian of the render area.
    {"boxes after credits and a to-screen Gaussian", "3,80", 106.7},
    // Row 765 (particles, glow) after the credits and their Gaussian.
    {"particles after credits", "130", 60.0},
    // Row 1211 (terrain, edge glow) after a to-screen edge filter.
    {"edge glow after a to-screen edge filter", "115", 95.0},
};

Frame render(const ScratchDir& scratch, const std::string& label, const std::string& times,
             double at) {
    const fs::path out = scratch.path() / label;
    const CaptureRun run = runCapture(dataDir, out, times);
    EXPECT_EQ(run.status, 0) << run.errors;
    return golden::readPng((out / frameFile(at)).string());
}

class FrameHistory : public ::testing::TestWithParam<HistoryCase> {};

TEST_P(FrameHistory, AFrameAloneEqualsTheSameFrameInSequence) {
    const HistoryCase& c = GetParam();
    ScratchDir scratch("history");
    char at[32];
    std::snprintf(at, sizeof at, "%.3f", c.at);
    const Frame alone = render(scratch, "alone", at, c.at);
    const Frame inSequence = render(scratch, "sequence", c.before + "," + at, c.at);
    ASSERT_FALSE(alone.empty());
    ASSERT_FALSE(inSequence.empty());
    ASSERT_EQ(alone.width, inSequence.width);
    ASSERT_EQ(alone.height, inSequence.height);
    int largest = 0;
    for (std::size_t i = 0; i < alone.rgb.size(); ++i) {
        largest = std::max(largest, std::abs(alone.rgb[i] - inSequence.rgb[i]));
    }
    EXPECT_EQ(largest, 0) << "the frame at " << at << " s differs by up to " << largest
                          << "/255 after " << c.before;
}

INSTANTIATE_TEST_SUITE_P(Show, FrameHistory, ::testing::ValuesIn(historyCases));

} // namespace
