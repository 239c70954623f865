// PNG textures: the decode the show runs on a texture file and the pixel
// work before the upload (the GL upload itself needs a context).
#include "png_decode.h"

#include <cstdint>
#include <utility>

namespace {

// The largest texture side the show's adapters report.
constexpr std::uint32_t maxTextureSize = 8192;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    d3dx::PngImage image;
    if (d3dx::decodePng(data, size, maxTextureSize, &image) != d3dx::PngError::None) {
        return 0;
    }
    // What the texture loader does before the upload: every byte is read and
    // R and B swapped, so the sanitizers see a buffer shorter than its size.
    std::uint8_t* pixels = image.rgba.data();
    const std::size_t bytes = static_cast<std::size_t>(image.width) * image.height * 4;
    for (std::size_t i = 0; i + 3 < bytes; i += 4) {
        std::swap(pixels[i], pixels[i + 2]);
    }
    return 0;
}
