// Flat regular grids in the z = 1 plane, built into Mesh records so that they
// draw, deform and release like loaded meshes: the full-screen quads of the
// filters and the deformable grids and backdrops of the scenes.
#pragma once

#include "resources/mesh.h"

#include <cstdint>
#include <vector>

// Fills `mesh` with a columns x rows grid of MeshVertex values, width x height
// in extent, vertex (0, 0) at (x0, y0); an x0 or y0 of exactly 0 centres the
// grid on that axis. Vertex (column j, row i) is index i x columns + j. A
// grid needs at least 2 x 2 vertices and at most 65536 (16-bit indices);
// other sizes are reported and leave the record untouched. A vertex buffer
// the device refuses to make or to lock leaves the record empty; an index
// buffer refused either way leaves the vertex side but no index buffer,
// declaration or counts. Either way the grid draws nothing.
void GenerateGrid(Mesh& mesh, std::uint32_t columns, std::uint32_t rows, float width, float height,
                  float x0, float y0);

// The CPU side of GenerateGrid, x0 and y0 taken as given.
std::vector<MeshVertex> gridVertices(std::uint32_t columns, std::uint32_t rows, float width,
                                     float height, float x0, float y0);
std::vector<std::uint16_t> gridIndices(std::uint32_t columns, std::uint32_t rows);

// The indices of one quad per row strip, from the first column to the last,
// in the winding of gridIndices.
std::vector<std::uint16_t> gridRowIndices(std::uint32_t columns, std::uint32_t rows);

// Gives a built grid one quad per row strip in place of its columns x rows
// cells. Only for a grid whose vertices keep their places and whose u stays
// even along each row (the ripple grid moves v alone, row by row): across a
// strip both then stay linear, so the long quads interpolate exactly what the
// cells did, with 2 triangles per row instead of 2 per cell (a software
// rasteriser pays for every triangle). The vertex side is unchanged.
void joinGridRows(Mesh& grid, std::uint32_t columns, std::uint32_t rows);

struct GridArguments {
    Mesh* mesh;
    const char* name;
    std::uint32_t columns, rows;
    float width, height, x0, y0;
};

// The scene grids, built by loadResources.
extern Mesh waveGrid, tileGrid, sceneQuad;
// The filter quads, built by loadFilters from the display settings.
extern Mesh renderQuad, screenQuad, barStrip, fixedQuad;

std::vector<GridArguments> sceneGridArguments();
std::vector<GridArguments> filterGridArguments();
void generateSceneGrids();
void generateFilterGrids();
