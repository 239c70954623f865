// Matrix builders over the D3DX math, with their composition orders, and the
// one camera of the show.
#pragma once

#include "d3dx_math.h"

D3DXMATRIX rotationYawPitchRoll(float yaw, float pitch, float roll);
D3DXMATRIX rotationFromQuaternion(const D3DXQUATERNION& rotation);
D3DXMATRIX scaling(float x, float y, float z);
D3DXMATRIX scaling(const D3DXVECTOR3& factors);
D3DXMATRIX translation(float x, float y, float z);
D3DXMATRIX translation(const D3DXVECTOR3& offset);
// Rotates, then scales along the world axes, then translates (R x S x T).
D3DXMATRIX worldMatrix(float tx, float ty, float tz, float yaw, float pitch, float roll, float sx,
                       float sy, float sz);
D3DXMATRIX worldMatrix(float tx, float ty, float tz, float yaw, float pitch, float roll, float s);
// A screen projection: one unit per pixel, origin at the centre, y up.
D3DXMATRIX orthoMatrix(float width, float height);

struct Camera {
    // The default up vector points down the y axis.
    D3DXVECTOR3 up{0.0f, -1.0f, 0.0f};
    D3DXVECTOR3 eye{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 target{0.0f, 0.0f, 0.0f};
    float fov = 0.0f;
    float nearPlane = 1.0f;
    float farPlane = 10000.0f;
    float aspect = 16.0f / 9.0f;

    void setCamera(float ex, float ey, float ez, float tx, float ty, float tz, float fov);
    D3DXMATRIX viewMatrix() const;
    D3DXMATRIX projectionMatrix() const;
    D3DXMATRIX viewProjectionMatrix() const;
};

extern Camera camera;
