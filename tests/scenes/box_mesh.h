// Closed boxes as .mesh files with 32-byte vertices (position, normal,
// texture coordinate), every triangle wound clockwise as seen from outside,
// which Direct3D takes as a front face.
#pragma once

#include "d3dx_math.h"
#include "resources/mesh.h"

#include <array>
#include <cstring>
#include <optional>
#include <string>

namespace scene_test {

struct Keys {
    D3DXVECTOR3 position;
    D3DXQUATERNION rotation;
    D3DXVECTOR3 scale;
};

inline MeshFileContents boxMesh(const D3DXVECTOR3& low, const D3DXVECTOR3& high,
                                std::optional<Keys> keys = std::nullopt) {
    MeshFileContents mesh;
    mesh.vertexCount = 8;
    mesh.vertexStride = sizeof(MeshVertex);
    mesh.vertexFormat = 0x0007;
    const D3DXVECTOR3 centre = (low + high) * 0.5f;
    std::array<MeshVertex, 8> corners{};
    for (int c = 0; c < 8; ++c) {
        MeshVertex& v = corners[static_cast<std::size_t>(c)];
        v.position = {c & 1 ? high.x : low.x, c & 2 ? high.y : low.y, c & 4 ? high.z : low.z};
        D3DXVECTOR3 outward = v.position - centre;
        D3DXVec3Normalize(&v.normal, &outward);
        v.u = c & 1 ? 1.0f : 0.0f;
        v.v = c & 2 ? 1.0f : 0.0f;
    }
    mesh.vertices.resize(sizeof corners);
    std::memcpy(mesh.vertices.data(), corners.data(), sizeof corners);
    // Two triangles per face, as corner numbers; the winding is fixed below.
    const int faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    for (const auto& face : faces) {
        for (const std::array<int, 3> triangle : {std::array<int, 3>{face[0], face[1], face[2]},
                                                  std::array<int, 3>{face[0], face[2], face[3]}}) {
            const D3DXVECTOR3& p0 = corners[static_cast<std::size_t>(triangle[0])].position;
            const D3DXVECTOR3& p1 = corners[static_cast<std::size_t>(triangle[1])].position;
            const D3DXVECTOR3& p2 = corners[static_cast<std::size_t>(triangle[2])].position;
            D3DXVECTOR3 normal;
            const D3DXVECTOR3 e1 = p1 - p0, e2 = p2 - p0;
            D3DXVec3Cross(&normal, &e1, &e2);
            const D3DXVECTOR3 out = (p0 + p1 + p2) * (1.0f / 3.0f) - centre;
            // In a left-handed frame, (p1 - p0) x (p2 - p0) points out of a
            // triangle that is clockwise when seen from outside.
            const bool clockwise = D3DXVec3Dot(&normal, &out) > 0;
            const int order[3] = {triangle[0], clockwise ? triangle[1] : triangle[2],
                                  clockwise ? triangle[2] : triangle[1]};
            for (int corner : order) {
                mesh.indices.push_back(static_cast<std::uint16_t>(corner));
            }
        }
    }
    mesh.faceCount = static_cast<std::uint32_t>(mesh.indices.size() / 3);
    if (keys) {
        mesh.positionKeys = {keys->position};
        mesh.rotationKeys = {keys->rotation};
        mesh.scaleKeys = {keys->scale};
    }
    return mesh;
}

} // namespace scene_test
