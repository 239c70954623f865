// Calls Direct3D 9 refuses (or that would reach past what a resource holds),
// as tables both device implementations (OpenGL and recording) are run
// against, so that they accept and refuse alike.
#pragma once

#include "d3d9_api.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <ostream>
#include <vector>

namespace d3d9_cases {

// The surfaces the cases name, made on whichever device is under test.
// Everything is 16 x 16 except the back buffer.
class Surfaces {
  public:
    // Each enumerator indexes surfaces_. None is slot 0, which create never fills, so at(None)
    // yields nullptr; the Null* stretch cases and the clears without depth rely on that.
    enum Which {
        None,
        BackBuffer,
        Target,       // a render-target surface
        TargetLevel,  // level 0 of a render-target texture
        PlainLevel,   // level 0 of an ordinary (managed) texture
        Multisampled, // a render-target surface with 4 samples (every GL 3.3 driver has 4)
        Depth,        // D24S8
        DepthNoStencil,
    };

    // Fills every slot but None. The two level surfaces come from textures created just before
    // them and kept in their own members. The back buffer is the device's current render target 0,
    // fetched with a reference that release gives back.
    void create(IDirect3DDevice9* device) {
        ASSERT_EQ(device->GetRenderTarget(0, &at(BackBuffer)), D3D_OK);
        ASSERT_EQ(device->CreateRenderTarget(16, 16, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                             &at(Target), nullptr),
                  D3D_OK);
        // A render-target texture is made in D3DPOOL_DEFAULT; the one below is an ordinary managed
        // texture, the kind the plain-texture stretch cases expect refused.
        ASSERT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8,
                                        D3DPOOL_DEFAULT, &targetTexture_, nullptr),
                  D3D_OK);
        ASSERT_EQ(targetTexture_->GetSurfaceLevel(0, &at(TargetLevel)), D3D_OK);
        ASSERT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                        &plainTexture_, nullptr),
                  D3D_OK);
        ASSERT_EQ(plainTexture_->GetSurfaceLevel(0, &at(PlainLevel)), D3D_OK);
        ASSERT_EQ(device->CreateRenderTarget(16, 16, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_4_SAMPLES, 0,
                                             FALSE, &at(Multisampled), nullptr),
                  D3D_OK);
        ASSERT_EQ(device->CreateDepthStencilSurface(16, 16, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0,
                                                    TRUE, &at(Depth), nullptr),
                  D3D_OK);
        // D24X8 has no stencil bits, which StencilWithoutStencilBits and DepthWithoutStencilBits
        // need.
        ASSERT_EQ(device->CreateDepthStencilSurface(16, 16, D3DFMT_D24X8, D3DMULTISAMPLE_NONE, 0,
                                                    TRUE, &at(DepthNoStencil), nullptr),
                  D3D_OK);
    }

    // Releases and nulls every slot and both textures; a slot left null by a partial create is
    // skipped, and a second call does nothing.
    void release() {
        for (IDirect3DSurface9*& surface : surfaces_) {
            if (surface) {
                surface->Release();
                surface = nullptr;
            }
        }
        for (IDirect3DTexture9** texture : {&targetTexture_, &plainTexture_}) {
            if (*texture) {
                (*texture)->Release();
                *texture = nullptr;
            }
        }
    }

    // Returns the slot itself, so create can pass &at(...) as the out pointer.
    IDirect3DSurface9*& at(Which which) { return surfaces_[which]; }

  private:
    // DepthNoStencil + 1 is 8 slots, one per Which including None, all starting null.
    IDirect3DSurface9* surfaces_[DepthNoStencil + 1] = {};
    IDirect3DTexture9* targetTexture_ = nullptr;
    IDirect3DTexture9* plainTexture_ = nullptr;
};

