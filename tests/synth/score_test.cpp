// The score format: what a maker writes, what the renderer gets, and how a
// bad line is reported.
#include "score.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using synth::Step;

// A failed parse still yields a Score, so the test can go on and report each of its own
// mismatches.
synth::Score parseOrFail(const std::string& text) {
    synth::ParseError error;
    auto score = synth::parseScore(text, &error);
    EXPECT_TRUE(score.has_value()) << error.message();
    return score ? *score : synth::Score{};
}

// Indices of the steps where notes or hits start.
std::vector<int> starts(const synth::Pattern& pattern) {
    std::vector<int> at;
    // Indices are on a grid of 16 steps per bar, so index 16 starts the second bar.
    for (size_t i = 0; i < pattern.steps.size(); ++i) {
        if (pattern.steps[i].kind == Step::Kind::Start) {
            at.push_back(static_cast<int>(i));
        }
    }
    return at;
}

TEST(ScoreParse, ReadsInstrumentsPatternsAndSections) {
    // Covers comments, every top-level keyword, key=value settings with extra spaces, spaced and
    // compact pattern rows, '|' bar splits, and section lines with and without bar ranges.
    const synth::Score score = parseOrFail("# a comment line\n"
                                           "tempo 140\n"
                                           "tail 0.5\n"
                                           "master loudness=-14 ceiling=-2\n"
                                           "delay beats=0.5 feedback=0.3\n"
                                           "instrument k kick gain=-3 pitch=50\n"
                                           "instrument b bass\n"
                                           "instrument p pad cutoff=900   # trailing comment\n"
                                           "pattern beat k\n"
                                           "  x x X o\n"
                                           "  X...x...x...x.x.\n"
                                           "pattern line b\n"
                                           "  A2 - . C#3 | Bb2 - - -\n"
                                           "pattern harm p\n"
                                           "  Am F\n"
                                           "section one 8\n"
                                           "  play beat\n"
                                           "  play line bars 3-4\n"
                                           "  ramp p cutoff 300 2000 bars 1-4\n"
                                           "  ramp p cutoff 2000 800 bars 5-8\n"
                                           "section two 16\n"
                                           "  play harm bars 9\n"
                                           "  set master gain -6\n");
    EXPECT_EQ(score.tempo, 140.0);
    EXPECT_EQ(score.tail, 0.5);
    EXPECT_EQ(score.master.loudness, -14.0);
    EXPECT_EQ(score.master.ceiling, -2.0);
    EXPECT_EQ(score.delay.beats, 0.5);
    // No reverb line is given, so the size equals a value-initialized ReverbFx's.
    EXPECT_EQ(score.reverb.size, synth::ReverbFx{}.size);

    ASSERT_EQ(score.instruments.size(), 3u);
    // Instruments keep the order of their lines, and ramps refer to them by that index.
    EXPECT_EQ(score.instruments[0].voice, synth::Voice::Kick);
    EXPECT_EQ(score.instruments[0].settings.gain, -3.0);
    EXPECT_EQ(score.instruments[0].settings.pitch, 50.0);
    // What the line leaves out keeps the voice's own default.
    EXPECT_EQ(score.instruments[1].settings.cutoff,
              synth::defaultSettings(synth::Voice::Bass).cutoff);
    EXPECT_EQ(score.instruments[2].settings.cutoff, 900.0);

    ASSERT_EQ(score.patterns.size(), 3u);
    const synth::Pattern& beat = score.patterns[0];
    // Each row is a bar here: 'x x X o' is one bar of 4 steps and the compact row is a second bar
    // of 16.
    EXPECT_EQ(beat.bars(), 2);
    // Four spaced steps spread over 16 grid steps, starting at 0, 4, 8 and 12. The compact bar's
    // hits land directly at 16 plus 0, 4, 8, 12 and 14.
    EXPECT_EQ(starts(beat), (std::vector<int>{0, 4, 8, 12, 16, 20, 24, 28, 30}));
    // Velocity follows the symbol: x is 0.8, X is 1.0 and o is 0.5.
    EXPECT_EQ(beat.steps[4].velocity, 0.8);
    EXPECT_EQ(beat.steps[8].velocity, 1.0);
    EXPECT_EQ(beat.steps[12].velocity, 0.5);
    // A step of a coarse grid holds for its whole length.
    EXPECT_EQ(beat.steps[1].kind, Step::Kind::Hold);

    const synth::Pattern& line = score.patterns[1];
    EXPECT_EQ(line.bars(), 2);
    // '|' splits the row into two bars of four steps. A2 starts at 0 with its hold at 4, a rest
    // falls at 8 and C#3 at 12, then Bb2 starts at 16 and holds through step 31.
    EXPECT_EQ(starts(line), (std::vector<int>{0, 12, 16}));
    // MIDI numbers with C4 = 60: A2 is 45, C#3 is 49 and Bb2 is 46.
    EXPECT_EQ(line.steps[0].notes, (std::vector<int>{45}));
    EXPECT_EQ(line.steps[4].kind, Step::Kind::Hold);
    EXPECT_EQ(line.steps[8].kind, Step::Kind::Rest);
    EXPECT_EQ(line.steps[12].notes, (std::vector<int>{49}));
    EXPECT_EQ(line.steps[16].notes, (std::vector<int>{46}));
    EXPECT_EQ(line.steps[31].kind, Step::Kind::Hold);

    const synth::Pattern& harm = score.patterns[2];
    // Two chords in one bar take eight grid steps each.
    EXPECT_EQ(starts(harm), (std::vector<int>{0, 8}));

    ASSERT_EQ(score.sections.size(), 2u);
    const synth::Section& one = score.sections[0];
    EXPECT_EQ(one.bars, 8);
    EXPECT_EQ(one.firstBar, 0);
    ASSERT_EQ(one.plays.size(), 2u);
    // Play ranges are stored 0-based, inclusive and relative to their section: with no range the
    // play covers 0-7, and 'bars 3-4' becomes 2-3.
    EXPECT_EQ(one.plays[0].firstBar, 0);
    EXPECT_EQ(one.plays[0].lastBar, 7);
    EXPECT_EQ(one.plays[1].firstBar, 2);
    EXPECT_EQ(one.plays[1].lastBar, 3);
    // Ramps that meet end to end on the same value are fine.
    ASSERT_EQ(one.ramps.size(), 2u);
    EXPECT_EQ(one.ramps[0].instrument, 2);
    EXPECT_EQ(one.ramps[0].param, synth::Param::Cutoff);
    EXPECT_EQ(one.ramps[0].from, 300.0);
    EXPECT_EQ(one.ramps[0].to, 2000.0);
    const synth::Section& two = score.sections[1];
    // Section two starts after the 8 bars of section one.
    EXPECT_EQ(two.firstBar, 8);
    // 'bars 9' in the 16-bar section two becomes 8 to 8, its ninth bar, not an absolute bar.
    EXPECT_EQ(two.plays[0].firstBar, 8);
    EXPECT_EQ(two.plays[0].lastBar, 8);
    ASSERT_EQ(two.ramps.size(), 1u);
    // 'set' is stored as a ramp with equal ends, and instrument -1 is the master.
    EXPECT_EQ(two.ramps[0].instrument, -1);
    EXPECT_EQ(two.ramps[0].from, -6.0);
    EXPECT_EQ(two.ramps[0].to, -6.0);
    // 8 + 16 bars.
    EXPECT_EQ(score.totalBars(), 24);
}

