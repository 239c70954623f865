// Comparisons with a tolerance for the math types, reporting every
// component on failure.
#pragma once

#include "d3dx_math.h"

#include <gtest/gtest.h>

#include <ostream>

// Single-precision results of a few products agree with hand-worked values
// to well within this.
constexpr float kTolerance = 1e-5f;

// Stream operators used by the Near failure messages and by SCOPED_TRACE messages.
inline std::ostream& operator<<(std::ostream& os, const D3DXVECTOR3& v) {
    return os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
inline std::ostream& operator<<(std::ostream& os, const D3DXVECTOR4& v) {
    return os << "(" << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ")";
}
inline std::ostream& operator<<(std::ostream& os, const D3DXQUATERNION& q) {
    return os << "(" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ")";
}
// Prints rows in order as "[a, b, c, d; e, f, g, h; ...]".
inline std::ostream& operator<<(std::ostream& os, const D3DXMATRIX& m) {
    for (int row = 0; row < 4; ++row) {
        os << (row ? " " : "[") << m(row, 0) << ", " << m(row, 1) << ", " << m(row, 2) << ", "
           << m(row, 3) << (row == 3 ? "]" : ";");
    }
    return os;
}

// Compares the first n floats with an absolute, not relative, tolerance; callers pass the math
// types directly, relying on their conversion to a float pointer over the components in order.
inline bool componentsNear(const float* a, const float* b, int n, float tolerance) {
    for (int i = 0; i < n; ++i) {
        // Written so that NaN fails.
        if (!(std::abs(a[i] - b[i]) <= tolerance)) {
            return false;
        }
    }
    return true;
}

// Returns an AssertionResult so that EXPECT_TRUE(Near(...)) reports both values on failure.
inline ::testing::AssertionResult Near(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected,
                                       float tolerance = kTolerance) {
    if (componentsNear(actual, expected, 3, tolerance)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << actual << " is not " << expected;
}
inline ::testing::AssertionResult Near(const D3DXVECTOR4& actual, const D3DXVECTOR4& expected,
                                       float tolerance = kTolerance) {
    if (componentsNear(actual, expected, 4, tolerance)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << actual << " is not " << expected;
}
inline ::testing::AssertionResult Near(const D3DXQUATERNION& actual, const D3DXQUATERNION& expected,
                                       float tolerance = kTolerance) {
    if (componentsNear(actual, expected, 4, tolerance)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << actual << " is not " << expected;
}
inline ::testing::AssertionResult Near(const D3DXMATRIX& actual, const D3DXMATRIX& expected,
                                       float tolerance = kTolerance) {
    if (componentsNear(actual, expected, 16, tolerance)) {
        return ::testing::AssertionSuccess();
    }
    // Matrices are long, so the expected one starts a new line.
    return ::testing::AssertionFailure() << actual << "\n  is not " << expected;
}

// Each builder below fills a local through the D3DX out-parameter function and returns a copy of
// it, read back through the pointer that function returns.
inline D3DXMATRIX identity() {
    D3DXMATRIX m;
    return *D3DXMatrixIdentity(&m);
}

inline D3DXMATRIX translation(float x, float y, float z) {
    D3DXMATRIX m;
    return *D3DXMatrixTranslation(&m, x, y, z);
}

inline D3DXMATRIX scaling(float x, float y, float z) {
    D3DXMATRIX m;
    return *D3DXMatrixScaling(&m, x, y, z);
}

inline D3DXMATRIX rotationX(float a) {
    D3DXMATRIX m;
    return *D3DXMatrixRotationX(&m, a);
}

inline D3DXMATRIX rotationY(float a) {
    D3DXMATRIX m;
    return *D3DXMatrixRotationY(&m, a);
}

inline D3DXMATRIX rotationZ(float a) {
    D3DXMATRIX m;
    return *D3DXMatrixRotationZ(&m, a);
}

inline D3DXMATRIX yawPitchRoll(float yaw, float pitch, float roll) {
    D3DXMATRIX m;
    return *D3DXMatrixRotationYawPitchRoll(&m, yaw, pitch, roll);
}

inline D3DXMATRIX fromQuaternion(const D3DXQUATERNION& q) {
    D3DXMATRIX m;
    return *D3DXMatrixRotationQuaternion(&m, &q);
}

inline D3DXQUATERNION quaternionYawPitchRoll(float yaw, float pitch, float roll) {
    D3DXQUATERNION q;
    return *D3DXQuaternionRotationYawPitchRoll(&q, yaw, pitch, roll);
}

// TransformCoord divides the result by its w, so projective matrices give points, not homogeneous
// vectors.
inline D3DXVECTOR3 transformCoord(const D3DXVECTOR3& p, const D3DXMATRIX& m) {
    D3DXVECTOR3 r;
    return *D3DXVec3TransformCoord(&r, &p, &m);
}
