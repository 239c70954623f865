// The browser version in a headless Chromium: the page plays and ends on
// Escape, renders the golden frames as the desktop does, and reports a
// missing file with the desktop's message. Each run is one page load over a
// copy of the data tree (browser.h); the tests wait for the page's events.
#include "browser.h"

#include "content_show/golden_frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using browser::eventsNamed;
using browser::field;
using browser::numberOf;
using browser::PageRun;
using show_capture::DataCopy;

const std::string soundtrack = "vellumir/orvek-qar-tz2008.mp3";
const std::string desktopArgs = "--mode 320x180 --multisample 0 --windowed";

std::string argsQuery(const std::string& args) {
    return "args=" + browser::urlEncoded(args);
}

std::string lastCode(const std::vector<std::string>& lines) {
    const auto exits = eventsNamed(lines, "exit");
    return exits.empty() ? "none" : field(exits.back(), "code").value_or("?");
}

// The copy's soundtrack becomes a generated tone of `seconds`.
void useTone(const DataCopy& copy, int seconds) {
    fs::remove(copy.root() / soundtrack);
    const std::string tone = std::string(ZESTRO_TONEGEN) + " --out '" +
                             (copy.root() / soundtrack).string() + "' --seconds " +
                             std::to_string(seconds);
    ASSERT_EQ(std::system(tone.c_str()), 0) << tone;
}

TEST(WebPage, PlaysAShortSoundtrackReportsItsFrameRateAndEndsOnEscape) {
    DataCopy copy("web_play");
    copy.writeTracks(golden::steadyTracks());
    // Ten seconds of tone: Escape, 3 s after the first frame, comes first.
    useTone(copy, 10);
    browser::writeManifest(copy.root());

    PageRun page(copy.root(), copy.scratch().path() / "page", argsQuery(desktopArgs) + "&escape=3");
    const std::vector<std::string> lines = page.waitFor("page");

    long frames = 0;
    for (const std::string& line : eventsNamed(lines, "fps")) {
        if (!field(line, "final")) {
            frames += static_cast<long>(numberOf(line, "frames"));
        }
    }
    const auto loaded = eventsNamed(lines, "loaded");
    const auto final = eventsNamed(lines, "fps");
    EXPECT_GT(frames, 0) << page.diagnostics();
    EXPECT_FALSE(eventsNamed(lines, "escape").empty()) << page.diagnostics();
    EXPECT_EQ(lastCode(lines), "0") << page.diagnostics();
    const auto pages = eventsNamed(lines, "page");
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(field(pages.back(), "status").value_or(""), "The show has ended (Escape).");
    if (!loaded.empty() && !final.empty()) {
        std::printf("first frame %.2f s after navigation; %.1f frames/s over %.1f s\n",
                    numberOf(loaded.front(), "seconds"), numberOf(final.back(), "fps"),
                    numberOf(final.back(), "seconds"));
    }
}

// The frame at the golden time, rendered by the page through the capture path
// and held to the desktop's tolerance: Chromium's SwiftShader renders the six
// frames within 0.04 % differing pixels and a mean distance under 2.
class WebGoldenFrame : public ::testing::TestWithParam<golden::GoldenCase> {};

TEST_P(WebGoldenFrame, MatchesTheDesktopReference) {
    const golden::GoldenCase& c = GetParam();
    DataCopy copy(std::string("web_golden_") + c.name);
    copy.writeTracks(golden::tracksOf(c));
    browser::writeManifest(copy.root());

    PageRun page(copy.root(), copy.scratch().path() / "page",
                 argsQuery(desktopArgs) + "&at=" + golden::frameTime);
    const std::vector<std::string> lines = page.waitFor("page");
    const auto captures = eventsNamed(lines, "capture");
    ASSERT_FALSE(captures.empty()) << page.diagnostics();
    EXPECT_EQ(lastCode(lines), "0") << page.diagnostics();

    const golden::Frame frame = golden::readPng(field(captures.back(), "file").value_or(""));
    ASSERT_FALSE(frame.empty()) << "the capture is not a picture\n" << page.diagnostics();
    const golden::Frame expected = golden::readPng(golden::referencePath(c.name).string());
    ASSERT_FALSE(expected.empty());
    const golden::Comparison comparison = golden::compareFrames(frame, expected);
    std::printf("%s: %s\n", c.name, comparison.describe().c_str());
    if (!comparison.passes({})) {
        const fs::path kept = copy.scratch().beside("_web.png");
        const fs::path difference = copy.scratch().beside("_web_difference.png");
        golden::writePng(kept.string(), frame);
        if (comparison.sameSize) {
            golden::writePng(difference.string(), comparison.picture);
        }
        ADD_FAILURE() << c.name << " in the browser does not match "
                      << golden::referencePath(c.name) << ": " << comparison.describe()
                      << "\n  rendered:   " << kept << "\n  difference: " << difference;
    }
}

