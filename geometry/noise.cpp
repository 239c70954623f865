/*
 * Hash-based noise and the vertex deformations the scenes apply to a Mesh's CPU copies.
 * IntegerNoise hashes a lattice index. SmoothNoise interpolates that hash along one axis, and
 * FillHeightTable interpolates it over two axes into the shared heightTable. HeightFieldGrid
 * copies the table into vertex z and then recomputes normals through ComputeNormals. WaveDeform
 * reads rest positions and writes work positions, while the UV helpers rewrite work texture
 * coordinates in place. Lattice arithmetic goes through the truncation and wrapping helpers so
 * that extreme or non-finite inputs stay defined.
 */
#include "geometry/noise.h"

#include <algorithm>
#include <cmath>
#include <limits>

float heightTable[heightTableSize];

namespace {

// Float to int32 toward zero. Values out of range (and NaN) give INT32_MIN,
// the x86 conversion's "integer indefinite", instead of undefined behaviour.
std::int32_t truncToInt32(float value) {
    // -2147483904 is -2^31 - 256, the next float below INT32_MIN, so every value strictly between
    // the two bounds truncates into int32 range. NaN fails both comparisons.
    if (!(value > -2147483904.0f && value < 2147483648.0f)) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

// Wrap-around int32 arithmetic, done on uint32 to stay defined.
std::int32_t wrapAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

std::int32_t wrapMul(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

float latticeValue(std::int32_t x, std::int32_t y) {
    // Lattice point (x, y) maps to x + 50y, which is scaled by 10334 before hashing, all with
    // wrapping. For example, (1, 2) gives 101, which is hashed as IntegerNoise(1043734).
    const std::int32_t number = wrapAdd(x, wrapMul(50, y));
    return IntegerNoise(wrapMul(10334, number));
}

} // namespace

float IntegerNoise(std::int32_t n) {
    std::uint32_t u = static_cast<std::uint32_t>(n);
    u = (u << 13) ^ u;
    // Masking leaves m in [0, 2^31). Dividing by 2^30 gives [0, 2), so the result lies in (-1, 1].
    const std::uint32_t m = (u * (u * u * 15731u + 789221u) + 1376312589u) & 0x7FFFFFFFu;
    return static_cast<float>(1.0 - static_cast<double>(m) / 1073741824.0);
}

float CubicInterpolate(float p0, float p1, float p2, float p3, float x) {
    // At x = 0 the result is p1. At x = 1 it is p + q + r + p1 = (p0 - p1) + (p2 - p0) + p1 = p2.
    const float p = (p3 - p2) - (p0 - p1);
    const float q = (p0 - p1) - p;
    const float r = p2 - p0;
    return p * x * x * x + q * x * x + r * x + p1;
}

float SmoothNoise(float x, float scale, std::int32_t seed) {
    const float q = x / scale;
    // Truncation goes toward zero, so a negative q such as -0.5 gives i = 0 and f = -0.5. f
    // therefore lies in (-1, 1) rather than [0, 1).
    std::int32_t i = truncToInt32(q);
    const float f = q - static_cast<float>(i);
    // The seed shifts the lattice index, so each seed reads a different stretch of the same hash
    // sequence.
    i = wrapAdd(i, seed);
    return CubicInterpolate(IntegerNoise(wrapAdd(i, -1)), IntegerNoise(i),
                            IntegerNoise(wrapAdd(i, 1)), IntegerNoise(wrapAdd(i, 2)), f);
}

float WrapAbove(float value, float offset, float limit) {
    if (value > limit) {
        // For example, value 25, limit 10 and offset 1 give k = 2 and a result of 6.
        const float k = static_cast<float>(truncToInt32(value / limit));
        return value - limit * k + offset;
    }
    return value;
}

float CosineInterpolate(float a, float b, float t) {
    // At t = 0, f = 0 and the result is a. At t = 1, f = 1 and the result is b. At t = 0.5, f =
    // 0.5, an even blend.
    const float f = (1.0f - std::cos(t * 3.1415927f)) * 0.5f;
    return a * (1.0f - f) + b * f;
}

void WaveDeform(Mesh& mesh, float time) {
    if (!mesh.workVertices || !mesh.restVertices) {
        return;
    }
    for (std::uint32_t k = 0; k < mesh.vertexCount; ++k) {
        const D3DXVECTOR3& r = mesh.restVertices[k].position;
        // Each swell lies within plus or minus 0.1, so every coordinate is scaled by a factor
        // between 0.7 and 1.3. A rest coordinate of 0 stays 0.
        const float s1 = std::sin(r.x * 0.2f + time) * 0.1f;
        const float s2 = std::sin(r.y * 0.3f + time) * 0.1f;
        const float s3 = std::sin(r.z * 0.2f + time) * 0.1f;
        D3DXVECTOR3& w = mesh.workVertices[k].position;
        w.x = r.x - r.x * s1 - r.x * s2 - r.x * s3;
        w.y = r.y - r.y * s1 - r.y * s2 - r.y * s3;
        w.z = r.z - r.z * s1 - r.z * s2 - r.z * s3;
    }
}

namespace {

// Vertices of a columns x rows grid that the mesh really has.
std::uint32_t gridVertexCount(const Mesh& mesh, std::int32_t columns, std::int32_t rows) {
    if (!mesh.workVertices || columns <= 0 || rows <= 0) {
        return 0;
    }
    // The product is taken in 64 bits and clamped to the mesh's vertex count. For example, an 80 x
    // 60 request on a 2500-vertex mesh touches 2500 vertices.
    const std::uint64_t wanted = std::uint64_t(columns) * std::uint64_t(rows);
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(wanted, mesh.vertexCount));
}

} // namespace

void ResetGridUV(Mesh& mesh, std::int32_t columns, std::int32_t rows) {
    const std::uint32_t count = gridVertexCount(mesh, columns, rows);
    if (count == 0) {
        return;
    }
    // The steps divide by columns and rows, so 80 columns give u values from 0 up to 79/80.
    const float du = 1.0f / static_cast<float>(columns);
    const float dv = 1.0f / static_cast<float>(rows);
    const auto width = static_cast<std::uint32_t>(columns);
    for (std::uint32_t k = 0; k < count; ++k) {
        MeshVertex& vertex = mesh.workVertices[k];
        // k % width and k / width recover the column and row from the row-major index.
        vertex.u = static_cast<float>(k % width) * du;
        vertex.v = static_cast<float>(k / width) * dv;
    }
}

void WobbleGridUV(Mesh& mesh, std::int32_t columns, std::int32_t rows, float ampU, float ampV,
                  float freqU, float freqV, float phase) {
    const std::uint32_t count = gridVertexCount(mesh, columns, rows);
    for (std::uint32_t k = 0; k < count; ++k) {
        MeshVertex& vertex = mesh.workVertices[k];
        // Each wobble reads the current u and v, so two calls without a ResetGridUV in between
        // compound.
        vertex.u = vertex.u + ampU * std::sin(freqU * vertex.u + phase);
        vertex.v = vertex.v + ampV * std::cos(freqV * vertex.v + phase);
    }
}

void FillHeightTable(float offset) {
    // A step of 0.04 puts 25 table columns in each lattice cell, so the 50 columns span x from 0
    // to 1.96, two cells.
    const float s = 0.04f;
    for (std::uint32_t i = 0; i < heightTableRows; ++i) {
        const float fy = (static_cast<float>(i) + offset) * s;
        const std::int32_t y0 = truncToInt32(fy);
        const std::int32_t y1 = truncToInt32(fy + 1.0f);
        // For a non-negative fy, truncation and floor agree. For example, fy = 2.3 gives y0 = 2,
        // y1 = 3 and ty = 0.3.
        const float ty = fy - std::floor(fy);
        for (std::uint32_t j = 0; j < heightTableColumns; ++j) {
            const float fx = static_cast<float>(j) * s;
            const std::int32_t x0 = truncToInt32(fx);
            const std::int32_t x1 = truncToInt32(fx + 1.0f);
            const float tx = fx - std::floor(fx);
            const float top = CosineInterpolate(latticeValue(x0, y0), latticeValue(x1, y0), tx);
            const float bottom = CosineInterpolate(latticeValue(x0, y1), latticeValue(x1, y1), tx);
            // Row i, column j is stored at i x 50 + j, the same order in which GenerateGrid
            // numbers a 50 x 50 grid.
            heightTable[i * heightTableColumns + j] = CosineInterpolate(top, bottom, ty);
        }
    }
}

void HeightFieldGrid(Mesh& mesh, float time, float height, std::int32_t offset) {
    // The table scrolls 40 rows per unit of time plus the integer offset. For example, time 0.5
    // with offset 3 gives 23.
    FillHeightTable(time * 10.0f * 4.0f + static_cast<float>(offset));
    if (!mesh.workVertices) {
        return;
    }
    // The table has one entry per vertex of the 50 x 50 grid; vertices past
    // it keep their z rather than reading beyond the table.
    const std::uint32_t heights = std::min(mesh.vertexCount, heightTableSize);
    for (std::uint32_t k = 0; k < heights; ++k) {
        // Table values stay within [-1, 1], because each cosine interpolation blends two values
        // between its ends. z therefore spans 0 to 2 x height.
        mesh.workVertices[k].position.z = (heightTable[k] + 1.0f) * height;
    }
    // The index count is computed in 64 bits and clamped, so a large faceCount cannot wrap the
    // count.
    const std::uint64_t indexCount = std::uint64_t(mesh.faceCount) * 3;
    ComputeNormals(mesh.workVertices, mesh.indices, mesh.vertexCount,
                   static_cast<std::uint32_t>(std::min<std::uint64_t>(
                       indexCount, std::numeric_limits<std::uint32_t>::max())));
}

void ComputeNormals(MeshVertex* vertices, const std::uint16_t* indices, std::uint32_t vertexCount,
                    std::uint32_t indexCount) {
    if (!vertices) {
        return;
    }
    // Normals are zeroed first so that the sums from the previous call do not carry over.
    for (std::uint32_t k = 0; k < vertexCount; ++k) {
        vertices[k].normal = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    }
    if (indices) {
        for (std::uint32_t t = 0; t + 3 <= indexCount; t += 3) {
            const std::uint16_t i0 = indices[t], i1 = indices[t + 1], i2 = indices[t + 2];
            if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount) {
                continue;
            }
            const D3DXVECTOR3& p0 = vertices[i0].position;
            // The cross product takes p2 - p0 first and p1 - p0 second, and this operand order
            // fixes which side the summed normals face.
            const D3DXVECTOR3 a = vertices[i2].position - p0;
            const D3DXVECTOR3 b = vertices[i1].position - p0;
            D3DXVECTOR3 n;
            D3DXVec3Cross(&n, &a, &b);
            vertices[i0].normal += n;
            vertices[i1].normal += n;
            vertices[i2].normal += n;
        }
    }
    for (std::uint32_t k = 0; k < vertexCount; ++k) {
        D3DXVec3Normalize(&vertices[k].normal, &vertices[k].normal);
    }
}
