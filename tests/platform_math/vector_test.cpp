// Vector helpers and the operators of the value types.
#include "math_expect.h"

#include <cmath>

namespace {

TEST(Vec3Normalize, ScalesToUnitLength) {
    // The extremes matter: the squares of 1e20 exceed float's range, so the expected 0.7071 needs
    // a length computed without that overflow, and 1e-20 must still give a unit vector.
    const D3DXVECTOR3 cases[][2] = {
        {{3, 4, 0}, {0.6f, 0.8f, 0}},
        {{0, 0, -7}, {0, 0, -1}},
        {{1e-20f, 0, 0}, {1, 0, 0}}, // tiny, but still a direction
        {{1e20f, 1e20f, 0}, {0.70710678f, 0.70710678f, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c[0]);
        D3DXVECTOR3 r;
        // The function returns its output pointer.
        EXPECT_EQ(D3DXVec3Normalize(&r, &c[0]), &r);
        EXPECT_TRUE(Near(r, c[1]));
    }
}

TEST(Vec3Normalize, ZeroStaysZero) {
    D3DXVECTOR3 v(0, 0, 0);
    // In place, a zero vector comes back as zero, not as the NaN that dividing by a length of 0
    // would give.
    D3DXVec3Normalize(&v, &v);
    EXPECT_EQ(v, D3DXVECTOR3(0, 0, 0));
}

TEST(Vec3Cross, FollowsTheAxisCycle) {
    const D3DXVECTOR3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    D3DXVECTOR3 r;
    EXPECT_EQ(*D3DXVec3Cross(&r, &x, &y), z);
    EXPECT_EQ(*D3DXVec3Cross(&r, &y, &z), x);
    EXPECT_EQ(*D3DXVec3Cross(&r, &z, &x), y);
    EXPECT_EQ(*D3DXVec3Cross(&r, &y, &x), -z);
    const D3DXVECTOR3 a(1, 2, 3), b(4, 5, 6);
    // (2 x 6 - 3 x 5, 3 x 4 - 1 x 6, 1 x 5 - 2 x 4) = (-3, 6, -3).
    EXPECT_EQ(*D3DXVec3Cross(&r, &a, &b), D3DXVECTOR3(-3, 6, -3));
    // In place: the inputs are read before the output is written.
    D3DXVECTOR3 inPlace = a;
    D3DXVec3Cross(&inPlace, &inPlace, &b);
    EXPECT_EQ(inPlace, D3DXVECTOR3(-3, 6, -3));
}

TEST(Vec3Lerp, BlendsPerComponent) {
    const D3DXVECTOR3 a(1, 2, 3), b(5, -2, 3);
    const struct {
        float s;
        D3DXVECTOR3 expected;
    } cases[] = {{0, {1, 2, 3}}, {1, {5, -2, 3}}, {0.25f, {2, 1, 3}}, {2, {9, -6, 3}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.s);
        D3DXVECTOR3 r;
        EXPECT_TRUE(Near(*D3DXVec3Lerp(&r, &a, &b, c.s), c.expected));
    }
}

TEST(Vec3, DotAndLength) {
    const D3DXVECTOR3 a(1, 2, 3), b(4, -5, 6);
    EXPECT_EQ(D3DXVec3Dot(&a, &b), 12);
    const D3DXVECTOR3 v(2, 3, 6);
    // sqrt(4 + 9 + 36) = sqrt(49) = 7.
    EXPECT_FLOAT_EQ(D3DXVec3Length(&v), 7);
}

TEST(Operators, Vectors) {
    D3DXVECTOR3 v(1, 2, 3);
    v += D3DXVECTOR3(1, 1, 1);
    EXPECT_EQ(v, D3DXVECTOR3(2, 3, 4));
    EXPECT_EQ(v - D3DXVECTOR3(2, 2, 2), D3DXVECTOR3(0, 1, 2));
    EXPECT_EQ(2.0f * v, D3DXVECTOR3(4, 6, 8));
    EXPECT_EQ(v / 2, D3DXVECTOR3(1, 1.5f, 2));
    const float* components = v;
    EXPECT_EQ(components[2], 4);

    D3DXVECTOR2 offset(1, -1);
    offset -= D3DXVECTOR2(0.5f, 0.5f);
    // (1, -1) - (0.5, 0.5) = (0.5, -1.5), and doubled that is (1, -3).
    EXPECT_EQ(offset * 2, D3DXVECTOR2(1, -3));

    // The 3-vector supplies x, y and z, and the second argument is w.
    const D3DXVECTOR4 colour(D3DXVECTOR3(0.1f, 0.2f, 0.3f), 1);
    EXPECT_EQ(colour + D3DXVECTOR4(0, 0, 0, 1), D3DXVECTOR4(0.1f, 0.2f, 0.3f, 2));
    EXPECT_EQ(-colour, D3DXVECTOR4(-0.1f, -0.2f, -0.3f, -1));
}

TEST(Operators, MatrixArithmeticIsPerElement) {
    const D3DXMATRIX a = translation(1, 2, 3);
    // Scalar arithmetic acts on every element, the 1s of the diagonal included, so _11 also
    // becomes 2.
    const D3DXMATRIX doubled = a * 2.0f;
    EXPECT_EQ(doubled._41, 2);
    EXPECT_EQ(doubled._11, 2);
    EXPECT_EQ(a + a, doubled);
    EXPECT_EQ(doubled - a, a);
    EXPECT_EQ(doubled / 2, a);
    EXPECT_EQ(-a, a * -1.0f);
    D3DXMATRIX m = a;
    // The call operator counts from 0, so (3, 0) is the element named _41.
    m(3, 0) = 9;
    EXPECT_EQ(m._41, 9);
}

TEST(Angles, DegreesToRadians) {
    EXPECT_FLOAT_EQ(D3DXToRadian(180), D3DX_PI);
    EXPECT_FLOAT_EQ(D3DXToRadian(90), D3DX_PI / 2);
    EXPECT_FLOAT_EQ(D3DXToRadian(-45), -D3DX_PI / 4);
}

// Value-initialised values are zero, as the zero-initialised globals of the
// show expect.
TEST(ValueTypes, ValueInitialisationIsZero) {
    const D3DXVECTOR3 v{};
    const D3DXMATRIX m{};
    EXPECT_EQ(v, D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(m, D3DXMATRIX(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
}

} // namespace
