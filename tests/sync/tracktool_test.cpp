// The track tool, run as the show's makers run it.
#include "support/scratch_dir.h"

#include "sync/track_file.h"
#include "sync/track_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

// status stays -1 unless the tool exited normally. out and err hold everything it wrote.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

class TrackTool : public ::testing::Test {
  protected:
    // Runs the tool with shell-safe arguments (the test's own paths and words).
    ToolRun run(const std::string& arguments) {
        const std::string out = dir.file("stdout.txt");
        const std::string err = dir.file("stderr.txt");
        const std::string command = std::string("'") + ZESTRO_TRACKTOOL + "' " + arguments + " >'" +
                                    out + "' 2>'" + err + "'";
        const int raw = std::system(command.c_str());
        ToolRun result;
        // std::system returns a wait status. The exit code is taken only on a normal exit, and a
        // signal or a failed shell gives -1.
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        result.out = readText(out);
        result.err = readText(err);
        return result;
    }

    // The same base form the player uses, but inside the scratch directory, so tool output never
    // lands in the working directory.
    std::string base() const { return dir.file("s/synced"); }

    ScratchDir dir;
};

// Canonical text: what dump prints, so it must come back unchanged. The
// values need every digit to come back bit-exact.
const std::string showText = "track 0_part\n"
                             "0 0 step\n"
                             "128 1 step\n"
                             "4294967295 2 step\n"
                             "\n"
                             "track 1_cam.x\n"
                             "0 -10.5 cosine\n"
                             "64 0.1 linear\n"
                             "100 16777218 quadratic\n"
                             "128 3.4028235e+38 linear\n"
                             "129 -0 step\n"
                             "130 1e-45 step\n"
                             "131 0.33333334 step\n";

TEST_F(TrackTool, TextToFilesToTextRoundTrips) {
    const std::string source = dir.file("show.txt");
    // A leading '#' line is accepted on input. dump must still print showText exactly, so comment
    // lines are not kept.
    writeText(source, "# the opening\n" + showText);

    // compile writes one file per track, named base + "_" + name + ".track".
    const ToolRun compiled = run("compile '" + source + "' --base '" + base() + "'");
    ASSERT_EQ(compiled.status, 0) << compiled.err;

    // One track is named by its file path and the other by name under --base. Output must be both,
    // in that order, separated by the blank line in showText.
    const ToolRun dumped =
        run("dump '" + base() + "_0_part.track' --base '" + base() + "' 1_cam.x");
    ASSERT_EQ(dumped.status, 0) << dumped.err;
    EXPECT_EQ(dumped.out, showText);

    // The file holds the float the text names, to the bit.
    Track track;
    ASSERT_TRUE(loadTrackFile(track, base() + "_1_cam.x.track"));
    // 0.1 and 1e-45 are compared as bits, so the text needs all its digits to land on the same
    // float.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(track.getKeys().at(64).value),
              std::bit_cast<std::uint32_t>(0.1f));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(track.getKeys().at(130).value),
              std::bit_cast<std::uint32_t>(1e-45f));
    EXPECT_EQ(track.getKeys().at(100).interpolation, Interpolation::Quadratic);
}

TEST_F(TrackTool, EvalGivesTheShowsValue) {
    const std::string source = dir.file("show.txt");
    writeText(source, showText);
    ASSERT_EQ(run("compile '" + source + "' --base '" + base() + "'").status, 0);
    Track track;
    ASSERT_TRUE(loadTrackFile(track, base() + "_1_cam.x.track"));

    // -3 lies before the first key, 12.34 and 63.99 in the cosine span 0 to 64, 70.5 in the linear
    // span 64 to 100, 127.25 in the quadratic span 100 to 128, and 200 after the last key.
    const std::vector<float> rows = {-3.0f, 0.0f, 12.34f, 63.99f, 70.5f, 127.25f, 200.0f};
    std::string arguments = "eval 1_cam.x --base '" + base() + "'";
    for (const float row : rows) {
        // std::to_string prints six decimals, so 12.34f is passed as "12.340000".
        arguments += " " + std::to_string(row);
    }
    const ToolRun evaluated = run(arguments);
    ASSERT_EQ(evaluated.status, 0) << evaluated.err;

    std::istringstream lines(evaluated.out);
    for (const float row : rows) {
        // std::to_string printed six decimals; the tool evaluates that row.
        const float asGiven = std::stof(std::to_string(row));
        std::string printedRow, printedValue;
        // The tool prints a row and a value for each input, in order.
        ASSERT_TRUE(lines >> printedRow >> printedValue) << evaluated.out;
        // The tool's value must match the library's evaluation of the same file to the bit.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(std::stof(printedValue)),
                  std::bit_cast<std::uint32_t>(track.getValue(asGiven)))
            << "row " << printedRow;
    }
}

