// The matrix builders' composition orders, the screen projection and the
// camera with its defaults.
#include "resources/transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// Multiplies the point, taken as the row vector (x, y, z, 1), by m and divides by the resulting w,
// so a perspective matrix yields coordinates after the divide.
D3DXVECTOR3 transform(const D3DXVECTOR3& point, const D3DXMATRIX& m) {
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &point, &m);
    return out;
}

// Each component may differ by 1e-5 absolute, which absorbs the float error of quarter-turn sines
// and cosines.
void expectNear(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

// Checks all 16 entries and names the row and column of any mismatch.
void expectMatrixNear(const D3DXMATRIX& actual, const D3DXMATRIX& expected) {
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            EXPECT_NEAR(actual(row, column), expected(row, column), 1e-5f)
                << "at " << row << ", " << column;
        }
    }
}

// Argument order, as the cases use it: position x, y, z, then yaw, pitch and roll, then the x, y
// and z scales or one uniform scale. Example: worldMatrix(1, 2, 3, 0, 0, 0, 2, 2, 2) scales (1, 0,
// 0) to (2, 0, 0) and then moves it by (1, 2, 3) to (3, 2, 3).
TEST(WorldMatrix, RotatesThenScalesThenTranslates) {
    const float quarter = std::numbers::pi_v<float> / 2;
    struct Case {
        const char* what;
        D3DXMATRIX world;
        D3DXVECTOR3 point, expected;
    };
    const Case cases[] = {
        {"identity", worldMatrix(0, 0, 0, 0, 0, 0, 1, 1, 1), {1, 2, 3}, {1, 2, 3}},
        {"uniform identity", worldMatrix(0, 0, 0, 0, 0, 0, 1), {1, 2, 3}, {1, 2, 3}},
        {"scale then translate", worldMatrix(1, 2, 3, 0, 0, 0, 2, 2, 2), {1, 0, 0}, {3, 2, 3}},
        // The x scale acts after the yaw turned x into -z: S x R would give
        // (0, 0, -2).
        {"yaw before scale", worldMatrix(0, 0, 0, quarter, 0, 0, 2, 1, 1), {1, 0, 0}, {0, 0, -1}},
        {"uniform scale", worldMatrix(0, 0, 0, quarter, 0, 0, 3), {1, 0, 0}, {0, 0, -3}},
        // Roll about z first, then pitch about x, then yaw about y; yaw first
        // would end at (-1, 0, 0).
        {"yaw pitch roll",
         worldMatrix(0, 0, 0, quarter, quarter, quarter, 1),
         {1, 0, 0},
         {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectNear(transform(c.point, c.world), c.expected);
    }
    // The seven-argument form must equal the nine-argument one with its single scale on every
    // axis, compared entry by entry at angles that are not quarter turns.
    expectMatrixNear(worldMatrix(4, 5, 6, 0.3f, 0.2f, 0.1f, 2),
                     worldMatrix(4, 5, 6, 0.3f, 0.2f, 0.1f, 2, 2, 2));
}

// Translation adds (2, 3, 4) to (1, 1, 1), giving (3, 4, 5), while scaling multiplies it, giving
// (2, 3, 4).
TEST(Builders, VectorFormsMatchTheirComponents) {
    expectMatrixNear(scaling(D3DXVECTOR3(2, 3, 4)), scaling(2, 3, 4));
    expectMatrixNear(translation(D3DXVECTOR3(2, 3, 4)), translation(2, 3, 4));
    expectNear(transform({1, 1, 1}, translation(2, 3, 4)), {3, 4, 5});
    expectNear(transform({1, 1, 1}, scaling(2, 3, 4)), {2, 3, 4});
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // D3DX stores the quaternion's w last, so (0, 0, 0, 1) is the turn-free quaternion.
    expectMatrixNear(rotationFromQuaternion(D3DXQUATERNION(0, 0, 0, 1)), identity);
}

// From the cases: x and y are divided by half the width and height, 512 and 384, without flipping
// y, and depth is z / 100000, so z = 50000 gives 0.5. An off-screen x of -513 comes out beyond -1,
// not clamped.
TEST(OrthoMatrix, OnePixelPerUnitAroundTheCentre) {
    const D3DXMATRIX ortho = orthoMatrix(1024, 768);
    struct Case {
        D3DXVECTOR3 point, clip;
    };
    const Case cases[] = {
        {{512, 384, 0}, {1, 1, 0}},
        {{-512, -384, 100000}, {-1, -1, 1}},
        {{-513, 288, 1}, {-513.0f / 512, 0.75f, 1e-5f}},
        {{0, 0, 50000}, {0, 0, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.point.x << ", " << c.point.y);
        expectNear(transform(c.point, ortho), c.clip);
    }
}

TEST(Camera, Defaults) {
    const Camera fresh;
    EXPECT_EQ(fresh.up, D3DXVECTOR3(0, -1, 0));
    EXPECT_EQ(fresh.eye, D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(fresh.target, D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(fresh.fov, 0.0f);
    EXPECT_EQ(fresh.nearPlane, 1.0f);
    EXPECT_EQ(fresh.farPlane, 10000.0f);
    EXPECT_EQ(fresh.aspect, 1.7777778f);
    // The global starts the same way.
    EXPECT_EQ(camera.up, fresh.up);
    EXPECT_EQ(camera.aspect, fresh.aspect);
}

// setCamera takes the eye, the target and the field of view, and must not touch up, the planes or
// aspect.
TEST(Camera, SetCameraLeavesTheOtherFields) {
    Camera c;
    c.up = D3DXVECTOR3(0, 1, 0);
    c.nearPlane = 2;
    c.setCamera(1, 2, 3, 4, 5, 6, 0.8f);
    EXPECT_EQ(c.eye, D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(c.target, D3DXVECTOR3(4, 5, 6));
    EXPECT_EQ(c.fov, 0.8f);
    EXPECT_EQ(c.up, D3DXVECTOR3(0, 1, 0));
    EXPECT_EQ(c.nearPlane, 2.0f);
    EXPECT_EQ(c.farPlane, 10000.0f);
    EXPECT_EQ(c.aspect, 1.7777778f);
}

// Both cameras sit 10 units in front of the origin, look at it and differ only in up.
TEST(Camera, DefaultUpTurnsThePictureUpsideDown) {
    Camera down, up;
    up.up = D3DXVECTOR3(0, 1, 0);
    for (Camera* c : {&down, &up}) {
        c->setCamera(0, 0, -10, 0, 0, 0, 1.0f);
    }
    const D3DXVECTOR3 above(0, 1, 0), right(1, 0, 0);
    const D3DXVECTOR3 downAbove = transform(above, down.viewProjectionMatrix());
    const D3DXVECTOR3 upAbove = transform(above, up.viewProjectionMatrix());
    EXPECT_LT(downAbove.y, 0.0f);
    EXPECT_GT(upAbove.y, 0.0f);
    // Same magnitude, opposite sign: the up vector flips the picture and changes nothing else.
    EXPECT_NEAR(downAbove.y, -upAbove.y, 1e-6f);
    // Turned by half a turn, not mirrored.
    EXPECT_LT(transform(right, down.viewProjectionMatrix()).x, 0.0f);
    EXPECT_GT(transform(right, up.viewProjectionMatrix()).x, 0.0f);
}

// The expected matrices come straight from D3DX: a left-handed look-at from eye, target and the
// default up, then a left-handed perspective from fov, aspect and the default planes.
TEST(Camera, ViewProjectionIsViewTimesProjection) {
    Camera c;
    c.setCamera(3, -4, -20, 1, 2, 5, 0.9f);
    // aspect changes after setCamera and the projection still uses 2.0, so the matrices are built
    // from the fields when they are asked for.
    c.aspect = 2.0f;
    D3DXMATRIX view, projection, product;
    const D3DXVECTOR3 eye(3, -4, -20), target(1, 2, 5), up(0, -1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &target, &up);
    D3DXMatrixPerspectiveFovLH(&projection, 0.9f, 2.0f, 1.0f, 10000.0f);
    // With row vectors, view times projection applies the view first.
    D3DXMatrixMultiply(&product, &view, &projection);
    expectMatrixNear(c.viewMatrix(), view);
    expectMatrixNear(c.projectionMatrix(), projection);
    expectMatrixNear(c.viewProjectionMatrix(), product);
    // The product in the other order differs.
    D3DXMATRIX reversed;
    D3DXMatrixMultiply(&reversed, &projection, &view);
    // In a D3DX perspective, entry (2, 3) copies z into w and (3, 2) holds the depth offset, so
    // the two orders disagree there.
    EXPECT_GT(std::fabs(reversed(3, 2) - product(3, 2)) + std::fabs(reversed(2, 3) - product(2, 3)),
              1e-3f);
}

// The y scale is cot(fov / 2), which is cot(0) here, and the x scale is derived from it, so the
// two cannot both be finite.
TEST(Camera, ProjectionWithoutAFieldOfViewIsDegenerate) {
    const Camera c;
    const D3DXMATRIX projection = c.projectionMatrix();
    EXPECT_FALSE(std::isfinite(projection(0, 0)) && std::isfinite(projection(1, 1)));
}

} // namespace
