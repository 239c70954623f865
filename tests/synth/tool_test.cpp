// The synth tool, run as the build and the makers run it.
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace {

struct ToolRun {
    // Stays -1 unless the tool exits normally.
    int status = -1;
    std::string out;
    std::string err;
};

class SynthTool : public ::testing::Test {
  protected:
    // Runs the tool with shell-safe arguments (the test's own paths and words).
    ToolRun run(const std::string& arguments) {
        const std::string out = dir.file("stdout.txt");
        const std::string err = dir.file("stderr.txt");
        const std::string command =
            std::string("'") + ZESTRO_SYNTH + "' " + arguments + " >'" + out + "' 2>'" + err + "'";
        const int raw = std::system(command.c_str());
        ToolRun result;
        // std::system returns a wait status. A tool ended by a signal gives -1 instead of an exit
        // code.
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        // Every run overwrites the same two capture files in the scratch directory.
        result.out = readText(out);
        result.err = readText(err);
        return result;
    }

    ScratchDir dir;
};

const std::string shortScore = "tempo 153\n"
                               "instrument k kick\n"
                               "instrument p pad\n"
                               "pattern beat k\n  X...x...x...x...\n"
                               "pattern chords p\n  Am | F\n"
                               "section one 8\n  play beat\n  play chords\n"
                               "section two 8\n  play chords\n";

TEST_F(SynthTool, WritesTheSameMp3TwiceAndPrintsTheSections) {
    const std::string score = dir.file("short.score");
    writeText(score, shortScore);
    const ToolRun first = run("'" + score + "' --bars 1-2 --out '" + dir.file("a.mp3") + "'");
    ASSERT_EQ(first.status, 0) << first.err;
    const ToolRun second =
        run("'" + score + "' --bars 1-2 --sections --out '" + dir.file("b.mp3") + "'");
    ASSERT_EQ(second.status, 0) << second.err;
    const std::string a = readText(dir.file("a.mp3"));
    EXPECT_GT(a.size(), 1000u);
    EXPECT_TRUE(a == readText(dir.file("b.mp3")));
    // Even with --bars 1-2, the printed map covers both sections and the end: 8 bars reach row 160
    // at 12.549 s, and 16 bars reach row 320.
    EXPECT_NE(second.out.find("| one | 8 | 0 | 0 | 0.000 |\n"
                              "| two | 8 | 8 | 160 | 12.549 |\n"
                              "| end |  | 16 | 320 | 25.098 |\n"),
              std::string::npos)
        << second.out;
}

TEST_F(SynthTool, ABadScoreWritesNothingAndSaysWhere) {
    const std::string score = dir.file("bad.score");
    // The fourth line is a bar of three steps, which the parser rejects.
    writeText(score, "tempo 153\ninstrument k kick\npattern beat k\n  x x x\n");
    const ToolRun result = run("'" + score + "' --out '" + dir.file("x.mp3") + "'");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("bad.score: line 4: a bar has 1, 2, 4, 8 or 16 steps, got 3"),
              std::string::npos)
        << result.err;
    // After the failure, the output path must read back empty.
    EXPECT_TRUE(readText(dir.file("x.mp3")).empty());
}

} // namespace
