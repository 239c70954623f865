// Quaternions: agreement with the rotation matrices, composition, and
// spherical interpolation including its awkward inputs.
#include "math_expect.h"

#include <cmath>

namespace {

D3DXQUATERNION aboutAxis(D3DXVECTOR3 axis, float angle) {
    D3DXQUATERNION q;
    return *D3DXQuaternionRotationAxis(&q, &axis, angle);
}

D3DXQUATERNION aboutY(float angle) {
    return aboutAxis({0, 1, 0}, angle);
}

D3DXQUATERNION slerp(const D3DXQUATERNION& a, const D3DXQUATERNION& b, float t) {
    D3DXQUATERNION q;
    return *D3DXQuaternionSlerp(&q, &a, &b, t);
}

bool finite(const D3DXQUATERNION& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// q and -q are the same rotation; compare what they do.
::testing::AssertionResult SameRotation(const D3DXQUATERNION& actual,
                                        const D3DXQUATERNION& expected) {
    if (!finite(actual)) {
        return ::testing::AssertionFailure() << actual << " is not finite";
    }
    return Near(fromQuaternion(actual), fromQuaternion(expected));
}

TEST(QuaternionMatrix, AxisRotationsMatchTheMatrixBuilders) {
    const float angle = 0.9f;
    EXPECT_TRUE(Near(fromQuaternion(aboutAxis({1, 0, 0}, angle)), rotationX(angle)));
    EXPECT_TRUE(Near(fromQuaternion(aboutY(angle)), rotationY(angle)));
    EXPECT_TRUE(Near(fromQuaternion(aboutAxis({0, 0, 1}, angle)), rotationZ(angle)));
    // The axis need not be of unit length.
    EXPECT_TRUE(Near(fromQuaternion(aboutAxis({0, 3, 0}, angle)), rotationY(angle)));
    D3DXMATRIX byAxis;
    const D3DXVECTOR3 axis(0, 0, 2);
    EXPECT_TRUE(Near(*D3DXMatrixRotationAxis(&byAxis, &axis, angle), rotationZ(angle)));
}

TEST(QuaternionMatrix, YawPitchRollAgreesWithTheMatrix) {
    const float angles[][3] = {{0, 0, 0},          {1.1f, 0, 0},        {0, 1.1f, 0},
                               {0, 0, 1.1f},       {0.5f, -1.2f, 2.0f}, {-2.5f, 0.7f, -0.4f},
                               {3.0f, 1.5f, -3.0f}};
    for (const auto& a : angles) {
        SCOPED_TRACE(::testing::Message() << a[0] << ", " << a[1] << ", " << a[2]);
        const D3DXQUATERNION q = quaternionYawPitchRoll(a[0], a[1], a[2]);
        EXPECT_NEAR(D3DXQuaternionLength(&q), 1, kTolerance);
        EXPECT_TRUE(Near(fromQuaternion(q), yawPitchRoll(a[0], a[1], a[2])));
    }
}

TEST(QuaternionMatrix, ZeroQuaternionGivesIdentity) {
    // An empty rotation-key array samples to (0, 0, 0, 0).
    EXPECT_EQ(fromQuaternion({0, 0, 0, 0}), identity());
}

TEST(QuaternionMultiply, RotatesByTheLeftFactorFirst) {
    const D3DXQUATERNION a = quaternionYawPitchRoll(0.4f, -0.9f, 1.3f);
    const D3DXQUATERNION b = aboutAxis({1, 2, 3}, 2.2f);
    EXPECT_TRUE(Near(fromQuaternion(a * b), fromQuaternion(a) * fromQuaternion(b)));
    D3DXQUATERNION inPlace = a;
    D3DXQuaternionMultiply(&inPlace, &inPlace, &b);
    EXPECT_EQ(inPlace, a * b);
    // Yaw-pitch-roll is the product roll, then pitch, then yaw.
    const D3DXQUATERNION composed =
        aboutAxis({0, 0, 1}, 0.3f) * aboutAxis({1, 0, 0}, 0.2f) * aboutAxis({0, 1, 0}, 0.1f);
    EXPECT_TRUE(Near(composed, quaternionYawPitchRoll(0.1f, 0.2f, 0.3f)));
}

TEST(QuaternionNormalize, ScalesToUnitAndLeavesZero) {
    D3DXQUATERNION q(0, 3, 0, 4);
    EXPECT_TRUE(Near(*D3DXQuaternionNormalize(&q, &q), {0, 0.6f, 0, 0.8f}));
    D3DXQUATERNION zero(0, 0, 0, 0);
    EXPECT_EQ(*D3DXQuaternionNormalize(&zero, &zero), D3DXQUATERNION(0, 0, 0, 0));
}

struct SlerpCase {
    const char* name;
    D3DXQUATERNION a, b;
    float t;
    D3DXQUATERNION expected; // as a rotation: its sign does not matter
};

void PrintTo(const SlerpCase& c, std::ostream* os) {
    *os << c.name;
}

class Slerp : public ::testing::TestWithParam<SlerpCase> {};

TEST_P(Slerp, GivesTheRotationWorkedByHand) {
    const SlerpCase& c = GetParam();
    const D3DXQUATERNION q = slerp(c.a, c.b, c.t);
    EXPECT_TRUE(SameRotation(q, c.expected));
    EXPECT_NEAR(D3DXQuaternionLength(&q), 1, 1e-4f);
}

const D3DXQUATERNION kIdentity(0, 0, 0, 1);

INSTANTIATE_TEST_SUITE_P(
    Cases, Slerp,
    ::testing::Values(SlerpCase{"Start", aboutY(0.2f), aboutY(1.4f), 0, aboutY(0.2f)},
                      SlerpCase{"End", aboutY(0.2f), aboutY(1.4f), 1, aboutY(1.4f)},
                      SlerpCase{"Middle", aboutY(0.2f), aboutY(1.4f), 0.5f, aboutY(0.8f)},
                      SlerpCase{"Quarter", kIdentity, aboutAxis({1, 1, 0}, 2.0f), 0.25f,
                                aboutAxis({1, 1, 0}, 0.5f)},
                      // -aboutY(1.4) is the same rotation; the blend still goes the 1.2
                      // radians from 0.2 to 1.4, not the long way round.
                      SlerpCase{"ShortestPath", aboutY(0.2f), -aboutY(1.4f), 0.5f, aboutY(0.8f)},
                      // Across the half turn: 179 degrees to -179 degrees is 2 degrees
                      // apart, through 180 degrees.
                      SlerpCase{"ShortestPathAcrossHalfTurn", aboutY(D3DXToRadian(179)),
                                aboutY(D3DXToRadian(-179)), 0.5f, aboutY(D3DX_PI)},
                      // 160 degrees each way round: the short way passes through none.
                      SlerpCase{"OppositeTurns", aboutY(D3DXToRadian(80)),
                                aboutY(D3DXToRadian(-80)), 0.5f, kIdentity},
                      SlerpCase{"NearlyEqual", aboutY(0.3f), aboutY(0.3f + 1e-6f), 0.5f,
                                aboutY(0.3f)},
                      SlerpCase{"Equal", aboutY(0.3f), aboutY(0.3f), 0.7f, aboutY(0.3f)},
                      SlerpCase{"NegatedStart", aboutY(0.3f), -aboutY(0.3f), 0.0f, aboutY(0.3f)},
                      SlerpCase{"NegatedMiddle", aboutY(0.3f), -aboutY(0.3f), 0.5f, aboutY(0.3f)},
                      SlerpCase{"NegatedEnd", aboutY(0.3f), -aboutY(0.3f), 1.0f, aboutY(0.3f)}),
    [](const ::testing::TestParamInfo<SlerpCase>& info) { return std::string(info.param.name); });

TEST(SlerpHalfTurnApart, TakesEitherWayRound) {
    // Rotations half a turn apart have two shortest paths; which one is
    // taken depends on the rounding of their dot product, but it must be one
    // of them.
    struct {
        D3DXQUATERNION a, b, oneWay, otherWay;
    } const cases[] = {
        {kIdentity, aboutY(D3DX_PI), aboutY(D3DX_PI / 2), aboutY(-D3DX_PI / 2)},
        {aboutY(D3DX_PI / 2), aboutY(-D3DX_PI / 2), kIdentity, aboutY(D3DX_PI)},
        {aboutAxis({1, 0, 0}, 1.0f), aboutAxis({1, 0, 0}, 1.0f + D3DX_PI),
         aboutAxis({1, 0, 0}, 1.0f + D3DX_PI / 2), aboutAxis({1, 0, 0}, 1.0f - D3DX_PI / 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << " to " << c.b);
        const D3DXQUATERNION q = slerp(c.a, c.b, 0.5f);
        EXPECT_NEAR(D3DXQuaternionLength(&q), 1, 1e-4f);
        EXPECT_TRUE(SameRotation(q, c.oneWay) || SameRotation(q, c.otherWay)) << q;
    }
}

TEST(SlerpEnds, ReturnTheKeysThemselves) {
    // The keyframe sampler relies on t = 0 giving the first key as stored.
    const D3DXQUATERNION a = aboutAxis({1, 2, 3}, 0.7f), b = aboutAxis({-1, 0, 2}, 2.1f);
    EXPECT_TRUE(Near(slerp(a, b, 0), a, 1e-6f));
    EXPECT_TRUE(Near(slerp(a, b, 1), b, 1e-6f));
}

TEST(SlerpPath, MovesAtConstantAngularSpeed) {
    // Equal steps in t turn by equal angles, unlike a normalised linear blend.
    const D3DXQUATERNION a = kIdentity, b = aboutY(2.5f);
    for (float t : {0.1f, 0.25f, 0.6f, 0.9f}) {
        SCOPED_TRACE(t);
        EXPECT_TRUE(SameRotation(slerp(a, b, t), aboutY(2.5f * t)));
    }
}

TEST(SlerpOutput, MayAliasAnInput) {
    D3DXQUATERNION a = aboutY(0.2f);
    const D3DXQUATERNION b = aboutY(1.4f);
    D3DXQuaternionSlerp(&a, &a, &b, 0.5f);
    EXPECT_TRUE(Near(a, aboutY(0.8f)));
}

} // namespace
