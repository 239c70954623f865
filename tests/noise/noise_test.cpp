// The noise and deformation functions against values worked out by hand from
// their definitions (in double precision, hence the small tolerances), and
// the bounds of the deformations on meshes of other sizes.
#include "geometry/grid.h"
#include "geometry/noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace {

// Extremes used to check that the noise and seed arithmetic wraps instead of failing.
constexpr std::int32_t int32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t int32Min = std::numeric_limits<std::int32_t>::min();

// A grid record with CPU copies only (no device needed). `slack` extra
// vertices past vertexCount hold a sentinel that no function may touch.
void fillGrid(Mesh& mesh, std::uint32_t columns, std::uint32_t rows, float width, float height,
              std::uint32_t slack = 0) {
    // The origin at minus half the width and height centres the grid on (0, 0).
    const std::vector<MeshVertex> vertices =
        gridVertices(columns, rows, width, height, -width / 2, -height / 2);
    const std::vector<std::uint16_t> indices = gridIndices(columns, rows);
    // vertexCount is columns times rows, so any slack entries lie past it, and a function that
    // writes beyond the count changes their sentinel.
    mesh.vertexCount = columns * rows;
    mesh.vertexStride = sizeof(MeshVertex);
    mesh.faceCount = static_cast<std::uint32_t>(indices.size() / 3);
    // Only the working copy gets the slack; the rest copy is exactly the grid.
    mesh.workVertices = new MeshVertex[vertices.size() + slack];
    mesh.restVertices = new MeshVertex[vertices.size()];
    mesh.indices = new std::uint16_t[indices.size()];
    std::memcpy(mesh.workVertices, vertices.data(), vertices.size() * sizeof(MeshVertex));
    std::memcpy(mesh.restVertices, vertices.data(), vertices.size() * sizeof(MeshVertex));
    std::memcpy(mesh.indices, indices.data(), indices.size() * sizeof(std::uint16_t));
    for (std::uint32_t k = 0; k < slack; ++k) {
        // All 7s, a value no deformation writes on purpose, so touched slack shows up in the tests
        // below.
        mesh.workVertices[vertices.size() + k] = {{7, 7, 7}, {7, 7, 7}, 7, 7};
    }
}

// One vertex at rest position r.
float waveDeformed(D3DXVECTOR3 r, float time, int axis) {
    Mesh mesh;
    mesh.vertexCount = 1;
    mesh.vertexStride = sizeof(MeshVertex);
    // Both copies start at r, with the normal along +z and uv at the centre.
    mesh.workVertices = new MeshVertex[1]{{r, {0, 0, 1}, 0.5f, 0.5f}};
    mesh.restVertices = new MeshVertex[1]{{r, {0, 0, 1}, 0.5f, 0.5f}};
    WaveDeform(mesh, time);
    const D3DXVECTOR3& p = mesh.workVertices[0].position;
    // Axis 0 gives x, 1 gives y, and any other value gives z.
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

// The uv of vertex k of a 4 x 3 grid after a reset and, if asked, a wobble.
float gridUV(std::uint32_t k, bool v, bool wobble) {
    Mesh mesh;
    fillGrid(mesh, 4, 3, 4, 3);
    // The reset comes first, so the wobble offsets the grid's regular uv: for vertex 11 of a 4 x 3
    // grid (column 3, row 2), u = 3/4 and v = 2/3.
    ResetGridUV(mesh, 4, 3);
    if (wobble) {
        WobbleGridUV(mesh, 4, 3, 0.1f, 0.2f, 2.0f, 3.0f, 0.5f);
    }
    return v ? mesh.workVertices[k].v : mesh.workVertices[k].u;
}

float tableEntry(float offset, std::uint32_t row, std::uint32_t column) {
    FillHeightTable(offset);
    // FillHeightTable fills the shared global table, read row-major: entry (row, column) is at row
    // * heightTableColumns + column.
    return heightTable[row * heightTableColumns + column];
}

float gridHeight(float time, float height, std::int32_t offset, std::uint32_t k) {
    Mesh mesh;
    // A 50 x 50 grid has 2500 vertices, one per table entry.
    fillGrid(mesh, 50, 50, 50, 50);
    HeightFieldGrid(mesh, time, height, offset);
    return mesh.workVertices[k].position.z;
}

// Vertex 0 is shared by a 2 x 2 right triangle in the xy plane (area 2) and a
// 1 x 1 one in the xz plane (area 1/2); vertex 5 only by a degenerate
// triangle and one with an index past the array; 6 indices nothing.
float fanNormal(std::uint32_t vertex, int axis) {
    // The normals start at (5, 5, 5), so an expected 0 shows that ComputeNormals clears every
    // normal before it sums, including those of vertices no triangle uses.
    MeshVertex vertices[7] = {};
    const D3DXVECTOR3 positions[7] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 1},
                                      {1, 0, 0}, {3, 3, 3}, {9, 9, 9}};
    for (int k = 0; k < 7; ++k) {
        vertices[k].position = positions[k];
        vertices[k].normal = {5, 5, 5};
    }
    // The 14 indices make four triangles, (0, 1, 2), (0, 3, 4), (5, 1, 1) and (5, 0, 7), then a
    // pair 6, 6 that forms no triangle; index 7 is past the seven vertices.
    const std::uint16_t indices[] = {0, 1, 2, 0, 3, 4, 5, 1, 1, 5, 0, 7, 6, 6};
    ComputeNormals(vertices, indices, 7, 14);
    const D3DXVECTOR3& n = vertices[vertex].normal;
    return axis == 0 ? n.x : axis == 1 ? n.y : n.z;
}

