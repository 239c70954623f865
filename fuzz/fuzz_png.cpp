// PNG textures: the decode the show runs on a texture file and the pixel
// work before the upload (the GL upload itself needs a context).
//
// The decoder is stb_image, compiled into this target (same header as the
// show's) so that coverage and the sanitizers see inside it.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wunused-function"
#include <stb_image.h>
#pragma clang diagnostic pop

#include <cstdint>

#include <memory>
#include <utility>

namespace {

struct DecodedTexture {
    int width = 0;
    int height = 0;
    bool alpha = false;
    std::unique_ptr<stbi_uc, void (*)(void*)> bgra{nullptr, stbi_image_free};
};

// The one place that knows how the show decodes a texture file; repoint it
// when the loader gets an entry point that takes the bytes. Mirrors
// Device::createTextureFromFile: any stb format, RGBA out, alpha kept when
// the file has it, R and B swapped into Direct3D's byte order.
bool decodeTexture(const std::uint8_t* data, std::size_t size, DecodedTexture& out) {
    if (size > static_cast<std::size_t>(INT32_MAX)) {
        return false;
    }
    int channels = 0;
    out.bgra.reset(
        stbi_load_from_memory(data, static_cast<int>(size), &out.width, &out.height, &channels, 4));
    if (!out.bgra || out.width <= 0 || out.height <= 0) {
        return false;
    }
    out.alpha = channels == 2 || channels == 4;
    const std::size_t count =
        static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height);
    stbi_uc* pixels = out.bgra.get();
    for (std::size_t i = 0; i < count; ++i) {
        std::swap(pixels[i * 4], pixels[i * 4 + 2]);
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    DecodedTexture texture;
    if (!decodeTexture(data, size, texture)) {
        return 0;
    }
    // Every byte is read, as the upload would: the sanitizers see a short buffer.
    const std::size_t bytes =
        static_cast<std::size_t>(texture.width) * static_cast<std::size_t>(texture.height) * 4;
    volatile unsigned sum = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
        sum = sum + texture.bgra.get()[i];
    }
    return 0;
}