// An empty rectangle optional stands for the whole surface: stretch passes nullptr for it.
struct StretchCase {
    const char* name;
    Surfaces::Which from;
    std::optional<RECT> fromRect;
    Surfaces::Which to;
    std::optional<RECT> toRect;
    D3DTEXTUREFILTERTYPE filter;
    HRESULT expected;
};

inline std::ostream& operator<<(std::ostream& out, const StretchCase& c) {
    return out << c.name;
}

// Direct3D 9 copies between render targets only (a texture level counts
// when its texture is a render target; reading from other textures needs a
// capability the adapters do not report), never into a multisampled
// surface or within one surface, and filters with none, point or linear.
inline std::vector<StretchCase> stretchCases() {
    using S = Surfaces;
    // The top-left 8 x 8 of a 16 x 16 surface: LinearFilter stretches it up to the whole level,
    // and IntoTheBackBuffer copies the whole 16 x 16 target down into it.
    const RECT quarter{0, 0, 8, 8};
    // Among the refusals: SameSurface, although its two rectangles do not overlap;
    // SourceRectOutside, whose right and bottom of 24 pass the 16 x 16 source;
    // DestinationRectOutside, whose left is -1; and EmptyRect, whose left and right are both 4, a
    // width of 0.
    return {
        {"TargetToLevel", S::Target, {}, S::TargetLevel, {}, D3DTEXF_NONE, D3D_OK},
        {"PointFilter", S::Target, {}, S::TargetLevel, {}, D3DTEXF_POINT, D3D_OK},
        {"LinearFilter", S::Target, quarter, S::TargetLevel, {}, D3DTEXF_LINEAR, D3D_OK},
        {"Resolve", S::Multisampled, {}, S::TargetLevel, {}, D3DTEXF_NONE, D3D_OK},
        {"IntoTheBackBuffer", S::Target, {}, S::BackBuffer, quarter, D3DTEXF_NONE, D3D_OK},
        {"AnisotropicFilter",
         S::Target,
         {},
         S::TargetLevel,
         {},
         D3DTEXF_ANISOTROPIC,
         D3DERR_INVALIDCALL},
        {"PyramidalFilter",
         S::Target,
         {},
         S::TargetLevel,
         {},
         D3DTEXF_PYRAMIDALQUAD,
         D3DERR_INVALIDCALL},
        {"GaussianFilter",
         S::Target,
         {},
         S::TargetLevel,
         {},
         D3DTEXF_GAUSSIANQUAD,
         D3DERR_INVALIDCALL},
        {"UnknownFilter",
         S::Target,
         {},
         S::TargetLevel,
         {},
         static_cast<D3DTEXTUREFILTERTYPE>(99),
         D3DERR_INVALIDCALL},
        {"IntoAPlainTexture", S::Target, {}, S::PlainLevel, {}, D3DTEXF_NONE, D3DERR_INVALIDCALL},
        {"FromAPlainTexture",
         S::PlainLevel,
         {},
         S::TargetLevel,
         {},
         D3DTEXF_NONE,
         D3DERR_INVALIDCALL},
        {"IntoMultisampled", S::Target, {}, S::Multisampled, {}, D3DTEXF_NONE, D3DERR_INVALIDCALL},
        {"IntoDepth", S::Target, {}, S::Depth, {}, D3DTEXF_NONE, D3DERR_INVALIDCALL},
        {"FromDepth", S::Depth, {}, S::Target, {}, D3DTEXF_NONE, D3DERR_INVALIDCALL},
        {"SameSurface", S::Target, RECT{0, 0, 4, 4}, S::Target, RECT{8, 8, 12, 12}, D3DTEXF_NONE,
         D3DERR_INVALIDCALL},
        {"NullSource", S::None, {}, S::Target, {}, D3DTEXF_NONE, D3DERR_INVALIDCALL},
        {"NullDestination", S::Target, {}, S::None, {}, D3DTEXF_NONE, D3DERR_INVALIDCALL},
        {"SourceRectOutside",
         S::Target,
         RECT{8, 8, 24, 24},
         S::TargetLevel,
         {},
         D3DTEXF_NONE,
         D3DERR_INVALIDCALL},
        {"DestinationRectOutside",
         S::Target,
         {},
         S::TargetLevel,
         RECT{-1, 0, 8, 8},
         D3DTEXF_NONE,
         D3DERR_INVALIDCALL},
        {"EmptyRect",
         S::Target,
         RECT{4, 4, 4, 8},
         S::TargetLevel,
         {},
         D3DTEXF_NONE,
         D3DERR_INVALIDCALL},
    };
}