struct Case {
    const char* what;
    std::function<float()> actual;
    double expected;
    double tolerance; // 0: the float nearest `expected`, exactly
};

TEST(NoiseAndDeformation, ValuesWorkedFromTheDefinitions) {
    const float pi = 3.14159265f;
    // With n = 0 the mix leaves just 1376312589, and the noise is 1 - m / 2^30, about -0.2818.
    const double in0 = 1.0 - 1376312589.0 / 1073741824.0;
    // Each case runs its lambda once in the loop below; expected values come from double
    // arithmetic, and some are IntegerNoise calls that pin one function to another instead of to a
    // literal.
    const Case cases[] = {
        // n' = (n << 13) ^ n, m = (n' (n'^2 15731 + 789221) + 1376312589) & 0x7fffffff
        {"IntegerNoise(0)", [] { return IntegerNoise(0); }, in0, 0},
        {"IntegerNoise(1): n' = 8193", [] { return IntegerNoise(1); }, -0.22637304663658142, 0},
        {"IntegerNoise(-1): n' = 8191", [] { return IntegerNoise(-1); }, 0.9001262784004211, 0},
        // Only bit 31 differs from -1 and 0 after the shift: the mask drops it.
        {"IntegerNoise(INT32_MAX) wraps", [] { return IntegerNoise(int32Max); }, 0.9001262784004211,
         0},
        {"IntegerNoise(INT32_MIN) wraps", [] { return IntegerNoise(int32Min); }, in0, 0},
        {"IntegerNoise(10334)", [] { return IntegerNoise(10334); }, 0.23192809522151947, 0},

        {"CubicInterpolate on a line", [] { return CubicInterpolate(1, 2, 3, 4, 0.5f); }, 2.5, 0},
        {"CubicInterpolate at x = 0 is p1", [] { return CubicInterpolate(5, 7, -3, 9, 0); }, 7, 0},
        {"CubicInterpolate at x = 1 is p2", [] { return CubicInterpolate(5, 7, -3, 9, 1); }, -3, 0},
        {"CubicInterpolate bump: P = -1, Q = 1, R = 1",
         [] { return CubicInterpolate(0, 0, 1, 0, 0.5f); }, 0.625, 0},

        {"SmoothNoise(0, 3, 7) is IntegerNoise(7)", [] { return SmoothNoise(0, 3, 7); },
         IntegerNoise(7), 0},
        {"SmoothNoise(0, -0.5, 123) is IntegerNoise(123)",
         [] { return SmoothNoise(0, -0.5f, 123); }, IntegerNoise(123), 0},
        {"SmoothNoise(2.5, 1, 0): i = 2, f = 0.5", [] { return SmoothNoise(2.5f, 1, 0); },
         -0.022143643349409103, 1e-6},
        {"SmoothNoise(-2.5, 1, 0) truncates: i = -2, f = -0.5",
         [] { return SmoothNoise(-2.5f, 1, 0); }, -0.1321483477950096, 1e-6},
        {"SmoothNoise(7.25, 2, 5): i = 3 + 5, f = 0.625", [] { return SmoothNoise(7.25f, 2, 5); },
         -0.5483654581839801, 1e-6},
        {"SmoothNoise seed wraps: i = 1 + INT32_MAX", [] { return SmoothNoise(1, 1, int32Max); },
         in0, 0},

        {"WrapAbove(900, 0, 400)", [] { return WrapAbove(900, 0, 400); }, 100, 0},
        {"WrapAbove(400, 0, 400)", [] { return WrapAbove(400, 0, 400); }, 400, 0},
        {"WrapAbove(-50, 0, 400)", [] { return WrapAbove(-50, 0, 400); }, -50, 0},
        {"WrapAbove adds the offset when it wraps", [] { return WrapAbove(900, 5, 400); }, 105, 0},
        {"WrapAbove(450.5, 200, 400)", [] { return WrapAbove(450.5f, 200, 400); }, 250.5, 0},
        {"WrapAbove(-50, 7, -400): above, k = 0", [] { return WrapAbove(-50, 7, -400); }, -43, 0},
        {"WrapAbove(1, 0, 0): k out of range, no wrap", [] { return WrapAbove(1, 0, 0); }, 1, 0},

        {"CosineInterpolate t = 0", [] { return CosineInterpolate(2, 6, 0); }, 2, 0},
        {"CosineInterpolate t = 1", [] { return CosineInterpolate(2, 6, 1); }, 6, 0},
        {"CosineInterpolate t = 0.5", [] { return CosineInterpolate(2, 6, 0.5f); }, 4, 0},
        {"CosineInterpolate t = 0.25: (1 - cos(pi / 4)) / 2",
         [] { return CosineInterpolate(0, 1, 0.25f); }, 0.1464466094067262, 1e-6},

        // 1 - s1 - s2 - s3 = 1 - 0.1 (sin 0.7 + sin 1.1 + sin 1.1)
        {"WaveDeform (1, 2, 3) at 0.5: x",
         [] {
             // All three coordinates are scaled by one factor, about 0.7573, so x, y and z come
             // out as 1, 2 and 3 times it.
             return waveDeformed({1, 2, 3}, 0.5f, 0);
         },
         0.7573367592639437, 1e-6},
        {"WaveDeform (1, 2, 3) at 0.5: y",
         [] {
             return waveDeformed({1, 2, 3}, 0.5f, 1);
         },
         1.5146735185278875, 1e-6},
        {"WaveDeform (1, 2, 3) at 0.5: z",
         [] {
             return waveDeformed({1, 2, 3}, 0.5f, 2);
         },
         2.272010277791831, 1e-6},
        {"WaveDeform origin stays",
         [] {
             // The deformation scales the rest position, so the origin stays at 0 whatever the
             // time.
             return waveDeformed({0, 0, 0}, 1.3f, 1);
         },
         0, 0},
        {"WaveDeform sines at multiples of pi: x",
         [=] {
             // The sine terms vanish and the factor is 1, but pi products in float are not exact,
             // hence the loose tolerances, larger for the larger z.
             return waveDeformed({5 * pi, 10 * pi / 3, 10 * pi}, 2 * pi, 0);
         },
         5 * pi, 2e-6},
        {"WaveDeform sines at multiples of pi: z",
         [=] {
             return waveDeformed({5 * pi, 10 * pi / 3, 10 * pi}, 2 * pi, 2);
         },
         10 * pi, 4e-6},

        {"ResetGridUV 4 x 3, vertex 11: u = 3 / 4", [] { return gridUV(11, false, false); }, 0.75,
         0},
        {"ResetGridUV 4 x 3, vertex 11: v = 2 / 3", [] { return gridUV(11, true, false); },
         2.0 / 3.0, 1e-7},
        {"WobbleGridUV vertex 5: 1/4 + 0.1 sin(2 / 4 + 0.5)", [] { return gridUV(5, false, true); },
         0.33414709848078966, 1e-6},
        {"WobbleGridUV vertex 5: 1/3 + 0.2 cos(3 / 3 + 0.5)", [] { return gridUV(5, true, true); },
         0.3474807736668739, 1e-6},

        {"FillHeightTable(0) row 0, column 0", [] { return tableEntry(0, 0, 0); }, in0, 0},
        {"FillHeightTable(0) row 0, column 25: corner (1, 0)", [] { return tableEntry(0, 0, 25); },
         IntegerNoise(10334), 0},
        {"FillHeightTable(0) row 0, column 10: tx = 0.4", [] { return tableEntry(0, 0, 10); },
         -0.10430539928247581, 1e-6},
        {"FillHeightTable(0) row 5, column 30: tx = 0.2, ty = 0.2",
         [] { return tableEntry(0, 5, 30); }, 0.3189882263355745, 1e-6},
        {"FillHeightTable(25) row 0: corner (0, 1)", [] { return tableEntry(25, 0, 0); },
         IntegerNoise(516700), 0},
        {"FillHeightTable(-25) row 0: corner (0, -1)", [] { return tableEntry(-25, 0, 0); },
         IntegerNoise(-516700), 0},
        // fy = 100000: 10334 x 5000000 wraps to 130392448.
        {"FillHeightTable(2500000) row 0: lattice number wraps",
         [] { return tableEntry(2500000, 0, 0); }, IntegerNoise(130392448), 0},

        // 0.025 x 10 x 4 + 24 = 25 rows of scroll.
        {"HeightFieldGrid z of vertex 0", [] { return gridHeight(0.025f, 2, 24, 0); },
         (IntegerNoise(516700) + 1.0) * 2.0, 1e-6},
        {"HeightFieldGrid z of vertex 2499", [] { return gridHeight(0, 3, 0, 2499); },
         (tableEntry(0, 49, 49) + 1.0) * 3.0, 1e-6},
        {"HeightFieldGrid height 0 flattens", [] { return gridHeight(1.7f, 0, 3, 1234); }, 0, 0},

        // (0, 0, -4) from the big triangle plus (0, -1, 0) from the small one.
        {"ComputeNormals weighs by area: y", [] { return fanNormal(0, 1); }, -1 / std::sqrt(17.0),
         1e-7},
        {"ComputeNormals weighs by area: z", [] { return fanNormal(0, 2); }, -4 / std::sqrt(17.0),
         1e-7},
        {"ComputeNormals one triangle: z", [] { return fanNormal(2, 2); }, -1, 0},
        {"ComputeNormals degenerate and out-of-range triangles add nothing",
         [] { return fanNormal(5, 0) + fanNormal(5, 1) + fanNormal(5, 2); }, 0, 0},
        {"ComputeNormals unused vertex", [] { return fanNormal(6, 2); }, 0, 0},
    };
    // The loop runs every case even after a failure; SCOPED_TRACE labels each failure with the
    // case's text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const float actual = c.actual();
        if (c.tolerance == 0) {
            // Tolerance 0 compares against the double rounded to the nearest float, so any
            // last-bit difference fails.
            EXPECT_EQ(actual, static_cast<float>(c.expected));
        } else {
            EXPECT_NEAR(actual, c.expected, c.tolerance);
        }
    }
}

