// tonegen: writes a short MP3 test tone. The left channel is a sine at the
// given frequency, the right one a fifth above (so swapped channels are heard),
// and a short click marks every beat so a listener can tell playback is alive
// and in time. The output depends only on the arguments.
#include "mp3.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Defaults used when a flag is absent. parseArguments range-checks out, seconds, freq and bpm, and
// main checks rate and channels.
struct Options {
    std::string out;
    double seconds = 3.0;
    int rate = 44100;
    int channels = 2;
    double freq = 440.0;
    double bpm = 120.0;
    int bitrate = 128;
};

void printUsage() {
    std::printf("Usage: tonegen --out FILE.mp3 [options]\n"
                "Writes a deterministic MP3 test tone: a sine (a fifth higher on the right\n"
                "channel) with a click on every beat.\n"
                "\n"
                "  --out PATH        output file (required)\n"
                "  --seconds S       duration in seconds, > 0 (default 3)\n"
                "  --rate HZ         sample rate: 8000, 11025, 12000, 16000, 22050, 24000,\n"
                "                    32000, 44100 or 48000 (default 44100)\n"
                "  --channels N      1 or 2 (default 2)\n"
                "  --freq HZ         tone frequency, > 0 (default 440)\n"
                "  --bpm N           clicks per minute, > 0 (default 120)\n"
                "  --bitrate KBPS    8 to 320 (default 128)\n"
                "  --help            show this text\n");
}

// Never returns, so callers need no value after it. Every error leaves with status 1 and one
// prefixed line on stderr.
[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "tonegen: %s\n", message.c_str());
    std::exit(1);
}

// strtod must consume the whole text, so "3s", empty text, "inf" and "nan" are all rejected; "1e3"
// is accepted as 1000.
double parseNumber(const std::string& option, const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(value)) {
        fail(option + " needs a number, got \"" + text + "\"");
    }
    return value;
}

// Base 10, whole text only, so "44100.5" fails at the '.'. The ±1e9 bound keeps the cast to int
// from overflowing.
int parseInteger(const std::string& option, const std::string& text) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < -1000000000L || value > 1000000000L) {
        fail(option + " needs a whole number, got \"" + text + "\"");
    }
    return static_cast<int>(value);
}

// Each option takes the next argument as its value, even one that starts with "--": "--out --help"
// writes to a file named --help. A repeated option keeps its last value. --help exits 0 as soon as
// it is reached, so arguments before it must already have parsed.
Options parseArguments(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            printUsage();
            std::exit(0);
        }
        if (arg.rfind("--", 0) != 0) {
            fail("unexpected argument \"" + arg + "\" (see --help)");
        }
        if (i + 1 >= argc) {
            fail(arg + " needs a value (see --help)");
        }
        const std::string value = argv[++i];
        if (arg == "--out") {
            options.out = value;
        } else if (arg == "--seconds") {
            options.seconds = parseNumber(arg, value);
        } else if (arg == "--rate") {
            options.rate = parseInteger(arg, value);
        } else if (arg == "--channels") {
            options.channels = parseInteger(arg, value);
        } else if (arg == "--freq") {
            options.freq = parseNumber(arg, value);
        } else if (arg == "--bpm") {
            options.bpm = parseNumber(arg, value);
        } else if (arg == "--bitrate") {
            options.bitrate = parseInteger(arg, value);
        } else {
            fail("unknown option " + arg + " (see --help)");
        }
    }
    if (options.out.empty()) {
        fail("--out is required (see --help)");
    }
    // The 3600 s cap bounds the buffer: at 48000 Hz that is 172.8 million frames per channel.
    if (options.seconds <= 0.0 || options.seconds > 3600.0) {
        fail("--seconds must be above 0 and at most 3600");
    }
    if (options.freq <= 0.0) {
        fail("--freq must be above 0");
    }
    if (options.bpm <= 0.0) {
        fail("--bpm must be above 0");
    }
    return options;
}

// Returns interleaved 16-bit samples, left then right per frame. For example, 3 s at 44100 Hz
// gives 132300 frames, or 264600 values in stereo. A duration that rounds to 0 frames gives an
// empty buffer.
std::vector<int16_t> synthesise(const Options& options) {
    const double rate = options.rate;
    const size_t frames = static_cast<size_t>(std::llround(options.seconds * rate));
    // At 120 bpm and 44100 Hz this is 22050 frames, a click every half second. It may be
    // fractional, and taking fmod of the absolute frame index keeps beats from drifting.
    const double framesPerBeat = rate * 60.0 / options.bpm;
    const double clickFreq = 2000.0;
    // At 44100 Hz the click lasts 661.5 frames (15 ms) and the fade 220.5 frames (5 ms).
    const double clickLength = 0.015 * rate;
    const double fadeLength = 0.005 * rate; // avoids a pop at both ends
    const double twoPi = 2.0 * std::numbers::pi;

    std::vector<int16_t> pcm(frames * static_cast<size_t>(options.channels));
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double sinceBeat = std::fmod(static_cast<double>(i), framesPerBeat);
        double click = 0.0;
        // A 2 kHz burst that starts at amplitude 0.5 and decays by e^-5 over the click length. The
        // same click goes to both channels.
        if (sinceBeat < clickLength) {
            click = 0.5 * std::exp(-5.0 * sinceBeat / clickLength) *
                    std::sin(twoPi * clickFreq * sinceBeat / rate);
        }
        // A linear ramp over the first and last fadeLength frames, capped at 1 in between. The
        // expression frames - 1 - i cannot wrap, since i < frames.
        const double fade = std::min({1.0, static_cast<double>(i) / fadeLength,
                                      static_cast<double>(frames - 1 - i) / fadeLength});
        // Each tone peaks at 0.25, so tone plus click stays near 0.75 of full scale. The right
        // channel is 1.5 times the frequency, so 440 Hz gives 660 Hz.
        const double left = 0.25 * std::sin(twoPi * options.freq * t) + click;
        const double right = 0.25 * std::sin(twoPi * options.freq * 1.5 * t) + click;
        // In mono only tones[0], the left tone, is written.
        const double tones[2] = {left, right};
        for (int c = 0; c < options.channels; ++c) {
            // Clamping before the cast keeps the int16 conversion in range even if a sum reaches
            // full scale.
            const double value = tones[c] * fade * 32767.0;
            pcm[i * static_cast<size_t>(options.channels) + static_cast<size_t>(c)] =
                static_cast<int16_t>(std::lround(std::clamp(value, -32768.0, 32767.0)));
        }
    }
    return pcm;
}

} // namespace

// rate and channels are checked before synthesise runs. The channel check matters because
// synthesise indexes tones[2] with c < channels. writeMp3 fills error when it fails.
int main(int argc, char** argv) {
    const Options options = parseArguments(argc, argv);
    if (!mp3::isSupportedRate(options.rate)) {
        fail("--rate " + std::to_string(options.rate) + " is not an MP3 sample rate (see --help)");
    }
    if (options.channels != 1 && options.channels != 2) {
        fail("--channels must be 1 or 2");
    }
    std::string error;
    if (!mp3::writeMp3(options.out, synthesise(options), options.rate, options.channels,
                       options.bitrate, &error)) {
        fail(error);
    }
    return 0;
}
