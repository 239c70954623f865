// The mesh inspector, run as the show's makers run it.
#include "mesh_fixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace {

using ::testing::HasSubstr;

// One run of the tool: its exit code, or -1 when the process did not end through a normal exit,
// plus everything it wrote to stdout and stderr.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

class MeshInspect : public ::testing::Test {
  protected:
    // Runs the tool with shell-safe arguments (the test's own paths).
    ToolRun run(const std::string& arguments) {
        const std::string out = files.file("stdout.txt");
        const std::string err = files.file("stderr.txt");
        // The tool path and both redirect targets are single-quoted, but the arguments go to the
        // shell as given, so callers quote any path they pass.
        const std::string command = std::string("'") + ZESTRO_MESHINSPECT + "' " + arguments +
                                    " >'" + out + "' 2>'" + err + "'";
        const int raw = std::system(command.c_str());
        ToolRun result;
        // std::system returns a wait status; WIFEXITED and WEXITSTATUS turn it into the exit code,
        // and a run killed by a signal counts as -1.
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        result.out = read(out);
        result.err = read(err);
        return result;
    }

    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        // Streaming the buffer copies the whole file byte for byte, including any newlines the
        // tool printed.
        text << in.rdbuf();
        return text.str();
    }

    ScratchFiles files;
};

TEST_F(MeshInspect, DescribesASoundFile) {
    // The arguments are mask 0x0407, stride 32, two triangles, four vertices and five keys; --keys
    // 2 limits the printed keys to two per array, while each count still says 5.
    const std::string path =
        files.write("box.mesh", encodeMeshFile(fixtureMesh(0x0407, 32, 2, 4, 5)));
    const ToolRun run1 = run("--keys 2 '" + path + "'");
    EXPECT_EQ(run1.status, 0) << run1.err;
    EXPECT_EQ(run1.err, "");
    // Mask 0x0407 is bits 0, 1, 2 and 10: three elements at offsets 0, 12 and 24 that take 12 + 12
    // + 8 = 32 bytes, which fills the stride, and bit 10, which has no element.
    EXPECT_EQ(run1.out, "file: " + path +
                            " (443 bytes)\n"
                            "triangles: 2\n"
                            "vertices: 4\n"
                            "stride: 32 bytes (the elements take 32)\n"
                            "element mask: 0x0407\n"
                            "  offset   0  POSITION    FLOAT3\n"
                            "  offset  12  NORMAL      FLOAT3\n"
                            "  offset  24  TEXCOORD    FLOAT2\n"
                            "  bit 10: no element (the loader reports it and skips it)\n"
                            "cpu copies: yes (32-byte vertices can be deformed)\n"
                            "key count: 5, shared by the three arrays\n"
                            "position keys: 5\n"
                            "  [0] t=0.0 (0, 0, 0)\n"
                            "  [1] t=0.1 (1, 2, 3)\n"
                            "rotation keys: 5\n"
                            "  [0] t=0.0 (0, 0, 0, 1)\n"
                            "  [1] t=0.1 (0, 0, 0.247403964, 0.968912423)\n"
                            "scale keys: 5\n"
                            "  [0] t=0.0 (1, 1, 1)\n"
                            "  [1] t=0.1 (2, 2, 2)\n"
                            "valid: yes\n");
}

TEST_F(MeshInspect, SaysWhyAFileIsRefused) {
    // The name is asserted so that a reordered bad-file table fails here, not in the checks below.
    const BadFile stride = badFiles().at(14);
    ASSERT_STREQ(stride.name, "stride below mask 0x0047");
    const std::string path = files.write("bad.mesh", stride.bytes);
    const ToolRun result = run("'" + path + "'");
    EXPECT_EQ(result.status, 1);
    // Mask 0x0047 adds bit 6, a FLOAT1 at offset 32, so the elements need 36 bytes against a
    // 32-byte stride.
    EXPECT_THAT(result.out, HasSubstr("stride: 32 bytes (the elements take 36)\n"));
    EXPECT_THAT(result.out, HasSubstr("  offset  32  BLENDWEIGHT FLOAT1\n"));
    // A refused file still prints its description, then "valid: no:" with the table's own reason,
    // and exits with 1.
    EXPECT_THAT(result.out, HasSubstr("\nvalid: no: " + stride.problem + "\n"));

    const std::string empty = files.write("empty.mesh", std::string());
    // An empty file opens fine, so this is a refused file (status 1, report on stdout), not a
    // usage error (status 2).
    const ToolRun cut = run("'" + empty + "'");
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(cut.out, "file: " + empty + " (0 bytes)\n" +
                           "valid: no: the file is 0 bytes, shorter than the 86-byte header\n");
}

// Usage and open errors share status 2, one line on stderr starting with "meshinspect:" and an
// empty stdout; --help is the one argument that succeeds without a file.
TEST_F(MeshInspect, ErrorsAreOneLine) {
    struct Case {
        std::string arguments;
        std::string error;
    };
    const std::string absent = files.file("absent.mesh");
    const Case cases[] = {
        {"", "meshinspect: no file given (see --help)\n"},
        {"--bogus x.mesh", "meshinspect: unknown option --bogus (see --help)\n"},
        {"--keys", "meshinspect: --keys needs a number\n"},
        {"--keys -1 x.mesh", "meshinspect: --keys needs a number of 0 or more, not '-1'\n"},
        {"a.mesh b.mesh", "meshinspect: one file at a time (see --help)\n"},
        {"'" + absent + "'",
         "meshinspect: cannot open " + absent + ": No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ToolRun result = run(c.arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, c.error);
        EXPECT_EQ(result.out, "");
    }
    const ToolRun help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_THAT(help.out, HasSubstr("usage: meshinspect [--keys N] FILE.mesh\n"));
}

} // namespace
