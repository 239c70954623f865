// The track tool, run as the show's makers run it.
#include "support/scratch_dir.h"

#include "sync/track_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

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
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        result.out = readText(out);
        result.err = readText(err);
        return result;
    }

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
    writeText(source, "# the opening\n" + showText);

    const ToolRun compiled = run("compile '" + source + "' --base '" + base() + "'");
    ASSERT_EQ(compiled.status, 0) << compiled.err;

    const ToolRun dumped =
        run("dump '" + base() + "_0_part.track' --base '" + base() + "' 1_cam.x");
    ASSERT_EQ(dumped.status, 0) << dumped.err;
    EXPECT_EQ(dumped.out, showText);

    // The file holds the float the text names, to the bit.
    Track track;
    ASSERT_TRUE(loadTrackFile(track, base() + "_1_cam.x.track"));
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

    const std::vector<float> rows = {-3.0f, 0.0f, 12.34f, 63.99f, 70.5f, 127.25f, 200.0f};
    std::string arguments = "eval 1_cam.x --base '" + base() + "'";
    for (const float row : rows) {
        arguments += " " + std::to_string(row);
    }
    const ToolRun evaluated = run(arguments);
    ASSERT_EQ(evaluated.status, 0) << evaluated.err;

    std::istringstream lines(evaluated.out);
    for (const float row : rows) {
        // std::to_string printed six decimals; the tool evaluates that row.
        const float asGiven = std::stof(std::to_string(row));
        std::string printedRow, printedValue;
        ASSERT_TRUE(lines >> printedRow >> printedValue) << evaluated.out;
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
    };
    const std::string source = dir.file("bad.txt");
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.text);
        writeText(source, c.text);
        const ToolRun result = run("compile '" + source + "' --base '" + base() + "'");
        EXPECT_NE(result.status, 0);
        const std::string where = source + ":" + std::to_string(c.line) + ": ";
        EXPECT_EQ(result.err.rfind(where, 0), 0u) << result.err;
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_FALSE(std::filesystem::exists(base() + "_a.track"));
    }
}

} // namespace
