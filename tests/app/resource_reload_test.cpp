// Hot reload of effects, pictures and meshes in edit mode, on the recording
// device with real files: a saved good file replaces the object in use, a
// bad one leaves the last good one in place and says why.
#include "edit/resource_reload.h"

#include "mesh/mesh_fixtures.h"
#include "resources/mesh_proxy.h"
#include "support/show_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::HasSubstr;

namespace {

// A small sound mesh: two triangles, the layout with CPU copies.
std::string meshText() {
    // Encoded in memory and turned into text so that write() can save it like any other file.
    const std::vector<std::uint8_t> bytes = encodeMeshFile(fixtureMesh(0x0007, 32, 2, 4, 0));
    return std::string(bytes.begin(), bytes.end());
}

// Fixture that runs each test from the show fixture's folder, so the relative paths in the
// resource lists resolve to the files it writes.
class ResourceReloadTest : public show_test::ShowFixture {
  protected:
    void SetUp() override {
        ShowFixture::SetUp();
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir);
    }
    void TearDown() override {
        // The mesh container holds raw pointers, so the meshes loaded here are deleted and both
        // lists cleared before the folder is left.
        for (Mesh*& mesh : meshes.resources) {
            delete mesh;
        }
        meshes.names.clear();
        meshes.resources.clear();
        std::filesystem::current_path(previous);
        ShowFixture::TearDown();
    }
    // Writes the file the list names for `name` and loads it as start-up does.
    void loadEffect(const char* name, const std::string& text) {
        // Loads through a one-entry list in the same path, name, null layout as the start-up
        // lists.
        const char* path = listed(sceneEffectList, name);
        write(path, text);
        const char* list[] = {path, name, nullptr};
        sceneEffects.load(list);
    }
    static const char* listed(const char* const* list, const char* name) {
        // Lists alternate path and name and end at a null path, hence the step of two.
        for (int i = 0; list[i]; i += 2) {
            if (std::string(list[i + 1]) == name) {
                return list[i];
            }
        }
        // An unknown name fails the test but returns an empty path so the test can go on.
        ADD_FAILURE() << name;
        return "";
    }
    std::filesystem::path previous;
};

TEST_F(ResourceReloadTest, AnEffectWithAnErrorKeepsTheOldEffectUntilItIsFixed) {
    loadEffect("sky", show_test::effectSource({"float alpha;"}, 1));
    ID3DXEffect* first = sceneEffects.find("sky");
    ASSERT_NE(first, nullptr);
    ResourceReload reload;
    const char* path = listed(sceneEffectList, "sky");

    // The third line of this source is broken, and the error names the file with that line.
    write(path, "float alpha;\nfloat beta\ntechnique {\n");
    // update returns how many resources it replaced.
    EXPECT_EQ(reload.update(), 0);
    EXPECT_EQ(sceneEffects.find("sky"), first);
    EXPECT_THAT(reload.lastError(), HasSubstr("sky.fx(3)"));

    write(path, show_test::effectSource({"float alpha;", "float beta;"}, 2));
    EXPECT_EQ(reload.update(), 1);
    ID3DXEffect* second = sceneEffects.find("sky");
    EXPECT_NE(second, first);
    EXPECT_TRUE(reload.lastError().empty());
    // update reloads only files saved since its last look.
    EXPECT_EQ(reload.update(), 0) << "nothing saved since";
}

TEST_F(ResourceReloadTest, PicturesAndMeshesAreReplacedInPlaceAndBadOnesKept) {
    addTexture("grad4");
    const char* picture = listed(textureList, "grad4");
    // The picture bytes of the texture just added, kept to write back later.
    const std::string png = readText(paths.back());
    write(picture, png);
    const char* meshPath = listed(meshList, "sky");
    write(meshPath, meshText());
    const char* list[] = {meshPath, "sky", nullptr};
    meshes.load(list);
    Mesh* firstMesh = meshes.find("sky");
    ASSERT_TRUE(firstMesh->drawable());
    IDirect3DTexture9* firstTexture = textures.find("grad4");
    ResourceReload reload;

    write(picture, "not a picture");
    write(meshPath, "not a mesh");
    // Neither bad file replaces anything; the failure is reported through lastError alone.
    EXPECT_EQ(reload.update(), 0);
    EXPECT_EQ(textures.find("grad4"), firstTexture);
    EXPECT_EQ(meshes.find("sky"), firstMesh);
    EXPECT_THAT(reload.lastError(), HasSubstr("firstscene"));
    EXPECT_TRUE(boxes.empty()) << "a reload shows no message box";

    write(picture, png);
    write(meshPath, meshText());
    // Both good again: two replacements, and the new mesh is drawable.
    EXPECT_EQ(reload.update(), 2);
    EXPECT_NE(textures.find("grad4"), firstTexture);
    EXPECT_NE(meshes.find("sky"), firstMesh);
    EXPECT_TRUE(meshes.find("sky")->drawable());
}

} // namespace
