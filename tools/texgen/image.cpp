/*
 * Float RGBA images and one-channel coverage masks for a texture generator. An Image stores four
 * floats per pixel, row by row. It draws by straight-alpha compositing, reduces supersampled
 * drawings by averaging premultiplied colour, and quantises to 8 bits for stb's PNG writer. Masks
 * carry coverage. Free functions derive new masks from them: a separable three-pass box blur, an
 * exact Euclidean distance to pixels of coverage at least one half (built from two 1-D
 * lower-envelope passes), and a row shear that uses bilinear sampling. Mask::get returns 0 outside
 * the bounds, and sampling and stamping rely on that.
 */
#include "image.h"

#include <stb_image_write.h>

#include <limits>

namespace texgen {

Colour ramp(const std::vector<Colour>& stops, float t) {
    if (stops.empty()) {
        return {};
    }
    if (stops.size() == 1) {
        return stops[0];
    }
    // With three stops and t = 0.75, scaled is 1.5, so i = 1 and the result is halfway between
    // stops 1 and 2. At t = 1, scaled is 2, i is capped at 1 and the weight is 1, which gives
    // exactly the last stop.
    const float scaled = clamp01(t) * static_cast<float>(stops.size() - 1);
    const std::size_t i = std::min(static_cast<std::size_t>(scaled), stops.size() - 2);
    return mix(stops[i], stops[i + 1], scaled - static_cast<float>(i));
}

Image::Image(int width, int height, Colour fill, float alpha)
    : width_(width), height_(height),
      pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            set(x, y, fill, alpha);
        }
    }
}

void Image::set(int x, int y, Colour c, float alpha) {
    float* p = at(x, y);
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = alpha;
}

void Image::over(int x, int y, Colour c, float alpha) {
    alpha = clamp01(alpha);
    if (alpha <= 0.0f) {
        return;
    }
    float* p = at(x, y);
    // below is the share of the old pixel that shows through. Over a transparent pixel, below is
    // 0, out equals alpha and the colour becomes exactly c. The early return on zero alpha keeps
    // out from being 0 in that case.
    const float below = p[3] * (1.0f - alpha);
    const float out = alpha + below;
    p[0] = (c.r * alpha + p[0] * below) / out;
    p[1] = (c.g * alpha + p[1] * below) / out;
    p[2] = (c.b * alpha + p[2] * below) / out;
    p[3] = out;
}

Image Image::downsample(int factor) const {
    // Integer division drops any remainder rows and columns, and factor must be positive. Pixels
    // start black and fully transparent.
    Image result(width_ / factor, height_ / factor, {}, 0.0f);
    const float weight = 1.0f / static_cast<float>(factor * factor);
    for (int y = 0; y < result.height_; ++y) {
        for (int x = 0; x < result.width_; ++x) {
            float sum[4] = {0, 0, 0, 0};
            for (int sy = 0; sy < factor; ++sy) {
                for (int sx = 0; sx < factor; ++sx) {
                    const float* p = at(x * factor + sx, y * factor + sy);
                    // Colour is weighted by alpha. If one pixel of a 2×2 block is opaque red and
                    // the rest are clear, the result is red at alpha 0.25, not a darkened red.
                    sum[0] += p[0] * p[3];
                    sum[1] += p[1] * p[3];
                    sum[2] += p[2] * p[3];
                    sum[3] += p[3];
                }
            }
            float* q = result.at(x, y);
            const float a = sum[3] * weight;
            // A fully transparent block keeps the black it started with, since there is no colour
            // to average.
            if (sum[3] > 0.0f) {
                q[0] = sum[0] / sum[3];
                q[1] = sum[1] / sum[3];
                q[2] = sum[2] / sum[3];
            }
            q[3] = a;
        }
    }
    return result;
}

std::vector<std::uint8_t> Image::bytes(int channels) const {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width_) *
                                  static_cast<std::size_t>(height_) *
                                  static_cast<std::size_t>(channels));
    std::size_t o = 0;
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            const float* p = at(x, y);
            for (int c = 0; c < channels; ++c) {
                // Only the first `channels` floats of each pixel are written. Values are clamped
                // and rounded, so 0.5 becomes 128.
                out[o++] = static_cast<std::uint8_t>(std::lround(clamp01(p[c]) * 255.0f));
            }
        }
    }
    return out;
}

bool writePng(const std::string& path, const Image& image, int channels) {
    const std::vector<std::uint8_t> data = image.bytes(channels);
    // The row stride is width × channels bytes, because bytes() packs rows without padding. A
    // nonzero return from stb means success.
    return stbi_write_png(path.c_str(), image.width(), image.height(), channels, data.data(),
                          image.width() * channels) != 0;
}

