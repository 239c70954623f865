// Generated grids: their vertices and triangles, the grids the show builds,
// and what a refused call leaves behind.
#include "mesh/mesh_fixtures.h"

#include "geometry/grid.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(GridTables, TwoByTwoIsTwoTriangles) {
    // Indices (0, 1, 2) and (3, 2, 1): two triangles sharing the edge from vertex 1 to vertex 2.
    EXPECT_THAT(gridIndices(2, 2), ElementsAre(0, 1, 2, 3, 2, 1));
    // Vertices run row by row from (x0, y0) to (x0 + width, y0 + height) at z 1, with a normal of
    // (0, 0, 1). Their u and v go from 0 to 1 across and down.
    const std::vector<MeshVertex> vertices = gridVertices(2, 2, 800, 450, -400, -225);
    ASSERT_EQ(vertices.size(), 4u);
    struct Expected {
        D3DXVECTOR3 position;
        float u, v;
    };
    const Expected expected[] = {
        {{-400, -225, 1}, 0, 0},
        {{400, -225, 1}, 1, 0},
        {{-400, 225, 1}, 0, 1},
        {{400, 225, 1}, 1, 1},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(vertices[i].position, expected[i].position);
        EXPECT_EQ(vertices[i].normal, D3DXVECTOR3(0, 0, 1));
        EXPECT_EQ(vertices[i].u, expected[i].u);
        EXPECT_EQ(vertices[i].v, expected[i].v);
    }
}

