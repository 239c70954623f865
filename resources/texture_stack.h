// Every picture the scenes use, loaded once from PNG and found by short name.
#pragma once

#include "d3d9_api.h"
#include "resources/named_stack.h"

class TextureStack : public NamedStack<IDirect3DTexture9> {
  public:
    ~TextureStack();
    void load(const char* const* list);
};

extern TextureStack textures;
extern const char* const textureList[];