TEST(NoiseAndDeformation, IntegerNoiseStaysInItsRange) {
    // With m masked to 31 bits, 1 - m / 2^30 lies in (-1, 1]: m = 0 gives exactly 1, and m = 2^31
    // - 1 gives just above -1; a second call must give the same value.
    for (std::int32_t n = -5000; n <= 5000; ++n) {
        const float value = IntegerNoise(n);
        ASSERT_GT(value, -1.0f) << n;
        ASSERT_LE(value, 1.0f) << n;
        ASSERT_EQ(value, IntegerNoise(n)) << n;
    }
}

TEST(NoiseAndDeformation, OffsetScrollsTheTableByRows) {
    FillHeightTable(0);
    // The table is a shared global, so the offset-0 contents are copied before the refill
    // overwrites them.
    const std::vector<float> still(heightTable, heightTable + heightTableSize);
    FillHeightTable(7);
    // Offset 7 scrolls by whole rows: row r at offset 7 equals row r + 7 at offset 0; the loop
    // stops where that source row would leave the table.
    for (std::uint32_t k = 0; k + 7 * heightTableColumns < heightTableSize; ++k) {
        ASSERT_EQ(heightTable[k], still[k + 7 * heightTableColumns]) << k;
    }
}

TEST(NoiseAndDeformation, DeformationsWriteOnlyWhatTheySay) {
    Mesh mesh;
    // 80 x 60 is 4800 vertices on an 800 x 450 grid; wave, uv reset and wobble run in a row on the
    // same record.
    fillGrid(mesh, 80, 60, 800, 450);
    WaveDeform(mesh, 0.8f);
    ResetGridUV(mesh, 80, 60);
    WobbleGridUV(mesh, 80, 60, 0.01f, 0.02f, 3, 4, 0.8f);
    const std::vector<MeshVertex> rest = gridVertices(80, 60, 800, 450, -400, -225);
    bool moved = false;
    for (std::uint32_t k = 0; k < mesh.vertexCount; ++k) {
        SCOPED_TRACE(k);
        // The rest copy must still match a freshly built grid byte for byte, uv included, so none
        // of the three functions writes to it.
        ASSERT_EQ(std::memcmp(&mesh.restVertices[k], &rest[k], sizeof(MeshVertex)), 0);
        ASSERT_EQ(mesh.workVertices[k].normal, rest[k].normal);
        moved = moved || mesh.workVertices[k].position != rest[k].position;
    }
    // Without this, a WaveDeform that did nothing would pass the checks above.
    EXPECT_TRUE(moved);
}

