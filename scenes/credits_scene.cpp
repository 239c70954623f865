/*
 * Draws the credits: a waving sphere seen from an orbiting camera, with a full-screen credit
 * picture over it chosen by time. The picture name is picked first, the sphere is deformed, drawn
 * additively through "colordiffuse" and lit from the eye, and the picture is then alpha-blended on
 * top through pass 3 of "texture".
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

#include <cmath>

namespace {

const char* creditsPicture(float time) {
    static const char* const pictures[] = {"mirvoke", "orvek", "corvanel", "of", "pelmora"};
    const float wrapped = WrapAbove(10.0f * time, 0.0f, 4.0f);
    // Only 0 to 3 pick a credit, anything else (4 itself, times of -0.1 s and
    // before, NaN) the closing picture.
    return pictures[selectCase(wrapped, 0, 3, 4)];
}

} // namespace

void drawCreditsScene(float time, float smile) {
    mainTarget.begin();
    device->Clear(0, NULL, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00000000, 1.0f, 0);

    const char* picture = creditsPicture(time);

    // Up stays +y after this scene; drawBoxesScene sets its own before it draws.
    camera.up = D3DXVECTOR3(0.0f, 1.0f, 0.0f);
    // Orbits the origin at radius 240, at one radian per second.
    camera.setCamera(240.0f * std::sin(time), 0.0f, 240.0f * std::cos(time), 0.0f, 0.0f, 0.0f,
                     1.5707964f);

    if (Mesh* sphere = meshes.find("googly")) {
        // The deformation writes the CPU copy that uploadAndDraw sends below, so this frame's
        // shape is drawn.
        WaveDeform(*sphere, time);
    }

    setCullAndDepth(D3DCULL_CCW, true);
    // Additive blend, so the sphere brightens what lies under it.
    setBlend(true, D3DBLENDOP_ADD, D3DBLEND_SRCCOLOR, D3DBLEND_ONE);
    {
        const float yaw = -0.15f * time, pitch = 0.2f * time, roll = -0.35f * time;
        const D3DXMATRIX world = worldMatrix(0, 0, 0, yaw, pitch, roll, 6.3f);
        // The same angles as the world matrix, without its 6.3 scale, so matRotation turns as the
        // sphere does.
        const D3DXMATRIX rotation = rotationYawPitchRoll(yaw, pitch, roll);
        ID3DXEffect* effect = selectEffect("colordiffuse");
        Mesh* sphere = meshes.find("googly");
        if (effect && sphere) {
            const D3DXMATRIX transform = world * camera.viewProjectionMatrix();
            setVector4(effect, "color", 1.0f, 1.0f, 1.0f, 0.0f);
            effect->SetMatrix("matWorldViewProjection", &transform);
            effect->SetMatrix("matWorld", &world);
            effect->SetMatrix("matRotation", &rotation);
            setVector3(effect, "LightPosition", camera.eye);
            sceneEffects.begin(0);
            sphere->uploadAndDraw();
            sceneEffects.end();
        }
    }

    setBlend(true, D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    setCullAndDepth(D3DCULL_NONE, false);
    {
        ID3DXEffect* effect = selectEffect("texture");
        IDirect3DTexture9* texture = textures.find(picture);
        if (effect && texture) {
            const D3DXMATRIX projection = orthoMatrix(800, 450);
            const D3DXMATRIX world = worldMatrix(0, 0, 0, 0, 0, 0, 2.0f);
            // The smile value serves as the picture's alpha.
            effect->SetFloat("alpha", smile);
            setVector3(effect, "CameraPosition", camera.eye);
            effect->SetTexture("tex0", texture);
            effect->SetMatrix("matWorldViewProjection", &projection);
            effect->SetMatrix("matWorld", &world);
            sceneEffects.begin(3);
            // The scene quad under the fixed 800 x 450 projection.
            sceneQuad.draw();
            sceneEffects.end();
        }
    }

    mainTarget.end();
}
