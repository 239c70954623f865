/*
 * Draws the two-box stencil composite into secondTarget. When present is set, it then shows that
 * picture on a rippling grid in mainTarget, with an optional logo and picture laid over it. The
 * first pass always runs, so the bump-grid scene calls with present false to get only the
 * composite as a texture. overlayPicture draws one texture through pass 3 of the "texture" effect
 * on the scene quad.
 */
#include "geometry/grid.h"
#include "geometry/noise.h"
#include "gfx/display.h"
#include "gfx/render_state.h"
#include "post/render_texture.h"
#include "resources/effect_stack.h"
#include "resources/mesh_proxy.h"
#include "resources/texture_stack.h"
#include "resources/transform.h"
#include "scenes/scene_steps.h"
#include "scenes/scenes.h"
#include "scenes/stencil_composite.h"

#include <cmath>

namespace {

// One full-screen picture blended over the ripple through its own colour.
void overlayPicture(const char* textureName, float alpha) {
    ID3DXEffect* effect = selectEffect("texture");
    IDirect3DTexture9* picture = textures.find(textureName);
    if (!effect || !picture) {
        return;
    }
    // A fixed 800 x 450 projection, independent of the screen size.
    const D3DXMATRIX projection = orthoMatrix(800, 450);
    effect->SetTexture("tex0", picture);
    effect->SetMatrix("matWorldViewProjection", &projection);
    effect->SetFloat("alpha", alpha);
    sceneEffects.begin(3);
    sceneQuad.draw();
    sceneEffects.end();
}

} // namespace

void drawBoxesScene(float time, float flash, float scaleA, float scaleB, int cameraMode, float fade,
                    float rippleFrequency, float rippleAmplitude, float logoAlpha,
                    float pictureAlpha, bool present) {
    // The up vector of the start-up camera, which the boxes have in the show
    // after the terrain; set here so that no earlier scene can turn them over.
    camera.up = D3DXVECTOR3(0.0f, -1.0f, 0.0f);
    // Mode 1 uses the cylinder camera. Any other mode orbits at radius 200 and height 50 around
    // (0, 50, 0), at 0.6 rad per second; time 0 puts the eye at (0, 50, 200).
    if (cameraMode == 1) {
        cylinderCamera();
    } else {
        const float angle = 0.6f * time;
        camera.setCamera(200.0f * std::sin(angle), 50.0f, 200.0f * std::cos(angle), 0.0f, 50.0f,
                         0.0f, 1.2566371f);
    }

    secondTarget.begin();
    // The stencil is cleared along with colour and depth because the composite draws through it.
    device->Clear(0, NULL, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0x00000000, 1.0f,
                  0);
    Mesh* meshA = meshes.find("base3");
    IDirect3DTexture9* textureA = textures.find("base3");
    Mesh* meshB = meshes.find("base4");
    IDirect3DTexture9* textureB = textures.find("base4");
    drawStencilComposite(meshA, textureA, scaleA, meshB, textureB, scaleB, fade);
    secondTarget.end();

    // Returns only after secondTarget.end, so the target's begin and end stay paired.
    if (!present) {
        return;
    }

    mainTarget.begin();
    ResetGridUV(waveGrid, 80, 60);
    WobbleGridUV(waveGrid, 80, 60, 0.0f, rippleAmplitude, 0.0f, rippleFrequency, time);
    device->Clear(0, NULL, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00000000, 1.0f, 0);
    setBlend(false, D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    setCullAndDepth(D3DCULL_NONE, false);
    if (ID3DXEffect* effect = selectEffect("texture")) {
        const D3DXMATRIX projection = orthoMatrix(800, 450);
        effect->SetTexture("tex0", secondTarget.texture);
        effect->SetFloat("inv", flash);
        effect->SetMatrix("matWorldViewProjection", &projection);
        // The wobbled grid carries secondTarget's picture, with "inv" set from flash.
        sceneEffects.begin(5);
        waveGrid.uploadAndDraw();
        sceneEffects.end();
    }

    // An alpha of 100 or more skips the overlay; the bump-grid scene passes 110 for both overlays.
    if (logoAlpha < 100.0f) {
        setBlend(true, D3DBLENDOP_ADD, D3DBLEND_INVSRCCOLOR, D3DBLEND_SRCCOLOR);
        setCullAndDepth(D3DCULL_NONE, false);
        overlayPicture("logo", logoAlpha);
    }
    if (pictureAlpha < 100.0f) {
        // The cull and depth state is left from the lines above.
        setBlend(true, D3DBLENDOP_ADD, D3DBLEND_INVSRCCOLOR, D3DBLEND_SRCCOLOR);
        overlayPicture("pelmora", pictureAlpha);
    }
    mainTarget.end();
}