Mask::Mask(int width, int height)
    : width_(width), height_(height),
      values_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0.0f) {}

float Mask::sample(float x, float y) const {
    // floor, not truncation, keeps negative positions correct: x = -0.5 gives ix = -1 and tx =
    // 0.5. Neighbours outside the mask read 0, so edges fade out.
    const float fx = std::floor(x), fy = std::floor(y);
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    const float tx = x - fx, ty = y - fy;
    const float top = lerp(get(ix, iy), get(ix + 1, iy), tx);
    const float bottom = lerp(get(ix, iy + 1), get(ix + 1, iy + 1), tx);
    return lerp(top, bottom, ty);
}

void Mask::stamp(const Mask& src, int dx, int dy) {
    for (int y = 0; y < src.height_; ++y) {
        const int ty = y + dy;
        if (ty < 0 || ty >= height_) {
            continue;
        }
        for (int x = 0; x < src.width_; ++x) {
            const int tx = x + dx;
            if (tx < 0 || tx >= width_) {
                continue;
            }
            float& v = at(tx, ty);
            // Keeping the maximum lets overlapping stamps join without their coverage adding above
            // either one.
            v = std::max(v, src.get(x, y));
        }
    }
}

Mask::Bounds Mask::bounds() const {
    // Starting at x0 = width and x1 = 0 lets the min and max shrink the box onto the inked pixels.
    Bounds b{width_, height_, 0, 0};
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            if (get(x, y) > 0.02f) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x + 1);
                b.y1 = std::max(b.y1, y + 1);
            }
        }
    }
    // If no pixel passed the threshold, x1 is still 0, and the all-zero Bounds is returned.
    if (b.x1 == 0) {
        return {};
    }
    return b;
}

namespace {

// One box pass along rows (or columns when `vertical`), radius r pixels.
void boxPass(std::vector<float>& values, int width, int height, int r, bool vertical) {
    const int lines = vertical ? width : height;
    const int length = vertical ? height : width;
    std::vector<float> line(static_cast<std::size_t>(length));
    // Each output is the mean of 2r + 1 neighbours. With r = 1, norm is 1/3.
    const float norm = 1.0f / static_cast<float>(2 * r + 1);
    for (int l = 0; l < lines; ++l) {
        auto index = [&](int i) {
            return vertical ? static_cast<std::size_t>(i) * static_cast<std::size_t>(width) +
                                  static_cast<std::size_t>(l)
                            : static_cast<std::size_t>(l) * static_cast<std::size_t>(width) +
                                  static_cast<std::size_t>(i);
        };
        // Reads past either end give 0, so coverage falls off toward the borders.
        auto read = [&](int i) { return (i < 0 || i >= length) ? 0.0f : values[index(i)]; };
        float sum = 0.0f;
        for (int i = -r; i <= r; ++i) {
            sum += read(i);
        }
        for (int i = 0; i < length; ++i) {
            line[static_cast<std::size_t>(i)] = sum * norm;
            // Slides the window one step by adding the entering value and removing the leaving
            // one, so each output costs O(1).
            sum += read(i + r + 1) - read(i - r);
        }
        // Results go to a separate line first because writing in place would corrupt values the
        // window still has to read.
        for (int i = 0; i < length; ++i) {
            values[index(i)] = line[static_cast<std::size_t>(i)];
        }
    }
}

// Squared distance transform of one line (Felzenszwalb and Huttenlocher).
void distanceLine(const std::vector<float>& f, std::vector<float>& d, std::vector<int>& v,
                  std::vector<float>& z, int n) {
    const float inf = std::numeric_limits<float>::infinity();
    int k = 0;
    v[0] = 0;
    z[0] = -inf;
    z[1] = inf;
    for (int q = 1; q < n; ++q) {
        if (f[static_cast<std::size_t>(q)] == inf) {
            continue;
        }
        // A finite point replaces a leading infinite vertex outright, since an infinite parabola
        // can never be the lowest.
        if (f[static_cast<std::size_t>(v[0])] == inf) {
            v[0] = q;
            continue;
        }
        float s = 0.0f;
        while (true) {
            const int p = v[static_cast<std::size_t>(k)];
            s = ((f[static_cast<std::size_t>(q)] + static_cast<float>(q * q)) -
                 (f[static_cast<std::size_t>(p)] + static_cast<float>(p * p))) /
                static_cast<float>(2 * q - 2 * p);
            // Earlier parabolas that the new one undercuts before their own boundary are dropped
            // from the envelope.
            if (s <= z[static_cast<std::size_t>(k)] && k > 0) {
                --k;
                continue;
            }
            break;
        }
        if (s <= z[static_cast<std::size_t>(k)]) {
            // Only possible with k == 0: the new parabola wins everywhere.
            v[0] = q;
            continue;
        }
        ++k;
        v[static_cast<std::size_t>(k)] = q;
        z[static_cast<std::size_t>(k)] = s;
        z[static_cast<std::size_t>(k + 1)] = inf;
    }
    k = 0;
    for (int q = 0; q < n; ++q) {
        // q only increases, so k advances through the envelope once, which keeps the pass linear.
        while (z[static_cast<std::size_t>(k + 1)] < static_cast<float>(q)) {
            ++k;
        }
        const int p = v[static_cast<std::size_t>(k)];
        const float fp = f[static_cast<std::size_t>(p)];
        d[static_cast<std::size_t>(q)] =
            fp == inf ? inf : static_cast<float>((q - p) * (q - p)) + fp;
    }
}

} // namespace