TEST(ScoreParse, NoteNames) {
    const struct {
        const char* text;
        int midi;
    } good[] = {{"A4", 69},  {"C4", 60},  {"C#3", 49}, {"Bb2", 46},
                {"Cb4", 59}, {"B#3", 60}, {"G#0", 20}, {"E8", 112}};
    // Each octave adds 12 from C4 = 60. Accidentals may cross an octave edge, so Cb4 is 59 and B#3
    // is 60.
    for (const auto& c : good) {
        EXPECT_EQ(synth::parseNote(c.text), c.midi) << c.text;
    }
    // Octaves 0 to 8 appear among the accepted names, while A9, A-1 and A44 are rejected. So are
    // H, a lowercase letter, a lone letter or digit, a dangling or unknown accidental, and the
    // empty string.
    for (const char* bad : {"H4", "A9", "A", "4", "A#", "Ax4", "a4", "A44", "A-1", ""}) {
        EXPECT_FALSE(synth::parseNote(bad).has_value()) << bad;
    }
}

TEST(ScoreParse, ChordsAreVoicedCloseWithTheRootBelow) {
    const struct {
        const char* text;
        std::vector<int> notes;
    } good[] = {
        {"Am", {45, 57, 60, 64}},     // A2 | A3 C4 E4
        {"F", {53, 57, 60, 65}},      // F3 | A3 C4 F4
        {"G7", {43, 55, 59, 62, 65}}, // G2 | G3 B3 D4 F4
        {"Esus4", {52, 57, 59, 64}},  // E3 | A3 B3 E4
        {"A3+C4+E4", {57, 60, 64}},   {"E4+A3", {57, 64}},
    };
    // A named chord puts its bass note one octave under the root's place in the close upper
    // voicing. A '+' list gives exactly the named notes, sorted upward and with no added bass, as
    // 'E4+A3' shows.
    for (const auto& c : good) {
        EXPECT_EQ(synth::parseChord(c.text), c.notes) << c.text;
    }
    // A bare note such as 'A4' is not a chord, and a '+' list needs a note on both sides of every
    // '+'.
    for (const char* bad : {"Hm", "Axyz", "A4", "A3+", "A3+Q4", "+A3", "m", ""}) {
        EXPECT_FALSE(synth::parseChord(bad).has_value()) << bad;
    }
}

