/*
 * Implements canvas::Image as a width×height buffer of RGB bytes. set ignores points outside the
 * image, and fill clips a rectangle to it. text turns stb_easy_font quads into filled rectangles
 * scaled by textScale. writePng hands the buffer to stb_image_write.
 */
#include "canvas.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_easy_font.h>
#pragma GCC diagnostic pop
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace canvas {

// Works on a copy because stb_easy_font takes a non-const char pointer; the font's width is
// multiplied by textScale.
int textWidth(const std::string& s) {
    std::string copy = s;
    return stb_easy_font_width(copy.data()) * textScale;
}

Image::Image(int width, int height, Colour background)
    : width_(width), height_(height),
      pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
    fill(0, 0, width, height, background);
}

void Image::set(int x, int y, Colour c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        return;
    }
    // For a 4-pixel-wide image, (1, 1) starts at byte (1·4 + 1)·3 = 15.
    const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + x) * 3;
    pixels_[at] = c.r;
    pixels_[at + 1] = c.g;
    pixels_[at + 2] = c.b;
}

// x1 and y1 are exclusive.
void Image::fill(int x0, int y0, int x1, int y1, Colour c) {
    for (int y = std::max(y0, 0); y < std::min(y1, height_); ++y) {
        for (int x = std::max(x0, 0); x < std::min(x1, width_); ++x) {
            set(x, y, c);
        }
    }
}

void Image::text(int x, int y, const std::string& s, Colour c) {
    std::string copy = s;
    // Shared between calls; stb_easy_font_print returns only the quads that fit in it.
    static char buffer[60000];
    const int quads = stb_easy_font_print(0.0f, 0.0f, copy.data(), nullptr, buffer,
                                          static_cast<int>(sizeof buffer));
    // Each quad: four vertices of x, y, z floats and four colour bytes.
    for (int q = 0; q < quads; ++q) {
        float v[2][2];
        for (int corner = 0; corner < 2; ++corner) {
            // Each vertex is 16 bytes. Corners 0 and 1 read vertices 0 and 2, which are opposite
            // corners of the quad, taking the first two floats (x, y) of each.
            const char* vertex = buffer + (q * 4 + corner * 2) * 16;
            std::memcpy(v[corner], vertex, sizeof v[corner]);
        }
        fill(x + static_cast<int>(std::lround(v[0][0] * textScale)),
             y + static_cast<int>(std::lround(v[0][1] * textScale)),
             x + static_cast<int>(std::lround(v[1][0] * textScale)),
             y + static_cast<int>(std::lround(v[1][1] * textScale)), c);
    }
}

bool Image::writePng(const std::string& path) const {
    // The row stride is width × 3 bytes, and stbi_write_png returns nonzero on success.
    return stbi_write_png(path.c_str(), width_, height_, 3, pixels_.data(), width_ * 3) != 0;
}

} // namespace canvas
