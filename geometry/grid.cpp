/*
 * Builds flat grids of position, normal and texture-coordinate vertices with 16-bit triangle
 * indices on the CPU, then copies them into the device buffers of a Mesh record, keeping work,
 * rest and index copies on the CPU side. GenerateGrid checks the size, resolves centring, releases
 * the record's old objects, fills the vertex buffer and then the index buffer, and only at the end
 * sets counts and the declaration. The argument lists pair the global meshes with their sizes and
 * extents. generateSceneGrids builds those meshes and then joins the wave grid's rows, which
 * relies on the full cell index buffer already being in place.
 */
#include "geometry/grid.h"

#include "gfx/display.h"
#include "win32.h"

#include <cstring>

Mesh waveGrid, tileGrid, sceneQuad;
Mesh renderQuad, screenQuad, barStrip, fixedQuad;

namespace {

// Matches the field order gridVertices fills in MeshVertex: position at byte 0, normal at 12,
// texture coordinates at 24.
constexpr D3DVERTEXELEMENT9 gridElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

// 65536 vertices is the most that 16-bit indices can address, numbering them 0 to 65535.
constexpr std::uint64_t maxGridVertices = 65536;

// Builds each listed grid in turn. A grid that fails reports its failure and returns, and the next
// grid is still built.
void generateAll(const std::vector<GridArguments>& grids) {
    for (const GridArguments& grid : grids) {
        GenerateGrid(*grid.mesh, grid.columns, grid.rows, grid.width, grid.height, grid.x0,
                     grid.y0);
    }
}

} // namespace

std::vector<MeshVertex> gridVertices(std::uint32_t columns, std::uint32_t rows, float width,
                                     float height, float x0, float y0) {
    // The steps divide by columns - 1 and rows - 1, so the last column lands on x0 + width and u
    // reaches 1. For example, 80 columns over 800 units give dx = 800 / 79. The caller must pass
    // at least 2 columns and 2 rows, as GenerateGrid checks.
    const float dx = width / static_cast<float>(columns - 1);
    const float dy = height / static_cast<float>(rows - 1);
    const float du = 1.0f / static_cast<float>(columns - 1);
    const float dv = 1.0f / static_cast<float>(rows - 1);
    std::vector<MeshVertex> vertices;
    // Vertices are stored row-major, so vertex (column j, row i) is at index i x columns + j.
    vertices.reserve(std::size_t{columns} * rows);
    for (std::uint32_t i = 0; i < rows; ++i) {
        for (std::uint32_t j = 0; j < columns; ++j) {
            const float fj = static_cast<float>(j);
            const float fi = static_cast<float>(i);
            vertices.push_back(
                {{fj * dx + x0, fi * dy + y0, 1.0f}, {0.0f, 0.0f, 1.0f}, fj * du, fi * dv});
        }
    }
    return vertices;
}

std::vector<std::uint16_t> gridIndices(std::uint32_t columns, std::uint32_t rows) {
    std::vector<std::uint16_t> indices;
    indices.reserve(std::size_t{columns - 1} * (rows - 1) * 6);
    for (std::uint32_t r = 0; r + 1 < rows; ++r) {
        for (std::uint32_t c = 0; c + 1 < columns; ++c) {
            // b is the cell's top-left vertex and down is the vertex one row below it. With 3
            // columns, r = 1 and c = 0, b = 3 and down = 6, giving triangles (3, 4, 6) and (7, 6,
            // 4). The 65536-vertex cap keeps the 16-bit casts exact.
            const auto b = static_cast<std::uint16_t>(r * columns + c);
            const auto down = static_cast<std::uint16_t>(b + columns);
            for (std::uint16_t index :
                 {b, static_cast<std::uint16_t>(b + 1), down, static_cast<std::uint16_t>(down + 1),
                  down, static_cast<std::uint16_t>(b + 1)}) {
                indices.push_back(index);
            }
        }
    }
    return indices;
}

