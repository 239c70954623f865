#include "post/filters.h"

#include "geometry/grid.h"
#include "gfx/display.h"
#include "gfx/render_state.h"
#include "post/render_texture.h"
#include "resources/effect_stack.h"
#include "resources/transform.h"

const char* const filterEffectList[] = {
    "DefaultFilters/DefaultFilter.fx",
    "DefaultFilter",
    "DefaultFilters/Guassian.fx",
    "Guassian",
    "DefaultFilters/NearestEdge.fx",
    "NearestEgde",
    "DefaultFilters/BlurFilter.fx",
    "Blur",
    "DefaultFilters/color.fx",
    "color",
    nullptr,
};

namespace {

D3DXMATRIX screenProjection() {
    return orthoMatrix(static_cast<float>(displaySettings.screenWidth),
                       static_cast<float>(displaySettings.screenHeight));
}

// One pass of a filter effect over the picture quad; the setters run only
// when the effect exists, as every user of a missing effect must.
template <class SetParameters>
void filterPass(const char* name, bool toScreen, SetParameters setParameters) {
    filterEffects.select(name);
    if (toScreen) {
        beginScreenFrame();
    }
    if (ID3DXEffect* effect = filterEffects.current()) {
        setParameters(effect);
        filterEffects.begin(0);
        (toScreen ? renderQuad : screenQuad).draw();
        filterEffects.end();
    }
    if (toScreen) {
        endScreenFrame();
    }
}

} // namespace

void loadFilters() {
    fixedSizeTexture.create(1280, 720, D3DFMT_X8R8G8B8);

    generateFilterGrids();

    mainTarget.createRelative(1, 1, true, D3DFMT_X8R8G8B8);
    secondTarget.createRelative(1, 1, true, D3DFMT_X8R8G8B8);
    for (auto& spare : spareTargets) {
        spare.createRelative(0.5f, 0.5f, true, D3DFMT_X8R8G8B8);
    }
    halfTarget1.createRelative(0.5f, 0.5f, true, D3DFMT_X8R8G8B8);
    halfTarget2.createRelative(0.5f, 0.5f, true, D3DFMT_X8R8G8B8);
    quarterTarget.createRelative(0.25f, 0.25f, true, D3DFMT_X8R8G8B8);

    filterEffects.load(filterEffectList);
}

void beginScreenFrame() {
    device->BeginScene();
    device->Clear(0, NULL, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
    setBlend(false, D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    setCullAndDepth(D3DCULL_NONE, false);
}

void endScreenFrame() {
    colorStrip();
    device->EndScene();
}

void defaultFilter(bool toScreen, IDirect3DTexture9* source) {
    filterPass("DefaultFilter", toScreen, [&](ID3DXEffect* effect) {
        D3DXMATRIX projection = screenProjection();
        effect->SetMatrix("matProjection", &projection);
        effect->SetTexture("tex0", source);
    });
}

namespace {

void filterWithStrength(const char* name, const char* strengthName, float strength, bool toScreen,
                        IDirect3DTexture9* source) {
    filterPass(name, toScreen, [&](ID3DXEffect* effect) {
        // Every pass sets its own step so that a frame never depends on the
        // passes of earlier frames. To the screen it is one texel of a
        // full-size render texture; the off-screen steps of the blur chains
        // reach a fixed fraction of the picture, one texel of the 1280 x 720
        // picture the show was made at, so they look alike at every size.
        const float screenTexel[2] = {1.0f / static_cast<float>(displaySettings.renderWidth),
                                      1.0f / static_cast<float>(displaySettings.renderHeight)};
        const float referenceTexel[2] = {1.0f / 1280.0f, 1.0f / 720.0f};
        effect->SetFloatArray("offset", toScreen ? screenTexel : referenceTexel, 2);
        D3DXMATRIX projection = screenProjection();
        effect->SetMatrix("matProjection", &projection);
        effect->SetFloat(strengthName, strength);
        effect->SetTexture("tex0", source);
    });
}

} // namespace

void gaussianFilter(float radius, bool toScreen, IDirect3DTexture9* source) {
    filterWithStrength("Guassian", "radius", radius, toScreen, source);
}

void edgeFilter(float power, bool toScreen, IDirect3DTexture9* source) {
    filterWithStrength("NearestEgde", "power", power, toScreen, source);
}

void colorStrip() {
    filterEffects.select("color");
    ID3DXEffect* effect = filterEffects.current();
    if (!effect) {
        return;
    }
    D3DXMATRIX projection = screenProjection();
    effect->SetMatrix("matProjection", &projection);
    filterEffects.begin(0);
    barStrip.draw();
    filterEffects.end();
}