TEST_F(TrackTool, BadTextIsRefusedWithFileAndLine) {
    struct Bad {
        std::string text;
        int line;
        std::string reason;
    };
    const std::vector<Bad> cases = {
        {"# no track yet\n0 1 step\n", 2, "before any 'track NAME'"},
        {"track a\n0 1 cubic\n", 2, "unknown interpolation 'cubic'"},
        {"track a\n0 1.5.2 step\n", 2, "bad value '1.5.2'"},
        {"track a\n0 1e39 step\n", 2, "bad value '1e39'"},
        {"track a\nx1 1 step\n", 2, "bad row 'x1'"},
        {"track a\n-4 1 step\n", 2, "negative row '-4'"},
        {"track a\n4294967296 1 step\n", 2, "beyond the largest row"},
        {"track a\n10 1 step\n\n# again\n10 2 linear\n", 5, "duplicate row 10"},
        {"track a\n0 1\n", 2, "expected 'ROW VALUE INTERPOLATION'"},
        {"track a\n0 1 step\ntrack a\n", 3, "already defined"},
        // Names: what a file name and the text form can carry, nothing else.
        {"track a\n0 1 step\ntrack s/x\n", 3, "track name 's/x' has byte 0x2F at position 2"},
        {"track a\\b\n", 1, "track name 'a\\x5Cb' has byte 0x5C at position 2"},
        {"# bell\ntrack a\ab\n", 2, "track name 'a\\x07b' has byte 0x07 at position 2"},
        {"track \x0b\n", 1, "track name '\\x0B' has byte 0x0B"},
        {"track caf\xc3\xa9\n", 1, "track name 'caf\\xC3\\xA9' has byte 0xC3 at position 4"},
        {"track a*\n", 1, "byte 0x2A"},
        {"track a\rb\n", 1, "byte 0x0D"},
    };
    const std::string source = dir.file("bad.txt");
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.text);
        writeText(source, c.text);
        const ToolRun result = run("compile '" + source + "' --base '" + base() + "'");
        // Any nonzero exit counts as refusal.
        EXPECT_NE(result.status, 0);
        const std::string where = source + ":" + std::to_string(c.line) + ": ";
        // rfind at position 0 checks that stderr starts with "path:line: ".
        EXPECT_EQ(result.err.rfind(where, 0), 0u) << result.err;
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
        // Exactly one newline: the whole error is a single line.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        // No file for track "a" is written, even in cases where "a" itself was valid before the
        // bad line.
        EXPECT_FALSE(std::filesystem::exists(base() + "_a.track"));
    }
}

