/*
 * Draws into mainTarget a sky plane and then a spinning sphere. The sky uses the track camera read
 * as cylinder coordinates. The sphere replaces that camera with an orbit around the origin, so the
 * sky must come first. A missing effect, texture or mesh leaves only its own draw out.
 */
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

void drawLitSphereScene(float time) {
    cylinderCamera();

    mainTarget.begin();
    // Clears to transparent black and depth 1.0. The clear comes after begin so that it lands in
    // mainTarget.
    device->Clear(0, NULL, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00000000, 1.0f, 0);

    setBlend(true, D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    setCullAndDepth(D3DCULL_NONE, false);
    {
        // The sky plane hangs high above, flipped so that it faces down.
        const D3DXMATRIX world = worldMatrix(0, 1200.0f, 0, 0, 0, 0, 20.0f, -20.0f, 20.0f);
        ID3DXEffect* effect = selectEffect("sky");
        IDirect3DTexture9* texture = textures.find("lightmap");
        Mesh* sky = meshes.find("sky");
        if (effect && texture && sky) {
            // D3DX uses row vectors, so the world matrix is applied first, then view and
            // projection.
            const D3DXMATRIX transform = world * camera.viewProjectionMatrix();
            effect->SetFloat("alpha", 1.0f);
            effect->SetMatrix("matWorldViewProjection", &transform);
            effect->SetTexture("tex0", texture);
            sceneEffects.begin(0);
            sky->draw();
            sceneEffects.end();
        }
    }

    // The eye circles at radius 80 in the xz plane, looking at the origin, with time in radians:
    // time 0 puts the eye at (0, 0, 80) and time pi/2 at (80, 0, 0). The field of view is pi/3.
    camera.setCamera(80.0f * std::sin(time), 0.0f, 80.0f * std::cos(time), 0.0f, 0.0f, 0.0f,
                     1.0471976f);
    camera.up = D3DXVECTOR3(0.0f, -1.0f, 0.0f);

    // This blend gives dest x src + dest per channel, so the sphere only brightens what is already
    // there. Over black it adds nothing; over 0.5 with src 0.4 it gives 0.7.
    setBlend(true, D3DBLENDOP_ADD, D3DBLEND_DESTCOLOR, D3DBLEND_ONE);
    setCullAndDepth(D3DCULL_CCW, true);
    {
        const D3DXMATRIX world = worldMatrix(0, 0, 0, 0.2f * time, 1.1f * time, 1.5f * time, 1.0f);
        // "matRotation" has a pitch and roll of its own, not the sphere's.
        const D3DXMATRIX rotation = rotationYawPitchRoll(0.2f * time, 0.1f * time, 0.5f * time);
        ID3DXEffect* effect = selectEffect("colordiffuse");
        Mesh* sphere = meshes.find("fucksphere");
        if (effect && sphere) {
            const D3DXMATRIX transform = world * camera.viewProjectionMatrix();
            setVector4(effect, "color", 0.0f, 1.0f, 0.0f, 0.0f);
            effect->SetMatrix("matWorldViewProjection", &transform);
            effect->SetMatrix("matWorld", &world);
            effect->SetMatrix("matRotation", &rotation);
            setVector3(effect, "LightPosition", camera.eye);
            sceneEffects.begin(0);
            sphere->draw();
            sceneEffects.end();
        }
    }

    mainTarget.end();
}