// line is the score line the error should name, or 0 for faults of the whole score. reason only
// has to appear as a substring of the reported reason.
struct BadScore {
    const char* what;
    std::string text;
    int line;
    const char* reason;
};

// Everything a rejected score needs before its faulty line.
const std::string head = "tempo 153\n"           // 1
                         "instrument k kick\n"   // 2
                         "instrument b bass\n"   // 3
                         "instrument p pad\n"    // 4
                         "pattern beat k\n"      // 5
                         "  x...x...x...x...\n"; // 6
const std::string section = "section s 8\n"      // 7
                            "  play beat\n";     // 8

void PrintTo(const BadScore& c, std::ostream* os) {
    *os << c.what;
}

class ScoreRejects : public ::testing::TestWithParam<BadScore> {};

TEST_P(ScoreRejects, NamesTheLineAndTheReason) {
    const BadScore& c = GetParam();
    synth::ParseError error;
    EXPECT_FALSE(synth::parseScore(c.text, &error).has_value());
    EXPECT_EQ(error.line, c.line) << error.message();
    EXPECT_NE(error.reason.find(c.reason), std::string::npos) << error.message();
    if (c.line > 0) {
        // rfind starting at position 0 can only match at the start, so this checks the prefix.
        EXPECT_EQ(error.message().rfind("line " + std::to_string(c.line) + ": ", 0), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ScoreRejects,
    ::testing::Values(
        BadScore{"tempo", "tempo fast\n", 1, "'tempo' needs a number, got 'fast'"},
        BadScore{"tempo range", "tempo 900\n", 1, "'tempo' must be between 40 and 300"},
        BadScore{"keyword", head + "bogus 1\n", 7, "unknown keyword 'bogus'"},
        BadScore{"voice", head + "instrument c cowbell\n", 7, "unknown voice 'cowbell'"},
        BadScore{"setting", head + "instrument c clap wobble=1\n", 7,
                 "unknown instrument setting 'wobble'"},
        BadScore{"setting range", head + "instrument c clap gain=40\n", 7,
                 "'gain' must be between -60 and 12, got 40"},
        BadScore{"pair", head + "instrument c clap gain\n", 7, "expected key=value, got 'gain'"},
        BadScore{"twice", head + "instrument k snare\n", 7, "instrument 'k' is defined twice"},
        BadScore{"master name", head + "instrument master snare\n", 7, "'master' is the mix"},
        BadScore{"pattern owner", head + "pattern x nobody\n", 7, "unknown instrument 'nobody'"},
        BadScore{"step count", head + "pattern x k\n  x x x\n", 8,
                 "a bar has 1, 2, 4, 8 or 16 steps, got 3"},
        BadScore{"compact count", head + "pattern x k\n  x...x...x.\n", 8,
                 "a bar has 1, 2, 4, 8 or 16 steps, got 10"},
        BadScore{"hold first", head + "pattern x b\n  - A2 . .\n", 8,
                 "a hold '-' with no note before it"},
        BadScore{"hold after rest", head + "pattern x b\n  A2 . - .\n", 8,
                 "a hold '-' with no note before it"},
        BadScore{"hit", head + "pattern x k\n  x y x x\n", 8, "'y' is not a hit"},
        BadScore{"note", head + "pattern x b\n  Am . . .\n", 8, "'Am' is not a note"},
        BadScore{"chord", head + "pattern x p\n  Hm\n", 8, "'Hm' is not a chord"},
        BadScore{"empty pattern", head + "pattern x b\n" + section, 7, "pattern 'x' has no bars"},
        BadScore{"section length", head + "section s 12\n", 7,
                 "a section is 8 or 16 bars, got '12'"},
        BadScore{"section twice", head + section + "section s 8\n", 9,
                 "section 's' is defined twice"},
        BadScore{"play", head + section + "  play nope\n", 9, "unknown pattern 'nope'"},
        BadScore{"bars past", head + section + "  play beat bars 5-20\n", 9,
                 "bars 5-20 go past the section's 8 bars"},
        BadScore{"bars backwards", head + section + "  play beat bars 3-2\n", 9, "run backwards"},
        BadScore{"bars word", head + section + "  play beat 3-2\n", 9,
                 "expected 'bars FIRST-LAST'"},
        BadScore{"section line", head + section + "  loop beat\n", 9,
                 "unknown section line 'loop'"},
        BadScore{"ramp param", head + section + "  ramp b wobble 1 2\n", 9,
                 "unknown parameter 'wobble'"},
        BadScore{"master param", head + section + "  ramp master cutoff 100 200\n", 9,
                 "the master has only 'gain'"},
        BadScore{"ramp value", head + section + "  ramp b cutoff 5 200\n", 9,
                 "'cutoff' must be between 20 and 20000, got 5"},
        BadScore{"overlap",
                 head + section + "  ramp b gain -6 0 bars 1-4\n" + "section t 8\n" +
                     "  set b gain 0\n" + "  ramp b gain 0 -6 bars 1-2\n",
                 12, "overlaps the one on line 11"},
        BadScore{"indented", "  tempo 153\n", 1, "an indented line belongs under"},
        BadScore{"no tempo", "instrument k kick\n", 0, "the score sets no tempo"},
        BadScore{"no sections", head, 0, "the score has no sections"}),
    [](const ::testing::TestParamInfo<BadScore>& info) {
        // googletest parameter names allow only letters, digits and underscores, so the spaces in
        // what become underscores.
        std::string name = info.param.what;
        for (char& c : name) {
            if (c == ' ') {
                c = '_';
            }
        }
        return name;
    });

TEST(ScoreParse, AnUnreadableFileIsReported) {
    synth::ParseError error;
    // A file that cannot be read has no line, so line is 0 and the message names the path.
    EXPECT_FALSE(synth::loadScore("/nonexistent/orvek.score", &error).has_value());
    EXPECT_EQ(error.line, 0);
    EXPECT_NE(error.message().find("cannot read /nonexistent/orvek.score"), std::string::npos);
}

} // namespace