TEST(GridTables, SizesAndCorners) {
    struct Case {
        std::uint32_t columns, rows;
        float width, height, x0, y0;
        std::size_t indexCount;
        D3DXVECTOR3 first, last;
    };
    // Index counts are (columns - 1) x (rows - 1) x 6: 79 x 59 x 6 = 27966, 49 x 49 x 6 = 14406, 2
    // x 1 x 6 = 12. The last vertex is (x0 + width, y0 + height), e.g. (10 + 4, 20 + 1) = (14, 21)
    // for the 3 x 2 case.
    const Case cases[] = {
        {80, 60, 800, 450, -400, -225, 27966, {-400, -225, 1}, {400, 225, 1}},
        {50, 50, 50, 50, -25, -25, 14406, {-25, -25, 1}, {25, 25, 1}},
        {2, 2, 1280, 2, -640, -270, 6, {-640, -270, 1}, {640, -268, 1}},
        {3, 2, 4, 1, 10, 20, 12, {10, 20, 1}, {14, 21, 1}},
        {256, 256, 255, 255, -1, -1, 255 * 255 * 6, {-1, -1, 1}, {254, 254, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.columns << " x " << c.rows);
        const std::vector<MeshVertex> vertices =
            gridVertices(c.columns, c.rows, c.width, c.height, c.x0, c.y0);
        const std::vector<std::uint16_t> indices = gridIndices(c.columns, c.rows);
        // Widening columns to size_t keeps the product in size_t.
        ASSERT_EQ(vertices.size(), std::size_t{c.columns} * c.rows);
        EXPECT_EQ(indices.size(), c.indexCount);
        EXPECT_EQ(vertices.front().position, c.first);
        EXPECT_FLOAT_EQ(vertices.back().position.x, c.last.x);
        EXPECT_FLOAT_EQ(vertices.back().position.y, c.last.y);
        EXPECT_EQ(vertices.back().position.z, 1.0f);
        EXPECT_FLOAT_EQ(vertices.back().u, 1.0f);
        EXPECT_FLOAT_EQ(vertices.back().v, 1.0f);
        // Vertex (column j, row i) is i x columns + j, and every index lands
        // on a vertex.
        const MeshVertex& oneUp = vertices[c.columns + 1];
        // The step between columns is width / (columns - 1). For 80 x 60 over 800 that is 800 / 79
        // ≈ 10.13, so vertex 81 sits at x ≈ -389.87.
        EXPECT_FLOAT_EQ(oneUp.position.x, c.x0 + c.width / (c.columns - 1));
        EXPECT_FLOAT_EQ(oneUp.position.y, c.y0 + c.height / (c.rows - 1));
        // The largest index must be below the vertex count, so no triangle reads past the buffer.
        EXPECT_LT(*std::max_element(indices.begin(), indices.end()), vertices.size());
    }
}

TEST(GridTables, QuadsAreTwoTrianglesOfTheSameWinding) {
    const std::vector<std::uint16_t> indices = gridIndices(4, 3);
    // 4 x 3 vertices make 3 x 2 quads of 6 indices each, 36 in all. The quad at row 1, column 2 is
    // quad 1 x 3 + 2 = 5, so its indices start at 30. Its triangles are (b, b + 1, b + columns)
    // and (b + columns + 1, b + columns, b + 1), here (6, 7, 10) and (11, 10, 7).
    ASSERT_EQ(indices.size(), 3u * 2u * 6u);
    // The quad at row 1, column 2: b = 1 x 4 + 2.
    EXPECT_THAT(std::vector<std::uint16_t>(indices.begin() + 30, indices.begin() + 36),
                ElementsAre(6, 7, 10, 11, 10, 7));
}

TEST(GridTables, TheShowsGridArguments) {
    struct Expected {
        const char* name;
        const Mesh* mesh;
        std::uint32_t columns, rows;
        float width, height, x0, y0;
    };
    auto check = [](const std::vector<GridArguments>& actual,
                    std::initializer_list<Expected> expected) {
        // A failed ASSERT inside the lambda returns from the lambda only. With the sizes checked
        // equal first, e never runs past the expected list.
        ASSERT_EQ(actual.size(), expected.size());
        auto e = expected.begin();
        for (const GridArguments& a : actual) {
            SCOPED_TRACE(e->name);
            EXPECT_STREQ(a.name, e->name);
            EXPECT_EQ(a.mesh, e->mesh);
            EXPECT_EQ(a.columns, e->columns);
            EXPECT_EQ(a.rows, e->rows);
            EXPECT_EQ(a.width, e->width);
            EXPECT_EQ(a.height, e->height);
            EXPECT_EQ(a.x0, e->x0);
            EXPECT_EQ(a.y0, e->y0);
            ++e;
        }
    };
    // The scene grids are checked before displaySettings changes.
    check(sceneGridArguments(), {
                                    {"waveGrid", &waveGrid, 80, 60, 800, 450, -400, -225},
                                    {"tileGrid", &tileGrid, 50, 50, 50, 50, -25, -25},
                                    {"sceneQuad", &sceneQuad, 2, 2, 800, 450, -400, -225},
                                });

    // displaySettings is global, so it is saved and restored here. Because a failed ASSERT in
    // check leaves only the lambda, the restore still runs.
    const DisplaySettings saved = displaySettings;
    displaySettings.screenWidth = 1280;
    displaySettings.screenHeight = 720;
    displaySettings.renderWidth = 1280;
    displaySettings.renderHeight = 540;
    displaySettings.offset = 90;
    // With a 1280 x 540 render size, renderQuad starts one unit left of half the width (-641) and
    // at half the height (-270). barStrip is 2 high and starts at -270 like it, screenQuad is
    // centred on 1280 x 720, and fixedQuad keeps the 800 x 450 values.
    check(filterGridArguments(), {
                                     {"renderQuad", &renderQuad, 2, 2, 1280, 540, -641, -270},
                                     {"screenQuad", &screenQuad, 2, 2, 1280, 720, -640, -360},
                                     {"barStrip", &barStrip, 2, 2, 1280, 2, -640, -270},
                                     {"fixedQuad", &fixedQuad, 2, 2, 800, 450, -400, -225},
                                 });
    displaySettings = saved;
}

using GenerateGridTest = RecordingDeviceTest;

// Position at byte 0, normal at 12, texture coordinate at 24: 12 + 12 + 8 gives the 32-byte
// stride.
const char* const gridDeclaration =
    "CreateVertexDeclaration("
    "{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0}, "
    "{0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0}, "
    "{0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0})";

TEST_F(GenerateGridTest, FillsTheRecordAndTheDevice) {
    Mesh grid;
    // 3 x 2 vertices at 32 bytes are 192 bytes; 2 quads of 6 16-bit indices are 24 bytes and 4
    // triangles.
    GenerateGrid(grid, 3, 2, 4, 1, 10, 20);
    EXPECT_THAT(capture.boxes, IsEmpty());
    // The vertex buffer is dynamic in the default pool and the index buffer managed. Each is
    // locked and unlocked once to fill it, and the declaration comes last.
    EXPECT_THAT(recorder.calls,
                ElementsAre("CreateVertexBuffer(192, D3DUSAGE_WRITEONLY|D3DUSAGE_DYNAMIC, "
                            "D3DFVF_XYZ|D3DFVF_NORMAL|D3DFVF_TEX1, D3DPOOL_DEFAULT)",
                            "vb1.Lock(0, 0, 0)", "vb1.Unlock()",
                            "CreateIndexBuffer(24, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, "
                            "D3DPOOL_MANAGED)",
                            "ib1.Lock(0, 0, 0)", "ib1.Unlock()", gridDeclaration));
    EXPECT_EQ(grid.vertexCount, 6u);
    EXPECT_EQ(grid.vertexStride, 32u);
    EXPECT_EQ(grid.faceCount, 4u);
    const std::vector<MeshVertex> vertices = gridVertices(3, 2, 4, 1, 10, 20);
    const std::vector<std::uint16_t> indices = gridIndices(3, 2);
    EXPECT_EQ(recorder.bufferBytes(grid.vertexBuffer), bytesOf(vertices.data(), 192));
    EXPECT_EQ(recorder.bufferBytes(grid.indexBuffer), bytesOf(indices.data(), 24));
    // The work and rest copies and the index copy all hold exactly the generated tables.
    EXPECT_EQ(bytesOf(grid.workVertices, 192), bytesOf(vertices.data(), 192));
    EXPECT_EQ(bytesOf(grid.restVertices, 192), bytesOf(vertices.data(), 192));
    EXPECT_EQ(bytesOf(grid.indices, 24), bytesOf(indices.data(), 24));
    EXPECT_EQ(grid.positionKeys.count + grid.rotationKeys.count + grid.scaleKeys.count, 0u);

    recorder.calls.clear();
    // Each upload relocks the whole 192 bytes with D3DLOCK_DISCARD. It then binds stream,
    // declaration and indices and draws 6 vertices as 4 triangles.
    grid.uploadAndDraw();
    EXPECT_THAT(recorder.calls,
                ElementsAre("vb1.Lock(0, 192, D3DLOCK_DISCARD)", "vb1.Unlock()",
                            "SetStreamSource(0, vb1, 0, 32)", "SetVertexDeclaration(decl1)",
                            "SetIndices(ib1)",
                            "DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 6, 0, 4)"));
}

// Each axis is handled on its own. An origin of exactly zero (or -0.0, which compares equal to it)
// puts the grid's centre at 0, so 800 x 450 starts at (-400, -225). Any other value, down to
// 1e-30, is used as given for the first vertex.
TEST_F(GenerateGridTest, OnlyAnExactZeroCentres) {
    struct Case {
        float x0, y0;
        D3DXVECTOR3 first;
    };
    const Case cases[] = {
        {0.0f, 0.0f, {-400, -225, 1}},     {-0.0f, 0.0f, {-400, -225, 1}},
        {1e-30f, 0.0f, {1e-30f, -225, 1}}, {0.0f, -1e-30f, {-400, -1e-30f, 1}},
        {-1e-30f, 3.0f, {-1e-30f, 3, 1}},  {5.0f, 7.0f, {5, 7, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x0 << ", " << c.y0);
        Mesh grid;
        GenerateGrid(grid, 2, 2, 800, 450, c.x0, c.y0);
        ASSERT_NE(grid.workVertices, nullptr);
        EXPECT_EQ(grid.workVertices[0].position, c.first);
    }
}

TEST_F(GenerateGridTest, RefusedCallsAreReported) {
    {
        // A refused creation is reported as a box naming GenerateGrid and the refused call, and
        // leaves no vertex buffer, copy or count.
        recorder.failCall("CreateVertexBuffer");
        Mesh grid;
        GenerateGrid(grid, 2, 2, 800, 450, -400, -225);
        EXPECT_THAT(capture.boxes, ElementsAre(Box{"GenerateGrid", "CreateVertexBuffer"}));
        EXPECT_EQ(grid.vertexBuffer, nullptr);
        EXPECT_EQ(grid.workVertices, nullptr);
        EXPECT_EQ(grid.vertexCount, 0u);
        recorder.calls.clear();
        grid.uploadAndDraw();
        EXPECT_THAT(recorder.calls, IsEmpty());
    }
    capture.boxes.clear();
    {
        recorder.failCall("CreateIndexBuffer");
        Mesh grid;
        GenerateGrid(grid, 2, 2, 800, 450, -400, -225);
        EXPECT_THAT(capture.boxes, ElementsAre(Box{"GenerateGrid", "CreateIndexBuffer"}));
        // The vertex side is kept; no index buffer, declaration or counts.
        EXPECT_NE(grid.vertexBuffer, nullptr);
        EXPECT_NE(grid.workVertices, nullptr);
        EXPECT_NE(grid.restVertices, nullptr);
        EXPECT_EQ(grid.indexBuffer, nullptr);
        EXPECT_EQ(grid.vertexDeclaration, nullptr);
        EXPECT_EQ(grid.faceCount, 0u);
        EXPECT_EQ(grid.vertexCount, 0u);
        recorder.calls.clear();
        grid.draw();
        grid.uploadAndDraw();
        EXPECT_THAT(recorder.calls, IsEmpty());
    }
    capture.boxes.clear();
    {
        // A declaration the device refuses is not reported; the grid then
        // draws nothing.
        recorder.failCall("CreateVertexDeclaration");
        Mesh grid;
        GenerateGrid(grid, 2, 2, 800, 450, -400, -225);
        EXPECT_THAT(capture.boxes, IsEmpty());
        EXPECT_EQ(grid.faceCount, 2u);
        recorder.calls.clear();
        grid.draw();
        EXPECT_THAT(recorder.calls, IsEmpty());
    }
}

// A lock the device refuses leaves a buffer whose contents nobody wrote: it
// is reported, given up, and the grid draws nothing rather than garbage.
TEST_F(GenerateGridTest, RefusedLocksAreReportedAndDrawNothing) {
    struct Case {
        const char* call;
        Box box;
        bool keepsVertices;
    };
    const Case cases[] = {
        {"vb1.Lock", {"GenerateGrid", "VertexBuffer->Lock"}, false},
        {"ib1.Lock", {"GenerateGrid", "IndexBuffer->Lock"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // Each case gets its own recorder and device, so the buffers are named vb1 and ib1 again
        // and liveObjects shows only this grid's objects.
        d3d9::recording::Recorder fresh;
        IDirect3DDevice9* saved = device;
        device = d3d9::recording::createDevice(fresh, 800, 450);
        fresh.failCall(c.call, D3DERR_INVALIDCALL);
        capture.boxes.clear();
        {
            Mesh grid;
            GenerateGrid(grid, 2, 2, 800, 450, -400, -225);
            EXPECT_THAT(capture.boxes, ElementsAre(c.box));
            // A refused vertex lock leaves no grid data; a refused index lock keeps the vertex
            // buffer and both vertex copies.
            EXPECT_EQ(grid.vertexBuffer != nullptr, c.keepsVertices);
            EXPECT_EQ(grid.workVertices != nullptr, c.keepsVertices);
            EXPECT_EQ(grid.restVertices != nullptr, c.keepsVertices);
            EXPECT_EQ(grid.indexBuffer, nullptr);
            EXPECT_EQ(grid.vertexDeclaration, nullptr);
            EXPECT_EQ(grid.faceCount, 0u);
            EXPECT_EQ(grid.vertexCount, 0u);
            // The refused buffer is given up, not kept half made.
            std::vector<std::string> live = fresh.liveObjects();
            // The device and its back buffer are always live; only what the grid kept may remain.
            std::erase(live, "device");
            std::erase(live, "backBuffer");
            EXPECT_EQ(live, c.keepsVertices ? std::vector<std::string>{"vb1"}
                                            : std::vector<std::string>{});
            fresh.calls.clear();
            grid.draw();
            grid.uploadAndDraw();
            EXPECT_THAT(fresh.calls, IsEmpty());
        }
        // The Mesh has left scope by now, so its objects are gone before the fresh device is
        // released and the global device restored.
        device->Release();
        device = saved;
    }
}

TEST_F(GenerateGridTest, SizesOutsideSixteenBitIndicesAreRefused) {
    struct Case {
        std::uint32_t columns, rows;
    };
    // 1 x 5, 5 x 0 and 0 x 0 have a side under 2. 257 x 256 is 65792 vertices, over the 65536 that
    // 16-bit indices can reach. 65536 x 65536 is 2^32, which wraps to 0 in 32 bits, and must still
    // be refused.
    for (const Case c : {Case{1, 5}, Case{5, 0}, Case{0, 0}, Case{257, 256}, Case{65536, 65536}}) {
        SCOPED_TRACE(::testing::Message() << c.columns << " x " << c.rows);
        capture.boxes.clear();
        Mesh grid;
        GenerateGrid(grid, c.columns, c.rows, 10, 10, 0, 0);
        EXPECT_THAT(capture.boxes,
                    ElementsAre(Box{"GenerateGrid", "A grid needs 2 x 2 to 65536 vertices"}));
        EXPECT_EQ(grid.vertexBuffer, nullptr);
        EXPECT_EQ(grid.vertexCount, 0u);
    }
    // No refused size reaches the device.
    EXPECT_THAT(recorder.calls, IsEmpty());

    Mesh largest;
    // 256 x 256 is exactly 65536 vertices, with a largest index of 65535; it gives 2 x 255 x 255 =
    // 130050 faces.
    GenerateGrid(largest, 256, 256, 10, 10, 0, 0);
    EXPECT_EQ(largest.vertexCount, 65536u);
    EXPECT_EQ(largest.faceCount, 2u * 255u * 255u);
}

TEST_F(GenerateGridTest, TheShowsGridsAreBuilt) {
    // This test sets displaySettings for the filter grids and resets them to defaults at its end.
    displaySettings.screenWidth = 1024;
    displaySettings.screenHeight = 576;
    displaySettings.renderWidth = 1024;
    displaySettings.renderHeight = 432;
    displaySettings.offset = 72;
    generateSceneGrids();
    generateFilterGrids();
    EXPECT_THAT(capture.boxes, IsEmpty());
    struct Expected {
        const Mesh* mesh;
        std::uint32_t vertices, faces;
        D3DXVECTOR3 first;
    };
    // tileGrid has 49 x 49 quads, 4802 triangles, while waveGrid's 118 is two per strip for its 59
    // strips. With 1024 x 432 rendering, renderQuad starts at -1024 / 2 - 1 = -513 and -432 / 2 =
    // -216, and screenQuad at half of 1024 x 576.
    const Expected expected[] = {
        // The ripple grid draws one quad per row strip.
        {&waveGrid, 4800, 118, {-400, -225, 1}}, {&tileGrid, 2500, 4802, {-25, -25, 1}},
        {&sceneQuad, 4, 2, {-400, -225, 1}},     {&renderQuad, 4, 2, {-513, -216, 1}},
        {&screenQuad, 4, 2, {-512, -288, 1}},    {&barStrip, 4, 2, {-512, -216, 1}},
        {&fixedQuad, 4, 2, {-400, -225, 1}},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.first.x);
        EXPECT_EQ(e.mesh->vertexCount, e.vertices);
        EXPECT_EQ(e.mesh->faceCount, e.faces);
        ASSERT_NE(e.mesh->workVertices, nullptr);
        EXPECT_EQ(e.mesh->workVertices[0].position, e.first);
    }
    // The globals outlive this device: give their objects back now.
    for (Mesh* grid :
         {&waveGrid, &tileGrid, &sceneQuad, &renderQuad, &screenQuad, &barStrip, &fixedQuad}) {
        // Without release, these global meshes would keep objects of a device this test is done
        // with.
        grid->release();
    }
    displaySettings = DisplaySettings{};
}

} // namespace
