// Procedural animation helpers: a hash noise and the curves built on it, and
// the deformations the scenes apply to the CPU copies of a Mesh (workVertices)
// before it is uploaded and drawn. restVertices is only ever read, so a
// deformation never accumulates unless the caller skips the reset.
#pragma once

#include "resources/mesh.h"

#include <cstdint>

// 50 rows x 50 columns, row-major: the height field under the 50 x 50 tile grid.
constexpr std::uint32_t heightTableColumns = 50;
constexpr std::uint32_t heightTableRows = 50;
constexpr std::uint32_t heightTableSize = heightTableColumns * heightTableRows;
extern float heightTable[heightTableSize];

// Hash noise in (-1, 1]; 32-bit wrap-around arithmetic, a pure function of n.
float IntegerNoise(std::int32_t n);
// Catmull-like cubic through p1 (x = 0) and p2 (x = 1).
float CubicInterpolate(float p0, float p1, float p2, float p3, float x);
// One-dimensional noise, one lattice step per `scale` units of x; each seed
// gives its own curve.
float SmoothNoise(float x, float scale, std::int32_t seed);
// value - limit x trunc(value / limit) + offset when value > limit, else value.
float WrapAbove(float value, float offset, float limit);
// a at t = 0, b at t = 1, eased with a half cosine.
float CosineInterpolate(float a, float b, float t);

// workVertices positions = rest positions x (1 - s1 - s2 - s3), three sine
// swells of the rest coordinates. Normals and texture coordinates untouched.
// A mesh without CPU copies is left alone.
void WaveDeform(Mesh& mesh, float time);
// u = j / columns, v = i / rows for the columns x rows grid in workVertices.
void ResetGridUV(Mesh& mesh, std::int32_t columns, std::int32_t rows);
// Adds a sine wobble to u and a cosine wobble to v, in place (reset first).
void WobbleGridUV(Mesh& mesh, std::int32_t columns, std::int32_t rows, float ampU, float ampV,
                  float freqU, float freqV, float phase);
// ResetGridUV and WobbleGridUV touch only vertices below the mesh's vertex
// count; non-positive sizes do nothing.

// Cosine-interpolated value noise into heightTable; `offset` scrolls it by rows.
void FillHeightTable(float offset);
// Refills heightTable for `time`, sets z = (heightTable[k] + 1) x height on
// the working vertices and recomputes their normals. Meant for the 50 x 50
// grid: vertices from heightTableSize on have no table entry and keep their
// z (they still get recomputed normals), so no mesh makes it read or write
// outside heightTable.
void HeightFieldGrid(Mesh& mesh, float time, float height, std::int32_t offset);
// Area-weighted face normals summed per vertex, then normalised. Triangles
// naming a vertex at or past vertexCount are skipped; a trailing group of
// fewer than three indices is ignored.
void ComputeNormals(MeshVertex* vertices, const std::uint16_t* indices, std::uint32_t vertexCount,
                    std::uint32_t indexCount);
