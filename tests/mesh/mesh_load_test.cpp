// Loading .mesh files onto the recording device, drawing them, and what a
// bad file or a refused call leaves behind.
#include "mesh_fixtures.h"

#include "resources/mesh.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each test runs with the recording device as the global device, message boxes captured and a
// scratch directory, all provided by RecordingDeviceTest.
class MeshLoad : public RecordingDeviceTest {
  protected:
    std::string writeFixture(const char* name, const MeshFileContents& contents) {
        return files.write(name, encodeMeshFile(contents));
    }

    // This is the state every failed load must leave: no counts, no device objects, no CPU arrays
    // and no keys.
    void expectEmpty(const Mesh& mesh) {
        EXPECT_EQ(mesh.faceCount, 0u);
        EXPECT_EQ(mesh.vertexCount, 0u);
        EXPECT_EQ(mesh.vertexStride, 0u);
        EXPECT_EQ(mesh.vertexBuffer, nullptr);
        EXPECT_EQ(mesh.indexBuffer, nullptr);
        EXPECT_EQ(mesh.vertexDeclaration, nullptr);
        EXPECT_EQ(mesh.indices, nullptr);
        EXPECT_EQ(mesh.workVertices, nullptr);
        EXPECT_EQ(mesh.restVertices, nullptr);
        EXPECT_EQ(mesh.positionKeys.count, 0u);
        EXPECT_EQ(mesh.rotationKeys.count, 0u);
        EXPECT_EQ(mesh.scaleKeys.count, 0u);
    }

    // Draws both ways and returns what reached the device.
    std::vector<std::string> drawBothWays(Mesh& mesh) {
        // Clearing first keeps only the calls made by these two methods.
        recorder.calls.clear();
        mesh.draw();
        mesh.uploadAndDraw();
        return recorder.calls;
    }

    void expectNoFailedCall() {
        // The recorder appends FAILED to any call it refused, as in the triangle-free case below.
        for (const std::string& line : recorder.calls) {
            EXPECT_EQ(line.find("FAILED"), std::string::npos) << line;
        }
    }
};

// Mask 0x0007 gives position, normal and a two-float texture coordinate at offsets 0, 12 and 24.
const char* const declaration0007 =
    "CreateVertexDeclaration("
    "{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0}, "
    "{0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0}, "
    "{0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0})";

TEST_F(MeshLoad, Mask0007WithSharedKeys) {
    const MeshFileContents contents = fixtureMesh(0x0007, 32, 2, 4, 5);
    const std::string path = writeFixture("a.mesh", contents);
    Mesh mesh;
    mesh.loadMeshFile(path.c_str());

    EXPECT_THAT(capture.boxes, IsEmpty());
    // The load creates the declaration and both buffers, then fills the index buffer before the
    // vertex buffer. The sizes are 2 triangles * 6 = 12 bytes and 4 vertices * 32 = 128 bytes.
    EXPECT_THAT(recorder.calls,
                ElementsAre(declaration0007,
                            "CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, "
                            "D3DPOOL_MANAGED)",
                            "CreateVertexBuffer(128, D3DUSAGE_WRITEONLY|D3DUSAGE_DYNAMIC, 0, "
                            "D3DPOOL_DEFAULT)",
                            "ib1.Lock(0, 0, 0)", "ib1.Unlock()", "vb1.Lock(0, 0, D3DLOCK_DISCARD)",
                            "vb1.Unlock()"));
    EXPECT_EQ(mesh.faceCount, 2u);
    EXPECT_EQ(mesh.vertexCount, 4u);
    EXPECT_EQ(mesh.vertexStride, 32u);

    // What the device holds is what the file holds.
    EXPECT_EQ(recorder.bufferBytes(mesh.indexBuffer),
              bytesOf(contents.indices.data(), 2 * contents.indices.size()));
    EXPECT_EQ(recorder.bufferBytes(mesh.vertexBuffer), contents.vertices);
    EXPECT_EQ(bytesOf(mesh.indices, 12), bytesOf(contents.indices.data(), 12));
    ASSERT_NE(mesh.workVertices, nullptr);
    ASSERT_NE(mesh.restVertices, nullptr);
    EXPECT_EQ(bytesOf(mesh.workVertices, 128), contents.vertices);
    EXPECT_EQ(bytesOf(mesh.restVertices, 128), contents.vertices);
    // Fixture floats hold vertex * 100 + float, so vertex 1 starts 100, 101, 102, and v, float 7
    // of vertex 3, is 307.
    EXPECT_EQ(mesh.workVertices[1].position, D3DXVECTOR3(100, 101, 102));
    EXPECT_EQ(mesh.workVertices[3].v, 307.0f);

    // All three arrays take the shared count of 5.
    ASSERT_EQ(mesh.positionKeys.count, 5u);
    ASSERT_EQ(mesh.rotationKeys.count, 5u);
    ASSERT_EQ(mesh.scaleKeys.count, 5u);
    EXPECT_EQ(mesh.positionKeys.keys[4], contents.positionKeys[4]);
    EXPECT_EQ(mesh.rotationKeys.keys[4], contents.rotationKeys[4]);
    EXPECT_EQ(mesh.scaleKeys.keys[4], contents.scaleKeys[4]);
}

