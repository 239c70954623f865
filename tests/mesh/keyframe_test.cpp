// Sampling of position, rotation and scale keys, ten keys per unit of time,
// and the world matrix they make.
#include "resources/mesh_proxy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Frees whatever array the record holds, then gives it a new array copied from values with a
// matching count. Setting keys twice on one record therefore leaves no old array behind, and
// delete[] on a null pointer does nothing.
template <class Keys, class Key> void setKeys(Keys& keys, const std::vector<Key>& values) {
    delete[] keys.keys;
    keys.count = static_cast<std::uint32_t>(values.size());
    keys.keys = new Key[values.size()];
    std::copy(values.begin(), values.end(), keys.keys);
}

// The record owns and frees its keys.
struct KeyedMesh : ::testing::Test {
    // Each test gets its own Mesh, so keys set in one test never reach another.
    Mesh mesh;
};

// At ten keys per unit of time, k0 sits at time 0, k1 at 0.1 and k2 at 0.2.
const D3DXVECTOR3 k0{1, 2, 3}, k1{3, 6, 11}, k2{-5, 0, 7};

// A straight-line blend, a + (b - a) * s. For example, lerp(k1, k2, 0.5f) = (3, 6, 11) + (-4, -3,
// -2) = (-1, 3, 9).
D3DXVECTOR3 lerp(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float s) {
    return a + (b - a) * s;
}