INSTANTIATE_TEST_SUITE_P(EachPart, WebGoldenFrame, ::testing::ValuesIn(golden::goldenCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct MissingFile {
    const char* name;
    const char* path; // in the data tree
};

void PrintTo(const MissingFile& m, std::ostream* out) {
    *out << m.name;
}

const MissingFile missingFiles[] = {
    {"Texture", "vellumir/textures/font.png"},
    {"Mesh", "vellumir/meshes/base1.SCENEBox01.mesh"},
};

class WebMissingFile : public ::testing::TestWithParam<MissingFile> {};

// The page shows the message box the desktop program prints, word for word.
TEST_P(WebMissingFile, ShowsTheDesktopMessage) {
    const MissingFile& m = GetParam();
    DataCopy copy(std::string("web_missing_") + m.name);
    copy.writeTracks(golden::steadyTracks());
    // A short soundtrack: a show that goes on after the message ends soon.
    useTone(copy, 2);
    fs::remove(copy.root() / m.path);
    // Still listed: the page's fetch fails and the show's loader finds no file.
    browser::writeManifest(copy.root(), {m.path});

    // The desktop, with options, writes each message box as one line on
    // standard error (among other lines: what it could not find, and so on).
    const fs::path desktopErr = copy.scratch().path() / "desktop.err";
    const std::string desktop = "cd '" + copy.root().string() + "' && " + ZESTRO_EXE + " " +
                                desktopArgs + " >/dev/null 2>'" + desktopErr.string() + "'";
    const int status = std::system(desktop.c_str());
    const std::vector<std::string> desktopLines = browser::linesOf(browser::readFile(desktopErr));
    // The loader's report comes first: the first line naming the file.
    const std::string stem = fs::path(m.path).stem().string();
    const auto report =
        std::find_if(desktopLines.begin(), desktopLines.end(),
                     [&](const std::string& line) { return line.find(stem) != std::string::npos; });
    ASSERT_NE(report, desktopLines.end()) << "the desktop names no " << m.path << "; it wrote:\n"
                                          << browser::readFile(desktopErr);

    PageRun page(copy.root(), copy.scratch().path() / "page", argsQuery(desktopArgs));
    const std::vector<std::string> lines = page.waitFor("page");
    std::vector<std::string> shown;
    for (const std::string& line : eventsNamed(lines, "messagebox")) {
        shown.push_back(field(line, "caption").value_or("") + ": " +
                        field(line, "text").value_or(""));
    }
    EXPECT_NE(std::find(shown.begin(), shown.end(), *report), shown.end())
        << "the desktop's message: " << *report << "\n"
        << page.diagnostics();
    // Nothing the desktop does not say.
    for (const std::string& line : shown) {
        EXPECT_NE(std::find(desktopLines.begin(), desktopLines.end(), line), desktopLines.end())
            << "only in the browser: " << line;
    }
    // The page's own list of messages holds the same text.
    const auto pages = eventsNamed(lines, "page");
    ASSERT_FALSE(pages.empty());
    for (const std::string& line : eventsNamed(lines, "messagebox")) {
        EXPECT_NE(
            field(pages.back(), "messages").value_or("").find(field(line, "text").value_or("")),
            std::string::npos);
    }
    EXPECT_EQ(lastCode(lines), std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1))
        << page.diagnostics();
}

INSTANTIATE_TEST_SUITE_P(Cases, WebMissingFile, ::testing::ValuesIn(missingFiles),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
