// The copy of the data tree the golden frames render from, taken of trees
// with files at their top: a show played in the tree (tools/play.sh runs it
// in build/data) leaves its "lol.txt" there, and people leave stray files.
#include "golden_frames.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace show_capture;

// A file of its own, never written through a link into the generated tree.
void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    fs::remove(path);
    std::ofstream(path, std::ios::binary) << text;
}

// What a played show writes at the top of its working directory.
const char* const playedSettings =
    "screen = 1280x720@60\nrender = 1280x720\noffset = 0\nratio  = 1.333333\nms = 0\n";

TEST(DataCopy, LinksEveryFileOfTheTreeWhereverItLies) {
    struct Case {
        const char* name;
        std::vector<std::string> files; // relative to the tree's top
    };
    const Case cases[] = {
        // Nothing but files at the top: the walk meets a file first.
        {"top_only", {"lol.txt", "notes~"}},
        {"top_and_folders", {"lol.txt", "core", "vellumir/meshes/a.mesh", "DefaultShaders/b.fx"}},
        {"folders_only", {"vellumir/shaders/c.fx"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir tree(std::string("tree_") + c.name);
        for (const std::string& file : c.files) {
            writeFile(tree.path() / file, file);
        }
        // Track files are never linked: each copy writes its own.
        writeFile(tree.path() / "s" / "synced_0_part.track", "choreography");

        const DataCopy copy(c.name, tree.path());
        for (const std::string& file : c.files) {
            const fs::path linked = copy.root() / file;
            ASSERT_TRUE(fs::is_symlink(linked)) << file;
            EXPECT_EQ(fs::read_symlink(linked), tree.path() / file);
            EXPECT_EQ(readText(linked), file);
        }
        EXPECT_TRUE(fs::is_directory(copy.root() / "s"));
        EXPECT_TRUE(fs::is_empty(copy.root() / "s"));
    }
}

// The README's order, play then test: the golden frames still render, and
// match, from a tree the show has been played in.
TEST(DataCopy, GoldenFramesRenderFromATreeTheShowWasPlayedIn) {
    ScratchDir played("played_tree");
    const fs::path tree = played.path() / "data";
    // The generated tree as it stands, files linked, track files and all.
    for (const auto& entry : fs::recursive_directory_iterator(dataDir)) {
        const fs::path relative = entry.path().lexically_relative(dataDir);
        if (entry.is_directory()) {
            fs::create_directories(tree / relative);
        } else {
            fs::create_directories((tree / relative).parent_path());
            fs::create_symlink(entry.path(), tree / relative);
        }
    }
    writeFile(tree / "lol.txt", playedSettings);
    writeFile(tree / "stray.txt", "left by someone");

    const golden::GoldenCase& boxes = golden::goldenCase("boxes");
    const DataCopy copy("played_boxes", tree);
    EXPECT_EQ(readText(copy.root() / "lol.txt"), playedSettings);
    copy.writeTracks(golden::tracksOf(boxes));
    const golden::Frame frame = copy.render(golden::frameTime);
    ASSERT_FALSE(frame.empty()) << "no frame rendered";
    const golden::Frame reference = golden::readPng(golden::referencePath(boxes.name).string());
    ASSERT_FALSE(reference.empty());
    const golden::Comparison comparison = golden::compareFrames(frame, reference);
    EXPECT_TRUE(comparison.passes({})) << comparison.describe();
}

} // namespace
