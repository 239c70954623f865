// The generated data tree is complete: every file the show opens is there,
// and the show's own start-up loads all of it without a single message box.
#include "app/main_loop.h"
#include "app/startup.h"
#include "post/filters.h"
#include "resources/effect_stack.h"
#include "resources/mesh_proxy.h"
#include "resources/texture_stack.h"
#include "show_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace show_capture;

// The paths of a (path, name, ..., null) list as the loaders walk it.
std::vector<std::string> listedPaths(const char* const* list) {
    std::vector<std::string> paths;
    for (int i = 0; list[i]; i += 2) {
        paths.push_back(list[i]);
    }
    return paths;
}

struct Listed {
    const char* what;
    std::vector<std::string> paths;
};

std::vector<Listed> everythingTheShowOpens() {
    std::vector<std::string> tracks;
    for (const char* name : showTrackNames) {
        tracks.push_back(std::string(trackBasePath) + "_" + name + ".track");
    }
    return {
        {"scene effects", listedPaths(sceneEffectList)},
        {"filter effects", listedPaths(filterEffectList)},
        {"textures", listedPaths(textureList)},
        {"meshes", listedPaths(meshList)},
        {"soundtrack", {soundtrackPath}},
        {"track files", tracks},
    };
}

TEST(DataTree, HoldsEveryFileTheShowOpens) {
    for (const Listed& listed : everythingTheShowOpens()) {
        ASSERT_FALSE(listed.paths.empty()) << listed.what;
        for (const std::string& path : listed.paths) {
            EXPECT_TRUE(fs::is_regular_file(dataDir / path))
                << listed.what << ": " << path << " is missing from " << dataDir;
        }
    }
}

TEST(DataTree, LoadsThroughTheShowsStartUpWithoutAMessage) {
    // Every loader reports a file it cannot open or use with a message box,
    // which the capture tool prints as a "caption: text" line on standard
    // error ("No Match", "Shader Compilation Error In [...]", "TextureStack",
    // "Failed To Open The MeshFile", a track file that will not open...).
    // Nothing else writes there, so anything at all is a fault.
    ScratchDir out("tree");
    const CaptureRun run = runCapture(dataDir, out.path(), "20");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "") << "messages while loading the tree in " << dataDir;
    const golden::Frame frame = golden::readPng(run.frame.string());
    EXPECT_EQ(frame.width, 320);
    EXPECT_EQ(frame.height, 180);
}

} // namespace
