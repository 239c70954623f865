// PNG files into mip-mapped textures. Every PNG kind is read (grey, grey +
// alpha, RGB, RGBA, palette, 16-bit) and nothing else; the texture keeps an
// alpha channel only when the file has one, as D3DX chooses its format.
#include "gl_device.h"
#include "png_decode.h"

#include <utility>

namespace d3d9::gl {

HRESULT Device::createTextureFromFile(LPCSTR file, IDirect3DTexture9** texture) {
    d3dx::PngImage image;
    if (d3dx::decodePngFile(file, maxTextureSize_, &image) != d3dx::PngError::None) {
        return D3DXERR_INVALIDDATA;
    }
    bool alpha = image.channels == 2 || image.channels == 4;
    IDirect3DTexture9* created = nullptr;
    HRESULT result =
        CreateTexture(image.width, image.height, 0, 0, alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8,
                      D3DPOOL_MANAGED, &created, nullptr);
    if (FAILED(result)) {
        return result;
    }
    // Direct3D's byte order for A8R8G8B8 is B, G, R, A; the first row of the
    // file is the top of the picture and stays the first row (v = 0).
    std::uint8_t* pixels = image.rgba.data();
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        std::swap(pixels[i], pixels[i + 2]);
    }
    static_cast<Texture*>(created)->uploadWithMips(pixels);
    *texture = created;
    return D3D_OK;
}

} // namespace d3d9::gl
