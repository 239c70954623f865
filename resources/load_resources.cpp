#include "geometry/grid.h"
#include "resources/effect_stack.h"
#include "resources/mesh_proxy.h"
#include "resources/texture_stack.h"

void loadResources() {
    generateSceneGrids();
    meshes.load(meshList);
    textures.load(textureList);
    sceneEffects.load(sceneEffectList);
}
