// Image files into mip-mapped textures. stb_image decodes every PNG kind
// (grey, grey + alpha, RGB, RGBA, palette, 16-bit); the texture keeps an
// alpha channel only when the file has one, as D3DX chooses its format.
#include "gl_device.h"

#include <stb_image.h>

#include <memory>

namespace d3d9::gl {

HRESULT Device::createTextureFromFile(LPCSTR file, IDirect3DTexture9** texture) {
    int width = 0, height = 0, channels = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> rgba(stbi_load(file, &width, &height, &channels, 4),
                                                   stbi_image_free);
    if (!rgba || width <= 0 || height <= 0) {
        return D3DXERR_INVALIDDATA;
    }
    bool alpha = channels == 2 || channels == 4;
    IDirect3DTexture9* created = nullptr;
    HRESULT result = CreateTexture(static_cast<UINT>(width), static_cast<UINT>(height), 0, 0,
                                   alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8, D3DPOOL_MANAGED,
                                   &created, nullptr);
    if (FAILED(result)) {
        return result;
    }
    // Direct3D's byte order for A8R8G8B8 is B, G, R, A; the first row of the
    // file is the top of the picture and stays the first row (v = 0).
    std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    stbi_uc* pixels = rgba.get();
    for (std::size_t i = 0; i < count; ++i) {
        std::swap(pixels[i * 4], pixels[i * 4 + 2]);
    }
    static_cast<Texture*>(created)->uploadWithMips(pixels);
    *texture = created;
    return D3D_OK;
}

} // namespace d3d9::gl