TEST(NoiseAndDeformation, HeightFieldFlatAtZeroHeight) {
    Mesh mesh;
    fillGrid(mesh, 50, 50, 50, 50);
    // Height 0 multiplies every (noise + 1) by zero, so time and offset cannot matter.
    HeightFieldGrid(mesh, 2.5f, 0, 11);
    for (std::uint32_t k = 0; k < mesh.vertexCount; ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(mesh.workVertices[k].position.z, 0.0f);
        ASSERT_EQ(mesh.workVertices[k].normal.x, 0.0f);
        ASSERT_EQ(mesh.workVertices[k].normal.y, 0.0f);
        // Only the magnitude is checked, since the sign of z follows the triangle winding.
        ASSERT_EQ(std::fabs(mesh.workVertices[k].normal.z), 1.0f);
    }
}

// The table holds 2500 heights: a bigger mesh gets them on its first 2500
// vertices and keeps the z of the rest; normals cover the whole mesh.
TEST(NoiseAndDeformation, HeightFieldStaysInsideTheTable) {
    Mesh mesh;
    // A 60 x 50 grid has 3000 vertices, 500 more than the table, and two sentinel vertices follow
    // them.
    fillGrid(mesh, 60, 50, 60, 50, 2);
    HeightFieldGrid(mesh, 0, 2, 0);
    // With time 0 and offset 0 there is no scroll, so a refill at offset 0 reproduces the table
    // the call used.
    FillHeightTable(0);
    for (std::uint32_t k = 0; k < mesh.vertexCount; ++k) {
        SCOPED_TRACE(k);
        // Past the table the expected z is 1.0, the z these vertices had before the call, so the
        // last 500 keep their z.
        const float z = k < heightTableSize ? (heightTable[k] + 1.0f) * 2.0f : 1.0f;
        ASSERT_EQ(mesh.workVertices[k].position.z, z);
        // Normals are unit length over all 3000 vertices, beyond the table too.
        ASSERT_NEAR(D3DXVec3Length(&mesh.workVertices[k].normal), 1.0f, 1e-5f);
    }
    // The sentinels past vertexCount must keep their 7s in position and normal.
    for (std::uint32_t k = mesh.vertexCount; k < mesh.vertexCount + 2; ++k) {
        EXPECT_EQ(mesh.workVertices[k].position, D3DXVECTOR3(7, 7, 7));
        EXPECT_EQ(mesh.workVertices[k].normal, D3DXVECTOR3(7, 7, 7));
    }
}

