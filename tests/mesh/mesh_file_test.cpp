// The .mesh format without a device: element layouts, writing and reading
// back, and the refusal of files that do not hold what they claim.
#include "mesh_fixtures.h"

#include "resources/mesh.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

// D3DVERTEXELEMENT9 has no operator==, so elements are compared as tuples of all six fields, which
// gtest can also print on failure.
auto asTuple(const D3DVERTEXELEMENT9& e) {
    return std::make_tuple(e.Stream, e.Offset, e.Type, e.Method, e.Usage, e.UsageIndex);
}

// Each of bits 0 to 9 on its own gives one element on stream 0 at offset 0 with usage index 0. The
// floats field is the element's size in 4-byte floats, and bits 7 to 9 all give the same
// three-float TEXCOORD.
TEST(MeshElements, EachMaskBitGivesItsElement) {
    struct Case {
        int bit;
        D3DDECLUSAGE usage;
        D3DDECLTYPE type;
        std::uint32_t floats;
    };
    const Case cases[] = {
        {0, D3DDECLUSAGE_POSITION, D3DDECLTYPE_FLOAT3, 3},
        {1, D3DDECLUSAGE_NORMAL, D3DDECLTYPE_FLOAT3, 3},
        {2, D3DDECLUSAGE_TEXCOORD, D3DDECLTYPE_FLOAT2, 2},
        {3, D3DDECLUSAGE_TANGENT, D3DDECLTYPE_FLOAT3, 3},
        {4, D3DDECLUSAGE_BINORMAL, D3DDECLTYPE_FLOAT3, 3},
        {5, D3DDECLUSAGE_COLOR, D3DDECLTYPE_FLOAT3, 3},
        {6, D3DDECLUSAGE_BLENDWEIGHT, D3DDECLTYPE_FLOAT1, 1},
        {7, D3DDECLUSAGE_TEXCOORD, D3DDECLTYPE_FLOAT3, 3},
        {8, D3DDECLUSAGE_TEXCOORD, D3DDECLTYPE_FLOAT3, 3},
        {9, D3DDECLUSAGE_TEXCOORD, D3DDECLTYPE_FLOAT3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bit);
        const auto mask = static_cast<std::uint16_t>(1u << c.bit);
        const std::vector<D3DVERTEXELEMENT9> elements = maskElements(mask);
        ASSERT_EQ(elements.size(), 1u);
        EXPECT_EQ(asTuple(elements[0]), asTuple({0, 0, c.type, D3DDECLMETHOD_DEFAULT, c.usage, 0}));
        EXPECT_EQ(maskFloatCount(mask), c.floats);
    }
}

TEST(MeshElements, OffsetsFollowTheLowerBits) {
    // 0x0007: the MeshVertex layout.
    std::vector<D3DVERTEXELEMENT9> elements = maskElements(0x0007);
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_EQ(elements[0].Offset, 0);
    // Offsets are running sums of the sizes of the elements before them: position takes 12 bytes
    // and normal 12, so the texture coordinate starts at 24.
    EXPECT_EQ(elements[1].Offset, 12);
    EXPECT_EQ(elements[2].Offset, 24);
    EXPECT_EQ(elements[2].Type, D3DDECLTYPE_FLOAT2);

    // 0x0047: a blend weight after the texture coordinate.
    elements = maskElements(0x0047);
    ASSERT_EQ(elements.size(), 4u);
    // Position, normal and the two-float texture coordinate take 12 + 12 + 8 = 32 bytes, so the
    // blend weight sits at 32 and the mask holds 3 + 3 + 2 + 1 = 9 floats.
    EXPECT_EQ(asTuple(elements[3]), asTuple({0, 32, D3DDECLTYPE_FLOAT1, D3DDECLMETHOD_DEFAULT,
                                             D3DDECLUSAGE_BLENDWEIGHT, 0}));
    EXPECT_EQ(maskFloatCount(0x0047), 9u);

    // Every element bit, and the high bits that take no room.
    elements = maskElements(0xFFFF);
    ASSERT_EQ(elements.size(), 10u);
    // These are the element sizes 12, 12, 8, 12, 12, 12, 4, 12, 12 summed in bit order. Bits 10 to
    // 15 add no element, so 0xFFFF holds 27 floats and 0xFC00 holds none.
    const WORD offsets[] = {0, 12, 24, 32, 44, 56, 68, 72, 84, 96};
    for (std::size_t i = 0; i < elements.size(); ++i) {
        EXPECT_EQ(elements[i].Offset, offsets[i]) << i;
    }
    EXPECT_EQ(maskFloatCount(0xFFFF), 27u);
    EXPECT_TRUE(maskElements(0xFC00).empty());
}

