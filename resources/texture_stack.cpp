/*
 * Loads the show's textures onto the global device from a null-ended list of (path, name) pairs,
 * and releases them when the collection is destroyed. Unlike meshes, a texture that fails to load
 * gets no entry and stops the walk. The pairs after it are never loaded, so later finds of their
 * names give a "No Match" box.
 */
#include "resources/texture_stack.h"

#include "d3dx_effect.h"
#include "gfx/display.h"
#include "resources/error_report.h"

TextureStack textures;

const char* const textureList[] = {
    "vellumir/textures/font.png",
    "font",
    "vellumir/textures/test.png",
    "test",
    "vellumir/textures/linjer.png",
    "linjer",
    "vellumir/textures/lightmap.png",
    "lightmap",
    "vellumir/textures/patt1.png",
    "p1",
    "vellumir/textures/gradient.png",
    "gradient",
    "vellumir/textures/patt2.png",
    "p2",
    "vellumir/textures/patt3.png",
    "p3",
    "vellumir/textures/grad2.png",
    "grad2",
    "vellumir/textures/grad4.png",
    "grad4",
    "vellumir/meshes/base1.png",
    "base1",
    "vellumir/meshes/base2.png",
    "base2",
    "vellumir/meshes/base3.png",
    "base3",
    "vellumir/meshes/base4.png",
    "base4",
    "vellumir/textures/logoen.png",
    "logo",
    "vellumir/textures/pelmora2.png",
    "pelmora",
    "vellumir/textures/bluefilter.png",
    "bluefilter",
    "vellumir/textures/mirvoke.png",
    "mirvoke",
    "vellumir/textures/orvek.png",
    "orvek",
    "vellumir/textures/corvanel.png",
    "corvanel",
    "vellumir/textures/of.png",
    "of",
    "vellumir/textures/smile.png",
    "smile",
    nullptr,
};

TextureStack::~TextureStack() {
    for (auto*& texture : resources) {
        if (texture) {
            texture->Release();
            texture = nullptr;
        }
    }
}

void TextureStack::load(const char* const* list) {
    walkResourceList(list, "Check Your Texture ParamenterList\n",
                     [this](const char* path, const char* name) {
                         IDirect3DTexture9* texture = nullptr;
                         HRESULT result = D3DXCreateTextureFromFileA(device, path, &texture);
                         if (FAILED(result)) {
                             // The box names the short name, not the path.
                             reportD3DError(result, "TextureStack", name);
                             // False ends walkResourceList here.
                             return false;
                         }
                         // Appended only after a successful load, so this path never stores a null
                         // texture.
                         append(name, texture);
                         return true;
                     });
}
