/*
 * Builds blur chains from shared render textures. Each chain sets opaque flat states, then runs
 * one or two Gaussian or edge-filter passes into intermediate targets. It ends with a pass of the
 * "Blur" effect that combines two textures, drawn either to the screen or into a render texture.
 * halfTarget2, quarterTarget and secondTarget are shared, so each chain overwrites what another
 * left in them. blurChain5 depends on blurChain3 leaving halfTarget2 filled.
 */
#include "post/blur_chains.h"

#include "geometry/grid.h"
#include "gfx/display.h"
#include "gfx/render_state.h"
#include "post/filters.h"
#include "post/render_texture.h"
#include "resources/effect_stack.h"
#include "resources/transform.h"

namespace {

// Blending off, no culling, no depth test: each pass writes every pixel unchanged.
void opaqueFlatStates() {
    setBlend(false, D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    setCullAndDepth(D3DCULL_NONE, false);
}

// X <- filter(...): one off-screen step that fills the whole render texture.
template <class Step> void into(RenderTexture& target, Step step) {
    target.begin();
    step();
    target.end();
}

// With toScreen it opens, clears and ends a whole scene and draws renderQuad. Otherwise it draws
// screenQuad, into `target` when one is given. Without a "Blur" effect nothing is drawn, but the
// scene is still cleared and ended.
void finalPass(unsigned pass, IDirect3DTexture9* tex0, IDirect3DTexture9* tex1, float radius,
               bool toScreen, RenderTexture* target = nullptr) {
    if (toScreen) {
        device->BeginScene();
        device->Clear(0, NULL, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
        opaqueFlatStates();
    }
    if (target) {
        target->begin();
    }
    filterEffects.select("Blur");
    if (ID3DXEffect* effect = filterEffects.current()) {
        D3DXMATRIX projection = orthoMatrix(static_cast<float>(displaySettings.screenWidth),
                                            static_cast<float>(displaySettings.screenHeight));
        effect->SetMatrix("matProjection", &projection);
        effect->SetTexture("tex0", tex0);
        effect->SetTexture("tex1", tex1);
        effect->SetFloat("radius", radius);
        filterEffects.begin(pass);
        (toScreen ? renderQuad : screenQuad).draw();
        filterEffects.end();
    }
    if (target) {
        target->end();
    }
    if (toScreen) {
        endScreenFrame();
    }
}

} // namespace

void blurChain3(float radius, bool toScreen, IDirect3DTexture9* source, RenderTexture* target) {
    opaqueFlatStates();
    // The Gaussian passes read mainTarget; `source` enters only in the final pass as tex0.
    into(halfTarget2, [] { gaussianFilter(2.0f, false, mainTarget.texture); });
    into(halfTarget1, [] { gaussianFilter(2.0f, false, halfTarget2.texture); });
    finalPass(0, source, halfTarget1.texture, radius, toScreen, target);
}

void blurChain4(float radius, bool toScreen, IDirect3DTexture9* source) {
    opaqueFlatStates();
    into(halfTarget2, [] { gaussianFilter(3.0f, false, mainTarget.texture); });
    into(quarterTarget, [] { gaussianFilter(2.0f, false, halfTarget2.texture); });
    finalPass(1, source, quarterTarget.texture, radius, toScreen);
}

void blurChain5(float radius, float finalRadius, bool toScreen, IDirect3DTexture9* source) {
    opaqueFlatStates();
    // Leaves its result in secondTarget and halfTarget2 holding its first Gaussian pass, which the
    // next step blurs again at `radius`.
    blurChain3(radius, false, source, &secondTarget);
    into(quarterTarget, [radius] { gaussianFilter(radius, false, halfTarget2.texture); });
    finalPass(2, secondTarget.texture, quarterTarget.texture, finalRadius, toScreen);
}

void blurChain6(float amount, bool toScreen, IDirect3DTexture9* source) {
    opaqueFlatStates();
    // `amount` serves as edge strength, Gaussian radius and final radius alike.
    into(secondTarget, [amount, source] { edgeFilter(amount, false, source); });
    into(quarterTarget, [amount] { gaussianFilter(amount, false, secondTarget.texture); });
    finalPass(2, secondTarget.texture, quarterTarget.texture, amount, toScreen);
}
