// The show's recording device with a depth surface of its own, as start-up
// leaves it, the shipped filter effects, and the clean-up of the render
// textures and quads the filter set-up builds.
#pragma once

#include "geometry/grid.h"
#include "post/filters.h"
#include "post/render_texture.h"
#include "support/show_fixture.h"

#include <filesystem>
#include <string>
#include <vector>

namespace post_test {

using Lines = std::vector<std::string>;

inline Lines& operator+=(Lines& lines, const Lines& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

inline Lines operator+(Lines lines, const Lines& more) {
    lines += more;
    return lines;
}

inline std::vector<RenderTexture*> allTargets() {
    return {&mainTarget,      &secondTarget, &spareTargets[0], &spareTargets[1], &spareTargets[2],
            &spareTargets[3], &halfTarget1,  &halfTarget2,     &quarterTarget};
}

class PostFixture : public show_test::ShowFixture {
  protected:
    void SetUp() override {
        ShowFixture::SetUp();
        ASSERT_EQ(device->CreateDepthStencilSurface(1024, 768, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0,
                                                    TRUE, &screenDepth, NULL),
                  D3D_OK);
        recorder.setName(screenDepth, "screenDepth");
        device->SetDepthStencilSurface(screenDepth);
        recorder.calls.clear();
    }

    void TearDown() override {
        for (RenderTexture* target : allTargets()) {
            target->release();
        }
        for (Mesh* quad : {&renderQuad, &screenQuad, &barStrip, &fixedQuad}) {
            quad->release();
        }
        for (IUnknown** object : {reinterpret_cast<IUnknown**>(&fixedSizeTexture.texture),
                                  reinterpret_cast<IUnknown**>(&fixedSizeTexture.surface),
                                  reinterpret_cast<IUnknown**>(&fixedSizeTexture.depthSurface)}) {
            if (*object) {
                (*object)->Release();
                *object = nullptr;
            }
        }
        screenDepth->Release();
        ShowFixture::TearDown();
    }

    // loadFilters with the effects as they ship, read from the source tree.
    void loadShippedFilters() {
        const auto previous = std::filesystem::current_path();
        std::filesystem::current_path(ZESTRO_SOURCE_DIR "/content/effects");
        loadFilters();
        std::filesystem::current_path(previous);
    }

    std::string name(const IUnknown* object) const { return recorder.nameOf(object); }

    // The four calls of a mesh draw.
    Lines draw(const Mesh& quad) const {
        return {"SetStreamSource(0, " + name(quad.vertexBuffer) + ", 0, 32)",
                "SetVertexDeclaration(" + name(quad.vertexDeclaration) + ")",
                "SetIndices(" + name(quad.indexBuffer) + ")",
                "DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2)"};
    }

    IDirect3DSurface9* screenDepth = nullptr;
};

// The filters loaded as they ship, and the call sequences their steps make.
class FilterFixture : public PostFixture {
  public:
    // orthoMatrix(1024, 768)
    static constexpr const char* projection =
        "{0.001953125, 0, 0, 0, 0, 0.0026041667, 0, 0, 0, 0, 1e-05, 0, 0, 0, -0, 1}";

  protected:
    void SetUp() override {
        PostFixture::SetUp();
        loadShippedFilters();
        ASSERT_EQ(filterEffects.size(), 5u);
        recorder.calls.clear();
        boxes.clear();
    }

  public:
    // Sequences, public for tables of expectations.
    static Lines opaqueFlat() {
        return {"SetRenderState(D3DRS_ALPHABLENDENABLE, 0)",
                "SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE)", "SetRenderState(D3DRS_ZENABLE, 0)"};
    }

    // A scene on the back buffer, cleared to black, flat opaque states.
    static Lines screenStart() {
        return Lines{"BeginScene()", "Clear(0, null, D3DCLEAR_TARGET, 0x00000000, 1, 0)"} +
               opaqueFlat();
    }

    // One pass of `effect` (the recorder names effects after their files)
    // drawing `quad`.
    Lines pass(const std::string& effect, int number, const Mesh& quad) const {
        return Lines{effect + ".GetCurrentTechnique()", effect + ".Begin(0)",
                     effect + ".BeginPass(" + std::to_string(number) + ")"} +
               draw(quad) + Lines{effect + ".EndPass()", effect + ".End()"};
    }

    // The strip, then the end of the back buffer's scene.
    Lines screenEnd() const {
        return Lines{std::string("color.SetMatrix(matProjection, ") + projection + ")"} +
               pass("color", 0, barStrip) + Lines{"EndScene()"};
    }

    // begin ... end of a multisampled render texture of loadFilters.
    Lines bracket(const RenderTexture& target, const Lines& inside) const {
        return Lines{"GetRenderTarget(0)", "GetDepthStencilSurface()",
                     "SetRenderTarget(0, " + name(target.multisampleTarget) + ")",
                     "SetDepthStencilSurface(" + name(target.depthSurface) + ")", "BeginScene()"} +
               inside +
               Lines{"EndScene()",
                     "SetRenderTarget(0, backBuffer)",
                     "SetDepthStencilSurface(screenDepth)",
                     "StretchRect(" + name(target.multisampleTarget) + ", null, " +
                         name(target.surface) + ", null, D3DTEXF_NONE)",
                     "screenDepth.Release()",
                     "backBuffer.Release()"};
    }
};

} // namespace post_test