// A grid shape larger than the mesh is cut at the mesh's vertex count; a
// record without CPU copies is left alone.
TEST(NoiseAndDeformation, GridSizesBeyondTheMeshAreCut) {
    Mesh mesh;
    fillGrid(mesh, 4, 3, 4, 3, 3);
    // Twelve vertices are filled and three sentinels follow, but the count says 10, so a 5 x 3
    // shape (15 vertices) is cut at 10.
    mesh.vertexCount = 10;
    ResetGridUV(mesh, 5, 3);
    WobbleGridUV(mesh, 5, 3, 1, 1, 1, 1, 1);
    // Vertex 9 is column 4 of row 1 in a five-wide grid: the reset gives u = 4/5, and the wobble
    // with amplitude 1 adds sin(1.8).
    EXPECT_FLOAT_EQ(mesh.workVertices[9].u, 0.8f + std::sin(1.8f));
    for (std::uint32_t k = 10; k < 15; ++k) {
        SCOPED_TRACE(k);
        // Vertices 10 and 11 are grid vertices past the count, so they keep the u fillGrid copied
        // in; 12 to 14 are sentinels.
        const float expected = k < 12 ? mesh.restVertices[k].u : 7.0f;
        EXPECT_EQ(mesh.workVertices[k].u, expected);
    }
    // A negative column count and a zero row count leave the uv as it was.
    ResetGridUV(mesh, -4, 3);
    ResetGridUV(mesh, 4, 0);
    EXPECT_FLOAT_EQ(mesh.workVertices[9].u, 0.8f + std::sin(1.8f));

    Mesh empty;
    // Counts without CPU copies: each function must leave the record alone, and the working
    // pointer stays null.
    empty.vertexCount = 100;
    empty.faceCount = 10;
    WaveDeform(empty, 1);
    ResetGridUV(empty, 10, 10);
    WobbleGridUV(empty, 10, 10, 1, 1, 1, 1, 1);
    HeightFieldGrid(empty, 1, 1, 0);
    EXPECT_EQ(empty.workVertices, nullptr);
}

} // namespace