// Turns each optional rectangle into a pointer or nullptr, and a None surface into nullptr, before
// the one StretchRect call.
inline HRESULT stretch(IDirect3DDevice9* device, Surfaces& surfaces, const StretchCase& c) {
    const RECT* fromRect = c.fromRect ? &*c.fromRect : nullptr;
    const RECT* toRect = c.toRect ? &*c.toRect : nullptr;
    return device->StretchRect(surfaces.at(c.from), fromRect, surfaces.at(c.to), toRect, c.filter);
}

// count and withRects are separate so that a count without a list, and a list with a count of 0,
// can both be expressed.
struct ClearCase {
    const char* name;
    DWORD count;
    bool withRects;
    DWORD flags;
    float z;
    Surfaces::Which depth; // bound before the clear; the target is Surfaces::Target
    HRESULT expected;
};

inline std::ostream& operator<<(std::ostream& out, const ClearCase& c) {
    return out << c.name;
}

// Direct3D 9's Clear takes a count with a rectangle list, or 0 with none:
// a list with a count of 0 is refused (it does not clear the whole target).
inline std::vector<ClearCase> clearCases() {
    using S = Surfaces;
    constexpr DWORD all = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL;
    // Rectangles clears with count 2, both rectangles from clear and a z of 0.0, the lower end of
    // the accepted range; DepthAboveOne (1.5) and DepthBelowZero (-0.5) fall outside 0 to 1.
    return {
        {"Whole", 0, false, all, 1.0f, S::Depth, D3D_OK},
        {"Rectangles", 2, true, all, 0.0f, S::Depth, D3D_OK},
        {"ColourOnlyWithoutDepth", 0, false, D3DCLEAR_TARGET, 1.0f, S::None, D3D_OK},
        {"DepthWithoutStencilBits", 0, false, D3DCLEAR_ZBUFFER, 1.0f, S::DepthNoStencil, D3D_OK},
        {"RectanglesWithCountZero", 0, true, D3DCLEAR_TARGET, 1.0f, S::Depth, D3DERR_INVALIDCALL},
        {"CountWithoutRectangles", 1, false, D3DCLEAR_TARGET, 1.0f, S::Depth, D3DERR_INVALIDCALL},
        {"NoFlags", 0, false, 0, 1.0f, S::Depth, D3DERR_INVALIDCALL},
        {"DepthWithoutDepthSurface", 0, false, D3DCLEAR_ZBUFFER, 1.0f, S::None, D3DERR_INVALIDCALL},
        {"StencilWithoutStencilBits", 0, false, D3DCLEAR_STENCIL, 1.0f, S::DepthNoStencil,
         D3DERR_INVALIDCALL},
        {"DepthAboveOne", 0, false, D3DCLEAR_ZBUFFER, 1.5f, S::Depth, D3DERR_INVALIDCALL},
        {"DepthBelowZero", 0, false, D3DCLEAR_ZBUFFER, -0.5f, S::Depth, D3DERR_INVALIDCALL},
    };
}