void expectNear(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Unit quaternion for a turn about z, (0, 0, sin(θ/2), cos(θ/2)), so 90 degrees gives about (0, 0,
// 0.7071, 0.7071).
D3DXQUATERNION aboutZ(float degrees) {
    const float half = D3DXToRadian(degrees) / 2;
    return {0, 0, std::sin(half), std::cos(half)};
}

void expectNear(const D3DXQUATERNION& actual, const D3DXQUATERNION& expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
    EXPECT_NEAR(actual.w, expected.w, tolerance);
}

TEST_F(KeyedMesh, VectorKeysAtTenPerUnitOfTime) {
    setKeys(mesh.positionKeys, std::vector{k0, k1, k2});
    struct Case {
        float time;
        D3DXVECTOR3 expected;
        float tolerance; // 0: exactly the key
    };
    const float inf = std::numeric_limits<float>::infinity();
    // The time times ten gives the key position. 0.15 is 1.5, halfway from k1 to k2, and 0.19 is
    // 1.9, nine tenths of the way. -0.0f is not below zero, so it samples k0 just as 0 does.
    const Case cases[] = {
        {0.0f, k0, 0},
        {0.05f, lerp(k0, k1, 0.5f), 1e-5f},
        {0.1f, k1, 1e-5f}, // 0.1f is a hair above 0.1
        {0.15f, lerp(k1, k2, 0.5f), 1e-5f},
        {0.19f, lerp(k1, k2, 0.9f), 1e-5f},
        {0.2f, k2, 0}, // from the last key on, the last key exactly
        {0.25f, k2, 0},
        {1000.0f, k2, 0},
        {1e30f, k2, 0}, // past 64-bit indices
        {inf, k2, 0},
        {-0.0f, k0, 0},
        {-0.01f, {0, 0, 0}, 0}, // negative times give no vector at all
        {-1000.0f, {0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        const D3DXVECTOR3 sampled = sampleVector(mesh.positionKeys, c.time);
        // Zero tolerance demands exactly equal components, and it is used only where a key or the
        // zero vector should come back unchanged.
        if (c.tolerance == 0) {
            EXPECT_EQ(sampled, c.expected);
        } else {
            expectNear(sampled, c.expected, c.tolerance);
        }
    }
}

TEST_F(KeyedMesh, OneKeyHoldsForEveryTimeAndNoKeysGiveZero) {
    setKeys(mesh.scaleKeys, std::vector{k1});
    setKeys(mesh.rotationKeys, std::vector{aboutZ(30)});
    // A single key holds at every time tested, while positionKeys was never set and samples as the
    // zero vector.
    for (float time : {0.0f, 0.05f, 0.1f, 7.5f, 1e9f}) {
        SCOPED_TRACE(time);
        EXPECT_EQ(sampleVector(mesh.scaleKeys, time), k1);
        EXPECT_EQ(sampleRotation(mesh.rotationKeys, time), aboutZ(30));
        EXPECT_EQ(sampleVector(mesh.positionKeys, time), D3DXVECTOR3(0, 0, 0));
    }
    // An empty RotationKeys gives the all-zero quaternion, not the identity (0, 0, 0, 1), even at
    // a negative time.
    for (float time : {0.0f, 3.0f, -1.0f}) {
        EXPECT_EQ(sampleRotation(RotationKeys{}, time), D3DXQUATERNION(0, 0, 0, 0));
    }
}

TEST_F(KeyedMesh, RotationKeysBlendAlongTheArc) {
    setKeys(mesh.rotationKeys, std::vector{aboutZ(0), aboutZ(90), aboutZ(180)});
    struct Case {
        float time;
        D3DXQUATERNION expected;
        float tolerance;
    };
    // A plain average of aboutZ(0) and aboutZ(90) is (0, 0, 0.354, 0.854), which is not unit
    // length, so the 45-degree case passes only if the blend stays on the unit arc. Unlike
    // positions, negative times here give the first key.
    const Case cases[] = {
        {0.0f, aboutZ(0), 0},
        {0.05f, aboutZ(45), 1e-5f},
        {0.1f, aboutZ(90), 1e-5f},
        {0.15f, aboutZ(135), 1e-5f},
        {0.2f, aboutZ(180), 0},
        {50.0f, aboutZ(180), 0},
        // Negative times clamp to the first key.
        {-0.01f, aboutZ(0), 0},
        {-1e30f, aboutZ(0), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        const D3DXQUATERNION sampled = sampleRotation(mesh.rotationKeys, c.time);
        if (c.tolerance == 0) {
            EXPECT_EQ(sampled, c.expected);
        } else {
            expectNear(sampled, c.expected, c.tolerance);
        }
    }
}

TEST_F(KeyedMesh, NoKeysGiveTheIdentity) {
    D3DXMATRIX identity;
    // With no key arrays at all the matrix is the identity, whereas positions alone give a zero
    // upper 3x3, as MissingArraysStillTakePart shows.
    D3DXMatrixIdentity(&identity);
    for (float time : {0.0f, 0.35f, 100.0f}) {
        EXPECT_EQ(mesh.animationMatrix(time), identity) << time;
    }
}

TEST_F(KeyedMesh, ScalesThenRotatesThenTranslates) {
    setKeys(mesh.positionKeys, std::vector<D3DXVECTOR3>{{10, 0, 0}, {20, 0, 0}});
    // Both rotation keys are 90 degrees, so only scale and position change over time.
    setKeys(mesh.rotationKeys, std::vector{aboutZ(90), aboutZ(90)});
    setKeys(mesh.scaleKeys, std::vector<D3DXVECTOR3>{{2, 3, 4}, {4, 5, 6}});

    // (1, 1, 0) scaled to (2, 3, 0), turned to (-3, 2, 0), moved to (7, 2, 0).
    const D3DXVECTOR3 point(1, 1, 0);
    D3DXVECTOR3 moved;
    D3DXMATRIX start = mesh.animationMatrix(0.0f);
    // D3DX multiplies row vectors, so the point is scaled, then turned, then moved. Translating
    // before the turn would give (12, 3, 0), turned to (-3, 12, 0) instead.
    D3DXVec3TransformCoord(&moved, &point, &start);
    expectNear(moved, {7, 2, 0}, 1e-5f);

    // Halfway: scale (3, 4, 5), translation 15.
    D3DXMATRIX half = mesh.animationMatrix(0.05f);
    D3DXVec3TransformCoord(&moved, &point, &half);
    expectNear(moved, {11, 3, 0}, 1e-4f);
}

TEST_F(KeyedMesh, MissingArraysStillTakePart) {
    // Only positions: no rotation is the identity turn, no scale is zero.
    setKeys(mesh.positionKeys, std::vector<D3DXVECTOR3>{{4, 5, 6}});
    const D3DXMATRIX onlyPosition = mesh.animationMatrix(0.0f);
    // D3DX keeps translation in the fourth row, so (4, 5, 6) lands there while the zero scale
    // clears the upper 3x3.
    EXPECT_EQ(onlyPosition, D3DXMATRIX(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 5, 6, 1));

    // Only scales: no translation, no turn.
    Mesh scaled;
    setKeys(scaled.scaleKeys, std::vector<D3DXVECTOR3>{{2, 3, 4}});
    EXPECT_EQ(scaled.animationMatrix(0.0f),
              D3DXMATRIX(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1));
}

} // namespace
