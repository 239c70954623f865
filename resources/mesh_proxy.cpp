/*
 * Builds the show's mesh collection from a null-ended list of (path, name) pairs, and samples
 * keyframed position, rotation and scale at a time in seconds. Loading appends a record for each
 * pair before reading its file. locate turns a time into a key index and blend fraction, which
 * sampleVector and sampleRotation share. animationMatrix combines the three samples into one
 * transform, and the destructor deletes every record the collection holds.
 */
#include "resources/mesh_proxy.h"

#include <cstdint>

MeshProxy meshes;

const char* const meshList[] = {
    "vellumir/meshes/firstscene.SCENEPlane01.mesh",
    "sky",
    "vellumir/meshes/dissphere.SCENEGeoSphere01.mesh",
    "googly",
    "vellumir/meshes/fucksphere.SCENEGeoSphere01.mesh",
    "fucksphere",
    "vellumir/meshes/base1.SCENEBox01.mesh",
    "base1",
    "vellumir/meshes/base2.SCENEBox01.mesh",
    "base2",
    "vellumir/meshes/base3.SCENEBox01.mesh",
    "base3",
    "vellumir/meshes/base4.SCENEBox01.mesh",
    "base4",
    nullptr,
};

MeshProxy::~MeshProxy() {
    for (Mesh*& mesh : resources) {
        delete mesh;
        mesh = nullptr;
    }
}

void MeshProxy::load(const char* const* list) {
    walkResourceList(
        list, "Check Your Parameter List",
        [this](const char* path, const char* name) {
            Mesh* mesh = new Mesh;
            append(name, mesh);
            mesh->loadMeshFile(path);
            // Returning true keeps the walk going after a file that fails to load, so every later
            // pair still gets its record.
            return true;
        },
        "MeshProxy");
}

namespace {

struct KeyPosition {
    std::uint32_t index; // always below the key count
    float fraction;      // 0 when index is the last key
};

// Where `time` falls among n > 0 keys. The index is time x 10 truncated; a
// time too large for that (or NaN) holds the last key like any later time.
KeyPosition locate(std::uint32_t n, float time) {
    // Example with 5 keys: time 0.25 gives scaled 2.5, index 2 and fraction 0.5, a blend of keys 2
    // and 3.
    const double scaled = static_cast<double>(time) * keysPerSecond;
    // The bound keeps the int64 cast in range; NaN fails the comparison and so lands here too.
    if (!(scaled < 9.0e18)) {
        return {n - 1, 0.0f};
    }
    const auto index = static_cast<std::uint32_t>(static_cast<std::int64_t>(scaled));
    // Blending needs key index + 1, so index + 2 must not pass n; the sum is taken in 64 bits so
    // it cannot wrap. With 3 keys, time 0.25 gives index 2, and 4 > 3 holds the last key.
    if (std::uint64_t{index} + 2 > n) {
        return {n - 1, 0.0f};
    }
    // scaled - index is the part past the key, in [0, 1).
    return {index, static_cast<float>(scaled - index)};
}

} // namespace

D3DXVECTOR3 sampleVector(const VectorKeys& keys, float time) {
    if (keys.count == 0 || time < 0.0f) {
        return {0.0f, 0.0f, 0.0f};
    }
    const KeyPosition at = locate(keys.count, time);
    // The last key is returned as stored, since there is no next key to blend with.
    if (at.index == keys.count - 1) {
        return keys.keys[at.index];
    }
    D3DXVECTOR3 result;
    D3DXVec3Lerp(&result, &keys.keys[at.index], &keys.keys[at.index + 1], at.fraction);
    return result;
}

D3DXQUATERNION sampleRotation(const RotationKeys& keys, float time) {
    if (keys.count == 0) {
        return {0.0f, 0.0f, 0.0f, 0.0f};
    }
    if (time < 0.0f) {
        return keys.keys[0];
    }
    const KeyPosition at = locate(keys.count, time);
    if (at.index == keys.count - 1) {
        return keys.keys[at.index];
    }
    D3DXQUATERNION result;
    D3DXQuaternionSlerp(&result, &keys.keys[at.index], &keys.keys[at.index + 1], at.fraction);
    return result;
}

D3DXMATRIX Mesh::animationMatrix(float time) const {
    D3DXMATRIX result;
    if (positionKeys.count == 0 && rotationKeys.count == 0 && scaleKeys.count == 0) {
        // Identity only when all three arrays are empty; any keys at all make every sample take
        // part.
        return *D3DXMatrixIdentity(&result);
    }
    const D3DXVECTOR3 position = sampleVector(positionKeys, time);
    const D3DXQUATERNION rotation = sampleRotation(rotationKeys, time);
    const D3DXVECTOR3 scale = sampleVector(scaleKeys, time);
    D3DXMATRIX translation, turn, scaling;
    D3DXMatrixTranslation(&translation, position.x, position.y, position.z);
    D3DXMatrixRotationQuaternion(&turn, &rotation);
    D3DXMatrixScaling(&scaling, scale.x, scale.y, scale.z);
    // D3DX matrices act on row vectors, so the left factor applies first: scale, then rotation,
    // then translation.
    D3DXMatrixMultiply(&result, &scaling, &turn);
    D3DXMatrixMultiply(&result, &result, &translation);
    return result;
}
