// Rendering: the same score gives the same bytes, no sample ever clips, and
// the master's moves are heard.
#include "mp3.h"
#include "render.h"
#include "score.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Records a non-fatal failure with the parser's message and returns an empty Score, so the test
// goes on to fail on its own checks.
synth::Score parseOrFail(const std::string& text) {
    synth::ParseError error;
    auto score = synth::parseScore(text, &error);
    EXPECT_TRUE(score.has_value()) << error.message();
    return score ? *score : synth::Score{};
}

// Every voice, with noise, filters, chorus, sends, ducking and ramps.
std::string band(const std::string& master, const std::string& gain) {
    // Every instrument gets the same gain. master is either empty or a whole line ending in a
    // newline, placed straight after tempo. The single 8-bar section plays every pattern, with the
    // crash only in bar 1, the riser in bars 7-8 and a cutoff ramp on the pad.
    const std::string g = " gain=" + gain;
    return "tempo 153\n" + master + "instrument k kick" + g +
           "\n"
           "instrument c clap reverb=0.3" +
           g +
           "\n"
           "instrument h hat" +
           g +
           "\n"
           "instrument o openhat" +
           g +
           "\n"
           "instrument x crash" +
           g +
           "\n"
           "instrument r riser" +
           g +
           "\n"
           "instrument b bass duck=0.7" +
           g +
           "\n"
           "instrument p pad chorus=0.6 reverb=0.4 duck=0.5 lowcut=200" +
           g +
           "\n"
           "instrument l lead delay=0.3 reverb=0.2" +
           g +
           "\n"
           "instrument a pluck delay=0.4 pan=0.5" +
           g +
           "\n"
           "pattern beat k\n  X...x...x...x...\n"
           "pattern clap c\n  ....x.......x...\n"
           "pattern hats h\n  .x.x.x.x.x.x.x.x\n"
           "pattern open o\n  ..x...x...x...x.\n"
           "pattern hit x\n  X\n"
           "pattern rise r\n  x | -\n"
           "pattern bass b\n  . A2 A2 A2 . A2 A2 A2 . A2 A2 A2 . A2 A3 A2\n"
           "pattern chords p\n  Am | F\n"
           "pattern hook l\n  A4 - - C5 - - E5 - A5 - - - G5 - E5 -\n"
           "pattern arp a\n  A4 E5 C5 E5 A5 E5 C5 E5\n"
           "section main 8\n"
           "  play beat\n  play clap\n  play hats\n  play open\n  play hit bars 1\n"
           "  play rise bars 7-8\n  play bass\n  play chords\n  play hook\n  play arp\n"
           "  ramp p cutoff 400 3000\n";
}

// Renders bars counted from 0. The result is interleaved stereo, with two int16 values per frame.
std::vector<int16_t> render(const synth::Score& score, int firstBar, int bars) {
    synth::RenderOptions options;
    options.firstBar = firstBar;
    options.bars = bars;
    return synth::renderScore(score, options);
}

int peakOf(const std::vector<int16_t>& pcm) {
    int peak = 0;
    for (int16_t s : pcm) {
        // Widening to int before abs keeps -32768 from overflowing, so a full-scale negative
        // sample counts as 32768.
        peak = std::max(peak, std::abs(int(s)));
    }
    return peak;
}

TEST(Render, SameScoreSameSamplesSameMp3) {
    const std::string text = band("", "0");
    // Two separate parses are rendered, so nothing a render leaves in one Score can make the two
    // runs agree.
    const auto first = render(parseOrFail(text), 2, 2);
    const auto second = render(parseOrFail(text), 2, 2);
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(first == second);

    std::vector<uint8_t> mp3a;
    std::vector<uint8_t> mp3b;
    std::string error;
    // Identical PCM must also encode to identical MP3 bytes, which lets the tool's files be
    // compared byte for byte.
    ASSERT_TRUE(mp3::encodeMp3(first, synth::sampleRate, 2, 192, &mp3a, &error)) << error;
    ASSERT_TRUE(mp3::encodeMp3(second, synth::sampleRate, 2, 192, &mp3b, &error)) << error;
    EXPECT_TRUE(mp3a == mp3b);
}

TEST(Render, AnExcerptCoversExactlyItsBars) {
    const synth::Score score = parseOrFail(band("tail 2\n", "0"));
    const auto excerpt = render(score, 3, 2);
    // Bars 3 and 4, measured in frames and doubled for the two channels.
    EXPECT_EQ(int64_t(excerpt.size()), 2 * (score.sampleOfBar(5) - score.sampleOfBar(3)));
    // The whole piece carries its tail.
    synth::RenderReport report;
    // Default options render the whole score; report.frames counts frames, not int16 values.
    synth::renderScore(score, synth::RenderOptions{}, &report);
    // Eight bars of the single section, plus the 2-second tail at the sample rate.
    EXPECT_EQ(report.frames, score.sampleOfBar(8) + 2 * synth::sampleRate);
}

