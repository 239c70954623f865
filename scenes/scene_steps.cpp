/*
 * Holds helpers the scenes share, all working on the global camera, sceneEffects, meshes and
 * textures. selectEffect makes an effect current, and sceneEffects.begin and end then act on that
 * effect. A step therefore selects first, sets parameters, and only then begins a pass.
 */
#include "scenes/scene_steps.h"

#include "resources/effect_stack.h"
#include "resources/mesh_proxy.h"
#include "resources/texture_stack.h"
#include "resources/transform.h"

#include <cmath>

void cylinderCamera() {
    // These are copies, because setCamera overwrites eye and target. For example, an eye of (80,
    // 10, 0) read as radius, height and angle becomes (0, 10, 80); an angle of pi/2 gives (80, 10,
    // 0).
    const D3DXVECTOR3 eye = camera.eye;
    const D3DXVECTOR3 target = camera.target;
    camera.setCamera(std::sin(eye.z) * eye.x, eye.y, std::cos(eye.z) * eye.x,
                     std::sin(target.z) * target.x, target.y, std::cos(target.z) * target.x,
                     camera.fov);
}

ID3DXEffect* selectEffect(const char* name) {
    sceneEffects.select(name);
    return sceneEffects.current();
}

void setVector3(ID3DXEffect* effect, const char* parameter, const D3DXVECTOR3& value) {
    const float values[3] = {value.x, value.y, value.z};
    effect->SetFloatArray(parameter, values, 3);
}

void setVector4(ID3DXEffect* effect, const char* parameter, float x, float y, float z, float w) {
    const float values[4] = {x, y, z, w};
    effect->SetFloatArray(parameter, values, 4);
}

void drawTumblingBox(const D3DXMATRIX& world, const char* textureName, const char* meshName) {
    Mesh* placement = meshes.find("base2");
    ID3DXEffect* effect = selectEffect("torvik");
    IDirect3DTexture9* texture = textures.find(textureName);
    Mesh* box = meshes.find(meshName);
    // If any of the four resources is missing, the whole box is left out rather than drawn in
    // part.
    if (!placement || !effect || !texture || !box) {
        return;
    }
    const D3DXMATRIX transform =
        placement->animationMatrix(0.0f) * world * camera.viewProjectionMatrix();
    effect->SetMatrix("matWorldViewProjection", &transform);
    effect->SetTexture("tex0", texture);
    setVector3(effect, "LightPosition", camera.eye);
    effect->SetFloat("fade", 3.0f);
    sceneEffects.begin(1);
    box->draw();
    sceneEffects.end();
}
