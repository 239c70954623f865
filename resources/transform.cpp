/*
 * Wraps D3DX matrix calls so that they return values, composes world matrices from them, and
 * builds the shared camera's view and projection. D3DX matrices act on row vectors, so in each
 * product the left factor is applied first.
 */
#include "resources/transform.h"

Camera camera;

D3DXMATRIX rotationYawPitchRoll(float yaw, float pitch, float roll) {
    D3DXMATRIX m;
    D3DXMatrixRotationYawPitchRoll(&m, yaw, pitch, roll);
    return m;
}

D3DXMATRIX rotationFromQuaternion(const D3DXQUATERNION& rotation) {
    D3DXMATRIX m;
    D3DXMatrixRotationQuaternion(&m, &rotation);
    return m;
}

D3DXMATRIX scaling(float x, float y, float z) {
    D3DXMATRIX m;
    D3DXMatrixScaling(&m, x, y, z);
    return m;
}

D3DXMATRIX scaling(const D3DXVECTOR3& factors) {
    return scaling(factors.x, factors.y, factors.z);
}

D3DXMATRIX translation(float x, float y, float z) {
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, x, y, z);
    return m;
}

D3DXMATRIX translation(const D3DXVECTOR3& offset) {
    return translation(offset.x, offset.y, offset.z);
}

D3DXMATRIX worldMatrix(float tx, float ty, float tz, float yaw, float pitch, float roll, float sx,
                       float sy, float sz) {
    // Scaling after the rotation stretches along the world axes: sx = 2 doubles world x whatever
    // the yaw.
    return rotationYawPitchRoll(yaw, pitch, roll) * scaling(sx, sy, sz) * translation(tx, ty, tz);
}

D3DXMATRIX worldMatrix(float tx, float ty, float tz, float yaw, float pitch, float roll, float s) {
    return worldMatrix(tx, ty, tz, yaw, pitch, roll, s, s, s);
}

D3DXMATRIX orthoMatrix(float width, float height) {
    D3DXMATRIX m;
    // The near plane at 0 and the far plane at 100000 leave flat quads at depth 0 inside the
    // range.
    D3DXMatrixOrthoLH(&m, width, height, 0.0f, 100000.0f);
    return m;
}

// Leaves up, the near and far planes and the aspect as they were, so a caller that wants another
// up vector sets it on its own.
void Camera::setCamera(float ex, float ey, float ez, float tx, float ty, float tz, float fov) {
    eye = D3DXVECTOR3(ex, ey, ez);
    target = D3DXVECTOR3(tx, ty, tz);
    this->fov = fov;
}

D3DXMATRIX Camera::viewMatrix() const {
    D3DXMATRIX m;
    // Left-handed, with the camera's up member, which is the only place up enters the matrices.
    D3DXMatrixLookAtLH(&m, &eye, &target, &up);
    return m;
}

D3DXMATRIX Camera::projectionMatrix() const {
    D3DXMATRIX m;
    D3DXMatrixPerspectiveFovLH(&m, fov, aspect, nearPlane, farPlane);
    return m;
}

D3DXMATRIX Camera::viewProjectionMatrix() const {
    // View first, then projection, as row vectors require.
    return viewMatrix() * projectionMatrix();
}
