// The particle system on the recording device: the buffers it builds, the
// index pattern, the vertex layout it uploads, its draw, and what a refused
// call leaves behind.
#include "mesh/mesh_fixtures.h"

#include "geometry/particles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Reads a byte buffer as an array of T; trailing bytes that do not fill a whole T are dropped.
template <class T> std::vector<T> as(const std::vector<std::uint8_t>& bytes) {
    std::vector<T> values(bytes.size() / sizeof(T));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
    return values;
}

class Particles : public RecordingDeviceTest {};

TEST_F(Particles, InitBuildsTheBuffersOnce) {
    PointSprites sprites;
    sprites.Init(4000);

    EXPECT_THAT(capture.boxes, IsEmpty());
    const std::vector<std::string> creations =
        recorder.only({"CreateVertexBuffer", "CreateVertexDeclaration", "CreateIndexBuffer"});
    ASSERT_EQ(creations.size(), 3u);
    // For 4000 particles: 4000 x 4 corners x 32 bytes = 512000 in a dynamic default-pool buffer,
    // and 4000 x 6 indices x 2 bytes = 48000 in a managed one.
    EXPECT_EQ(creations[0], "CreateVertexBuffer(512000, D3DUSAGE_WRITEONLY|D3DUSAGE_DYNAMIC, "
                            "D3DFVF_XYZ|D3DFVF_PSIZE, D3DPOOL_DEFAULT)");
    EXPECT_EQ(creations[2], "CreateIndexBuffer(48000, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, "
                            "D3DPOOL_MANAGED)");
    // The index buffer is filled once at Init, then the vertex buffer is written with a discard
    // lock.
    EXPECT_THAT(recorder.only({"Lock", "Unlock"}),
                ElementsAre("ib1.Lock(0, 0, 0)", "ib1.Unlock()", "vb1.Lock(0, 0, D3DLOCK_DISCARD)",
                            "vb1.Unlock()"));

    const std::vector<D3DVERTEXELEMENT9> elements =
        recorder.declarationElements(sprites.vertexDeclaration);
    ASSERT_EQ(elements.size(), 3u); // without the end marker
    // Each 32-byte vertex is a position (offset 0), a corner offset as a texcoord (12) and the
    // particle's second vector in the normal slot (20).
    const D3DVERTEXELEMENT9 expected[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        {0, 20, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    };
    EXPECT_EQ(std::memcmp(elements.data(), expected, sizeof expected), 0);

    EXPECT_EQ(sprites.count, 4000u);
    ASSERT_NE(sprites.items, nullptr);
    // The last particle is checked too, so every item starts at the origin.
    EXPECT_EQ(sprites.items[3999].position, D3DXVECTOR3(0, 0, 0));
}

TEST_F(Particles, IndexPatternIsTwoTrianglesPerParticle) {
    PointSprites sprites;
    sprites.Init(4000);
    const std::vector<std::uint16_t> indices =
        as<std::uint16_t>(recorder.bufferBytes(sprites.indexBuffer));
    ASSERT_EQ(indices.size(), 24000u);
    // Particle p owns vertices 4p to 4p + 3 and draws (b + 2, b, b + 1) and (b + 3, b + 2, b + 1)
    // with b = 4p; for the last particle b = 15996.
    EXPECT_THAT(std::vector<std::uint16_t>(indices.begin(), indices.begin() + 12),
                ElementsAre(2, 0, 1, 3, 2, 1, 6, 4, 5, 7, 6, 5));
    EXPECT_THAT(std::vector<std::uint16_t>(indices.end() - 6, indices.end()),
                ElementsAre(15998, 15996, 15997, 15999, 15998, 15997));
    for (std::uint32_t p = 0; p < 4000; ++p) {
        const std::uint32_t b = 4 * p;
        const std::uint16_t* six = &indices[6 * p];
        ASSERT_THAT(std::vector<std::uint16_t>(six, six + 6),
                    ElementsAre(b + 2, b, b + 1, b + 3, b + 2, b + 1))
            << "particle " << p;
    }
}

// Every particle becomes corners 0 to 3 with its centre and attributes; only
// the offsets (0.5, 0.5), (0.5, -0.5), (-0.5, 0.5), (-0.5, -0.5) differ.
TEST_F(Particles, DrawUploadsFourCornersPerParticleAndDrawsOnce) {
    PointSprites sprites;
    sprites.Init(3);
    for (std::uint32_t p = 0; p < 3; ++p) {
        const float f = static_cast<float>(p);
        // Each item is a centre and a second vector; the distinct values per particle let the
        // upload check find any particle or field out of place.
        sprites.items[p] = {{f + 1, -f, 10 * f}, {0.25f * f, 100 + f, -7}};
    }
    recorder.calls.clear();
    sprites.Draw();

    // Draw uploads and then binds the stream (stride 32), the declaration and the indices before
    // one draw of 3 x 4 = 12 vertices and 3 x 2 = 6 triangles.
    EXPECT_THAT(recorder.calls,
                ElementsAre("vb1.Lock(0, 0, D3DLOCK_DISCARD)", "vb1.Unlock()",
                            "SetStreamSource(0, vb1, 0, 32)", "SetVertexDeclaration(decl1)",
                            "SetIndices(ib1)",
                            "DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 12, 0, 6)"));
    const std::vector<std::uint8_t> bytes = recorder.bufferBytes(sprites.vertexBuffer);
    // 3 particles x 4 corners x 32 bytes = 384.
    ASSERT_EQ(bytes.size(), 3u * 128u);
    const float corners[4][2] = {{0.5f, 0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}, {-0.5f, -0.5f}};
    std::vector<float> expected;
    for (std::uint32_t p = 0; p < 3; ++p) {
        const float f = static_cast<float>(p);
        for (const auto& corner : corners) {
            expected.insert(expected.end(),
                            {f + 1, -f, 10 * f, corner[0], corner[1], 0.25f * f, 100 + f, -7});
        }
    }
    EXPECT_EQ(as<float>(bytes), expected);
    // The system never changes what the scene wrote.
    EXPECT_EQ(sprites.items[2].position, D3DXVECTOR3(3, -2, 20));
}

TEST_F(Particles, FullSystemDrawsEightThousandTriangles) {
    PointSprites sprites;
    sprites.Init(4000);
    recorder.calls.clear();
    sprites.Draw();
    EXPECT_THAT(recorder.only({"DrawIndexedPrimitive"}),
                ElementsAre("DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 16000, 0, 8000)"));
    EXPECT_EQ(recorder.bufferBytes(sprites.vertexBuffer).size(), 512000u);
}

TEST_F(Particles, ReleaseOrderAndRebuild) {
    {
        PointSprites sprites;
        sprites.Init(2);
        // The first set is released in the order vertex buffer, declaration, index buffer before
        // the second set is created.
        sprites.Init(5); // a second build gives up the first one's objects
        EXPECT_THAT(recorder.only({"Release"}),
                    ElementsAre("vb1.Release()", "decl1.Release()", "ib1.Release()"));
        EXPECT_EQ(sprites.count, 5u);
        recorder.calls.clear();
    }
    // The destructor releases the second set in the same order, leaving only the device and its
    // back buffer alive.
    EXPECT_THAT(recorder.only({"Release"}),
                ElementsAre("vb2.Release()", "decl2.Release()", "ib2.Release()"));
    EXPECT_THAT(recorder.liveObjects(), ElementsAre("device", "backBuffer"));
}

TEST_F(Particles, RefusedCreationsAreReportedAndNothingIsDrawn) {
    struct Case {
        const char* call;
        HRESULT result;
        Box box;
        std::vector<std::string> created; // kept until the instance goes
    };
    // Each case refuses one call; created lists the objects Init made before the refusal, which
    // stay alive until the instance is destroyed.
    const Case cases[] = {
        {"CreateVertexBuffer",
         D3DERR_OUTOFVIDEOMEMORY,
         {"PointSprites Init", "CreateVertexBuffer"},
         {}},
        {"CreateVertexDeclaration",
         E_OUTOFMEMORY,
         {"VertexDecl", "OutOfMemory With PointSprites Init"},
         {"vb1"}},
        {"CreateIndexBuffer",
         D3DERR_INVALIDCALL,
         {"CreateIndexBuffer", "InvalidCall With PointSprites Init"},
         {"vb1", "decl1"}},
        {"CreateIndexBuffer",
         E_FAIL,
         {"CreateIndexBuffer", "No Case With PointSprites Init - Everything Should Be Fine"},
         {"vb1", "decl1"}},
        // Indices nobody wrote would draw garbage triangles.
        {"ib1.Lock",
         D3DERR_INVALIDCALL,
         {"PointSprites Init", "IndexBuffer->Lock"},
         {"vb1", "decl1", "ib1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // A fresh recorder and device per case restart the object numbering at vb1 and keep each
        // failure from reaching the next case; the fixture's device is restored at the end.
        d3d9::recording::Recorder fresh;
        IDirect3DDevice9* saved = device;
        device = d3d9::recording::createDevice(fresh, 800, 450);
        fresh.failCall(c.call, c.result);
        capture.boxes.clear();
        {
            PointSprites sprites;
            sprites.Init(4000);
            EXPECT_THAT(capture.boxes, ElementsAre(c.box));
            // Init stopped at the refused call: nothing after it was tried.
            EXPECT_EQ(fresh.calls.back().rfind(c.call, 0), 0u) << fresh.calls.back();
            EXPECT_EQ(sprites.items, nullptr);
            EXPECT_EQ(sprites.count, 0u);
            std::vector<std::string> live = fresh.liveObjects();
            std::erase(live, "device");
            std::erase(live, "backBuffer");
            EXPECT_EQ(live, c.created);

            fresh.calls.clear();
            // After a failed Init, neither Draw nor Upload touches the device.
            sprites.Draw();
            sprites.Upload();
            EXPECT_THAT(fresh.calls, IsEmpty());
        }
        // Leaving the scope releases whatever the failed Init had created.
        EXPECT_THAT(fresh.liveObjects(), ElementsAre("device", "backBuffer"));
        device->Release();
        device = saved;
    }
}

// Counts 0 and 16385 are refused before any device call and leave nothing drawable.
TEST_F(Particles, CountsBeyondSixteenBitIndicesAreRefused) {
    PointSprites sprites;
    for (std::uint32_t count : {0u, 16385u}) {
        SCOPED_TRACE(count);
        capture.boxes.clear();
        recorder.calls.clear();
        sprites.Init(count);
        EXPECT_THAT(capture.boxes,
                    ElementsAre(Box{"PointSprites Init", "Particle count must be 1 to 16384"}));
        EXPECT_THAT(recorder.calls, IsEmpty());
        EXPECT_FALSE(sprites.drawable());
    }
    sprites.Init(16384);
    // The box is still the one from the refused 16385, since boxes were not cleared; the valid
    // count adds none.
    EXPECT_THAT(capture.boxes,
                ElementsAre(Box{"PointSprites Init", "Particle count must be 1 to 16384"}));
    const std::vector<std::uint16_t> indices =
        as<std::uint16_t>(recorder.bufferBytes(sprites.indexBuffer));
    ASSERT_EQ(indices.size(), 6u * 16384u);
    // 16384 particles use vertices 0 to 65535; entry size - 3 is b + 3 of the last particle, 4 x
    // 16383 + 3 = 65535, the largest 16-bit index.
    EXPECT_EQ(indices[indices.size() - 3], 65535u);
}

// A refused lock is not reported: the frame draws what the buffer held.
TEST_F(Particles, RefusedLockStillDraws) {
    PointSprites sprites;
    sprites.Init(2);
    sprites.items[1].position = {4, 5, 6};
    sprites.Upload();
    const std::vector<std::uint8_t> before = recorder.bufferBytes(sprites.vertexBuffer);
    sprites.items[1].position = {9, 9, 9};
    // The failed lock returns E_FAIL (0x80004005); Draw makes no Unlock and still draws 2 x 4 = 8
    // vertices as 4 triangles.
    recorder.failCall("vb1.Lock");
    recorder.calls.clear();
    sprites.Draw();
    EXPECT_THAT(recorder.only({"Lock", "Unlock", "DrawIndexedPrimitive"}),
                ElementsAre("vb1.Lock(0, 0, D3DLOCK_DISCARD) -> FAILED 0x80004005",
                            "DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 8, 0, 4)"));
    // The buffer keeps the bytes of the earlier Upload, so (9, 9, 9) never reaches the device.
    EXPECT_EQ(recorder.bufferBytes(sprites.vertexBuffer), before);
    EXPECT_THAT(capture.boxes, IsEmpty());
}

} // namespace
