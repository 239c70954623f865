// Effects compiled at start-up, found by short name, drawn one pass at a
// time between begin and end.
#pragma once

#include "d3dx_effect.h"
#include "resources/named_stack.h"

class EffectStack : public NamedStack<ID3DXEffect> {
  public:
    ~EffectStack();
    // (path, name) pairs ended by a null path; stops at the first failure.
    void load(const char* const* list);
    // Begins the effect (the current one when `name` is null) and its pass.
    void begin(unsigned pass, const char* name = nullptr);
    void end(const char* name = nullptr);
};

extern EffectStack sceneEffects;
extern EffectStack filterEffects;
extern const char* const sceneEffectList[];

// Start-up: the scene grids, the particle system, meshes, textures and the
// scene effects, in that order.
void loadResources();