// Binds Surfaces::Target and the case's depth surface, then clears.
inline HRESULT clear(IDirect3DDevice9* device, Surfaces& surfaces, const ClearCase& c) {
    // EXPECT rather than ASSERT, so a binding failure is reported and the clear still runs. For
    // None the depth surface is unbound, as at(None) is null.
    EXPECT_EQ(device->SetRenderTarget(0, surfaces.at(Surfaces::Target)), D3D_OK);
    EXPECT_EQ(device->SetDepthStencilSurface(surfaces.at(c.depth)), D3D_OK);
    // D3DRECT is x1, y1, x2, y2: a 4 x 4 square at the corner and the 8 x 8 bottom-right quarter,
    // both inside the 16 x 16 target.
    const D3DRECT rects[2] = {{0, 0, 4, 4}, {8, 8, 16, 16}};
    // The colour 0xFF102030 and stencil 0 are the same for every case; only the count, list, flags
    // and z vary.
    return device->Clear(c.count, c.withRects ? rects : nullptr, c.flags, 0xFF102030, c.z, 0);
}

enum class Creation { Texture, RenderTarget, DepthStencil };

struct CreationCase {
    const char* name;
    Creation what;
    UINT width, height;
    HRESULT expected;
};

inline std::ostream& operator<<(std::ostream& out, const CreationCase& c) {
    return out << c.name;
}

// Sides run from 1 to the largest texture side the adapters report.
inline std::vector<CreationCase> creationCases() {
    // Each kind is tried at the largest side, which must succeed, and at one more, which must
    // fail; the 0x80000000 and 0xFFFFFFFF sides and a width of 0 must fail too. Where one side is
    // max, the other is 1.
    constexpr UINT max = d3d9::maxTextureDimension;
    return {
        {"TextureOfTheLargestSide", Creation::Texture, max, 1, D3D_OK},
        {"TextureTooWide", Creation::Texture, max + 1, 1, D3DERR_INVALIDCALL},
        {"TextureTooTall", Creation::Texture, 1, max + 1, D3DERR_INVALIDCALL},
        {"TextureOf2GiBSide", Creation::Texture, 0x80000000u, 1, D3DERR_INVALIDCALL},
        {"TextureOfNoWidth", Creation::Texture, 0, 1, D3DERR_INVALIDCALL},
        {"RenderTargetOfTheLargestSide", Creation::RenderTarget, 1, max, D3D_OK},
        {"RenderTargetTooWide", Creation::RenderTarget, max + 1, 1, D3DERR_INVALIDCALL},
        {"RenderTargetOf4GiBSide", Creation::RenderTarget, 1, 0xFFFFFFFFu, D3DERR_INVALIDCALL},
        {"DepthOfTheLargestSide", Creation::DepthStencil, max, 1, D3D_OK},
        {"DepthTooTall", Creation::DepthStencil, 1, max + 1, D3DERR_INVALIDCALL},
    };
}

// Makes one object of the case's kind, then releases it, so cases leave nothing behind. A Levels
// of 0 asks CreateTexture for the full mipmap chain.
inline HRESULT create(IDirect3DDevice9* device, const CreationCase& c) {
    IUnknown* made = nullptr;
    HRESULT result = E_FAIL;
    switch (c.what) {
    case Creation::Texture: {
        IDirect3DTexture9* texture = nullptr;
        result = device->CreateTexture(c.width, c.height, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                       &texture, nullptr);
        made = texture;
        break;
    }
    case Creation::RenderTarget: {
        IDirect3DSurface9* surface = nullptr;
        result = device->CreateRenderTarget(c.width, c.height, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE,
                                            0, FALSE, &surface, nullptr);
        made = surface;
        break;
    }
    case Creation::DepthStencil: {
        IDirect3DSurface9* surface = nullptr;
        result = device->CreateDepthStencilSurface(c.width, c.height, D3DFMT_D24S8,
                                                   D3DMULTISAMPLE_NONE, 0, TRUE, &surface, nullptr);
        made = surface;
        break;
    }
    }
    // An object must come back exactly when the call succeeds: a refusal must leave the out
    // pointer null.
    EXPECT_EQ(made != nullptr, SUCCEEDED(result));
    if (made) {
        made->Release();
    }
    return result;
}