std::vector<std::uint16_t> gridRowIndices(std::uint32_t columns, std::uint32_t rows) {
    std::vector<std::uint16_t> indices;
    indices.reserve(std::size_t{rows - 1} * 6);
    for (std::uint32_t r = 0; r + 1 < rows; ++r) {
        // Each row strip becomes one quad spanning the row's first and last vertices and those of
        // the next row. For 80 columns and r = 0 the indices are 0, 79, 80, 159, 80, 79.
        const auto b = static_cast<std::uint16_t>(r * columns);
        const auto last = static_cast<std::uint16_t>(b + columns - 1);
        const auto down = static_cast<std::uint16_t>(b + columns);
        const auto downLast = static_cast<std::uint16_t>(last + columns);
        for (std::uint16_t index : {b, last, down, downLast, down, last}) {
            indices.push_back(index);
        }
    }
    return indices;
}

void joinGridRows(Mesh& grid, std::uint32_t columns, std::uint32_t rows) {
    // A grid that was not built (its failure was reported) stays as it is.
    if (!grid.indexBuffer || !grid.indices || grid.vertexCount != columns * rows) {
        return;
    }
    const std::vector<std::uint16_t> indices = gridRowIndices(columns, rows);
    // For the 80 x 60 wave grid the row list holds 59 x 6 = 354 indices, against 79 x 59 x 6 =
    // 27966 for the cells.
    const UINT indexBytes = static_cast<UINT>(indices.size() * sizeof(std::uint16_t));
    void* data = nullptr;
    // The new list is a prefix of the old buffer's room.
    if (FAILED(grid.indexBuffer->Lock(0, indexBytes, &data, 0))) {
        return;
    }
    std::memcpy(data, indices.data(), indexBytes);
    grid.indexBuffer->Unlock();
    std::memcpy(grid.indices, indices.data(), indexBytes);
    // faceCount drops to 2 per row strip, so draws read only the newly written prefix of both
    // index copies.
    grid.faceCount = static_cast<std::uint32_t>(indices.size() / 3);
}

void GenerateGrid(Mesh& mesh, std::uint32_t columns, std::uint32_t rows, float width, float height,
                  float x0, float y0) {
    // The product is taken in 64 bits so an oversized request cannot wrap under the limit. In 32
    // bits, 65536 x 65536 would wrap to 0.
    if (columns < 2 || rows < 2 || std::uint64_t{columns} * rows > maxGridVertices) {
        MessageBoxA(NULL, "A grid needs 2 x 2 to 65536 vertices", "GenerateGrid", MB_OK);
        return;
    }
    // An x0 of exactly 0 means centre, so a width of 800 gives x0 = -400. As a result, a grid
    // cannot be placed with its corner at exactly 0.
    if (x0 == 0.0f) {
        x0 = -width / 2.0f;
    }
    if (y0 == 0.0f) {
        y0 = -height / 2.0f;
    }
    // A record built twice gives up its old objects rather than leaking them.
    mesh.release();

    const std::uint32_t n = columns * rows;
    const std::vector<MeshVertex> vertices = gridVertices(columns, rows, width, height, x0, y0);
    // With n capped at 65536, the byte count fits in a UINT.
    const UINT vertexBytes = n * sizeof(MeshVertex);

    HRESULT result = device->CreateVertexBuffer(vertexBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                                D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1,
                                                D3DPOOL_DEFAULT, &mesh.vertexBuffer, nullptr);
    if (FAILED(result)) {
        mesh.vertexBuffer = nullptr;
        MessageBoxA(NULL, "CreateVertexBuffer", "GenerateGrid", MB_OK);
        return;
    }
    void* data = nullptr;
    if (FAILED(mesh.vertexBuffer->Lock(0, 0, &data, 0))) {
        // An unfilled buffer would draw whatever it holds: keep no vertex
        // side at all, as when the buffer could not be made.
        mesh.vertexBuffer->Release();
        mesh.vertexBuffer = nullptr;
        MessageBoxA(NULL, "VertexBuffer->Lock", "GenerateGrid", MB_OK);
        return;
    }
    std::memcpy(data, vertices.data(), vertexBytes);
    mesh.vertexBuffer->Unlock();
    // The work and rest copies start out equal. The deformers in noise.cpp read restVertices and
    // write workVertices.
    mesh.workVertices = new MeshVertex[n];
    mesh.restVertices = new MeshVertex[n];
    std::memcpy(mesh.workVertices, vertices.data(), vertexBytes);
    std::memcpy(mesh.restVertices, vertices.data(), vertexBytes);

    const std::vector<std::uint16_t> indices = gridIndices(columns, rows);
    const UINT indexBytes = static_cast<UINT>(indices.size() * sizeof(std::uint16_t));
    // This CPU copy of the indices is what joinGridRows rewrites and what HeightFieldGrid hands to
    // ComputeNormals.
    mesh.indices = new std::uint16_t[indices.size()];
    std::memcpy(mesh.indices, indices.data(), indexBytes);

    result = device->CreateIndexBuffer(indexBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                       D3DPOOL_MANAGED, &mesh.indexBuffer, nullptr);
    if (FAILED(result)) {
        mesh.indexBuffer = nullptr;
        MessageBoxA(NULL, "CreateIndexBuffer", "GenerateGrid", MB_OK);
        return;
    }
    if (FAILED(mesh.indexBuffer->Lock(0, 0, &data, 0))) {
        // Unfilled indices could reach any vertex: keep no index buffer, as
        // when it could not be made.
        mesh.indexBuffer->Release();
        mesh.indexBuffer = nullptr;
        MessageBoxA(NULL, "IndexBuffer->Lock", "GenerateGrid", MB_OK);
        return;
    }
    std::memcpy(data, indices.data(), indexBytes);
    mesh.indexBuffer->Unlock();

    // Counts are set only after both buffers are filled, so no early return leaves counts
    // describing buffers that were never written.
    mesh.faceCount = static_cast<std::uint32_t>(indices.size() / 3);
    mesh.vertexCount = n;
    mesh.vertexStride = sizeof(MeshVertex);

    // A refused declaration is not reported; the mesh simply holds a null declaration.
    if (FAILED(device->CreateVertexDeclaration(gridElements, &mesh.vertexDeclaration))) {
        mesh.vertexDeclaration = nullptr;
    }
}

