// The MP3 writer and the tone tool that make the audio fixtures.
#include "audio_fixtures.h"
#include "mp3.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

using namespace audio_test;

namespace {

// Reads the whole file as raw bytes. A path that cannot be opened gives an empty vector, which
// then fails whatever byte comparison it feeds.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Text-mode counterpart of readFile, used to pick up tonegen's captured stderr.
std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs tonegen with `args`; returns its exit status, stderr in `errors`.
int runTonegen(const std::string& args, std::string* errors = nullptr) {
    // Every call sends its stderr to this same file, so each run overwrites the previous run's
    // text and runs must not overlap.
    const std::string errorFile = tempDir() + "/tonegen-stderr.txt";
    const std::string command =
        std::string(ZESTRO_TONEGEN) + " " + args + " >/dev/null 2>" + errorFile;
    // Stdout is thrown away; only the status and the stderr text are checked.
    const int status = std::system(command.c_str());
    if (errors) {
        *errors = readText(errorFile);
    }
    // A run that did not end through a normal exit, for example one killed by a signal, comes back
    // as -1 instead of an exit code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

// For every fixture the decoded reference must match the input in rate, channels and exact sample
// count. Any encoder delay or padding left in the file fails the size check before the tones are
// compared.
TEST(Mp3Writer, DecodesGaplesslyToTheSamplesThatWentIn) {
    for (const Fixture& fixture : kAllFixtures) {
        SCOPED_TRACE(fixture.name);
        const Pcm& decoded = reference(fixture);
        EXPECT_EQ(decoded.rate, fixture.rate);
        EXPECT_EQ(decoded.channels, fixture.channels);
        const std::vector<int16_t> input = fixtureInput(fixture);
        ASSERT_EQ(decoded.samples.size(), input.size()) << "encoder delay or padding left in";
        // Lossy, but aligned: with a leftover delay of even one frame the
        // tones would be far off; a 128 kbps encode stays close.
        double error = 0.0;
        double signal = 0.0;
        for (size_t i = 0; i < input.size(); ++i) {
            const double d = double(decoded.samples[i]) - input[i];
            error += d * d;
            signal += double(input[i]) * input[i];
        }
        // The error energy must stay under 1% of the signal energy, which is a signal-to-noise
        // ratio above 20 dB.
        EXPECT_LT(error, signal * 0.01);
    }
}

// Two encodes of the same input must match byte for byte. The stored kStereo44 fixture must also
// equal them, so re-encoding it at 44100 Hz, 2 channels and 128 kbps has to reproduce that file
// exactly.
TEST(Mp3Writer, SameInputGivesTheSameBytes) {
    const std::vector<int16_t> input = fixtureInput(kStereo44);
    std::vector<uint8_t> first;
    std::vector<uint8_t> second;
    ASSERT_TRUE(mp3::encodeMp3(input, 44100, 2, 128, &first, nullptr));
    ASSERT_TRUE(mp3::encodeMp3(input, 44100, 2, 128, &second, nullptr));
    EXPECT_EQ(first, second);
    EXPECT_EQ(readFile(fixturePath(kStereo44)), first);
}

TEST(Mp3Writer, RejectsWhatAnMp3CannotHold) {
    const std::vector<int16_t> stereo(2000, 0);
    const std::vector<int16_t> odd(2001, 0);
    struct Case {
        const char* what;
        const std::vector<int16_t>* pcm;
        int rate;
        int channels;
        int bitrate;
    } cases[] = {
        {"three channels", &stereo, 44100, 3, 128}, {"no channels", &stereo, 44100, 0, 128},
        {"rate 44000", &stereo, 44000, 2, 128},     {"rate 96000", &stereo, 96000, 2, 128},
        {"bit rate 0", &stereo, 44100, 2, 0},       {"bit rate 1000", &stereo, 44100, 2, 1000},
        {"half a frame", &odd, 44100, 2, 128},
    };
    // Each case must fail and also leave a message. In "half a frame", 2001 interleaved stereo
    // samples make 1000 full frames plus one sample with no partner.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        std::vector<uint8_t> out;
        EXPECT_FALSE(mp3::encodeMp3(*c.pcm, c.rate, c.channels, c.bitrate, &out, &error));
        EXPECT_FALSE(error.empty());
    }
    std::string error;
    // A missing folder must make writeMp3 fail, with the path named in the message.
    EXPECT_FALSE(mp3::writeMp3(tempDir() + "/no/such/folder/x.mp3", stereo, 44100, 2, 128, &error));
    EXPECT_NE(error.find("no/such/folder"), std::string::npos) << error;
}

// Two runs with the same arguments must write identical files. At 1.5 s and 22050 Hz the decode
// must hold exactly 33075 frames.
TEST(Tonegen, WritesTheRequestedToneDeterministically) {
    const std::string first = tempDir() + "/tone-a.mp3";
    const std::string second = tempDir() + "/tone-b.mp3";
    const std::string args = " --seconds 1.5 --rate 22050 --channels 1 --freq 500";
    ASSERT_EQ(runTonegen("--out " + first + args), 0);
    ASSERT_EQ(runTonegen("--out " + second + args), 0);
    EXPECT_EQ(readFile(first), readFile(second));
    const Pcm pcm = decodeReference(first);
    EXPECT_EQ(pcm.rate, 22050);
    EXPECT_EQ(pcm.channels, 1);
    EXPECT_EQ(pcm.frames(), 33075u);
    int loudest = 0;
    for (int16_t s : pcm.samples) {
        loudest = std::max(loudest, std::abs(int(s)));
    }
    // 3000 out of a 16-bit peak of 32767.
    EXPECT_GT(loudest, 3000) << "the tone should be audible";

    // Asking for --help counts as success.
    EXPECT_EQ(runTonegen("--help"), 0);
}

// Each bad call must exit non-zero and print exactly one stderr line starting "tonegen: ". The
// calls are: no arguments at all, an unsupported rate or channel count, a non-numeric or negative
// length, an unknown option, an option with no value, and an output folder that does not exist.
TEST(Tonegen, BadArgumentsFailWithOneLine) {
    const std::string out = tempDir() + "/bad.mp3";
    for (const std::string& args :
         {std::string(""), "--out " + out + " --rate 1234", "--out " + out + " --channels 5",
          "--out " + out + " --seconds x", "--out " + out + " --seconds -1",
          "--out " + out + " --bogus 1", "--out " + out + " --freq",
          "--out " + tempDir() + "/missing/x.mp3"}) {
        SCOPED_TRACE(args);
        std::string errors;
        EXPECT_NE(runTonegen(args, &errors), 0);
        // rfind starting at position 0 can only match at the start, so this checks for a prefix.
        EXPECT_EQ(errors.rfind("tonegen: ", 0), 0u) << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    }
}
