/*
 * Loads the start-up resources in a fixed order: scene grids, particles, meshes, textures, then
 * scene effects.
 */
#include "geometry/grid.h"
#include "geometry/particles.h"
#include "resources/effect_stack.h"
#include "resources/mesh_proxy.h"
#include "resources/texture_stack.h"

void loadResources() {
    generateSceneGrids();
    particles.Init(particleCount);
    meshes.load(meshList);
    textures.load(textureList);
    sceneEffects.load(sceneEffectList);
}
