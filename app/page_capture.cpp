/*
 * Draws one frame of the show at a time given as text and hands it to the web page. The time is
 * checked, a ShowSession is built at the chosen size and drawn once, and the back buffer's 32-bit
 * pixels are read. They are repacked as RGB, encoded as PNG in memory through a callback,
 * converted to base64 and passed to the page's onShowEvent handler. Exits with 2 for a bad time, 1
 * for any exception, and 0 otherwise.
 */
#include "app/page_capture.h"

#include "app/show_session.h"
#include "gl_readback.h"

#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

namespace {

// When the page has no onShowEvent handler the frame is silently dropped, though the capture still
// returns 0.
EM_JS(void, sendCapture, (const char* base64), {
    if (Module.onShowEvent) {
        Module.onShowEvent('capture', {png : UTF8ToString(base64)});
    }
});

// Standard base64 with '=' padding: each 3 bytes become 4 characters. For 4 bytes the reserve is
// (4+2)/3*4 = 8 characters, and the last group ends in "==".
std::string base64(const std::vector<unsigned char>& bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const unsigned a = bytes[i];
        const unsigned b = i + 1 < bytes.size() ? bytes[i + 1] : 0;
        const unsigned c = i + 2 < bytes.size() ? bytes[i + 2] : 0;
        const unsigned triple = a << 16 | b << 8 | c;
        out += digits[triple >> 18 & 63];
        out += digits[triple >> 12 & 63];
        out += i + 1 < bytes.size() ? digits[triple >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? digits[triple & 63] : '=';
    }
    return out;
}

// stb calls this once for each piece of the PNG; each piece is appended to the vector passed as
// context.
void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<unsigned char>*>(context);
    const auto* bytes = static_cast<const unsigned char*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

} // namespace

int capturePageFrame(const char* seconds, const std::optional<SetupChoices>& choices) {
    char* end = nullptr;
    const double time = std::strtod(seconds, &end);
    // Refuses empty text, trailing characters ("12s"), negative times, and NaN, which fails the >=
    // comparison.
    if (end == seconds || *end != '\0' || !(time >= 0)) {
        std::fprintf(stderr, "zestro: the capture time '%s' is not a time in seconds\n", seconds);
        return 2;
    }
    // Width and height fall back to 320 and 180 separately, so a choice with only a width keeps
    // the default height.
    const std::uint32_t width = choices && choices->width ? *choices->width : 320;
    const std::uint32_t height = choices && choices->height ? *choices->height : 180;
    const D3DMULTISAMPLE_TYPE samples = choices && choices->ms ? *choices->ms : D3DMULTISAMPLE_NONE;
    try {
        ShowSession show(width, height, samples);
        show.draw(time);
        // A frame ends drawing into the back buffer; it is read before any
        // flip, since the browser clears the canvas once it has shown it.
        IDirect3DSurface9* backBuffer = nullptr;
        if (FAILED(device->GetRenderTarget(0, &backBuffer))) {
            throw std::runtime_error("the back buffer cannot be read");
        }
        const std::vector<std::uint32_t> pixels = d3d9::gl::readSurface(backBuffer);
        backBuffer->Release();
        std::vector<unsigned char> rgb(pixels.size() * 3);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            // Takes bits 23 to 16 as red, 15 to 8 as green and 7 to 0 as blue, and drops the top
            // byte.
            rgb[i * 3] = static_cast<unsigned char>(pixels[i] >> 16);
            rgb[i * 3 + 1] = static_cast<unsigned char>(pixels[i] >> 8);
            rgb[i * 3 + 2] = static_cast<unsigned char>(pixels[i]);
        }
        std::vector<unsigned char> png;
        // The row stride is width * 3 with no padding, matching the packed rgb buffer.
        if (!stbi_write_png_to_func(appendBytes, &png, static_cast<int>(width),
                                    static_cast<int>(height), 3, rgb.data(),
                                    static_cast<int>(width) * 3)) {
            throw std::runtime_error("the frame cannot be written as PNG");
        }
        sendCapture(base64(png).c_str());
        std::printf("captured the frame of %s s at %ux%u\n", seconds, width, height);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zestro: %s\n", error.what());
        return 1;
    }
}
