// Every picture the texture generator makes, by path in the data tree.
#pragma once

#include "image.h"
#include "lettering.h"

#include <vector>

namespace texgen {

struct Picture {
    const char* path; // relative to the data tree
    int channels;     // 3 (RGB) or 4 (RGBA) in the file
    Image (*make)(const Font& font);
};

// The show's textures first, then the setup dialog's picture.
const std::vector<Picture>& allPictures();

// Colour and opacity of one sample.
struct Rgba {
    Colour c;
    float a = 1.0f;
};

// A picture of width x height pixels from a function of (u, v), both in
// 0..1 across the picture (v = 0 at the top), averaged over ss x ss samples
// per pixel.
template <class F> Image paint(int width, int height, int ss, F&& f) {
    Image big(width * ss, height * ss, {}, 0.0f);
    const float w = static_cast<float>(width * ss), h = static_cast<float>(height * ss);
    for (int y = 0; y < height * ss; ++y) {
        for (int x = 0; x < width * ss; ++x) {
            const Rgba s =
                f((static_cast<float>(x) + 0.5f) / w, (static_cast<float>(y) + 0.5f) / h);
            big.set(x, y, s.c, s.a);
        }
    }
    return ss == 1 ? big : big.downsample(ss);
}

// Anti-aliased coverage of a shape given its signed distance (negative
// inside) and the size of one pixel in the same units.
inline float fill(float distance, float pixel) {
    return clamp01(0.5f - distance / pixel);
}

// Signed distance to a rounded box centred at the origin.
inline float boxDistance(float x, float y, float halfW, float halfH, float radius = 0.0f) {
    const float qx = std::fabs(x) - halfW + radius, qy = std::fabs(y) - halfH + radius;
    const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

// Distance to the segment from (ax, ay) to (bx, by).
inline float segmentDistance(float x, float y, float ax, float ay, float bx, float by) {
    const float px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
    const float t = clamp01((px * dx + py * dy) / (dx * dx + dy * dy));
    return std::hypot(px - dx * t, py - dy * t);
}

// The generators, grouped by kind.
Image makeFont(const Font& font);
Image makeTest(const Font& font);
Image makeLines(const Font& font);
Image makeLightMap(const Font& font);
Image makePattern1(const Font& font);
Image makePattern2(const Font& font);
Image makePattern3(const Font& font);
Image makeGradient(const Font& font);
Image makeGradient2(const Font& font);
Image makeGradient4(const Font& font);
Image makeBlueFilter(const Font& font);
Image makeSmile(const Font& font);

Image makeSkin1(const Font& font);
Image makeSkin2(const Font& font);
Image makeSkin3(const Font& font);
Image makeSkin4(const Font& font);

Image makeLogo(const Font& font);
Image makeCreditMirvoke(const Font& font);
Image makeCreditOrvek(const Font& font);
Image makeCreditCorvanel(const Font& font);
Image makeCreditOf(const Font& font);
Image makeCreditPelmora(const Font& font);
Image makeDialogPicture(const Font& font);

} // namespace texgen
