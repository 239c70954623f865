// Float pictures for the texture generator: colours in 0..1 with straight
// alpha, drawn by compositing, reduced from a supersampled size, written as
// 8-bit PNG. Coverage masks carry lettering and shapes between the steps.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace texgen {

struct Colour {
    float r = 0, g = 0, b = 0;
};

inline Colour rgb(int r, int g, int b) {
    return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
            static_cast<float>(b) / 255.0f};
}
inline Colour operator+(Colour a, Colour b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
inline Colour operator-(Colour a, Colour b) {
    return {a.r - b.r, a.g - b.g, a.b - b.b};
}
inline Colour operator*(Colour a, float s) {
    return {a.r * s, a.g * s, a.b * s};
}
inline Colour operator*(Colour a, Colour b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b};
}

inline float clamp01(float x) {
    return std::clamp(x, 0.0f, 1.0f);
}
inline float lerp(float a, float b, float t) {
    return a + (b - a) * t;
}
inline Colour mix(Colour a, Colour b, float t) {
    return a + (b - a) * t;
}
inline float smoothstep(float e0, float e1, float x) {
    const float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}
// Screen blend: lightens, never past white.
inline Colour screen(Colour a, Colour b) {
    return {1 - (1 - a.r) * (1 - b.r), 1 - (1 - a.g) * (1 - b.g), 1 - (1 - a.b) * (1 - b.b)};
}

// A colour ramp through evenly spaced stops, t in 0..1.
Colour ramp(const std::vector<Colour>& stops, float t);

class Image {
  public:
    Image(int width, int height, Colour fill = {}, float alpha = 1.0f);

    int width() const { return width_; }
    int height() const { return height_; }

    float* at(int x, int y) {
        return &pixels_[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                         static_cast<std::size_t>(x)) *
                        4];
    }
    const float* at(int x, int y) const {
        return &pixels_[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                         static_cast<std::size_t>(x)) *
                        4];
    }
    Colour colour(int x, int y) const {
        const float* p = at(x, y);
        return {p[0], p[1], p[2]};
    }
    void set(int x, int y, Colour c, float alpha = 1.0f);
    // Straight-alpha "over": c with opacity `alpha` on top of what is there.
    void over(int x, int y, Colour c, float alpha);

    // Box-filtered reduction by an integer factor; averages premultiplied
    // colour so transparent pixels do not darken the edges.
    Image downsample(int factor) const;

    // 8-bit samples, `channels` 3 (RGB) or 4 (RGBA), rows top first.
    std::vector<std::uint8_t> bytes(int channels) const;

  private:
    int width_;
    int height_;
    std::vector<float> pixels_;
};

bool writePng(const std::string& path, const Image& image, int channels);

// Per-pixel coverage in 0..1; reads outside the mask give 0.
class Mask {
  public:
    Mask() = default;
    Mask(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    float& at(int x, int y) {
        return values_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                       static_cast<std::size_t>(x)];
    }
    float get(int x, int y) const {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) {
            return 0.0f;
        }
        return values_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                       static_cast<std::size_t>(x)];
    }
    // Bilinear read at a pixel-centre based position.
    float sample(float x, float y) const;

    // Adds `src` with its top-left corner at (dx, dy), keeping the larger value.
    void stamp(const Mask& src, int dx, int dy);

    // The inked rectangle (coverage above a small threshold): x0, y0
    // inclusive, x1, y1 exclusive. All zero for an empty mask.
    struct Bounds {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };
    Bounds bounds() const;

  private:
    int width_ = 0;
    int height_ = 0;
    std::vector<float> values_;
};

// Gaussian-like blur (three box passes) with the given radius in pixels.
Mask blur(const Mask& mask, float radius);

// Distance in pixels from every pixel to the nearest one whose coverage is
// at least one half (0 on such pixels). Exact Euclidean distance between
// pixel centres.
std::vector<float> distanceToInk(const Mask& mask);

// Slants a mask: rows above `baseline` move right by `slant` pixels per row.
Mask shear(const Mask& mask, float slant, float baseline);

} // namespace texgen
