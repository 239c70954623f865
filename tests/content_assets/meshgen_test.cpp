// The mesh generator: every mesh the show loads, the same bytes on every
// run, each readable by the show's own parser, facing outwards, and the
// boxes placed where the scenes look.
#include "generated_tree.h"
#include "resources/mesh.h"
#include "resources/mesh_proxy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

using namespace content_test;

const std::string meshgen = ZESTRO_MESHGEN;

const std::string skyPath = "vellumir/meshes/firstscene.SCENEPlane01.mesh";
const std::string googlyPath = "vellumir/meshes/dissphere.SCENEGeoSphere01.mesh";
const std::string facetedPath = "vellumir/meshes/fucksphere.SCENEGeoSphere01.mesh";
const std::string base2Path = "vellumir/meshes/base2.SCENEBox01.mesh";
const std::string base3Path = "vellumir/meshes/base3.SCENEBox01.mesh";
const std::string base4Path = "vellumir/meshes/base4.SCENEBox01.mesh";

// One generator run shared by the tests of this program.
class Meshes : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        out_ = std::make_unique<ScratchDir>("meshes");
        status_ = runTool(meshgen, "--out '" + out_->path().string() + "'");
    }
    static void TearDownTestSuite() { out_.reset(); }

    void SetUp() override { ASSERT_EQ(status_, 0); }

    static MeshFileContents parsed(const std::string& path) {
        MeshFileContents contents;
        const std::vector<std::uint8_t> bytes = readBytes(out_->path() / path);
        const std::string problem = parseMeshFile(bytes, contents);
        EXPECT_EQ(problem, "") << path;
        return contents;
    }

    static std::vector<MeshVertex> vertices(const MeshFileContents& contents) {
        std::vector<MeshVertex> result(contents.vertexCount);
        if (contents.vertexStride == sizeof(MeshVertex) &&
            contents.vertices.size() == result.size() * sizeof(MeshVertex)) {
            std::memcpy(result.data(), contents.vertices.data(), contents.vertices.size());
        }
        return result;
    }

    static std::unique_ptr<ScratchDir> out_;
    static int status_;
};

std::unique_ptr<ScratchDir> Meshes::out_;
int Meshes::status_ = -1;

TEST_F(Meshes, EveryListedMeshIsWrittenWithTheSameBytesOnEveryRun) {
    for (const std::string& path : listedPaths(meshList)) {
        EXPECT_TRUE(std::filesystem::is_regular_file(out_->path() / path)) << path;
    }
    ScratchDir again("again");
    ASSERT_EQ(runTool(meshgen, "--out '" + again.path().string() + "'"), 0);
    const auto a = readTree(out_->path()), b = readTree(again.path());
    ASSERT_EQ(a.size(), b.size());
    for (const auto& [path, bytes] : a) {
        const auto other = b.find(path);
        ASSERT_NE(other, b.end()) << path;
        EXPECT_TRUE(bytes == other->second) << path << " differs between two runs";
    }
}

// The show culls counter-clockwise triangles, so a triangle whose corners
// do not run clockwise seen from outside would vanish from the front and
// show from behind.
TEST_F(Meshes, EveryMeshParsesWithThirtyTwoByteVerticesAndFacesOutwards) {
    for (const std::string& path : listedPaths(meshList)) {
        SCOPED_TRACE(path);
        const MeshFileContents contents = parsed(path);
        EXPECT_GT(contents.faceCount, 0u);
        EXPECT_EQ(contents.vertexStride, 32u);
        EXPECT_EQ(contents.vertexFormat, 0x0007);
        const std::vector<MeshVertex> v = vertices(contents);
        int inward = 0;
        for (std::size_t f = 0; f < contents.faceCount; ++f) {
            const MeshVertex& a = v[contents.indices[f * 3]];
            const MeshVertex& b = v[contents.indices[f * 3 + 1]];
            const MeshVertex& c = v[contents.indices[f * 3 + 2]];
            D3DXVECTOR3 facing, ab = b.position - a.position, ac = c.position - a.position;
            D3DXVec3Cross(&facing, &ab, &ac);
            const D3DXVECTOR3 normal = a.normal + b.normal + c.normal;
            inward += D3DXVec3Dot(&facing, &normal) <= 0.0f;
        }
        EXPECT_EQ(inward, 0) << "triangles facing against their normals";
    }
}

