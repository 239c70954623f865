// Where sections start, in bars, rows, seconds and samples: the numbers the
// choreography is written against.
#include "score.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

synth::Score parseOrFail(const std::string& text) {
    synth::ParseError error;
    auto score = synth::parseScore(text, &error);
    EXPECT_TRUE(score.has_value()) << error.message();
    return score ? *score : synth::Score{};
}

std::string scoreOf(const std::string& tempo, const std::string& sections) {
    // One kick pattern of four steps. Callers append the sections, and a tail line when they want
    // one.
    return "tempo " + tempo + "\ninstrument k kick\npattern beat k\n  x x x x\n" + sections;
}

TEST(SectionMap, MarksEachSectionAndTheEnd) {
    const synth::Score score =
        parseOrFail(scoreOf("153", "section intro 16\nsection build 8\n  play beat\n"
                                   "section drop 16\n  play beat\n"));
    // One mark per section in order, then an 'end' mark with 0 bars at the bar after the last.
    const auto marks = synth::sectionMap(score);
    // At 153 BPM a four-beat bar lasts 240 / 153 = 1.568627 s and spans 20 rows. So bar 16 is row
    // 320 at 25.098039 s, and bar 40 is row 800 at 62.745098 s.
    const struct {
        const char* name;
        int bars;
        int firstBar;
        int firstRow;
        double seconds;
    } expected[] = {
        {"intro", 16, 0, 0, 0.0},
        {"build", 8, 16, 320, 25.098039},
        {"drop", 16, 24, 480, 37.647059},
        {"end", 0, 40, 800, 62.745098},
    };
    ASSERT_EQ(marks.size(), std::size(expected));
    for (size_t i = 0; i < marks.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(marks[i].name, expected[i].name);
        EXPECT_EQ(marks[i].bars, expected[i].bars);
        EXPECT_EQ(marks[i].firstBar, expected[i].firstBar);
        EXPECT_EQ(marks[i].firstRow, expected[i].firstRow);
        EXPECT_NEAR(marks[i].seconds, expected[i].seconds, 1e-6);
        // The show's timer turns seconds into rows at 153 / 60 * 5 rows a second.
        EXPECT_NEAR(marks[i].seconds * 153.0 / 60.0 * synth::rowsPerBeat, marks[i].firstRow, 1e-9);
    }
    // The table prints seconds to three decimals and leaves the end mark's bars cell empty.
    EXPECT_EQ(synth::formatSectionMap(score),
              "| section | bars | first bar | first row | start (s) |\n"
              "|---|---|---|---|---|\n"
              "| intro | 16 | 0 | 0 | 0.000 |\n"
              "| build | 8 | 16 | 320 | 25.098 |\n"
              "| drop | 16 | 24 | 480 | 37.647 |\n"
              "| end |  | 40 | 800 | 62.745 |\n");
}

// Section names have no length limit; a long one once cut its row short
// and ran the next row onto it.
TEST(SectionMap, LongNamesKeepTheirWholeRow) {
    // The expected text needs all 200 characters of the name, followed by an intact end row.
    const std::string name(200, 'n');
    const synth::Score score = parseOrFail(scoreOf("153", "section " + name + " 8\n  play beat\n"));
    const std::string header = "| section | bars | first bar | first row | start (s) |\n"
                               "|---|---|---|---|---|\n";
    EXPECT_EQ(synth::formatSectionMap(score), header + "| " + name + " | 8 | 0 | 0 | 0.000 |\n" +
                                                  "| end |  | 8 | 160 | 12.549 |\n");
}

TEST(SectionMap, StepsLandOnTheNearestSample) {
    const struct {
        const char* tempo;
        int64_t step;
        int64_t sample;
    } cases[] = {
        {"120", 1, 5513},          // 5512.5 rounds up
        {"120", 16, 88200},        // a bar of 120 BPM is exactly 2 s
        {"153", 1, 4324},          // 4323.53
        {"153", 16, 69176},        // 69176.47
        {"153", 16 * 96, 6640941}, // the whole show: 6640941.18
    };
    for (const auto& c : cases) {
        const synth::Score score = parseOrFail(scoreOf(c.tempo, "section a 8\n"));
        // A step is a quarter beat, at 44100 samples a second. At 120 BPM that is 0.125 s, or
        // 5512.5 samples, which rounds up to 5513. The last case, 16 × 96 steps, is 96 bars.
        EXPECT_EQ(score.sampleOfStep(c.step), c.sample) << c.tempo << " BPM, step " << c.step;
    }
    synth::Score withTail = parseOrFail(scoreOf("120", "tail 1.5\nsection a 8\n"));
    // Eight bars of 88200 samples, plus 1.5 s × 44100 = 66150 samples of tail.
    EXPECT_EQ(withTail.totalSamples(), 8 * 88200 + 66150);
}

// The show's own score: the choreography relies on sections.md beside it.
class ShowScore : public ::testing::Test {
  protected:
    void SetUp() override {
        synth::ParseError error;
        auto loaded = synth::loadScore(dir + "orvek.score", &error);
        // A fatal failure in SetUp skips the test body, so no test runs against an empty score.
        ASSERT_TRUE(loaded.has_value()) << error.message();
        score = *loaded;
    }
    const std::string dir = std::string(ZESTRO_SOURCE_DIR) + "/content/music/";
    synth::Score score;
};

TEST_F(ShowScore, SectionsMdHoldsTheCurrentMap) {
    const std::string notes = readText(dir + "sections.md");
    // The formatted map must appear verbatim somewhere in sections.md. On failure, the message
    // prints the current map to paste in.
    EXPECT_NE(notes.find(synth::formatSectionMap(score)), std::string::npos)
        << "paste the output of `synth orvek.score --sections` into sections.md:\n"
        << synth::formatSectionMap(score);
}

TEST_F(ShowScore, RunsTwoToThreeMinutesAt153Bpm) {
    EXPECT_EQ(score.tempo, 153.0);
    // totalSamples includes the tail, so the limits apply to the full rendered length.
    const double seconds = double(score.totalSamples()) / synth::sampleRate;
    EXPECT_GE(seconds, 120.0);
    EXPECT_LE(seconds, 180.0);
}

} // namespace
