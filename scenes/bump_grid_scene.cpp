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

#include <cmath>

namespace {

void drawWash() {
    ID3DXEffect* effect = selectEffect("texture");
    IDirect3DTexture9* gradient = textures.find("grad4");
    if (!effect || !gradient) {
        return;
    }
    const D3DXMATRIX projection =
        orthoMatrix(static_cast<float>(displaySettings.screenWidth), 1400.0f);
    effect->SetMatrix("matWorldViewProjection", &projection);
    effect->SetTexture("tex0", gradient);
    effect->SetFloat("inv", 0.0f);
    effect->SetFloat("fade", 0.5f);
    sceneEffects.begin(6);
    renderQuad.draw();
    sceneEffects.end();
}

void drawTerrain(float time, float height) {
    ID3DXEffect* effect = selectEffect("bumpgrid");
    if (!effect) {
        return;
    }
    setVector3(effect, "CameraPosition", camera.eye);
    effect->SetTexture("tex0", secondTarget.texture);
    const D3DXMATRIX world = worldMatrix(0, 0, 0, 0, 0, 0, 3.0f);
    HeightFieldGrid(tileGrid, time, height, 0);
    const D3DXMATRIX transform = world * camera.viewProjectionMatrix();
    effect->SetMatrix("matWorldViewProjection", &transform);
    effect->SetMatrix("matWorld", &world);
    effect->SetFloat("alpha", 1.0f);
    sceneEffects.begin(0);
    tileGrid.uploadAndDraw();
    sceneEffects.end();
}

} // namespace

void drawBumpGridScene(float time, float height) {
    // The box composite, textured onto the terrain below.
    drawBoxesScene(time, 1.0f, 10.0f, 10.0f, 1, 1.0f, 0.4f, 0.01f, 110.0f, 110.0f, false);

    // The terrain rises towards +z. Seen along z it was a flat wall from
    // behind; the camera looks across it from above its near edge instead,
    // with +z up, so that it reads as a landscape under the sky-blue clear.
    camera.setCamera(0.0f, -110.0f, 140.0f, 0.0f, 20.0f, 20.0f, 1.0471976f);
    camera.up = D3DXVECTOR3(0.0f, 0.0f, 1.0f);

    mainTarget.begin();
    device->Clear(0, NULL, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x0008BCF7, 1.0f, 0);

    setBlend(false, D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    setCullAndDepth(D3DCULL_NONE, false);
    drawTumblingBox(worldMatrix(0, 0, 0, 0.6f * time, 1.2f * time, 0.9f * time, 40.0f), "base4",
                    "base4");

    setBlend(true, D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVDESTCOLOR);
    setCullAndDepth(D3DCULL_NONE, false);
    drawWash();

    setBlend(true, D3DBLENDOP_ADD, D3DBLEND_INVSRCCOLOR, D3DBLEND_ONE);
    setCullAndDepth(D3DCULL_NONE, false);
    drawTerrain(time, height);

    mainTarget.end();
    // The scenes that do not set the up vector keep the one they always had.
    camera.up = D3DXVECTOR3(0.0f, -1.0f, 0.0f);
}
