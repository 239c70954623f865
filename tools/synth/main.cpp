// synth: renders a score (content/music/*.score) to an MP3 or a WAV file and
// prints where its sections start. The output depends only on the score.
#include "mp3.h"
#include "render.h"
#include "score.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Command-line choices. firstBar is 0-based, and bars stays -1 unless --bars is given, which
// renderScore reads as "to the end, tail included"; out and wav stay empty when that output is not
// wanted.
struct Options {
    std::string score;
    std::string out;
    std::string wav;
    int bitrate = 192;
    int firstBar = 0;
    int bars = -1;
    bool sections = false;
    bool levels = false;
};

void printUsage() {
    std::printf(
        "Usage: synth SCORE [--out FILE.mp3] [--wav FILE.wav] [options]\n"
        "Renders the score to 44.1 kHz stereo; the same score always gives the same bytes.\n"
        "\n"
        "  --out PATH        write an MP3\n"
        "  --wav PATH        write a 16-bit WAV (for listening and measuring)\n"
        "  --bitrate KBPS    MP3 bit rate, 32 to 320 (default 192)\n"
        "  --bars A-B        render only bars A to B (1-based, inclusive)\n"
        "  --sections        print the section map (bars, rows, seconds) as a Markdown table\n"
        "  --levels          print peak and RMS of each section\n"
        "  --help            show this text\n");
}

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "synth: %s\n", message.c_str());
    std::exit(1);
}

// Parses a decimal option value or exits. The explicit empty check matters because strtol on ""
// stops at the terminator and would pass as 0. The end pointer must reach the terminator, so "12k"
// fails. The 0..100000 bound keeps the cast to int exact and rejects negatives, which the bar
// range relies on.
int parseInt(const std::string& option, const std::string& text) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < 0 || value > 100000) {
        fail(option + " needs a whole number, got \"" + text + "\"");
    }
    return static_cast<int>(value);
}

// Scans argv once. Help exits with 0, and an unknown dash-word or a second score exits with 1. A
// missing score prints the usage and exits with 2. The bit-rate range is checked after the loop,
// so it holds whatever order the options came in.
Options parseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the word after the current option and advances i past it, so the loop does not
        // read the value again as an option or a score.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                fail(arg + " needs a value");
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            printUsage();
            std::exit(0);
        } else if (arg == "--out") {
            o.out = value();
        } else if (arg == "--wav") {
            o.wav = value();
        } else if (arg == "--bitrate") {
            o.bitrate = parseInt(arg, value());
        } else if (arg == "--bars") {
            // Turns the 1-based inclusive range into a 0-based first bar and a count: "25-40"
            // gives firstBar 24 and bars 16. A lone "25" has no dash and is refused, and "40-25"
            // fails the b < a test.
            const std::string range = value();
            const size_t dash = range.find('-');
            if (dash == std::string::npos) {
                fail("--bars needs a range such as 25-40, got \"" + range + "\"");
            }
            const int a = parseInt(arg, range.substr(0, dash));
            const int b = parseInt(arg, range.substr(dash + 1));
            if (a < 1 || b < a) {
                fail("--bars " + range + " is empty or starts before bar 1");
            }
            o.firstBar = a - 1;
            o.bars = b - a + 1;
        } else if (arg == "--sections") {
            o.sections = true;
        } else if (arg == "--levels") {
            o.levels = true;
        } else if (!arg.empty() && arg[0] == '-') {
            fail("unknown option " + arg + " (see --help)");
        } else if (o.score.empty()) {
            o.score = arg;
        } else {
            fail("only one score, got \"" + o.score + "\" and \"" + arg + "\"");
        }
    }
    if (o.score.empty()) {
        printUsage();
        std::exit(2);
    }
    if (o.bitrate < 32 || o.bitrate > 320) {
        fail("--bitrate must be 32 to 320");
    }
    return o;
}

// Little-endian, low byte first, as RIFF stores its numbers.
void put16(std::vector<char>& out, uint16_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>(v >> 8));
}

void put32(std::vector<char>& out, uint32_t v) {
    put16(out, static_cast<uint16_t>(v & 0xffff));
    put16(out, static_cast<uint16_t>(v >> 16));
}