// What the text form writes it reads back, for every name it accepts and
// every float: the edit mode saves tracks in it.
TEST(TrackText, WhatIsWrittenReadsBackTheSame) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Edge names: lone "-", "." and "..", one ending in ".track", and 200 bytes.
    const std::vector<std::string> names = {
        "0_part", "1_cam.x", "1_cam.fov",          "2_st7", "3_smile", "A-Z.a_z-0.9", "-", ".",
        "..",     "_.track", std::string(200, 'n')};
    // Signed zeros, extremes, denormals, both infinities, and NaN of each sign.
    const std::vector<float> values = {0.0f,
                                       -0.0f,
                                       1.0f,
                                       -10.5f,
                                       0.1f,
                                       1.0f / 3.0f,
                                       16777217.0f,
                                       std::numeric_limits<float>::max(),
                                       std::numeric_limits<float>::lowest(),
                                       std::numeric_limits<float>::min(),
                                       std::numeric_limits<float>::denorm_min(),
                                       -std::numeric_limits<float>::denorm_min(),
                                       inf,
                                       -inf,
                                       nan,
                                       -nan};
    const std::vector<std::uint32_t> rows = {0, 1, 7, 12345, 4294967294u, 4294967295u};
    const Interpolation kinds[] = {Interpolation::Step, Interpolation::Linear,
                                   Interpolation::Cosine, Interpolation::Quadratic};

    for (std::size_t n = 0; n < names.size(); ++n) {
        SCOPED_TRACE(names[n]);
        // Every name used here must be one the checker accepts, with no problem reported.
        ASSERT_EQ(trackNameProblem(names[n]), "");
        // Each value once, on rows and kinds that vary with the name.
        Track written;
        for (std::size_t v = 0; v < values.size(); ++v) {
            // Row and kind depend on v + n, so each name pairs the values with different rows and
            // kinds. The unsigned addition can wrap past 4294967295.
            const std::uint32_t row = rows[(v + n) % rows.size()] + static_cast<std::uint32_t>(v);
            written.setKey(row, TrackKey{values[v], kinds[(v + n) % 4]});
        }
        // The text written by the edit mode's path is parsed back as if it were a saved file.
        const std::string text = formatTrackText(names[n], written);

        std::vector<TextTrack> read;
        TextError error;
        ASSERT_TRUE(parseTrackText("saved.tracks", text, read, error)) << error.message();
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0].name, names[n]);
        const auto& before = written.getKeys();
        const auto& after = read[0].track.getKeys();
        // Compared against written's own key count, which already reflects any rows that setKey
        // replaced.
        ASSERT_EQ(after.size(), before.size()) << text;
        for (const auto& [row, key] : before) {
            SCOPED_TRACE(::testing::Message() << "row " << row << ", " << key.value);
            ASSERT_EQ(after.count(row), 1u);
            const TrackKey& back = after.at(row);
            EXPECT_EQ(back.interpolation, key.interpolation);
            // NaN never equals itself, so only NaN-ness and sign are checked.
            if (std::isnan(key.value)) {
                // NaN comes back as NaN of the same sign; its payload is not kept.
                EXPECT_TRUE(std::isnan(back.value));
                EXPECT_EQ(std::signbit(back.value), std::signbit(key.value));
            } else {
                EXPECT_EQ(std::bit_cast<std::uint32_t>(back.value),
                          std::bit_cast<std::uint32_t>(key.value));
            }
        }
        // And the text it reads is the text it writes.
        EXPECT_EQ(formatTrackText(read[0].name, read[0].track), text);
    }
}

// Any byte outside the name characters is refused with its line.
TEST(TrackText, NamesOfOtherBytesAreRefusedAtTheirLine) {
    // Byte 0 is left out, and every other byte value is tried once.
    for (int byte = 1; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        // isalnum takes values 0 to 255 here. Under the default C locale only ASCII letters and
        // digits pass.
        const bool allowed = std::isalnum(byte) || c == '_' || c == '.' || c == '-';
        if (allowed || c == ' ' || c == '\t' || c == '\n' || c == '#') {
            continue; // blanks, line ends and '#' end the name before it
        }
        SCOPED_TRACE(byte);
        // Wrapped as "x?y", so the bad byte sits at position 2 as the messages count it.
        const std::string name = std::string("x") + c + "y";
        EXPECT_NE(trackNameProblem(name), "");
        std::vector<TextTrack> read;
        TextError error;
        EXPECT_FALSE(
            parseTrackText("t.tracks", "track ok\n0 1 step\n\ntrack " + name + "\n", read, error));
        EXPECT_EQ(error.line, 4);
        EXPECT_EQ(error.message().rfind("t.tracks:4: track name '", 0), 0u) << error.message();
    }
    // The empty name is refused as well.
    EXPECT_NE(trackNameProblem(""), "");
}

} // namespace