TEST_F(MeshLoad, Mask0047WithoutKeysGetsNoCpuCopies) {
    const MeshFileContents contents = fixtureMesh(0x0047, 36, 3, 5, 0);
    const std::string path = writeFixture("b.mesh", contents);
    Mesh mesh;
    mesh.loadMeshFile(path.c_str());

    EXPECT_THAT(capture.boxes, IsEmpty());
    ASSERT_NE(mesh.vertexDeclaration, nullptr);
    const std::vector<D3DVERTEXELEMENT9> elements =
        recorder.declarationElements(mesh.vertexDeclaration);
    ASSERT_EQ(elements.size(), 4u);
    EXPECT_EQ(elements[3].Offset, 32);
    EXPECT_EQ(elements[3].Type, D3DDECLTYPE_FLOAT1);
    EXPECT_EQ(elements[3].Usage, D3DDECLUSAGE_BLENDWEIGHT);
    // 5 vertices of 36 bytes give 180.
    EXPECT_THAT(recorder.only({"CreateVertexBuffer"}),
                ElementsAre("CreateVertexBuffer(180, D3DUSAGE_WRITEONLY|D3DUSAGE_DYNAMIC, 0, "
                            "D3DPOOL_DEFAULT)"));
    EXPECT_EQ(recorder.bufferBytes(mesh.vertexBuffer), contents.vertices);
    // With mask 0x0047 and no keys the mesh keeps no CPU vertex copies and no key arrays. With
    // mask 0x0007, as in DrawAndUploadAndDraw, the copies exist even without keys.
    EXPECT_EQ(mesh.workVertices, nullptr);
    EXPECT_EQ(mesh.restVertices, nullptr);
    EXPECT_EQ(mesh.positionKeys.keys, nullptr);
    EXPECT_EQ(mesh.rotationKeys.keys, nullptr);
    EXPECT_EQ(mesh.scaleKeys.keys, nullptr);

    // Without CPU copies the upload step is skipped and the mesh drawn as is.
    EXPECT_THAT(
        drawBothWays(mesh),
        ElementsAre("SetStreamSource(0, vb1, 0, 36)", "SetVertexDeclaration(decl1)",
                    "SetIndices(ib1)", "DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 5, 0, 3)",
                    "SetStreamSource(0, vb1, 0, 36)", "SetVertexDeclaration(decl1)",
                    "SetIndices(ib1)", "DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 5, 0, 3)"));
    expectNoFailedCall();
}

TEST_F(MeshLoad, DrawAndUploadAndDraw) {
    const std::string path = writeFixture("c.mesh", fixtureMesh(0x0007, 32, 2, 4, 0));
    Mesh mesh;
    mesh.loadMeshFile(path.c_str());
    recorder.calls.clear();

    mesh.draw();
    // The stream stride is 32, and DrawIndexedPrimitive runs over 4 vertices and 2 triangles
    // starting from index 0.
    EXPECT_THAT(recorder.calls,
                ElementsAre("SetStreamSource(0, vb1, 0, 32)", "SetVertexDeclaration(decl1)",
                            "SetIndices(ib1)",
                            "DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2)"));
    EXPECT_EQ(recorder.streamSource(0).buffer, mesh.vertexBuffer);
    EXPECT_EQ(recorder.indices(), mesh.indexBuffer);
    EXPECT_EQ(recorder.vertexDeclaration(), mesh.vertexDeclaration);

    // A deformation writes the work copy; the upload carries it to the
    // device and leaves the rest copy alone.
    mesh.workVertices[2].position.x = 42.0f;
    recorder.calls.clear();
    mesh.uploadAndDraw();
    // The upload locks all 128 bytes with discard before making the same four draw calls.
    EXPECT_THAT(recorder.calls,
                ElementsAre("vb1.Lock(0, 128, D3DLOCK_DISCARD)", "vb1.Unlock()",
                            "SetStreamSource(0, vb1, 0, 32)", "SetVertexDeclaration(decl1)",
                            "SetIndices(ib1)",
                            "DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2)"));
    EXPECT_EQ(recorder.bufferBytes(mesh.vertexBuffer), bytesOf(mesh.workVertices, 128));
    // Vertex 2 in the rest copy keeps its fixture value, 2 * 100 + 0.
    EXPECT_EQ(mesh.restVertices[2].position.x, 200.0f);
    expectNoFailedCall();
}