// Where longitude wraps round, a triangle needs its own corners; one
// stretched across the whole picture shows as a smeared seam.
TEST_F(Meshes, SphereTexturesDoNotStretchAcrossTheSeam) {
    for (const std::string& path : {googlyPath, facetedPath}) {
        SCOPED_TRACE(path);
        const MeshFileContents contents = parsed(path);
        const std::vector<MeshVertex> v = vertices(contents);
        int stretched = 0;
        for (std::size_t f = 0; f < contents.faceCount; ++f) {
            float low = 2.0f, high = -2.0f;
            for (int k = 0; k < 3; ++k) {
                const float u = v[contents.indices[f * 3 + k]].u;
                low = std::min(low, u);
                high = std::max(high, u);
            }
            stretched += high - low > 0.25f;
        }
        EXPECT_EQ(stretched, 0);
    }
}

struct Extent {
    D3DXVECTOR3 low{1e9f, 1e9f, 1e9f}, high{-1e9f, -1e9f, -1e9f};
    void add(const D3DXVECTOR3& p) {
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    D3DXVECTOR3 middle() const { return (low + high) * 0.5f; }
    bool holds(const D3DXVECTOR3& p) const {
        return p.x > low.x && p.y > low.y && p.z > low.z && p.x < high.x && p.y < high.y &&
               p.z < high.z;
    }
};

// The boxes scene orbits (0, 50, 0) and scales both boxes by 10; its
// stencil composite shows only where the two boxes cut through each other.
TEST_F(Meshes, TheTwoCompositeBoxesShareTheOrbitCentreAndCutThroughEachOther) {
    const std::vector<MeshVertex> three = vertices(parsed(base3Path));
    const std::vector<MeshVertex> four = vertices(parsed(base4Path));
    Extent e3, e4;
    for (const MeshVertex& v : three) {
        e3.add(v.position * 10.0f);
    }
    for (const MeshVertex& v : four) {
        e4.add(v.position * 10.0f);
    }
    for (const Extent& e : {e3, e4}) {
        EXPECT_NEAR(e.middle().x, 0.0f, 0.5f);
        EXPECT_NEAR(e.middle().y, 50.0f, 0.5f);
        EXPECT_NEAR(e.middle().z, 0.0f, 0.5f);
    }
    const auto inside = std::count_if(four.begin(), four.end(), [&](const MeshVertex& v) {
        return e3.holds(v.position * 10.0f);
    });
    EXPECT_GT(inside, 0) << "base4 lies wholly outside base3";
    EXPECT_LT(static_cast<std::size_t>(inside), four.size()) << "base4 lies wholly inside base3";
}

// The particle and bump grid scenes draw base3 and base4 through the first
// keys of base2, then turn them about the origin and scale them by 40; the
// bump grid camera stands 80 units from the origin.
TEST_F(Meshes, TheFirstKeysOfBase2PlaceTheBoxesMidViewInFrontOfTheCamera) {
    const MeshFileContents keys = parsed(base2Path);
    ASSERT_FALSE(keys.positionKeys.empty());
    ASSERT_FALSE(keys.rotationKeys.empty());
    ASSERT_FALSE(keys.scaleKeys.empty());
    Mesh base2;
    auto copy = [](const auto& from, auto& to) {
        to.count = static_cast<std::uint32_t>(from.size());
        to.keys = new std::remove_cvref_t<decltype(from[0])>[from.size()];
        std::copy(from.begin(), from.end(), to.keys);
    };
    copy(keys.positionKeys, base2.positionKeys);
    copy(keys.rotationKeys, base2.rotationKeys);
    copy(keys.scaleKeys, base2.scaleKeys);
    D3DXMATRIX scale, placed;
    D3DXMatrixScaling(&scale, 40.0f, 40.0f, 40.0f);
    const D3DXMATRIX start = base2.animationMatrix(0.0f);
    D3DXMatrixMultiply(&placed, &start, &scale);

    for (const std::string& path : {base3Path, base4Path}) {
        SCOPED_TRACE(path);
        Extent extent;
        float reach = 0.0f;
        for (const MeshVertex& v : vertices(parsed(path))) {
            D3DXVECTOR3 p;
            D3DXVec3TransformCoord(&p, &v.position, &placed);
            extent.add(p);
            reach = std::max(reach, D3DXVec3Length(&p));
        }
        const D3DXVECTOR3 middle = extent.middle();
        EXPECT_LT(D3DXVec3Length(&middle), 1.0f) << "the box does not turn about its middle";
        EXPECT_LT(reach, 60.0f) << "the camera would be inside or against the box";
        EXPECT_GT(reach, 20.0f) << "the box would be a speck";
    }
}

} // namespace
