// Point sprites as ordinary indexed triangles: every particle becomes four
// vertices sharing its centre and attributes, differing only in a +-0.5
// corner offset that the drawing effect's vertex shader opens into a quad.
// The system has no behaviour of its own: the scene writes every particle
// each frame and then calls Draw.
#pragma once

#include "d3d9_api.h"
#include "d3dx_math.h"

#include <cstdint>

struct Particle {
    D3DXVECTOR3 position;   // centre in world space
    D3DXVECTOR3 attributes; // free vector, reaches the shader as NORMAL
};
static_assert(sizeof(Particle) == 24);

struct SpriteVertex {
    D3DXVECTOR3 centre;     // POSITION
    float cornerU, cornerV; // TEXCOORD0, +-0.5
    D3DXVECTOR3 attributes; // NORMAL
};
static_assert(sizeof(SpriteVertex) == 32);

class PointSprites {
  public:
    // 16-bit indices: 4 vertices per particle must stay within 65536.
    static constexpr std::uint32_t maxCount = 16384;

    // Nothing is created here; the global instance exists before main.
    PointSprites() = default;
    PointSprites(const PointSprites&) = delete;
    PointSprites& operator=(const PointSprites&) = delete;
    ~PointSprites();

    // Builds the buffers, declaration, indices and particle array on the
    // global device. A failed creation, a refused lock of the index buffer
    // (or a count of 0 or above maxCount) is reported and leaves the instance
    // without a particle array and with count 0, so a scene looping over
    // count writes nothing and Draw draws nothing; loading goes on.
    void Init(std::uint32_t newCount);
    // Copies all particles into the vertex buffer (one discarding lock).
    void Upload();
    // Upload, then one indexed draw of all particles; the caller has begun
    // an effect pass and set the render states. An unbuilt instance makes no
    // device call.
    void Draw();
    // Releases the vertex buffer, declaration and index buffer, in that
    // order, frees the array and sets count to 0 (also at exit).
    void Release();

    bool drawable() const { return items != nullptr; }

    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    IDirect3DIndexBuffer9* indexBuffer = nullptr;
    IDirect3DVertexDeclaration9* vertexDeclaration = nullptr;
    SpriteVertex corners[4] = {}; // templates: (0.5, 0.5), (0.5, -0.5), (-0.5, 0.5), (-0.5, -0.5)
    std::uint32_t count = 0;
    Particle* items = nullptr; // count particles, written by the scene
};

// The show's particle system, 4000 particles, built by loadResources.
constexpr std::uint32_t particleCount = 4000;
extern PointSprites particles;
