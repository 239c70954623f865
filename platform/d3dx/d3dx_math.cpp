// The D3DX math functions. Storage and products are single precision;
// trigonometry, square roots and the inverse are worked in double and
// rounded to float.
#include "d3dx_math.h"

#include <cmath>

namespace {

float f(double v) {
    return static_cast<float>(v);
}

// Normalises in double; a zero vector gives zero instead of NaN.
D3DXVECTOR3 normalized(const D3DXVECTOR3& v) {
    const double x = v.x, y = v.y, z = v.z;
    const double length = std::sqrt(x * x + y * y + z * z);
    if (length == 0.0) {
        return {0.0f, 0.0f, 0.0f};
    }
    return {f(x / length), f(y / length), f(z / length)};
}

// The upper-left 3x3 of a matrix, with the rest of the identity.
D3DXMATRIX rotation3x3(double m11, double m12, double m13, double m21, double m22, double m23,
                       double m31, double m32, double m33) {
    return D3DXMATRIX(f(m11), f(m12), f(m13), 0.0f, f(m21), f(m22), f(m23), 0.0f, f(m31), f(m32),
                      f(m33), 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
}

} // namespace

// ---- Vectors ----

D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v) {
    *out = normalized(*v);
    return out;
}

D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    const float x = v->x, y = v->y, z = v->z;
    D3DXVECTOR3 r(x * m->_11 + y * m->_21 + z * m->_31 + m->_41,
                  x * m->_12 + y * m->_22 + z * m->_32 + m->_42,
                  x * m->_13 + y * m->_23 + z * m->_33 + m->_43);
    const float w = x * m->_14 + y * m->_24 + z * m->_34 + m->_44;
    if (w != 0.0f) {
        r /= w;
    }
    *out = r;
    return out;
}

D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    const float x = v->x, y = v->y, z = v->z;
    *out = D3DXVECTOR3(x * m->_11 + y * m->_21 + z * m->_31, x * m->_12 + y * m->_22 + z * m->_32,
                       x * m->_13 + y * m->_23 + z * m->_33);
    return out;
}

D3DXVECTOR4* D3DXVec4Transform(D3DXVECTOR4* out, const D3DXVECTOR4* v, const D3DXMATRIX* m) {
    const float in[4] = {v->x, v->y, v->z, v->w};
    float r[4];
    for (int col = 0; col < 4; ++col) {
        r[col] = in[0] * m->m[0][col] + in[1] * m->m[1][col] + in[2] * m->m[2][col] +
                 in[3] * m->m[3][col];
    }
    *out = D3DXVECTOR4(r);
    return out;
}

// ---- Matrices ----

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b) {
    // Worked into a temporary so that out may be a or b.
    D3DXMATRIX r;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            r.m[row][col] = a->m[row][0] * b->m[0][col] + a->m[row][1] * b->m[1][col] +
                            a->m[row][2] * b->m[2][col] + a->m[row][3] * b->m[3][col];
        }
    }
    *out = r;
    return out;
}

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m) {
    D3DXMATRIX r;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            r.m[row][col] = m->m[col][row];
        }
    }
    *out = r;
    return out;
}

namespace {

// Inverse by cofactors, in double. Each 2x2 minor of the top two rows is
// paired with the complementary minor of the bottom two (Laplace expansion).
struct Inverse {
    double inverse[4][4];
    double determinant;
    double rowLengths; // product of the row lengths, a bound on |determinant|
};

Inverse invert(const D3DXMATRIX& m) {
    double a[4][4];
    Inverse result{};
    result.rowLengths = 1.0;
    for (int row = 0; row < 4; ++row) {
        double sum = 0.0;
        for (int col = 0; col < 4; ++col) {
            a[row][col] = m.m[row][col];
            sum += a[row][col] * a[row][col];
        }
        result.rowLengths *= std::sqrt(sum);
    }

    const double s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
    const double s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
    const double s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
    const double s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
    const double s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
    const double s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];