TEST(MeshFile, WritesTheLayoutAndReadsItBack) {
    struct Case {
        const char* name;
        MeshFileContents mesh;
        std::size_t keyBytes; // from the shared count on
        std::uint32_t storedK;
    };
    // This mesh is made with no keys, so its stored count is 0 and the arrays set next are written
    // with their own counts: 2 positions, no rotations and 1 scale.
    MeshFileContents uneven = fixtureMesh(0x0007, 32, 1, 3, 0);
    uneven.positionKeys = {{1, 2, 3}, {4, 5, 6}};
    uneven.scaleKeys = {{7, 8, 9}};
    // K = 5 takes 4 + 5 * 40 bytes, at 12 + 16 + 12 bytes per key. K = 0 takes three 4-byte own
    // counts followed by each array's keys.
    const Case cases[] = {
        {"mask 0x0007, K = 5", fixtureMesh(0x0007, 32, 2, 4, 5), 4 + 200, 5},
        {"mask 0x0047, K = 0", fixtureMesh(0x0047, 36, 3, 5, 0), 4 + 12, 0},
        {"own counts 2, 0, 1", uneven, 4 + 12 + 2 * 12 + 12, 0},
        {"no geometry", fixtureMesh(0x0007, 32, 0, 0, 0), 4 + 12, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MeshFileContents& mesh = c.mesh;
        const std::vector<std::uint8_t> bytes = encodeMeshFile(mesh);
        // The layout is an 86-byte header, 6 bytes of indices per triangle, the vertex bytes, and
        // then 13 bytes before the 4-byte shared count. For the first case that start is 86 + 12 +
        // 128 = 226.
        const std::size_t animation = 86 + 6 * mesh.faceCount + mesh.vertices.size();
        ASSERT_EQ(bytes.size(), animation + 13 + c.keyBytes);
        // Header words at their offsets, then the indices right after.
        EXPECT_EQ(bytes[72], mesh.faceCount);
        EXPECT_EQ(bytes[76], mesh.vertexCount);
        EXPECT_EQ(bytes[80], mesh.vertexStride);
        EXPECT_EQ(bytes[84] | bytes[85] << 8, mesh.vertexFormat);
        if (!mesh.indices.empty()) {
            EXPECT_EQ(bytes[86 + 2], mesh.indices[1]);
        }
        EXPECT_EQ(bytes[animation + 13], c.storedK);

        MeshFileContents read;
        // An empty string means the file was accepted; otherwise the string holds the reason.
        ASSERT_EQ(parseMeshFile(bytes, read), "");
        EXPECT_EQ(read.faceCount, mesh.faceCount);
        EXPECT_EQ(read.vertexCount, mesh.vertexCount);
        EXPECT_EQ(read.vertexStride, mesh.vertexStride);
        EXPECT_EQ(read.vertexFormat, mesh.vertexFormat);
        EXPECT_EQ(read.indices, mesh.indices);
        EXPECT_EQ(read.vertices, mesh.vertices);
        EXPECT_EQ(read.sharedKeyCount, c.storedK);
        EXPECT_EQ(read.positionKeys, mesh.positionKeys);
        EXPECT_EQ(read.rotationKeys, mesh.rotationKeys);
        EXPECT_EQ(read.scaleKeys, mesh.scaleKeys);
    }
}

TEST(MeshFile, TrailingBytesAreIgnored) {
    std::vector<std::uint8_t> bytes = encodeMeshFile(fixtureMesh(0x0007, 32, 2, 4, 1));
    bytes.resize(bytes.size() + 7, 0xAB);
    MeshFileContents read;
    EXPECT_EQ(parseMeshFile(bytes, read), "");
    EXPECT_EQ(read.positionKeys.size(), 1u);
}

TEST(MeshFile, RefusesFilesThatDoNotHoldWhatTheyClaim) {
    for (const BadFile& bad : badFiles()) {
        SCOPED_TRACE(bad.name);
        MeshFileContents read;
        EXPECT_EQ(parseMeshFile(bad.bytes, read), bad.problem);
    }
}

TEST(MeshFile, EveryShorterPrefixIsRefused) {
    for (std::uint32_t keys : {5u, 0u}) {
        const std::vector<std::uint8_t> bytes = encodeMeshFile(fixtureMesh(0x0047, 36, 3, 5, keys));
        // Every strict prefix, from zero bytes up, is refused, in both the shared-count and the
        // own-count layouts.
        for (std::size_t size = 0; size < bytes.size(); ++size) {
            MeshFileContents read;
            EXPECT_NE(parseMeshFile(std::span(bytes.data(), size), read), "")
                << keys << " keys, " << size << " of " << bytes.size() << " bytes";
        }
    }
}

TEST(MeshFile, KeepsTheHeaderOfARefusedFile) {
    std::vector<std::uint8_t> bytes = encodeMeshFile(fixtureMesh(0x0047, 36, 2, 4, 0));
    // 100 bytes keep the 86-byte header and the 12 bytes of indices but cut into the 180 bytes of
    // vertices, and the header fields still reach read.
    bytes.resize(100);
    MeshFileContents read;
    EXPECT_NE(parseMeshFile(bytes, read), "");
    EXPECT_EQ(read.faceCount, 2u);
    EXPECT_EQ(read.vertexCount, 4u);
    EXPECT_EQ(read.vertexStride, 36u);
    EXPECT_EQ(read.vertexFormat, 0x0047);
}

TEST(MeshFile, WriteMeshFileWritesTheEncodedBytes) {
    ScratchFiles files;
    const MeshFileContents mesh = fixtureMesh(0x0007, 32, 2, 4, 5);
    const std::string path = files.file("written.mesh");
    ASSERT_TRUE(writeMeshFile(path.c_str(), mesh));
    std::FILE* in = std::fopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    // The fixture file is 86 + 12 + 128 + 17 + 200 = 443 bytes, so a 1000-byte buffer reads it
    // whole.
    std::vector<std::uint8_t> bytes(1000);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in));
    std::fclose(in);
    EXPECT_EQ(bytes, encodeMeshFile(mesh));
    // A path inside a directory that does not exist makes the write return false.
    EXPECT_FALSE(writeMeshFile(files.file("no/such/dir.mesh").c_str(), mesh));
}

} // namespace