// Each bad file gives exactly one box, holding the path, a colon and the problem, and makes no
// device call at all, so the refusal comes before any declaration is created.
TEST_F(MeshLoad, BadFilesAreReportedAndDrawNothing) {
    for (const BadFile& bad : badFiles()) {
        SCOPED_TRACE(bad.name);
        const std::string path = files.write("bad.mesh", bad.bytes);
        capture.boxes.clear();
        recorder.calls.clear();
        Mesh mesh;
        mesh.loadMeshFile(path.c_str());
        EXPECT_THAT(capture.boxes, ElementsAre(Box{"Broken MeshFile", path + ": " + bad.problem}));
        EXPECT_THAT(recorder.calls, IsEmpty());
        expectEmpty(mesh);
        EXPECT_THAT(drawBothWays(mesh), IsEmpty());
    }
}

TEST_F(MeshLoad, MissingFilesAreReported) {
    // Both a file that is not there and an empty name report the bare path under the same caption.
    for (const std::string& path : {files.file("absent.mesh"), files.file("")}) {
        SCOPED_TRACE(path);
        capture.boxes.clear();
        Mesh mesh;
        mesh.loadMeshFile(path.c_str());
        EXPECT_THAT(capture.boxes, ElementsAre(Box{"Failed To Open The MeshFile", path}));
        expectEmpty(mesh);
        EXPECT_THAT(drawBothWays(mesh), IsEmpty());
    }
}

TEST_F(MeshLoad, HighMaskBitsAreReportedAndSkipped) {
    // Mask 0x8407 is 0x0007 plus bits 10 and 15, which name no element. Each of those bits is
    // printed and boxed, and the declaration is built from the other bits alone.
    const std::string path = writeFixture("high.mesh", fixtureMesh(0x8407, 32, 2, 4, 0));
    Mesh mesh;
    ::testing::internal::CaptureStdout();
    mesh.loadMeshFile(path.c_str());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "vertexdecl bit[10]\nvertexdecl bit[15]\n");
    const Box wrong{"VertexDecl", "There's something very wrong"};
    EXPECT_THAT(capture.boxes, ElementsAre(wrong, wrong));
    EXPECT_EQ(recorder.calls.at(0), declaration0007);
    // That is the upload's lock and unlock plus two runs of the four draw calls.
    EXPECT_EQ(drawBothWays(mesh).size(), 2u + 4u + 4u);
    expectNoFailedCall();
}