    const double c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
    const double c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
    const double c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
    const double c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
    const double c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
    const double c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];

    result.determinant = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;

    // The adjugate; divided by the determinant by the caller.
    double(&r)[4][4] = result.inverse;
    r[0][0] = a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3;
    r[0][1] = -a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3;
    r[0][2] = a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3;
    r[0][3] = -a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3;

    r[1][0] = -a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1;
    r[1][1] = a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1;
    r[1][2] = -a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1;
    r[1][3] = a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1;

    r[2][0] = a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0;
    r[2][1] = -a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0;
    r[2][2] = a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0;
    r[2][3] = -a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0;

    r[3][0] = -a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0;
    r[3][1] = a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0;
    r[3][2] = -a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0;
    r[3][3] = a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0;
    return result;
}

} // namespace

float D3DXMatrixDeterminant(const D3DXMATRIX* m) {
    return f(invert(*m).determinant);
}

D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m) {
    const Inverse inv = invert(*m);
    if (determinant) {
        *determinant = f(inv.determinant);
    }
    // Singular when the rows are dependent to within double rounding of
    // float inputs; measured against the row lengths so that the test does
    // not depend on the matrix's scale.
    if (!std::isfinite(inv.determinant) || std::abs(inv.determinant) <= 1e-12 * inv.rowLengths) {
        return nullptr;
    }
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            out->m[row][col] = f(inv.inverse[row][col] / inv.determinant);
        }
    }
    return out;
}

D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z) {
    *out = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float sx, float sy, float sz) {
    *out = D3DXMATRIX(sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    *out = rotation3x3(1, 0, 0, 0, c, s, 0, -s, c);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    *out = rotation3x3(c, 0, -s, 0, 1, 0, s, 0, c);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    *out = rotation3x3(c, s, 0, -s, c, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, float angle) {
    D3DXQUATERNION q;
    D3DXQuaternionRotationAxis(&q, axis, angle);
    return D3DXMatrixRotationQuaternion(out, &q);
}

D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* out, float yaw, float pitch, float roll) {
    // RotationZ(roll) x RotationX(pitch) x RotationY(yaw), multiplied out.
    const double cy = std::cos(yaw), sy = std::sin(yaw);
    const double cp = std::cos(pitch), sp = std::sin(pitch);
    const double cr = std::cos(roll), sr = std::sin(roll);
    *out = rotation3x3(cr * cy + sr * sp * sy, sr * cp, sr * sp * cy - cr * sy,
                       cr * sp * sy - sr * cy, cr * cp, sr * sy + cr * sp * cy, //
                       cp * sy, -sp, cp * cy);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationQuaternion(D3DXMATRIX* out, const D3DXQUATERNION* q) {
    // The transpose of the usual column-vector rotation matrix of q.
    const double x = q->x, y = q->y, z = q->z, w = q->w;
    *out = rotation3x3(1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w),
                       2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w),
                       2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y));
    return out;
}

D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up) {
    const D3DXVECTOR3 zaxis = normalized(*at - *eye);
    D3DXVECTOR3 xaxis;
    D3DXVec3Cross(&xaxis, up, &zaxis);
    xaxis = normalized(xaxis);
    D3DXVECTOR3 yaxis;
    D3DXVec3Cross(&yaxis, &zaxis, &xaxis);
    // The camera axes are the columns; the last row moves the eye to the
    // origin.
    *out = D3DXMATRIX(xaxis.x, yaxis.x, zaxis.x, 0, //
                      xaxis.y, yaxis.y, zaxis.y, 0, //
                      xaxis.z, yaxis.z, zaxis.z, 0, //
                      -D3DXVec3Dot(&xaxis, eye), -D3DXVec3Dot(&yaxis, eye),
                      -D3DXVec3Dot(&zaxis, eye), 1);
    return out;
}

D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovy, float aspect, float zn,
                                       float zf) {
    const double yScale = 1.0 / std::tan(fovy / 2.0);
    const double xScale = yScale / aspect;
    const double depth = static_cast<double>(zf) - zn;
    *out = D3DXMATRIX(f(xScale), 0, 0, 0,     //
                      0, f(yScale), 0, 0,     //
                      0, 0, f(zf / depth), 1, //
                      0, 0, f(-static_cast<double>(zn) * zf / depth), 0);
    return out;
}