Mask blur(const Mask& mask, float radius) {
    Mask result = mask;
    // Three box passes of radius r act like a Gaussian. r = round(radius / √3), at least 1, so
    // radius 6 gives 3.46, which rounds to 3.
    const int r = std::max(1, static_cast<int>(std::lround(radius / std::sqrt(3.0f))));
    std::vector<float> values(static_cast<std::size_t>(mask.width()) *
                              static_cast<std::size_t>(mask.height()));
    for (int y = 0; y < mask.height(); ++y) {
        for (int x = 0; x < mask.width(); ++x) {
            values[static_cast<std::size_t>(y) * static_cast<std::size_t>(mask.width()) +
                   static_cast<std::size_t>(x)] = mask.get(x, y);
        }
    }
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(values, mask.width(), mask.height(), r, false);
        boxPass(values, mask.width(), mask.height(), r, true);
    }
    for (int y = 0; y < mask.height(); ++y) {
        for (int x = 0; x < mask.width(); ++x) {
            result.at(x, y) =
                values[static_cast<std::size_t>(y) * static_cast<std::size_t>(mask.width()) +
                       static_cast<std::size_t>(x)];
        }
    }
    return result;
}

std::vector<float> distanceToInk(const Mask& mask) {
    const int w = mask.width(), h = mask.height();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> grid(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Ink starts at distance 0 and every other pixel at infinity. With no ink anywhere,
            // every result stays infinite.
            grid[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                 static_cast<std::size_t>(x)] = mask.get(x, y) >= 0.5f ? 0.0f : inf;
        }
    }
    // One set of scratch buffers, sized for the longer side, serves both the column and the row
    // passes.
    const int n = std::max(w, h);
    std::vector<float> f(static_cast<std::size_t>(n)), d(static_cast<std::size_t>(n)),
        z(static_cast<std::size_t>(n + 1));
    std::vector<int> v(static_cast<std::size_t>(n));
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) {
            f[static_cast<std::size_t>(y)] = grid[static_cast<std::size_t>(y) * w + x];
        }
        // The column pass first gives the squared vertical distance. The row pass then combines it
        // horizontally, and the square root is taken only at the end.
        distanceLine(f, d, v, z, h);
        for (int y = 0; y < h; ++y) {
            grid[static_cast<std::size_t>(y) * w + x] = d[static_cast<std::size_t>(y)];
        }
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            f[static_cast<std::size_t>(x)] = grid[static_cast<std::size_t>(y) * w + x];
        }
        distanceLine(f, d, v, z, w);
        for (int x = 0; x < w; ++x) {
            grid[static_cast<std::size_t>(y) * w + x] = std::sqrt(d[static_cast<std::size_t>(x)]);
        }
    }
    return grid;
}

Mask shear(const Mask& mask, float slant, float baseline) {
    Mask result(mask.width(), mask.height());
    for (int y = 0; y < mask.height(); ++y) {
        // Rows above the baseline (smaller y) get a positive shift. With slant 0.2, baseline 100
        // and row 90, the shift is 2, so pixel x reads the source at x − 2 and the content moves
        // right.
        const float shift = slant * (baseline - static_cast<float>(y));
        for (int x = 0; x < mask.width(); ++x) {
            result.at(x, y) = mask.sample(static_cast<float>(x) - shift, static_cast<float>(y));
        }
    }
    return result;
}

} // namespace texgen
