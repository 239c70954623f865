// Start-up loading of the scene resources: everything missing is reported in
// the order of loading, and loading goes on.
#include "support/show_fixture.h"

#include "geometry/grid.h"
#include "resources/mesh_proxy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAre;

class LoadResourcesTest : public show_test::ShowFixture {
  protected:
    void SetUp() override {
        ShowFixture::SetUp();
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        // Message boxes go into the call log, to see them among the calls.
        win32::setMessageBoxSink([this](const std::string& caption, const std::string& text) {
            recorder.calls.push_back("box " + caption + ": " + text);
        });
    }
    void TearDown() override {
        for (Mesh*& mesh : meshes.resources) {
            delete mesh;
        }
        meshes.names.clear();
        meshes.resources.clear();
        for (Mesh* grid : {&waveGrid, &tileGrid, &sceneQuad}) {
            grid->release();
        }
        std::filesystem::current_path(previous);
        ShowFixture::TearDown();
    }

    std::filesystem::path previous;
};

TEST_F(LoadResourcesTest, GridsThenMeshesThenTexturesThenEffects) {
    loadResources();
    std::vector<std::string> steps;
    int vertexBuffers = 0;
    for (const std::string& line : recorder.calls) {
        if (line.rfind("CreateVertexBuffer(", 0) == 0 && vertexBuffers < 3) {
            // The three scene grids: 80 x 60, 50 x 50 and 2 x 2 vertices.
            steps.push_back(line.substr(0, line.find(',')));
            ++vertexBuffers;
        } else if (line.rfind("box ", 0) == 0) {
            steps.push_back(line.substr(0, line.find(':')));
        }
    }
    EXPECT_THAT(steps,
                ElementsAre("CreateVertexBuffer(153600", "CreateVertexBuffer(80000",
                            "CreateVertexBuffer(128", "box Failed To Open The MeshFile",
                            "box Failed To Open The MeshFile", "box Failed To Open The MeshFile",
                            "box Failed To Open The MeshFile", "box Failed To Open The MeshFile",
                            "box Failed To Open The MeshFile", "box Failed To Open The MeshFile",
                            "box TextureStack",
                            "box Shader Compilation Error In [vellumir/shaders/particle.fx]"));
    // Every listed mesh has its record; the first texture and effect stop
    // their lists.
    EXPECT_EQ(meshes.size(), 7u);
    EXPECT_EQ(textures.size(), 0u);
    EXPECT_EQ(sceneEffects.size(), 0u);
    EXPECT_THAT(recorder.only({"D3DXCreateTextureFromFileA"}),
                ElementsAre("D3DXCreateTextureFromFileA(vellumir/textures/font.png) -> FAILED "
                            "0x88760b59"));
}

} // namespace