D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* out, float w, float h, float zn, float zf) {
    const double depth = static_cast<double>(zf) - zn;
    *out = D3DXMATRIX(f(2.0 / w), 0, 0, 0,     //
                      0, f(2.0 / h), 0, 0,     //
                      0, 0, f(1.0 / depth), 0, //
                      0, 0, f(-zn / depth), 1);
    return out;
}

// ---- Quaternions ----

D3DXQUATERNION* D3DXQuaternionMultiply(D3DXQUATERNION* out, const D3DXQUATERNION* a,
                                       const D3DXQUATERNION* b) {
    // Hamilton product p q with p = b, q = a: rotating by the product
    // rotates by a first.
    const D3DXQUATERNION& p = *b;
    const D3DXQUATERNION& q = *a;
    const D3DXQUATERNION r(p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y,
                           p.w * q.y - p.x * q.z + p.y * q.w + p.z * q.x,
                           p.w * q.z + p.x * q.y - p.y * q.x + p.z * q.w,
                           p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z);
    *out = r;
    return out;
}

D3DXQUATERNION* D3DXQuaternionNormalize(D3DXQUATERNION* out, const D3DXQUATERNION* q) {
    const double length = D3DXQuaternionLength(q);
    if (length == 0.0) {
        *out = D3DXQUATERNION(0, 0, 0, 0);
    } else {
        *out =
            D3DXQUATERNION(f(q->x / length), f(q->y / length), f(q->z / length), f(q->w / length));
    }
    return out;
}

D3DXQUATERNION* D3DXQuaternionRotationAxis(D3DXQUATERNION* out, const D3DXVECTOR3* axis,
                                           float angle) {
    const D3DXVECTOR3 n = normalized(*axis);
    const double s = std::sin(angle / 2.0), c = std::cos(angle / 2.0);
    *out = D3DXQUATERNION(f(n.x * s), f(n.y * s), f(n.z * s), f(c));
    return out;
}

D3DXQUATERNION* D3DXQuaternionRotationYawPitchRoll(D3DXQUATERNION* out, float yaw, float pitch,
                                                   float roll) {
    // Roll about z, then pitch about x, then yaw about y: the Hamilton
    // product qYaw qPitch qRoll, multiplied out with half angles.
    const double cy = std::cos(yaw / 2.0), sy = std::sin(yaw / 2.0);
    const double cp = std::cos(pitch / 2.0), sp = std::sin(pitch / 2.0);
    const double cr = std::cos(roll / 2.0), sr = std::sin(roll / 2.0);
    *out = D3DXQUATERNION(f(cy * sp * cr + sy * cp * sr), f(sy * cp * cr - cy * sp * sr),
                          f(cy * cp * sr - sy * sp * cr), f(cy * cp * cr + sy * sp * sr));
    return out;
}

D3DXQUATERNION* D3DXQuaternionSlerp(D3DXQUATERNION* out, const D3DXQUATERNION* a,
                                    const D3DXQUATERNION* b, float t) {
    const double ax = a->x, ay = a->y, az = a->z, aw = a->w;
    double bx = b->x, by = b->y, bz = b->z, bw = b->w;
    double cosAngle = ax * bx + ay * by + az * bz + aw * bw;
    // q and -q are the same rotation; take the one nearer to a so that the
    // blend goes the short way round (and q to -q stays put).
    if (cosAngle < 0.0) {
        bx = -bx;
        by = -by;
        bz = -bz;
        bw = -bw;
        cosAngle = -cosAngle;
    }
    double wa, wb;
    if (cosAngle > 1.0 - 1e-6) {
        // sin(angle) is near zero: blend linearly, which is as good there.
        wa = 1.0 - t;
        wb = t;
    } else {
        const double angle = std::acos(cosAngle);
        const double sinAngle = std::sin(angle);
        wa = std::sin((1.0 - t) * angle) / sinAngle;
        wb = std::sin(t * angle) / sinAngle;
    }
    *out = D3DXQUATERNION(f(wa * ax + wb * bx), f(wa * ay + wb * by), f(wa * az + wb * bz),
                          f(wa * aw + wb * bw));
    return out;
}