// Builds the 44-byte header in memory ahead of the samples. The RIFF size counts everything after
// its own field (36 header bytes plus the data). The byte rate is sampleRate × 4 and the block
// alignment is 4, because each frame holds two 16-bit channels. The whole file is written in one
// call and checked once.
void writeWav(const std::string& path, const std::vector<int16_t>& pcm) {
    std::vector<char> bytes;
    const uint32_t dataBytes = static_cast<uint32_t>(pcm.size() * 2);
    bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
    put32(bytes, 36 + dataBytes);
    bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(bytes, 16);
    put16(bytes, 1); // PCM
    put16(bytes, 2);
    put32(bytes, synth::sampleRate);
    put32(bytes, synth::sampleRate * 4);
    put16(bytes, 4);
    put16(bytes, 16);
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
    put32(bytes, dataBytes);
    for (int16_t s : pcm) {
        put16(bytes, static_cast<uint16_t>(s));
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) {
        fail("cannot write " + path);
    }
}

} // namespace

// The score must load before the bar range can be checked against its length. A first bar past the
// end is refused here because renderScore would clamp it to an empty render.
int main(int argc, char** argv) {
    const Options options = parseOptions(argc, argv);
    synth::ParseError error;
    const auto score = synth::loadScore(options.score, &error);
    if (!score) {
        fail(options.score + ": " + error.message());
    }
    if (options.firstBar >= score->totalBars()) {
        fail("the score has only " + std::to_string(score->totalBars()) + " bars");
    }
    if (options.sections) {
        std::fputs(synth::formatSectionMap(*score).c_str(), stdout);
    }
    // --sections alone needs no audio, so rendering is skipped after the map is printed.
    if (options.out.empty() && options.wav.empty() && !options.levels) {
        return 0;
    }

    const auto started = std::chrono::steady_clock::now();
    synth::RenderOptions render;
    render.firstBar = options.firstBar;
    render.bars = options.bars;
    synth::RenderReport report;
    const std::vector<int16_t> pcm = synth::renderScore(*score, render, &report);
    const auto rendered = std::chrono::steady_clock::now();

    if (!options.wav.empty()) {
        writeWav(options.wav, pcm);
    }
    if (!options.out.empty()) {
        std::string message;
        if (!mp3::writeMp3(options.out, pcm, synth::sampleRate, 2, options.bitrate, &message)) {
            fail(options.out + ": " + message);
        }
    }
    const auto written = std::chrono::steady_clock::now();
    // Converts a steady_clock difference to seconds as a double.
    const auto seconds = [](auto d) { return std::chrono::duration<double>(d).count(); };
    const synth::Levels levels = synth::measureLevels(pcm);
    std::printf("%d notes, %.2f s of sound; rendered in %.2f s, written in %.2f s\n", report.notes,
                double(report.frames) / synth::sampleRate, seconds(rendered - started),
                seconds(written - rendered));
    std::printf("peak %.2f dBFS, RMS %.2f dBFS, make-up %+.2f dB, deepest limiting %.2f dB\n",
                levels.peakDb, levels.rmsDb, report.makeUpDb, report.limitingDb);
    if (options.levels) {
        // instrumentRmsDb is filled in instrument order, so its index picks the matching score
        // instrument.
        for (size_t i = 0; i < report.instrumentRmsDb.size(); ++i) {
            std::printf("  %-12s RMS %6.2f dBFS (dry)\n", score->instruments[i].name.c_str(),
                        report.instrumentRmsDb[i]);
        }
    }
    // measureSections places sections by their bars from the start of the piece. That only matches
    // the samples when the render began at bar 1 and covered every bar, so a --bars render skips
    // it.
    if (options.levels && options.bars < 0) {
        const auto perSection = synth::measureSections(*score, pcm);
        for (size_t i = 0; i < perSection.size(); ++i) {
            std::printf("  %-12s peak %6.2f dBFS  RMS %6.2f dBFS\n",
                        score->sections[i].name.c_str(), perSection[i].peakDb, perSection[i].rmsDb);
        }
    }
    return 0;
}
