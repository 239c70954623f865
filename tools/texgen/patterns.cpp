// Patterns, gradients, the light map, the tint, the font sheet and the
// test card.
#include "noise.h"
#include "pictures.h"

#include <cmath>
#include <numbers>

namespace texgen {

namespace {

constexpr float pi = std::numbers::pi_v<float>;
constexpr float tau = 2.0f * pi;

float gaussian(float d, float sigma) {
    return std::exp(-0.5f * d * d / (sigma * sigma));
}

// Distance on a torus of size 1: patterns that wrap measure this way.
float wrappedDelta(float a, float b) {
    float d = std::fabs(a - b);
    return std::min(d, 1.0f - d);
}

// ---- Sprites for the first 32 cells of the font sheet ----

// A star of `points` rays: bright rays thinning towards their tips around a
// soft core.
float starShape(float x, float y, int points, float rotation, float length, float width) {
    const float r = std::hypot(x, y);
    const float angle = std::atan2(y, x) - rotation;
    const float sector = tau / static_cast<float>(points);
    const float a = std::remainder(angle, sector);
    const float across = std::fabs(std::sin(a)) * r;
    const float along = std::pow(clamp01(1.0f - r / length), 0.8f);
    const float ray = gaussian(across, width * (0.25f + 0.75f * along)) * along;
    return clamp01(1.4f * ray + gaussian(r, length * 0.2f));
}

// Coverage of sprite `index` at (x, y), in cell units centred at 0
// (the cell spans -0.5..0.5).
float sprite(int index, float x, float y) {
    const float r = std::hypot(x, y);
    const float px = 1.0f / 32.0f;
    switch (index) {
    case 0:
        return gaussian(r, 0.17f);
    case 1:
        return fill(r - 0.3f, px * 2.0f);
    case 2:
        return fill(std::fabs(r - 0.34f) - 0.07f, px * 1.5f);
    case 3:
        return starShape(x, y, 4, 0.0f, 0.5f, 0.05f);
    case 4:
        return starShape(x, y, 6, 0.0f, 0.5f, 0.045f);
    case 5:
        return fill(std::min(boxDistance(x, y, 0.4f, 0.09f), boxDistance(x, y, 0.09f, 0.4f)), px);
    case 6:
        return fill((std::fabs(x) + std::fabs(y)) * 0.7071f - 0.3f, px);
    case 7:
        return fill(std::fabs(boxDistance(x, y, 0.32f, 0.32f)) - 0.05f, px);
    case 8: {
        // An outlined triangle pointing up.
        const float k = std::sqrt(3.0f);
        float qx = std::fabs(x) - 0.38f, qy = -y + 0.38f / k - 0.05f;
        if (qx + k * qy > 0.0f) {
            const float nx = (qx - k * qy) * 0.5f, ny = (-k * qx - qy) * 0.5f;
            qx = nx;
            qy = ny;
        }
        qx -= std::clamp(qx, -0.76f, 0.0f);
        const float d = -std::hypot(qx, qy) * (qy < 0 ? 1.0f : -1.0f);
        return fill(std::fabs(-d) - 0.045f, px);
    }
    case 9: {
        // A heart from two discs and a square turned 45 degrees.
        const float hx = std::fabs(x), hy = -y + 0.08f;
        const float lobe = std::hypot(hx - 0.16f, hy - 0.12f) - 0.2f;
        const float tip = (std::fabs(hx) + std::fabs(hy + 0.1f)) * 0.7071f - 0.25f;
        return fill(std::min(lobe, std::max(tip, -hy - 0.4f)), px);
    }
    case 10: {
        // A six-armed snowflake.
        float best = 1.0f;
        for (int arm = 0; arm < 6; ++arm) {
            const float a = static_cast<float>(arm) * tau / 6.0f;
            const float ex = std::cos(a), ey = std::sin(a);
            best = std::min(best, segmentDistance(x, y, 0, 0, ex * 0.42f, ey * 0.42f));
            const float bx = ex * 0.26f, by = ey * 0.26f;
            for (float side : {-1.0f, 1.0f}) {
                const float b = a + side * 0.8f;
                best = std::min(best, segmentDistance(x, y, bx, by, bx + std::cos(b) * 0.12f,
                                                      by + std::sin(b) * 0.12f));
            }
        }
        return fill(best - 0.03f, px);
    }
    case 11:
        return gaussian(r, 0.08f);
    case 12:
        return gaussian(r, 0.26f) * smoothstep(0.5f, 0.4f, r);
    case 13:
        return fill(r - 0.16f, px);
    case 14:
        return fill(std::min(std::fabs(r - 0.38f), std::fabs(r - 0.22f)) - 0.04f, px);
    case 15:
        return fill(std::min(segmentDistance(x, y, -0.3f, -0.3f, 0.3f, 0.3f),
                             segmentDistance(x, y, -0.3f, 0.3f, 0.3f, -0.3f)) -
                        0.06f,
                    px);
    default: {
        // Sparkles with 4 to 7 rays in varied turns, with a faint halo.
        const int n = index - 16;
        const int points = 4 + n % 4;
        const float rotation = static_cast<float>(n) * 0.37f;
        const float halo =
            0.35f * fill(std::fabs(r - 0.18f - 0.015f * static_cast<float>(n % 5)) - 0.015f, px);
        return clamp01(
            starShape(x, y, points, rotation, 0.36f + 0.008f * static_cast<float>(n), 0.045f) +
            halo);
    }
    }
}

} // namespace

// 16 x 16 cells of 32 pixels, cell index = character code (row = code / 16).
// Codes 0 to 31 hold particle sprites, 32 to 126 and 160 to 255 the Latin-1
// letters. Colour equals coverage, so it works blended by alpha or added.
Image makeFont(const Font& font) {
    constexpr int cell = 32;
    Image image(cell * 16, cell * 16, {}, 0.0f);
    for (int code = 0; code < 256; ++code) {
        const int cx = (code % 16) * cell, cy = (code / 16) * cell;
        if (code < 32) {
            constexpr int ss = 4;
            for (int y = 0; y < cell; ++y) {
                for (int x = 0; x < cell; ++x) {
                    float sum = 0.0f;
                    for (int sy = 0; sy < ss; ++sy) {
                        for (int sx = 0; sx < ss; ++sx) {
                            const float fx =
                                (static_cast<float>(x * ss + sx) + 0.5f) / (cell * ss) - 0.5f;
                            const float fy =
                                (static_cast<float>(y * ss + sy) + 0.5f) / (cell * ss) - 0.5f;
                            sum += sprite(code, fx, fy);
                        }
                    }
                    const float v = sum / (ss * ss);
                    image.set(cx + x, cy + y, {v, v, v}, v);
                }
            }
        } else if (code < 127 || code >= 160) {
            const Mask glyph = font.glyphCell(code, cell, 30.0f);
            for (int y = 0; y < cell; ++y) {
                for (int x = 0; x < cell; ++x) {
                    const float v = glyph.get(x, y);
                    image.set(cx + x, cy + y, {v, v, v}, v);
                }
            }
        }
    }
    return image;
}

// A test card: the quadrants tinted and numbered, so a flipped or turned
// picture shows at once; colour bars, a grey ramp, a circle and a grid.
Image makeTest(const Font& font) {
    constexpr int size = 256;
    constexpr int ss = 2;
    const Colour quadrant[4] = {rgb(150, 60, 60), rgb(60, 140, 70), rgb(60, 80, 160),
                                rgb(170, 150, 50)};
    const Colour bars[8] = {rgb(235, 235, 235), rgb(235, 235, 20), rgb(20, 235, 235),
                            rgb(20, 235, 20),   rgb(235, 20, 235), rgb(235, 20, 20),
                            rgb(20, 20, 235),   rgb(16, 16, 16)};
    Image image = paint(size, size, ss, [&](float u, float v) {
        const float x = u * size, y = v * size;
        const int q = (u < 0.5f ? 0 : 1) + (v < 0.5f ? 0 : 2);
        Colour c = quadrant[q];
        // Chequered cells of 32 pixels, lines between them.
        const int cx = static_cast<int>(x / 32), cy = static_cast<int>(y / 32);
        if ((cx + cy) % 2 == 0) {
            c = c * 0.85f;
        }
        const float gx = std::fabs(std::remainder(x, 32.0f)),
                    gy = std::fabs(std::remainder(y, 32.0f));
        const float grid = fill(std::min(gx, gy) - 0.6f, 1.0f / ss);
        c = mix(c, rgb(210, 210, 210), grid * 0.7f);
        if (y >= 112 && y < 144 && x >= 16 && x < 240) {
            c = bars[static_cast<int>((x - 16) / 28)];
        }
        if (y >= 200 && y < 216 && x >= 32 && x < 224) {
            const float g = (x - 32) / 192;
            c = {g, g, g};
        }
        const float r = std::hypot(x - 128, y - 128);
        c = mix(c, rgb(255, 255, 255), fill(std::fabs(r - 100) - 1.2f, 1.0f / ss));
        // Centre cross.
        const float cross =
            std::min(boxDistance(x - 128, y - 128, 10, 1), boxDistance(x - 128, y - 128, 1, 10));
        c = mix(c, rgb(255, 255, 255), fill(cross, 1.0f / ss));
        // Frame.
        const float edge = std::min(std::min(x, size - x), std::min(y, size - y));
        c = mix(c, rgb(255, 255, 255), fill(edge - 2, 1.0f / ss));
        return Rgba{c, 1.0f};
    });

    auto letter = [&](const std::string& text, float height, int centreX, int centreY, Colour c) {
        const TextLine line = font.line(text, height);
        const Mask::Bounds b = line.mask.bounds();
        const int ox = centreX - (b.x0 + b.x1) / 2, oy = centreY - (b.y0 + b.y1) / 2;
        for (int y = b.y0; y < b.y1; ++y) {
            for (int x = b.x0; x < b.x1; ++x) {
                const int tx = x + ox, ty = y + oy;
                if (tx >= 0 && ty >= 0 && tx < size && ty < size) {
                    // A dark shadow keeps the numbers readable on any tint.
                    image.over(tx + 1, std::min(ty + 1, size - 1), {0, 0, 0},
                               line.mask.get(x, y) * 0.6f);
                    image.over(tx, ty, c, line.mask.get(x, y));
                }
            }
        }
    };
    letter("TOP", 22, 128, 20, rgb(255, 255, 255));
    letter("1", 34, 40, 52, rgb(255, 255, 255));
    letter("2", 34, 216, 52, rgb(255, 255, 255));
    letter("3", 34, 40, 180, rgb(255, 255, 255));
    letter("4", 34, 216, 180, rgb(255, 255, 255));
    letter("test", 20, 128, 236, rgb(255, 255, 255));
    return image;
}

// Horizontal lines: fine scanlines with brighter glowing strokes at
// irregular heights. Tiles in both directions.
Image makeLines(const Font&) {
    constexpr int size = 256;
    struct Stroke {
        float v, width, strength, phase;
        int waves;
    };
    std::vector<Stroke> strokes;
    for (std::uint32_t i = 0; i < 14; ++i) {
        const std::uint32_t h = hash(i * 7919U + 17U);
        strokes.push_back({random01(h), 0.6f + 3.5f * random01(hash(h)) * random01(hash(h + 1)),
                           0.45f + 0.55f * random01(hash(h + 2)), random01(hash(h + 3)),
                           1 + static_cast<int>(hash(h + 4) % 3)});
    }
    return paint(size, size, 2, [&](float u, float v) {
        const float y = v * size;
        // Scanlines: one dim line every four rows.
        const float scan = 0.22f * fill(std::fabs(std::remainder(y - 1.5f, 4.0f)) - 0.5f, 0.5f);
        Colour c = rgb(8, 10, 18) + rgb(90, 110, 140) * scan;
        for (const Stroke& s : strokes) {
            const float d = wrappedDelta(v, s.v) * size;
            const float along =
                0.55f + 0.45f * std::sin(tau * (u * static_cast<float>(s.waves) + s.phase));
            const float core = fill(d - s.width * 0.5f, 0.5f);
            const float glow = gaussian(d, s.width * 2.5f + 2.0f);
            c = screen(c, rgb(255, 255, 255) * (core * s.strength * along));
            c = screen(c, rgb(40, 170, 255) * (glow * 0.55f * s.strength * along));
        }
        return Rgba{c, 1.0f};
    });
}

// The sky plane's picture: a small bright sun with soft rays in a blue sky
// full of lit clouds, deeper blue at the rim. Never dark, because the lit
// sphere is blended by multiplying with it.
Image makeLightMap(const Font&) {
    constexpr int size = 512;
    const std::vector<Colour> sky = {rgb(255, 250, 235), rgb(255, 226, 180), rgb(250, 196, 170),
                                     rgb(160, 200, 255), rgb(90, 140, 235),  rgb(50, 90, 200),
                                     rgb(36, 64, 160)};
    return paint(size, size, 1, [&](float u, float v) {
        const float dx = u - 0.5f, dy = v - 0.5f;
        const float r = std::hypot(dx, dy);
        const float warp = fbm(u, v, 4, 4, 7U) - 0.5f;
        Colour c = ramp(sky, std::pow(clamp01(r / 0.72f + 0.05f * warp), 0.8f));
        // Clouds, lit on the side facing the sun.
        const float n = fbm(u + 0.12f * warp, v - 0.08f * warp, 5, 6, 11U);
        const float towards = fbm(u - dx * 0.03f, v - dy * 0.03f, 5, 6, 11U);
        const float cloud = smoothstep(0.4f, 0.68f, n);
        const float lit = clamp01(0.6f + 6.0f * (towards - n));
        const Colour cloudColour =
            mix(rgb(170, 180, 220), mix(rgb(255, 255, 255), rgb(255, 230, 200), gaussian(r, 0.25f)),
                lit);
        c = mix(c, cloudColour, cloud * 0.75f);
        // Faint rays from the sun.
        const float angle = std::atan2(dy, dx);
        const float rays = std::pow(0.5f + 0.5f * std::sin(angle * 11.0f + 2.0f * warp), 8.0f);
        c = screen(c, rgb(255, 230, 180) * (rays * 0.3f * gaussian(r, 0.22f)));
        c = screen(c, rgb(255, 255, 245) * gaussian(r, 0.045f));
        c = screen(c, rgb(255, 220, 160) * (0.5f * gaussian(r, 0.12f)));
        return Rgba{c, 1.0f};
    });
}

// Glowing Truchet arcs on dark blue; tiles.
Image makePattern1(const Font&) {
    constexpr int size = 256;
    constexpr int tiles = 8;
    return paint(size, size, 2, [&](float u, float v) {
        const float x = u * tiles, y = v * tiles;
        const int tx = static_cast<int>(x), ty = static_cast<int>(y);
        float fx = x - static_cast<float>(tx), fy = y - static_cast<float>(ty);
        const std::uint32_t h = hash(wrap(tx, tiles), wrap(ty, tiles), 3U);
        if (h & 1U) {
            fx = 1.0f - fx;
        }
        const float d = std::min(std::fabs(std::hypot(fx, fy) - 0.5f),
                                 std::fabs(std::hypot(1.0f - fx, 1.0f - fy) - 0.5f));
        const float px = static_cast<float>(tiles) / size;
        const float core = fill(d - 0.07f, px * 0.5f);
        const float edge = fill(std::fabs(d - 0.07f) - 0.012f, px * 0.5f);
        const float glow = gaussian(d, 0.16f);
        Colour c = mix(rgb(10, 16, 46), rgb(20, 40, 90), glow);
        c = mix(c, mix(rgb(30, 150, 220), rgb(120, 240, 255), 1.0f - d / 0.07f), core);
        c = mix(c, rgb(230, 250, 255), edge);
        // Dots on the tile corners.
        const float cx = std::fabs(std::remainder(x, 1.0f)),
                    cy = std::fabs(std::remainder(y, 1.0f));
        c = mix(c, rgb(255, 160, 80), fill(std::hypot(cx, cy) - 0.06f, px * 0.5f));
        return Rgba{c, 1.0f};
    });
}

// A colourful interference plasma of whole waves, so it tiles.
Image makePattern2(const Font&) {
    constexpr int size = 256;
    return paint(size, size, 1, [&](float u, float v) {
        const float a = std::sin(tau * (2.0f * u + 0.13f)) + std::sin(tau * (3.0f * v + 0.41f)) +
                        std::sin(tau * (2.0f * u + 3.0f * v)) +
                        std::sin(tau * (5.0f * u - 2.0f * v + 0.3f) + 1.5f * std::sin(tau * v));
        const float t = a * 0.125f + 0.5f;
        const Colour c = {0.5f + 0.5f * std::cos(tau * (t * 1.5f + 0.0f)),
                          0.5f + 0.5f * std::cos(tau * (t * 1.5f + 0.33f)),
                          0.5f + 0.5f * std::cos(tau * (t * 1.5f + 0.67f))};
        // Thin bright contour bands.
        const float band = std::pow(std::fabs(std::sin(tau * t * 4.0f)), 24.0f);
        return Rgba{screen(c * 0.9f, rgb(255, 255, 255) * (band * 0.6f)), 1.0f};
    });
}

// Organic cells in purples and oranges with bright rims; tiles.
Image makePattern3(const Font&) {
    constexpr int size = 256;
    constexpr int cells = 8;
    const std::vector<Colour> palette = {rgb(90, 30, 130), rgb(160, 50, 150), rgb(230, 100, 80),
                                         rgb(250, 170, 60), rgb(60, 40, 150)};
    return paint(size, size, 2, [&](float u, float v) {
        const CellDistances d = cellNoise(u, v, cells, 5U);
        const Colour body = ramp(palette, random01(d.id));
        const float edge = d.second - d.nearest;
        const float shade = 1.0f - 0.75f * smoothstep(0.0f, 0.9f, d.nearest);
        const float grain = fbm(u, v, 16, 3, 9U);
        Colour c = body * (shade * (0.8f + 0.4f * grain));
        c = mix(c, rgb(255, 235, 200), fill(std::fabs(edge - 0.09f) - 0.025f, 0.02f) * 0.9f);
        c = mix(c, rgb(12, 4, 20), fill(edge - 0.06f, 0.02f));
        // A highlight inside each cell, towards the top left.
        c = screen(c, rgb(255, 255, 255) * (0.25f * std::exp(-d.nearest * 6.0f)));
        return Rgba{c, 1.0f};
    });
}

// A heat ramp from left to right: black, deep blue, magenta, orange,
// yellow, white. The same in every row, so it also serves as a lookup.
Image makeGradient(const Font&) {
    const std::vector<Colour> heat = {rgb(0, 0, 0),      rgb(30, 10, 110),  rgb(150, 20, 160),
                                      rgb(240, 70, 80),  rgb(255, 170, 40), rgb(255, 240, 120),
                                      rgb(255, 255, 255)};
    return paint(256, 256, 1, [&](float u, float) { return Rgba{ramp(heat, u), 1.0f}; });
}

// A dusk sky from top to bottom, with a warm glow low in the middle.
Image makeGradient2(const Font&) {
    const std::vector<Colour> dusk = {rgb(16, 8, 56),    rgb(60, 20, 120),  rgb(150, 40, 160),
                                      rgb(235, 80, 120), rgb(255, 150, 80), rgb(255, 210, 120)};
    return paint(512, 512, 1, [&](float u, float v) {
        Colour c = ramp(dusk, smoothstep(0.0f, 1.0f, v * 0.92f + 0.04f));
        const float glow = gaussian(std::hypot((u - 0.5f) * 0.8f, v - 0.95f), 0.3f);
        c = screen(c, rgb(255, 190, 110) * (0.5f * glow));
        return Rgba{c, 1.0f};
    });
}

// A diagonal sweep from cyan to blue, violet, pink and warm orange, lit
// from the top-left corner.
Image makeGradient4(const Font&) {
    const std::vector<Colour> sweep = {rgb(30, 230, 255), rgb(40, 130, 255),  rgb(100, 60, 230),
                                       rgb(200, 50, 190), rgb(255, 110, 110), rgb(255, 180, 70)};
    return paint(512, 512, 1, [&](float u, float v) {
        const float t = (u * 0.55f + v * 0.45f) + 0.06f * std::sin(tau * (u - v));
        Colour c = ramp(sweep, smoothstep(0.0f, 1.0f, t));
        c = screen(c, rgb(220, 250, 255) * (0.45f * gaussian(std::hypot(u, v), 0.35f)));
        return Rgba{c, 1.0f};
    });
}

// A blue tint for the whole screen: clear in the middle, deepening towards
// the edges and corners. Shown stretched over the screen, so the clear area
// is an ellipse in picture space.
Image makeBlueFilter(const Font&) {
    return paint(512, 512, 1, [&](float u, float v) {
        const float dx = (u - 0.5f) * 2.0f, dy = (v - 0.5f) * 2.0f;
        const float r = std::hypot(dx * 0.85f, dy);
        const float a = 0.05f + 0.5f * smoothstep(0.45f, 1.35f, r);
        const Colour c = mix(rgb(40, 110, 210), rgb(6, 20, 72), smoothstep(0.6f, 1.4f, r));
        return Rgba{c, a};
    });
}

// A round yellow smiley with an outline and a soft highlight.
Image makeSmile(const Font&) {
    constexpr int size = 256;
    return paint(size, size, 4, [&](float u, float v) {
        const float x = (u - 0.5f) * 2.0f, y = (v - 0.5f) * 2.0f;
        const float px = 2.0f / size;
        const float r = std::hypot(x, y);
        const float face = r - 0.86f;
        const float outline = r - 0.94f;
        Colour c = mix(rgb(255, 226, 40), rgb(240, 150, 10),
                       smoothstep(0.2f, 0.9f, std::hypot(x + 0.25f, y + 0.3f)));
        c = screen(c,
                   rgb(255, 255, 230) * (0.7f * gaussian(std::hypot(x + 0.32f, y + 0.42f), 0.16f)));
        // Eyes: tall ovals.
        const float eye = std::min(std::hypot((x + 0.3f) * 1.8f, y + 0.22f),
                                   std::hypot((x - 0.3f) * 1.8f, y + 0.22f)) -
                          0.22f;
        // Mouth: the lower part of a ring, with round ends.
        const float qx = std::fabs(x), qy = y + 0.05f;
        constexpr float mouthRadius = 0.52f, halfAngle = 1.05f;
        const float mouth = std::atan2(qx, qy) < halfAngle
                                ? std::fabs(std::hypot(qx, qy) - mouthRadius) - 0.065f
                                : std::hypot(qx - mouthRadius * std::sin(halfAngle),
                                             qy - mouthRadius * std::cos(halfAngle)) -
                                      0.065f;
        const Colour ink = rgb(40, 20, 10);
        c = mix(c, ink, fill(std::min(eye, mouth), px));
        c = mix(ink, c, fill(face, px));
        return Rgba{c, fill(outline, px)};
    });
}

} // namespace texgen
