/*
 * Draws into mainTarget, back to front: a gradient sky with blending off, two textured boxes
 * tumbling at the origin, a pulsing band blended over them, then a particle stream. The stream's
 * positions are rebuilt every frame from time and swing alone, so nothing carries over between
 * frames, and they are placed just before they are drawn. swing feeds both the boxes' angles and
 * the stream's phase. Each step leaves itself out when its effect or texture is missing.
 */
#include "geometry/grid.h"
#include "geometry/noise.h"
#include "geometry/particles.h"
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
#include <cstdint>

namespace {

void drawSky() {
    ID3DXEffect* effect = selectEffect("sky");
    IDirect3DTexture9* gradient = textures.find("grad2");
    if (!effect || !gradient) {
        return;
    }
    // A fixed 800 x 450 projection, unlike drawBand, which reads the screen size.
    const D3DXMATRIX projection = orthoMatrix(800, 450);
    effect->SetFloat("alpha", 1.0f);
    effect->SetMatrix("matWorldViewProjection", &projection);
    effect->SetTexture("tex0", gradient);
    sceneEffects.begin(0);
    sceneQuad.draw();
    sceneEffects.end();
}

// A band a quarter of the screen's height, pulsing with the soundtrack time.
void drawBand(float time) {
    ID3DXEffect* effect = selectEffect("texture");
    IDirect3DTexture9* gradient = textures.find("grad2");
    if (!effect || !gradient) {
        return;
    }
    const D3DXMATRIX projection =
        orthoMatrix(static_cast<float>(displaySettings.screenWidth),
                    4.0f * static_cast<float>(displaySettings.screenHeight));
    effect->SetMatrix("matWorldViewProjection", &projection);
    effect->SetTexture("tex0", gradient);
    // 0.5 sin(time) - 0.5 swings between -1 and 0: it is -0.5 at time 0, 0 at pi/2 and -1 at
    // 3pi/2.
    effect->SetFloat("inv", 0.5f * std::sin(time) + 0.5f - 1.0f);
    effect->SetFloat("fade", -1.0f);
    sceneEffects.begin(6);
    fixedQuad.draw();
    sceneEffects.end();
}

// The stream along -x: each particle's phase wraps back to x = 200 once it
// passes 400, while y and z follow two unrelated noise curves.
void placeParticles(float time, float swing) {
    // swing shifts the phase: a swing of 1 adds 2.5, as far as about 0.83 units of time move the
    // stream.
    const float t = 3.0f * time + 2.5f * swing;
    for (std::uint32_t i = 0; i < particles.count; ++i) {
        const float fi = static_cast<float>(i);
        const float s = 0.3f * fi + 9.0f * t;
        Particle& particle = particles.items[i];
        // Particle 10 at t = 0 has phase 11 and x = 189. Neighbours lie 1.1 apart in phase, so the
        // stream's x runs from 200 down to -200.
        particle.position =
            D3DXVECTOR3(200.0f - WrapAbove(1.1f * fi + 7.0f * t, 0.0f, 400.0f),
                        60.0f * SmoothNoise(s, 10.1f, 1), 60.0f * SmoothNoise(s, 10.1f, 43));
        // 345 x i stays far inside 32 bits for any count 16-bit indices allow.
        const auto seed = static_cast<std::int32_t>(345 * i);
        // The third attribute depends on i alone, so each particle keeps the same value every
        // frame.
        particle.attributes = D3DXVECTOR3(4.0f, 1.0f, 30.0f * std::fabs(IntegerNoise(seed)));
    }
}

void drawParticles(float flash) {
    ID3DXEffect* effect = selectEffect("partikkel");
    IDirect3DTexture9* font = textures.find("font");
    if (!effect || !font) {
        return;
    }
    const D3DXMATRIX viewProjection = camera.viewProjectionMatrix();
    const D3DXMATRIX view = camera.viewMatrix();
    effect->SetTexture("tex0", font);
    effect->SetMatrix("matViewProjection", &viewProjection);
    effect->SetMatrix("matView", &view);
    effect->SetFloat("FogEnd", 35.0f);
    effect->SetFloat("alpha", flash);
    effect->SetFloat("const_rot", 1.0f);
    setVector3(effect, "CameraPosition", camera.eye);
    // The six lights sit between x = -150 and 150, inside the -200 to 200 span the stream covers.
    setVector3(effect, "Light1", D3DXVECTOR3(-150.0f, 5.0f, 10.0f));
    setVector3(effect, "Light2", D3DXVECTOR3(-50.0f, 40.0f, 0.0f));
    setVector3(effect, "Light3", D3DXVECTOR3(50.0f, 8.0f, 30.0f));
    setVector3(effect, "Light4", D3DXVECTOR3(100.0f, 15.0f, 15.0f));
    setVector3(effect, "Light5", D3DXVECTOR3(150.0f, 6.0f, 3.0f));
    setVector3(effect, "Light6", D3DXVECTOR3(0.0f, 19.0f, 8.0f));
    sceneEffects.begin(0);
    particles.Draw();
    sceneEffects.end();
}

} // namespace

void drawParticleScene(float time, float flash, float swing) {
    // The up vector the particles always have in the show; set here so that
    // no earlier scene can turn them over.
    camera.up = D3DXVECTOR3(0.0f, -1.0f, 0.0f);
    cylinderCamera();

    mainTarget.begin();
    device->Clear(0, NULL, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00000000, 1.0f, 0);

    setBlend(false, D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    setCullAndDepth(D3DCULL_NONE, false);
    drawSky();

    // k = 2.5 x swing is added to the first angle of both boxes and to the third angle of the
    // first box, and subtracted from the second angle of the other box. A swing of 0.4 gives k =
    // 1.
    const float k = 2.5f * swing;

    setBlend(false, D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    setCullAndDepth(D3DCULL_NONE, false);
    drawTumblingBox(worldMatrix(0, 0, 0, k - 0.6f * time, 0.2f * time, 1.2f * time + k, 40.0f),
                    "base4", "base4");

    setBlend(false, D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    setCullAndDepth(D3DCULL_NONE, false);
    drawTumblingBox(worldMatrix(0, 0, 0, k - 0.6f * time, -0.2f * time - k, 0.7f * time, 40.0f),
                    "base3", "base3");

    // The band blends as src + dest x (1 - dest): over dest 0.5, src 0.2 gives 0.45.
    setBlend(true, D3DBLENDOP_ADD, D3DBLEND_ONE, D3DBLEND_INVDESTCOLOR);
    setCullAndDepth(D3DCULL_NONE, false);
    drawBand(time);

    setBlend(true, D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    setCullAndDepth(D3DCULL_NONE, false);
    // An unbuilt system (its set-up failed and was reported) is not drawn.
    if (particles.drawable()) {
        placeParticles(time, swing);
        drawParticles(flash);
    }

    mainTarget.end();
}