// The three scene grids are an 80 x 60 wave grid, a 50 x 50 tile grid matching the 50 x 50 height
// table, and a single-quad 800 x 450 backdrop. Each is placed by its explicit nonzero corner.
std::vector<GridArguments> sceneGridArguments() {
    return {
        {&waveGrid, "waveGrid", 80, 60, 800.0f, 450.0f, -400.0f, -225.0f},
        {&tileGrid, "tileGrid", 50, 50, 50.0f, 50.0f, -25.0f, -25.0f},
        {&sceneQuad, "sceneQuad", 2, 2, 800.0f, 450.0f, -400.0f, -225.0f},
    };
}

// Extents are read from displaySettings at the time of the call. renderQuad starts one unit left
// of centre, and barStrip is 2 units tall, starting at -screenHeight / 2 + offset.
std::vector<GridArguments> filterGridArguments() {
    const auto renderWidth = static_cast<float>(displaySettings.renderWidth);
    const auto renderHeight = static_cast<float>(displaySettings.renderHeight);
    const auto screenWidth = static_cast<float>(displaySettings.screenWidth);
    const auto screenHeight = static_cast<float>(displaySettings.screenHeight);
    const auto offset = static_cast<float>(displaySettings.offset);
    return {
        {&renderQuad, "renderQuad", 2, 2, renderWidth, renderHeight, -renderWidth / 2.0f - 1.0f,
         -renderHeight / 2.0f},
        {&screenQuad, "screenQuad", 2, 2, screenWidth, screenHeight, -screenWidth / 2.0f,
         -screenHeight / 2.0f},
        {&barStrip, "barStrip", 2, 2, screenWidth, 2.0f, -screenWidth / 2.0f,
         -screenHeight / 2.0f + offset},
        {&fixedQuad, "fixedQuad", 2, 2, 800.0f, 450.0f, -400.0f, -225.0f},
    };
}

void generateSceneGrids() {
    generateAll(sceneGridArguments());
    // The joining must follow generateAll, because it needs the built index buffer. The 80 x 60
    // here must match sceneGridArguments, or joinGridRows leaves the grid as it is.
    joinGridRows(waveGrid, 80, 60);
}

void generateFilterGrids() {
    generateAll(filterGridArguments());
}