TEST_F(MeshLoad, RefusedCallsAreReported) {
    struct Case {
        const char* call;
        HRESULT result;
        const char* caption;
        const char* format; // filled with the path, or with "Zovodo"
        bool keepsBuffers;
    };
    // Refusing a buffer call or its lock drops the buffers and the keys. Refusing the declaration
    // keeps both, yet without a declaration the mesh still draws nothing.
    const Case cases[] = {
        {"CreateIndexBuffer", D3DERR_INVALIDCALL, "IndexBuffer", "InvalidCall With ", false},
        {"CreateVertexBuffer", E_OUTOFMEMORY, "VertexBuffer", "OutOfMemory With ", false},
        {"ib1.Lock", D3DXERR_INVALIDDATA, "IndexBuffer", "InvalidData With ", false},
        {"vb1.Lock", D3DERR_OUTOFVIDEOMEMORY, "VertexBuffer", "OutOfVideoMemory With ", false},
        {"CreateVertexDeclaration", E_FAIL, "VertexDecl",
         "No Case With Zovodo - Everything Should Be Fine", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // Messages are cut at 63 characters, the scratch path may be longer.
        const std::string path = writeFixture("f.mesh", fixtureMesh(0x0007, 32, 2, 4, 5));
        const std::string text =
            c.keepsBuffers ? std::string(c.format) : (c.format + path).substr(0, 63);
        // A fresh recorder and device for each case restart object names at ib1 and vb1 and keep
        // the injected failure within this case. The fixture's device is put back afterwards.
        d3d9::recording::Recorder fresh;
        IDirect3DDevice9* saved = device;
        device = d3d9::recording::createDevice(fresh, 800, 450);
        fresh.failCall(c.call, c.result);
        capture.boxes.clear();
        {
            // The inner block destroys the mesh while the fresh device still lives, before the
            // Release below.
            Mesh mesh;
            mesh.loadMeshFile(path.c_str());
            EXPECT_THAT(capture.boxes, ElementsAre(Box{c.caption, text}));
            // The counts stay; what was refused, or built on it, does not.
            EXPECT_EQ(mesh.faceCount, 2u);
            EXPECT_EQ(mesh.vertexCount, 4u);
            EXPECT_EQ(mesh.vertexStride, 32u);
            EXPECT_EQ(mesh.vertexBuffer != nullptr, c.keepsBuffers);
            EXPECT_EQ(mesh.indexBuffer != nullptr, c.keepsBuffers);
            EXPECT_EQ(mesh.positionKeys.count, c.keepsBuffers ? 5u : 0u);
            const std::vector<std::string> live = fresh.liveObjects();
            EXPECT_EQ(std::count(live.begin(), live.end(), "ib1"), c.keepsBuffers ? 1 : 0);
            EXPECT_EQ(std::count(live.begin(), live.end(), "vb1"), c.keepsBuffers ? 1 : 0);

            // A record missing any of its parts makes no draw call.
            fresh.calls.clear();
            mesh.draw();
            mesh.uploadAndDraw();
            EXPECT_THAT(fresh.calls, IsEmpty());
        }
        device->Release();
        device = saved;
    }
}

// No triangles means an index buffer of no bytes, which the device refuses:
// the refusal is reported like any other and the load ends there.
TEST_F(MeshLoad, ATriangleFreeFileIsRefusedAtItsIndexBuffer) {
    struct Case {
        std::uint32_t vertices, keys;
    };
    // Zero triangles with vertices and keys, with nothing at all, and with vertices alone all stop
    // at the same refused index buffer.
    for (const Case c : {Case{4, 3}, Case{0, 0}, Case{3, 0}}) {
        SCOPED_TRACE(::testing::Message() << c.vertices << " vertices, " << c.keys << " keys");
        const std::string path =
            writeFixture("keys.mesh", fixtureMesh(0x0007, 32, 0, c.vertices, c.keys));
        capture.boxes.clear();
        recorder.calls.clear();
        Mesh mesh;
        mesh.loadMeshFile(path.c_str());
        EXPECT_THAT(capture.boxes,
                    ElementsAre(Box{"IndexBuffer", ("InvalidCall With " + path).substr(0, 63)}));
        // Only the declaration and the refused index buffer call are made, and no vertex buffer is
        // created.
        EXPECT_THAT(recorder.calls,
                    ElementsAre(declaration0007,
                                "CreateIndexBuffer(0, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, "
                                "D3DPOOL_MANAGED) -> FAILED 0x8876086c"));
        // The counts and the declaration stay; nothing after the refusal.
        EXPECT_EQ(mesh.faceCount, 0u);
        EXPECT_EQ(mesh.vertexCount, c.vertices);
        EXPECT_EQ(mesh.vertexStride, 32u);
        EXPECT_NE(mesh.vertexDeclaration, nullptr);
        EXPECT_EQ(mesh.vertexBuffer, nullptr);
        EXPECT_EQ(mesh.indexBuffer, nullptr);
        EXPECT_EQ(mesh.indices, nullptr);
        EXPECT_EQ(mesh.workVertices, nullptr);
        EXPECT_EQ(mesh.restVertices, nullptr);
        EXPECT_EQ(mesh.positionKeys.count + mesh.rotationKeys.count + mesh.scaleKeys.count, 0u);
        EXPECT_THAT(drawBothWays(mesh), IsEmpty());
    }
}

// Loading a second file over the first swaps in the second file's objects, and its empty key
// arrays replace the first file's two keys.
TEST_F(MeshLoad, ReleaseAndReloadLeaveNothingBehind) {
    const std::string first = writeFixture("one.mesh", fixtureMesh(0x0007, 32, 2, 4, 2));
    const std::string second = writeFixture("two.mesh", fixtureMesh(0x0007, 32, 1, 3, 0));
    {
        Mesh mesh;
        mesh.loadMeshFile(first.c_str());
        mesh.loadMeshFile(second.c_str());
        EXPECT_EQ(mesh.faceCount, 1u);
        EXPECT_EQ(mesh.positionKeys.count, 0u);
        // Names count up per recorder, so the second load's objects are decl2, ib2 and vb2.
        EXPECT_THAT(recorder.liveObjects(), ::testing::IsSupersetOf({"decl2", "ib2", "vb2"}));
        for (const char* gone : {"decl1", "ib1", "vb1"}) {
            const std::vector<std::string> live = recorder.liveObjects();
            EXPECT_EQ(std::count(live.begin(), live.end(), gone), 0) << gone;
        }
        mesh.release();
        EXPECT_EQ(mesh.vertexBuffer, nullptr);
        EXPECT_EQ(mesh.workVertices, nullptr);
        EXPECT_EQ(mesh.indices, nullptr);
        EXPECT_EQ(mesh.faceCount, 1u); // release touches the objects and arrays only
    }
    // After release and destruction, none of the second set remains either.
    for (const char* gone : {"decl2", "ib2", "vb2"}) {
        const std::vector<std::string> live = recorder.liveObjects();
        EXPECT_EQ(std::count(live.begin(), live.end(), gone), 0) << gone;
    }
}

} // namespace
