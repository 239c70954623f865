// Matrices applied to points, against values worked by hand: the builders,
// the row-vector convention (p x M, A x B applies A first) and the
// left-handed camera and projections.
#include "math_expect.h"

#include <functional>
#include <string>

namespace {

// A quarter turn, so every sine and cosine in the rotation cases is 0 or 1 and the expected points
// have whole-number coordinates.
constexpr float kHalfPi = D3DX_PI / 2;

// R x S x T, the composite world matrix the drawing code builds.
D3DXMATRIX world(float tx, float ty, float tz, float yaw, float pitch, float roll, float sx,
                 float sy, float sz) {
    // With row vectors the left factor acts first, so a point is rotated, then scaled along the
    // world axes, then moved. For example, world(1, 2, 3, 0, 0, 0, 2, 2, 2) takes (1, 0, 0) to (2,
    // 0, 0) and then to (3, 2, 3), which is what WorldScalesThenTranslates checks.
    return yawPitchRoll(yaw, pitch, roll) * scaling(sx, sy, sz) * translation(tx, ty, tz);
}

D3DXMATRIX lookAt(D3DXVECTOR3 eye, D3DXVECTOR3 at, D3DXVECTOR3 up) {
    D3DXMATRIX m;
    // Dereferences the pointer the builder returns and hands the matrix back by value, so the
    // lambdas below can return it directly.
    return *D3DXMatrixLookAtLH(&m, &eye, &at, &up);
}

// fovy is the full vertical angle in radians and aspect is width over height. With aspect 2, as in
// PerspectiveNearCorner, x reaches the edge at twice the y of the same depth: (2, 1, 1) maps to
// (1, 1).
D3DXMATRIX perspective(float fovy, float aspect, float zn, float zf) {
    D3DXMATRIX m;
    return *D3DXMatrixPerspectiveFovLH(&m, fovy, aspect, zn, zf);
}

// w and h are full widths, so ortho(800, 450, ...) puts the edge value 1 at x = 400 and y = 225.
D3DXMATRIX ortho(float w, float h, float zn, float zf) {
    D3DXMATRIX m;
    return *D3DXMatrixOrthoLH(&m, w, h, zn, zf);
}

// One hand-worked case. The matrix is built only when the test body calls it. The name becomes the
// test's suffix through the generator below, so it may hold only letters, digits and underscores.
struct PointCase {
    std::string name;
    std::function<D3DXMATRIX()> matrix;
    D3DXVECTOR3 point;
    D3DXVECTOR3 expected;
};

// gtest finds this by argument lookup and prints a failing case by its name instead of its bytes.
void PrintTo(const PointCase& c, std::ostream* os) {
    *os << c.name;
}

class PointTransform : public ::testing::TestWithParam<PointCase> {};

TEST_P(PointTransform, MapsPointAsWorkedByHand) {
    const PointCase& c = GetParam();
    // Runs the point through the matrix with transformCoord and compares within Near's default
    // tolerance.
    EXPECT_TRUE(Near(transformCoord(c.point, c.matrix()), c.expected));
}

const D3DXVECTOR3 kOrigin(0, 0, 0);
// Ten units behind the origin on -z, so a camera looking at the origin sees it ten units straight
// ahead.
const D3DXVECTOR3 kCameraBehind(0, 0, -10);

INSTANTIATE_TEST_SUITE_P(
    Builders, PointTransform,
    ::testing::Values(
        PointCase{"Identity", [] { return identity(); }, {1, 2, 3}, {1, 2, 3}},
        PointCase{"Translation", [] { return translation(1, 2, 3); }, {1, 0, 0}, {2, 2, 3}},
        PointCase{"Scaling", [] { return scaling(2, 3, 4); }, {1, 1, 1}, {2, 3, 4}},
        PointCase{"RotationXTurnsYToZ", [] { return rotationX(kHalfPi); }, {0, 1, 0}, {0, 0, 1}},
        PointCase{
            "RotationYTurnsXToMinusZ", [] { return rotationY(kHalfPi); }, {1, 0, 0}, {0, 0, -1}},
        PointCase{"RotationYTurnsZToX", [] { return rotationY(kHalfPi); }, {0, 0, 1}, {1, 0, 0}},
        PointCase{"RotationZTurnsXToY", [] { return rotationZ(kHalfPi); }, {1, 0, 0}, {0, 1, 0}},
        PointCase{"YawAlone", [] { return yawPitchRoll(kHalfPi, 0, 0); }, {1, 0, 0}, {0, 0, -1}},
        PointCase{"PitchAlone", [] { return yawPitchRoll(0, kHalfPi, 0); }, {0, 1, 0}, {0, 0, 1}},
        PointCase{"RollAlone", [] { return yawPitchRoll(0, 0, kHalfPi); }, {1, 0, 0}, {0, 1, 0}},
        // Pitch takes y to z, then yaw takes z to x; the other order would
        // leave (0, 0, 1).
        PointCase{"PitchBeforeYaw",
                  [] { return yawPitchRoll(kHalfPi, kHalfPi, 0); },
                  {0, 1, 0},
                  {1, 0, 0}},
        // Roll takes x to y, then pitch takes y to z; the other order would
        // give (0, 1, 0).
        PointCase{"RollBeforePitch",
                  [] { return yawPitchRoll(0, kHalfPi, kHalfPi); },
                  {1, 0, 0},
                  {0, 0, 1}},
        PointCase{"ProductAppliesLeftFirst",
                  [] { return scaling(2, 2, 2) * translation(1, 2, 3); },
                  {1, 0, 0},
                  {3, 2, 3}},
        PointCase{
            "WorldIdentity", [] { return world(0, 0, 0, 0, 0, 0, 1, 1, 1); }, {1, 2, 3}, {1, 2, 3}},
        PointCase{"WorldScalesThenTranslates",
                  [] { return world(1, 2, 3, 0, 0, 0, 2, 2, 2); },
                  {1, 0, 0},
                  {3, 2, 3}},
        // The x scale acts after the rotation has moved x onto -z.
        PointCase{"WorldScalesAlongWorldAxes",
                  [] { return world(0, 0, 0, kHalfPi, 0, 0, 2, 1, 1); },
                  {1, 0, 0},
                  {0, 0, -1}},
        PointCase{"ScaleBeforeRotation",
                  [] { return scaling(2, 1, 1) * yawPitchRoll(kHalfPi, 0, 0); },
                  {1, 0, 0},
                  {0, 0, -2}},
        PointCase{"LookAtPutsTargetAhead",
                  [] {
                      // View space puts the eye at the origin looking along +z, so the target, ten
                      // units away, lands at z = 10.
                      return lookAt(kCameraBehind, kOrigin, {0, 1, 0});
                  },
                  {0, 0, 0},
                  {0, 0, 10}},
        PointCase{"LookAtKeepsAxesWhenAligned",
                  [] {
                      // From -z looking along +z with +y up, the view axes match the world axes,
                      // so only z shifts by the eye's distance: (1, 2, 0) becomes (1, 2, 10).
                      return lookAt(kCameraBehind, kOrigin, {0, 1, 0});
                  },
                  {1, 2, 0},
                  {1, 2, 10}},
        // Up along -y turns the picture half round: x flips with y.
        PointCase{"LookAtWithUpDownFlips",
                  [] {
                      return lookAt(kCameraBehind, kOrigin, {0, -1, 0});
                  },
                  {1, 2, 0},
                  {-1, -2, 10}},
        // Looking along -x from +x, the camera's right is +z (left-handed).
        PointCase{"LookAtFromSide",
                  [] {
                      // View x is up x forward = (0, 1, 0) x (-1, 0, 0) = (0, 0, 1), so world z =
                      // 1 becomes view x = 1. The eye's 10 units along x become view z = 10.
                      return lookAt({10, 0, 0}, kOrigin, {0, 1, 0});
                  },
                  {0, 3, 1},
                  {1, 3, 10}},
        // An up vector that is not perpendicular to the view is straightened.
        PointCase{"LookAtTiltedUp",
                  [] {
                      // Crossing up with the view direction (0, 0, 1) gives (5, 0, 0), which
                      // normalises to (1, 0, 0). The -5 along the view drops out, so (0, 1, 0)
                      // lands just as it does with a straight up.
                      return lookAt(kCameraBehind, kOrigin, {0, 5, -5});
                  },
                  {0, 1, 0},
                  {0, 1, 10}},
        PointCase{"PerspectiveNearCentre",
                  [] { return perspective(kHalfPi, 1, 1, 100); },
                  {0, 0, 1},
                  {0, 0, 0}},
        PointCase{"PerspectiveFarCentre",
                  [] { return perspective(kHalfPi, 1, 1, 100); },
                  {0, 0, 100},
                  {0, 0, 1}},
        PointCase{"PerspectiveNearCorner",
                  [] { return perspective(kHalfPi, 2, 1, 100); },
                  {2, 1, 1},
                  {1, 1, 0}},
        PointCase{"PerspectiveFarCorner",
                  [] { return perspective(kHalfPi, 2, 1, 100); },
                  {-200, 100, 100},
                  {-1, 1, 1}},
        // tan(30 degrees) = 1 / sqrt(3): the top edge of a 60 degree view.
        PointCase{"PerspectiveNarrowFov",
                  [] { return perspective(D3DX_PI / 3, 1, 0.5f, 1000); },
                  {0, 10 / 1.7320508f, 10},
                  {0, 1, 0.95047524f}},
        PointCase{
            "OrthoCorner", [] { return ortho(800, 450, 0, 100000); }, {400, 225, 0}, {1, 1, 0}},
        PointCase{"OrthoFarCorner",
                  [] { return ortho(800, 450, 0, 100000); },
                  {-400, -225, 100000},
                  {-1, -1, 1}},
        PointCase{
            "OrthoDepthFromNear", [] { return ortho(2, 2, 10, 20); }, {0, 0, 15}, {0, 0, 0.5f}}),
    [](const ::testing::TestParamInfo<PointCase>& info) { return info.param.name; });

// Row vectors with w = 1 pick up the whole last row, so the offset sits in _41.._43 and column 4
// keeps 0 above the 1 that yields w.
TEST(MatrixLayout, TranslationSitsInTheLastRow) {
    const D3DXMATRIX t = translation(1, 2, 3);
    EXPECT_EQ(t._41, 1);
    EXPECT_EQ(t._42, 2);
    EXPECT_EQ(t._43, 3);
    EXPECT_EQ(t._14, 0);
    // The same element through every accessor.
    const float* flat = t;
    // Row-major storage: row 3, column 1 is at index 3 x 4 + 1 = 13.
    EXPECT_EQ(flat[13], 2);
    EXPECT_EQ(t.m[3][1], 2);
    EXPECT_EQ(t(3, 1), 2);
}

TEST(MatrixLayout, ConstructionIsRowMajor) {
    // Arguments fill rows in order: the second is row 1, column 2 and the twelfth is row 3, column
    // 4.
    const D3DXMATRIX m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    EXPECT_EQ(m._12, 2);
    EXPECT_EQ(m._21, 5);
    EXPECT_EQ(m._34, 12);
    EXPECT_EQ(D3DXMATRIX(static_cast<const float*>(m)), m);
    D3DXMATRIX t;
    // Transposing swaps mirrored elements, so the 2 at _12 and the 5 at _21 trade places.
    D3DXMatrixTranspose(&t, &m);
    EXPECT_EQ(t._12, 5);
    EXPECT_EQ(t._21, 2);
}

// The projection carries the view depth into w, which the rasteriser divides
// by; the camera plane gives w = 0.
TEST(Projection, PerspectiveMovesDepthIntoW) {
    // A 90 degree field with aspect 1 scales x and y by 1 / tan(45 degrees) = 1, so clip x and y
    // equal view x and y. Only w picks up the depth, 5, and the later divide gives x = 0.2.
    const D3DXMATRIX p = perspective(kHalfPi, 1, 1, 100);
    const D3DXVECTOR4 point(1, 2, 5, 1);
    D3DXVECTOR4 clip;
    D3DXVec4Transform(&clip, &point, &p);
    EXPECT_FLOAT_EQ(clip.w, 5);
    EXPECT_FLOAT_EQ(clip.x, 1);
    EXPECT_FLOAT_EQ(clip.y, 2);
}

TEST(Projection, OrthoKeepsW) {
    const D3DXMATRIX p = ortho(800, 450, 0, 100000);
    const D3DXVECTOR4 point(1, 2, 5, 1);
    D3DXVECTOR4 clip;
    D3DXVec4Transform(&clip, &point, &p);
    // The orthographic matrix leaves w at 1, so dividing by w changes nothing.
    EXPECT_EQ(clip.w, 1);
}

TEST(Projection, UnsetFieldOfViewDoesNotTrap) {
    // A camera whose field of view is still 0 gives a degenerate matrix;
    // building it must simply not crash.
    const D3DXMATRIX p = perspective(0, 16.0f / 9, 1, 10000);
    // The y scale divides by tan(0) = 0, so _22 is not finite. The test only requires that
    // building the matrix returns.
    EXPECT_FALSE(std::isfinite(p._22));
}

TEST(Transform, NormalIgnoresTranslation) {
    const D3DXMATRIX m = rotationZ(kHalfPi) * translation(5, 6, 7);
    const D3DXVECTOR3 n(1, 0, 0);
    D3DXVECTOR3 r;
    // A normal uses only the upper 3 x 3 part, so the offset (5, 6, 7) has no effect, and the
    // quarter turn about z sends x to y.
    EXPECT_TRUE(Near(*D3DXVec3TransformNormal(&r, &n, &m), {0, 1, 0}));
}

TEST(Transform, CoordDividesByW) {
    D3DXMATRIX m = identity();
    m._44 = 2;
    const D3DXVECTOR3 p(2, 4, 6);
    // With _44 = 2, the point (2, 4, 6, 1) gets w = 2, and dividing by it gives (1, 2, 3).
    EXPECT_TRUE(Near(transformCoord(p, m), {1, 2, 3}));
}

// The product against a table of factors, including the order.
TEST(Multiply, IdentityIsNeutralAndOrderMatters) {
    // Angles that are not quarter turns, plus unequal scales, give a matrix with no special
    // structure, so a product order that happened to commute would not hide a fault in the check
    // below.
    const D3DXMATRIX a = world(1, 2, 3, 0.3f, -0.4f, 0.5f, 2, 3, 4);
    const D3DXMATRIX b = lookAt({1, 2, -5}, {0, 1, 0}, {0, 1, 0});
    EXPECT_EQ(a * identity(), a);
    EXPECT_EQ(identity() * a, a);
    EXPECT_FALSE(Near(a * b, b * a));
    // (a x b) applied to p is b applied to (a applied to p).
    const D3DXVECTOR3 p(0.5f, -1, 2);
    // A looser tolerance, because the product and the two-step path round differently.
    EXPECT_TRUE(Near(transformCoord(p, a * b), transformCoord(transformCoord(p, a), b), 1e-4f));
}

TEST(Multiply, ProductOfRowsAndColumns) {
    const D3DXMATRIX a(1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 0, 0, 1);
    const D3DXMATRIX b(1, 0, 0, 0, 4, 1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1);
    // Row 1 of a is (1, 2, 0, 0): 1 x row 1 of b + 2 x row 2 of b.
    const D3DXMATRIX expected(9, 2, 0, 0, 4, 1, 0, 0, 0, 0, 2, 0, 3, 0, 0, 1);
    D3DXMATRIX r;
    // The function returns its output pointer.
    EXPECT_EQ(D3DXMatrixMultiply(&r, &a, &b), &r);
    EXPECT_EQ(r, expected);
}

TEST(Multiply, OutputMayAliasAnInput) {
    const D3DXMATRIX a = world(1, 2, 3, 0.3f, -0.4f, 0.5f, 2, 3, 4);
    const D3DXMATRIX b = rotationX(0.7f) * translation(-1, 0, 2);

    D3DXMATRIX left = a;
    // Output and left input share storage; the result must still match the operator, so no element
    // may be overwritten before it has been read.
    D3DXMatrixMultiply(&left, &left, &b);
    EXPECT_EQ(left, a * b);

    D3DXMATRIX right = b;
    D3DXMatrixMultiply(&right, &a, &right);
    EXPECT_EQ(right, a * b);

    D3DXMATRIX square = a;
    // All three arguments alias, so both factors change as the output is written, unless the
    // inputs are read first.
    D3DXMatrixMultiply(&square, &square, &square);
    EXPECT_EQ(square, a * a);

    D3DXMATRIX assigned = a;
    assigned *= b;
    EXPECT_EQ(assigned, a * b);
}

TEST(YawPitchRoll, EqualsRollThenPitchThenYaw) {
    // Single-axis angles isolate each factor; the mixed rows use negative angles and angles past a
    // quarter turn.
    const float angles[][3] = {
        {0.3f, 0, 0}, {0, 0.3f, 0}, {0, 0, 0.3f}, {0.5f, -1.2f, 2.0f}, {-2.5f, 0.7f, -0.4f}};
    for (const auto& a : angles) {
        SCOPED_TRACE(::testing::Message() << a[0] << ", " << a[1] << ", " << a[2]);
        // Under row vectors Z x X x Y applies roll first, then pitch, then yaw, the order the
        // PitchBeforeYaw and RollBeforePitch cases work by hand.
        EXPECT_TRUE(Near(yawPitchRoll(a[0], a[1], a[2]),
                         rotationZ(a[2]) * rotationX(a[1]) * rotationY(a[0])));
    }
}

// The parameter is a factory, so each matrix is built inside its own test.
class Inverse : public ::testing::TestWithParam<std::function<D3DXMATRIX()>> {};

TEST_P(Inverse, UndoesTheMatrixOnBothSides) {
    const D3DXMATRIX m = GetParam()();
    D3DXMATRIX inverse;
    float determinant = 0;
    // Success is the output pointer, and the determinant is written through the second argument.
    ASSERT_EQ(D3DXMatrixInverse(&inverse, &determinant, &m), &inverse);
    EXPECT_NE(determinant, 0);
    // Both orders are checked, because a one-sided inverse would pass only one of them. The
    // tolerance of 1e-4 covers the rounding of scales as far apart as 1e-3 and 1e3.
    EXPECT_TRUE(Near(inverse * m, identity(), 1e-4f));
    EXPECT_TRUE(Near(m * inverse, identity(), 1e-4f));
}

INSTANTIATE_TEST_SUITE_P(Matrices, Inverse,
                         ::testing::Values([] { return identity(); },
                                           [] {
                                               // Non-unit scales give a determinant of 2 x 3 x 4 =
                                               // 24, times the rotation's 1.
                                               return world(10, -20, 30, 0.3f, -0.4f, 0.5f, 2, 3,
                                                            4);
                                           },
                                           [] {
                                               // An up along -y yields a view matrix with a half
                                               // turn in it, which still inverts.
                                               return lookAt({3, 4, -10}, {0, 1, 0}, {0, -1, 0});
                                           },
                                           [] { return perspective(1.0f, 16.0f / 9, 1, 100); },
                                           [] { return ortho(800, 450, 0, 100000); },
                                           [] { return scaling(1e-3f, 1e3f, 1); }));

TEST(InverseOf, KnownMatrices) {
    D3DXMATRIX m = translation(1, 2, 3), r;
    float determinant = 0;
    ASSERT_NE(D3DXMatrixInverse(&r, &determinant, &m), nullptr);
    EXPECT_TRUE(Near(r, translation(-1, -2, -3)));
    // A pure translation has a determinant of 1, and its inverse negates the offset.
    EXPECT_FLOAT_EQ(determinant, 1);

    m = scaling(2, 4, 8);
    ASSERT_NE(D3DXMatrixInverse(&r, &determinant, &m), nullptr);
    EXPECT_TRUE(Near(r, scaling(0.5f, 0.25f, 0.125f)));
    EXPECT_FLOAT_EQ(determinant, 64);
    // The stand-alone determinant agrees with the one written by the inverse: 2 x 4 x 8 = 64.
    EXPECT_FLOAT_EQ(D3DXMatrixDeterminant(&m), 64);

    // Without asking for the determinant, and in place.
    m = rotationY(0.8f);
    // A null determinant pointer is accepted, and the output may be the input. The inverse of a
    // rotation is the rotation by the negative angle.
    ASSERT_EQ(D3DXMatrixInverse(&m, nullptr, &m), &m);
    EXPECT_TRUE(Near(m, rotationY(-0.8f)));
}

TEST(InverseOf, SingularMatricesGiveNull) {
    // A y scale of 0 flattens space onto a plane, so the determinant is 0.
    const D3DXMATRIX flat = world(1, 2, 3, 0.3f, 0.2f, 0.1f, 1, 0, 1);
    // Rows 1 and 3 are equal.
    const D3DXMATRIX repeatedRow(1, 2, 3, 4, 0, 1, 0, 0, 1, 2, 3, 4, 0, 0, 0, 1);
    const D3DXMATRIX zero(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    // The last column is a quarter of the first, exactly; worked out in
    // double, rounding leaves a determinant of about 1e-15 rather than 0.
    D3DXMATRIX dependentColumns(-1.1f, 5.3f, 0.13f, 0, 7.1f, -0.6f, 0.1f, 0, 0.7f, 0.3f, 1.9f, 0,
                                -2.3f, 3.7f, 0.9f, 0);
    for (int row = 0; row < 4; ++row) {
        // Multiplying by 0.25, a power of two, is exact in float, so the dependence is exact
        // before any rounding in the inverse.
        dependentColumns(row, 3) = dependentColumns(row, 0) * 0.25f;
    }
    for (const D3DXMATRIX& m : {flat, repeatedRow, zero, dependentColumns}) {
        SCOPED_TRACE(::testing::Message() << m);
        // Seeded with values no failing call would produce, so the check below can see whether the
        // output was written.
        D3DXMATRIX out = translation(7, 7, 7);
        // Seeded with 1 so that a near-zero result shows the determinant was written even though
        // the inverse failed.
        float determinant = 1;
        EXPECT_EQ(D3DXMatrixInverse(&out, &determinant, &m), nullptr);
        // The tolerance absorbs the small nonzero determinant that rounding leaves for
        // dependentColumns.
        EXPECT_NEAR(determinant, 0, 1e-6f);
        EXPECT_EQ(out, translation(7, 7, 7)) << "the output is left alone";
    }
}

} // namespace
