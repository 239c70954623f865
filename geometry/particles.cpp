/*
 * Keeps a CPU array of particles and, on each draw, expands every particle into the four corner
 * vertices of a quad in a dynamic vertex buffer. A fixed index buffer filled once by Init draws
 * those quads. Init releases any earlier build, creates the vertex buffer, declaration and index
 * buffer, writes the indices, allocates the particles at the origin and uploads them. Draw uploads
 * again before each draw, so changes made to items between frames are drawn. Release returns the
 * device objects and the array and zeroes count; the destructor calls it.
 */
#include "geometry/particles.h"

#include "gfx/display.h"
#include "resources/error_report.h"
#include "win32.h"

#include <cstring>
#include <vector>

PointSprites particles;

namespace {

// The corner offset travels in the texture-coordinate slot and the particle's attributes in the
// normal slot, after the three-float centre.
constexpr D3DVERTEXELEMENT9 spriteElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    {0, 20, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    D3DDECL_END(),
};

// Each particle is a quad of four corners drawn as two triangles, so it takes six indices.
constexpr UINT verticesPerParticle = 4;
constexpr UINT indicesPerParticle = 6;

} // namespace

PointSprites::~PointSprites() {
    Release();
}

void PointSprites::Init(std::uint32_t newCount) {
    // Built twice, the instance gives up its old objects rather than leaking.
    Release();
    // Four vertices per particle must stay within 16-bit index range. The 16384 particles named in
    // the message use vertices 0 to 65535.
    if (newCount == 0 || newCount > maxCount) {
        MessageBoxA(NULL, "Particle count must be 1 to 16384", "PointSprites Init", MB_OK);
        return;
    }
    count = newCount;

    HRESULT result = device->CreateVertexBuffer(
        count * verticesPerParticle * sizeof(SpriteVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
        D3DFVF_XYZ | D3DFVF_PSIZE, D3DPOOL_DEFAULT, &vertexBuffer, NULL);
    if (FAILED(result)) {
        vertexBuffer = nullptr;
        // Each failure from here on sets count to 0, so an Init that fails leaves a zero count.
        count = 0;
        MessageBoxA(NULL, "CreateVertexBuffer", "PointSprites Init", MB_OK);
        return;
    }
    result = device->CreateVertexDeclaration(spriteElements, &vertexDeclaration);
    if (FAILED(result)) {
        vertexDeclaration = nullptr;
        count = 0;
        reportD3DError(result, "VertexDecl", "PointSprites Init");
        return;
    }
    result = device->CreateIndexBuffer(count * indicesPerParticle * sizeof(std::uint16_t),
                                       D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                       &indexBuffer, NULL);
    if (FAILED(result)) {
        indexBuffer = nullptr;
        count = 0;
        reportD3DError(result, "CreateIndexBuffer", "PointSprites Init");
        return;
    }

    // Triangles (corner 2, 0, 1) and (corner 3, 2, 1) of every particle.
    std::vector<std::uint16_t> indices(std::size_t{count} * indicesPerParticle);
    for (std::uint32_t p = 0; p < count; ++p) {
        // For example, particle 2 has b = 8, giving triangles (10, 8, 9) and (11, 10, 9).
        const auto b = static_cast<std::uint16_t>(p * verticesPerParticle);
        std::uint16_t* out = &indices[std::size_t{p} * indicesPerParticle];
        out[0] = static_cast<std::uint16_t>(b + 2);
        out[1] = b;
        out[2] = static_cast<std::uint16_t>(b + 1);
        out[3] = static_cast<std::uint16_t>(b + 3);
        out[4] = static_cast<std::uint16_t>(b + 2);
        out[5] = static_cast<std::uint16_t>(b + 1);
    }
    void* data = nullptr;
    if (FAILED(indexBuffer->Lock(0, 0, &data, 0))) {
        // Unfilled indices would draw whatever the buffer holds: the
        // instance stays unbuilt, as after a refused creation.
        count = 0;
        MessageBoxA(NULL, "IndexBuffer->Lock", "PointSprites Init", MB_OK);
        return;
    }
    std::memcpy(data, indices.data(), indices.size() * sizeof(std::uint16_t));
    indexBuffer->Unlock();

    // Particles start at the origin with zero attributes until the caller moves them.
    items = new Particle[count];
    for (std::uint32_t p = 0; p < count; ++p) {
        items[p].position = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        items[p].attributes = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    }

    // The corner offsets of plus or minus 0.5 in u and v form a unit square around the centre.
    // They are listed in the corner order the indices expect, with corner 3 at (-0.5, -0.5).
    const float offsets[4][2] = {{0.5f, 0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}, {-0.5f, -0.5f}};
    for (int c = 0; c < 4; ++c) {
        corners[c].centre = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        corners[c].cornerU = offsets[c][0];
        corners[c].cornerV = offsets[c][1];
    }

    Upload();
}

void PointSprites::Upload() {
    if (!vertexBuffer || !items) {
        return;
    }
    void* data = nullptr;
    // A refused lock keeps last frame's particles; the draw still goes on.
    if (FAILED(vertexBuffer->Lock(0, 0, &data, D3DLOCK_DISCARD)) || !data) {
        return;
    }
    // Because the lock discards, the buffer's old contents are not kept, so all four vertices of
    // every particle are rewritten below.
    auto* out = static_cast<SpriteVertex*>(data);
    for (std::uint32_t p = 0; p < count; ++p) {
        const Particle& particle = items[p];
        // corners acts as a template: only centre and attributes change per particle, while the
        // offsets set in Init remain. The four corners are then copied as one block.
        for (SpriteVertex& corner : corners) {
            corner.centre = particle.position;
            corner.attributes = particle.attributes;
        }
        std::memcpy(out, corners, sizeof(corners));
        out += verticesPerParticle;
    }
    vertexBuffer->Unlock();
}

void PointSprites::Draw() {
    // An instance whose Init failed has no particle array and draws nothing.
    if (!drawable() || !indexBuffer || !vertexDeclaration) {
        return;
    }
    Upload();
    device->SetStreamSource(0, vertexBuffer, 0, sizeof(SpriteVertex));
    device->SetVertexDeclaration(vertexDeclaration);
    device->SetIndices(indexBuffer);
    // The draw covers 4 x count vertices from vertex 0, drawn as 2 x count triangles.
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, verticesPerParticle * count, 0,
                                 2 * count);
}

void PointSprites::Release() {
    if (vertexBuffer) {
        vertexBuffer->Release();
        vertexBuffer = nullptr;
    }
    if (vertexDeclaration) {
        vertexDeclaration->Release();
        vertexDeclaration = nullptr;
    }
    if (indexBuffer) {
        indexBuffer->Release();
        indexBuffer = nullptr;
    }
    // delete[] on a null pointer does nothing, so Release is harmless on an unbuilt instance or
    // when called twice.
    delete[] items;
    items = nullptr;
    count = 0;
}