struct Hot {
    const char* master;
    const char* gain;
    double ceilingDb;
};

void PrintTo(const Hot& c, std::ostream* os) {
    *os << "gain " << c.gain << ", ceiling " << c.ceilingDb << " dBFS";
}

class NoClipping : public ::testing::TestWithParam<Hot> {};

// However hot the mix and the loudness target, the limiter holds every
// sample at the ceiling, and the music is still there.
TEST_P(NoClipping, EverySampleStaysUnderTheCeiling) {
    const Hot& c = GetParam();
    const synth::Score score = parseOrFail(band(c.master, c.gain));
    const auto pcm = render(score, 0, 2);
    // The dBFS ceiling as a sample value: -1 dB gives lround(32767 × 0.891251) = 29204, -6 dB
    // gives 16422, and 0 dB gives 32767.
    const int ceiling = int(std::lround(32767.0 * std::pow(10.0, c.ceilingDb / 20.0)));
    EXPECT_LE(peakOf(pcm), ceiling);
    // The peak must also reach nine tenths of the ceiling (26283 for -1 dB, by integer division),
    // and the RMS must stay within 24 dB of it. A limiter that only turned the whole mix down
    // would fail here.
    EXPECT_GT(peakOf(pcm), ceiling * 9 / 10);
    EXPECT_GT(synth::measureLevels(pcm).rmsDb, c.ceilingDb - 24.0);
}

// The first case has no master line and expects -1 dBFS, so it checks the default ceiling. The
// others push every instrument 12 dB hot against different targets.
INSTANTIATE_TEST_SUITE_P(Mixes, NoClipping,
                         ::testing::Values(Hot{"", "0", -1.0},
                                           Hot{"master loudness=0 ceiling=-1\n", "12", -1.0},
                                           Hot{"master loudness=-3 ceiling=-6\n", "12", -6.0},
                                           Hot{"master loudness=0 ceiling=0\n", "12", 0.0}));

TEST(Render, TheShowsDropIsLoudButUnclipped) {
    synth::ParseError error;
    const auto score =
        synth::loadScore(std::string(ZESTRO_SOURCE_DIR) + "/content/music/orvek.score", &error);
    ASSERT_TRUE(score.has_value()) << error.message();
    const auto pcm = render(*score, 24, 2); // the first bars of the drop
    const synth::Levels levels = synth::measureLevels(pcm);
    // Allows 0.01 dB above the score's own ceiling.
    EXPECT_LE(levels.peakDb, score->master.ceiling + 0.01);
    EXPECT_GT(levels.rmsDb, -18.0);
    EXPECT_LT(levels.rmsDb, -8.0);
}

TEST(Render, MasterFadeEndsInSilence) {
    // The appended section follows main, so its eight bars are 8 to 15, and the master gain falls
    // from 0 to -60 dB across them.
    const synth::Score score = parseOrFail(band("", "0") + "section fade 8\n"
                                                           "  play beat\n  play bass\n"
                                                           "  ramp master gain 0 -60\n");
    const auto pcm = synth::renderScore(score, synth::RenderOptions{});
    auto barLevel = [&](int bar) {
        // Frame offsets are doubled to index the interleaved stereo buffer.
        const size_t a = size_t(score.sampleOfBar(bar)) * 2;
        const size_t b = size_t(score.sampleOfBar(bar + 1)) * 2;
        return synth::measureLevels(std::vector<int16_t>(pcm.begin() + a, pcm.begin() + b));
    };
    EXPECT_GT(barLevel(8).rmsDb, -30.0);
    // The last faded bar must sit more than 40 dB below the first.
    EXPECT_LT(barLevel(15).rmsDb, barLevel(8).rmsDb - 40.0);
}

TEST(Render, ASilentScoreRendersSilence) {
    const synth::Score score =
        parseOrFail("tempo 153\ninstrument k kick\nsection quiet 8\n  set master gain 0\n");
    const auto pcm = synth::renderScore(score, synth::RenderOptions{});
    // With no tail line, the output ends exactly at the end of the eighth bar.
    EXPECT_EQ(int64_t(pcm.size()), 2 * score.sampleOfBar(8));
    EXPECT_EQ(peakOf(pcm), 0);
}

} // namespace