// Four vertices of 20 bytes and six 16-bit indices, bound for drawing.
class DrawSetup {
  public:
    // Vertices are 20 bytes apart, but the declaration reads only a 12-byte FLOAT3 position at
    // offset 0. The index buffer holds 6 x 2 = 12 bytes of 16-bit indices, the count the draw
    // cases measure against.
    void create(IDirect3DDevice9* device) {
        ASSERT_EQ(device->CreateVertexBuffer(4 * 20, 0, 0, D3DPOOL_MANAGED, &vertices_, nullptr),
                  D3D_OK);
        ASSERT_EQ(device->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices_,
                                            nullptr),
                  D3D_OK);
        const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            D3DDECL_END()};
        ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration_), D3D_OK);
        ASSERT_EQ(device->SetStreamSource(0, vertices_, 0, 20), D3D_OK);
        ASSERT_EQ(device->SetIndices(indices_), D3D_OK);
        ASSERT_EQ(device->SetVertexDeclaration(declaration_), D3D_OK);
    }

    // Unbinds stream 0, the indices and the declaration, then releases the three objects; any
    // still null from a create that stopped early is skipped.
    void release(IDirect3DDevice9* device) {
        device->SetStreamSource(0, nullptr, 0, 0);
        device->SetIndices(nullptr);
        device->SetVertexDeclaration(nullptr);
        for (IUnknown* object :
             std::initializer_list<IUnknown*>{vertices_, indices_, declaration_}) {
            if (object) {
                object->Release();
            }
        }
    }

  private:
    IDirect3DVertexBuffer9* vertices_ = nullptr;
    IDirect3DIndexBuffer9* indices_ = nullptr;
    IDirect3DVertexDeclaration9* declaration_ = nullptr;
};

struct DrawCase {
    const char* name;
    D3DPRIMITIVETYPE type;
    UINT startIndex, primitiveCount;
    HRESULT expected;
};

inline std::ostream& operator<<(std::ostream& out, const DrawCase& c) {
    return out << c.name;
}

// The indices a draw reads lie inside the index buffer, counted without
// wrapping around.
inline std::vector<DrawCase> drawCases() {
    // A list reads 3 indices per primitive and a strip primitiveCount + 2, from startIndex on,
    // against 6 indices. LastTriangle reads indices 3 to 5, StripOfFour reads 2 to 5, and
    // PastTheIndices would read 4 to 6. For StartWrapping, 0xFFFFFFFF + 3 is 2 in 32 bits.
    return {
        {"TwoTriangles", D3DPT_TRIANGLELIST, 0, 2, D3D_OK},
        {"LastTriangle", D3DPT_TRIANGLELIST, 3, 1, D3D_OK},
        {"StripOfFour", D3DPT_TRIANGLESTRIP, 2, 2, D3D_OK},
        {"NoPrimitives", D3DPT_TRIANGLELIST, 0, 0, D3DERR_INVALIDCALL},
        {"PastTheIndices", D3DPT_TRIANGLELIST, 4, 1, D3DERR_INVALIDCALL},
        // 3 x 0x55555556 is 2 in 32 bits.
        {"TriangleCountWrapping", D3DPT_TRIANGLELIST, 0, 0x55555556u, D3DERR_INVALIDCALL},
        // 0xFFFFFFFF + 2 is 1 in 32 bits.
        {"StripCountWrapping", D3DPT_TRIANGLESTRIP, 0, 0xFFFFFFFFu, D3DERR_INVALIDCALL},
        {"StartWrapping", D3DPT_TRIANGLELIST, 0xFFFFFFFFu, 1, D3DERR_INVALIDCALL},
    };
}

// Base and minimum vertex index 0 and NumVertices 4, the four vertices DrawSetup binds.
inline HRESULT draw(IDirect3DDevice9* device, const DrawCase& c) {
    return device->DrawIndexedPrimitive(c.type, 0, 0, 4, c.startIndex, c.primitiveCount);
}

} // namespace d3d9_cases
