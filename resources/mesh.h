// Geometry records: what a .mesh file holds (triangle indices, interleaved
// vertices laid out by an element mask, optional keyframes), how such a file
// is read, checked and written, and the record the show draws from.
#pragma once

#include "d3d9_api.h"
#include "d3dx_math.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The vertex of element mask 0x0007 with stride 32; the only layout that gets
// CPU copies (for deformation) and the one the generated grids use.
struct MeshVertex {
    D3DXVECTOR3 position;
    D3DXVECTOR3 normal;
    float u, v;
};
static_assert(sizeof(MeshVertex) == 32);

struct VectorKeys {
    std::uint32_t count = 0;
    D3DXVECTOR3* keys = nullptr; // count entries, owned
};

struct RotationKeys {
    std::uint32_t count = 0;
    D3DXQUATERNION* keys = nullptr; // count quaternions (x, y, z, w), owned
};

// ---- The file, without a device ----

constexpr std::size_t meshHeaderSize = 86;
// Ignored byte, three ignored words and the shared key count K.
constexpr std::size_t meshAnimationHeaderSize = 17;

// Everything a .mesh file holds, in file order (the ignored fields aside).
struct MeshFileContents {
    std::uint32_t faceCount = 0;
    std::uint32_t vertexCount = 0;
    std::uint32_t vertexStride = 0;
    std::uint16_t vertexFormat = 0;
    std::vector<std::uint16_t> indices; // 3 per face
    std::vector<std::uint8_t> vertices; // vertexStride bytes per vertex
    std::uint32_t sharedKeyCount = 0;   // K as stored: 0 means each array has its own count
    std::vector<D3DXVECTOR3> positionKeys;
    std::vector<D3DXQUATERNION> rotationKeys;
    std::vector<D3DXVECTOR3> scaleKeys;
};

// Floats per vertex that the mask's elements take (bits 10-15 take none).
std::uint32_t maskFloatCount(std::uint16_t vertexFormat);

// The declaration elements of bits 0-9 of the mask, without the end marker.
std::vector<D3DVERTEXELEMENT9> maskElements(std::uint16_t vertexFormat);

// Reads and checks a whole file image. Returns an empty string when the file
// is sound, else what is wrong with it in a few words. The header fields are
// stored as soon as they are read, so a caller can show them even for a bad
// file; every array is sized only after the bytes it needs are known to be
// there, and every index is checked against the vertex count.
std::string parseMeshFile(std::span<const std::uint8_t> file, MeshFileContents& contents);

// The bytes of a .mesh file. The keys are written with a shared count when
// the three arrays are equally long and not empty, else each with its own
// count. Ignored fields are written as zeros.
std::vector<std::uint8_t> encodeMeshFile(const MeshFileContents& contents);
bool writeMeshFile(const char* path, const MeshFileContents& contents);

// ---- The record ----

struct Mesh {
    VectorKeys positionKeys;
    VectorKeys scaleKeys;
    RotationKeys rotationKeys;
    MeshVertex* workVertices = nullptr; // uploaded by uploadAndDraw, written by deformations
    MeshVertex* restVertices = nullptr; // as loaded, read by deformations
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    IDirect3DIndexBuffer9* indexBuffer = nullptr;
    IDirect3DVertexDeclaration9* vertexDeclaration = nullptr;
    std::uint32_t vertexCount = 0;
    std::uint32_t vertexStride = 0;
    std::uint32_t faceCount = 0;
    std::uint16_t* indices = nullptr; // 3 per face, kept after upload

    Mesh() = default;
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;
    ~Mesh();

    // Fills the record from a file on the global device. A file that cannot
    // be opened, or that fails parseMeshFile, is reported in one message box
    // and leaves the record empty. A buffer the device refuses (the index
    // buffer of a file without triangles among them) is reported with the
    // path and leaves the counts and the declaration, but no buffers, CPU
    // copies or keys.
    void loadMeshFile(const char* path);
    bool buildVertexDeclaration(std::uint16_t vertexFormat);

    // Both draw nothing (no device call at all) unless the record has its
    // buffers, its declaration and at least one triangle.
    void draw();
    // Copies workVertices into the vertex buffer first; a record without CPU
    // copies (stride other than 32) is drawn as it stands.
    void uploadAndDraw();

    void release();
    void freeKeys();

    // The keyframe transform at `time` (scale, then rotation, then
    // translation); identity when the record has no keys.
    D3DXMATRIX animationMatrix(float time) const;

    bool drawable() const {
        return vertexBuffer && indexBuffer && vertexDeclaration && faceCount > 0;
    }
};
