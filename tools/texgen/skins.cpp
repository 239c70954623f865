// The four box skins. Every box face shows the whole picture, so each skin
// is a framed panel.
#include "noise.h"
#include "pictures.h"

#include <cmath>
#include <numbers>

namespace texgen {

namespace {

// One output pixel in (u, v) units, 1/512. Every skin paints with ss = 2, but fill() still softens
// edges over this full output pixel, not over one sample.
constexpr int skinSize = 512;
constexpr float pixel = 1.0f / skinSize;
constexpr float tau = 2.0f * std::numbers::pi_v<float>;

// Shade of a raised bevel `width` wide along the picture's rim: lit from the
// top left, so the top and left slopes are light and the others dark.
// Returns 0 outside the bevel.
float bevel(float u, float v, float x0, float y0, float x1, float y1, float width) {
    // Distance from (u, v) to each side of the rectangle. A negative value means the point is
    // outside on that side.
    const float left = u - x0, top = v - y0, right = x1 - u, bottom = y1 - v;
    const float nearest = std::min(std::min(left, right), std::min(top, bottom));
    if (nearest < 0.0f || nearest > width) {
        return 0.0f;
    }
    // The diagonals from the top-right and bottom-left corners split light from dark. For example,
    // at (0.02, 0.97) left = 0.02 is nearest, so it is lit; at (0.03, 0.98) bottom = 0.02 is
    // nearest, so it is dark. Ties go to the lit side.
    return (nearest == left || nearest == top) ? 1.0f : -1.0f;
}

// A lit dome (a rivet or a bolt head) of radius r at (cx, cy): colour
// factor and coverage.
Rgba dome(float u, float v, float cx, float cy, float r, Colour base) {
    // Offsets scaled by r, so the dome's rim is the unit circle.
    const float dx = (u - cx) / r, dy = (v - cy) / r;
    const float d2 = dx * dx + dy * dy;
    // The distance is in units of r, so the pixel width is scaled the same way. For r = 0.018 that
    // is about 0.108 units, so the rim fades over one output pixel.
    const float cover = fill(std::sqrt(d2) - 1.0f, pixel / r);
    // Zero coverage leaves blend() showing only the layer below, so the shading maths is skipped.
    if (cover <= 0.0f) {
        return {{}, 0.0f};
    }
    // Height of a unit hemisphere. It is clamped to 0 in the anti-aliased fringe just past the
    // rim, where d2 exceeds 1.
    const float nz = std::sqrt(std::max(0.0f, 1.0f - d2));
    // Dot product of the surface normal with an almost unit light direction: up-left and towards
    // the viewer.
    const float light = std::max(0.0f, -0.5f * dx - 0.55f * dy + 0.67f * nz);
    // The 24th power keeps the highlight tight: light 0.9 gives only about 0.08.
    const float highlight = std::pow(light, 24.0f);
    return {screen(base * (0.35f + 0.8f * light), rgb(255, 255, 255) * highlight), cover};
}

// Lays `top` over `below` by top's alpha but keeps below's alpha, so layering domes on an opaque
// panel leaves it opaque.
Rgba blend(Rgba below, Rgba top) {
    return {mix(below.c, top.c, top.a), below.a};
}

} // namespace

// Brushed steel in four plates with riveted corners.
Image makeSkin1(const Font&) {
    return paint(skinSize, skinSize, 2, [](float u, float v) {
        // Each band of half an output pixel gets its own streak value.
        const int row = static_cast<int>(v * skinSize * 2.0f);
        // Mixes a per-row value with one shared by groups of three rows, so the brushing varies at
        // two widths. The result stays in 0..1.
        const float streak = 0.5f * random01(hash(static_cast<std::uint32_t>(row) * 31U + 5U)) +
                             0.5f * random01(hash(static_cast<std::uint32_t>(row / 3) * 17U + 9U));
        const float cloud = fbm(u, v, 4, 5, 21U);
        // The brightness factor spans roughly 0.655 to 1.125 over the streak and cloud ranges.
        Colour c = rgb(124, 134, 150) * (0.78f + 0.22f * streak + 0.25f * (cloud - 0.5f));
        // Darker grime towards the rim.
        const float rim = std::min(std::min(u, 1 - u), std::min(v, 1 - v));
        // Factor 0.75 at the very rim, rising to 1 about 0.18 inside. The cloud shifts that edge
        // by up to ±0.03 so the grime is uneven.
        c = c * (0.75f + 0.25f * smoothstep(0.0f, 0.18f, rim + 0.06f * (cloud - 0.5f)));
        // Seams between the four plates: a dark groove with a lit lower lip.
        for (float s : {0.5f}) {
            const float du = u - s, dv = v - s;
            const float groove = std::min(std::fabs(du), std::fabs(dv));
            // The groove is about five output pixels wide and darkens by up to 70%.
            c = c * (1.0f - 0.7f * fill(groove - 2.5f * pixel, pixel));
            // The lip lies four pixels to the right of the vertical seam and below the horizontal
            // one.
            const float lip = std::min(std::fabs(du - 4.0f * pixel), std::fabs(dv - 4.0f * pixel));
            c = screen(c, rgb(80, 85, 95) * fill(lip - 1.0f * pixel, pixel));
        }
        Rgba result{c, 1.0f};
        // The outer bevel.
        const float b = bevel(u, v, 0, 0, 1, 1, 0.035f);
        result.c =
            b > 0 ? screen(result.c, rgb(90, 95, 105)) : (b < 0 ? result.c * 0.55f : result.c);
        // Rivets near the corners of every plate.
        const Colour steel = rgb(170, 178, 190);
        // Rivets sit at 0.07 and 0.43 for the first plate and 0.57 and 0.93 for the second on each
        // axis, giving 16 in all.
        for (float px : {0.07f, 0.43f, 0.57f, 0.93f}) {
            for (float py : {0.07f, 0.43f, 0.57f, 0.93f}) {
                result = blend(result, dome(u, v, px, py, 0.018f, steel));
            }
        }
        return result;
    });
}

// A circuit board: copper traces between pads, two chips, a dark frame.
Image makeSkin2(const Font&) {
    // A 20 x 20 grid of nodes at the cell centres.
    constexpr int cells = 20;
    // Only rightward and downward links are stored; a left or up link is asked of the neighbour.
    // Off-grid cells and the last column or row return false, so no trace runs off the board.
    auto link = [](int x, int y, int direction) {
        // Whether cell (x, y) has a trace to its right (0) or lower (1)
        // neighbour.
        if (x < 0 || y < 0 || x >= cells || y >= cells) {
            return false;
        }
        if ((direction == 0 && x == cells - 1) || (direction == 1 && y == cells - 1)) {
            return false;
        }
        // The seed differs by direction, so a cell's two links get independent hashes, each
        // present with chance 0.42.
        const std::uint32_t h = hash(x, y, 77U + static_cast<std::uint32_t>(direction));
        return random01(h) < 0.42f;
    };
    return paint(skinSize, skinSize, 2, [&](float u, float v) {
        // Shifted by half a cell so integers land on node centres, for example u = 0.025 gives fx
        // = 0. lround then picks the nearest node.
        const float fx = u * cells - 0.5f, fy = v * cells - 0.5f;
        const int cx = static_cast<int>(std::lround(fx)), cy = static_cast<int>(std::lround(fy));
        // One output pixel measured in cell units, 20/512.
        const float cellPixel = pixel * cells;
        float trace = 1e9f;
        float pad = 1e9f;
        // Traces reach only one cell from their node, so the 3 x 3 block around the nearest node
        // covers every segment and pad that can touch this sample.
        for (int j = -1; j <= 1; ++j) {
            for (int i = -1; i <= 1; ++i) {
                const int x = cx + i, y = cy + j;
                if (x < 0 || y < 0 || x >= cells || y >= cells) {
                    continue;
                }
                const float px = static_cast<float>(x), py = static_cast<float>(y);
                // The bools add as 0 or 1. The sum counts links from the left and upper neighbours
                // as well as the node's own.
                const int degree =
                    link(x, y, 0) + link(x, y, 1) + link(x - 1, y, 0) + link(x, y - 1, 1);
                if (link(x, y, 0)) {
                    trace = std::min(trace, segmentDistance(fx, fy, px, py, px + 1, py));
                }
                if (link(x, y, 1)) {
                    trace = std::min(trace, segmentDistance(fx, fy, px, py, px, py + 1));
                }
                // Pads go on dead ends and on about half of the junctions of three or more links,
                // chosen by one hash bit. Nodes with 0 or 2 links get none.
                if (degree == 1 || (degree >= 3 && (hash(x, y, 5U) & 1U))) {
                    pad = std::min(pad, std::hypot(fx - px, fy - py));
                }
            }
        }
        const float grain = fbm(u, v, 32, 2, 3U);
        Colour c = rgb(14, 62, 54) * (0.85f + 0.3f * grain);
        const Colour copper = rgb(226, 172, 72);
        // A faint glow under the copper, then the copper itself.
        c = screen(c, rgb(40, 120, 90) * (0.5f * std::exp(-trace * 6.0f)));
        // A trace is copper within 0.1 cell of its centre line, so 0.2 cell wide.
        c = mix(c, copper * 0.9f, fill(trace - 0.1f, cellPixel));
        // A copper ring from 0.12 to 0.28 cell around each pad. The next line then drills a dark
        // hole of radius 0.1, so this order matters.
        c = mix(c, copper, fill(std::fabs(pad - 0.2f) - 0.08f, cellPixel));
        c = mix(c, rgb(20, 30, 26), fill(pad - 0.1f, cellPixel));
        // Two chips with pins.
        struct Chip {
            float x, y, w, h;
        };
        for (const Chip& chip :
             {Chip{0.3f, 0.34f, 0.13f, 0.09f}, Chip{0.68f, 0.66f, 0.1f, 0.14f}}) {
            const float dx = u - chip.x, dy = v - chip.y;
            // Distance along x to the nearest pin line; pins repeat every 0.025 from the chip's
            // centre.
            const float pinX = std::fabs(std::remainder(dx, 0.025f));
            // Max intersects a box 0.02 taller than the chip with the pin strips, so pins show
            // only above and below the body, which is drawn next.
            const float pins =
                std::max(boxDistance(dx, dy, chip.w * 0.9f, chip.h + 0.02f), pinX - 0.006f);
            c = mix(c, rgb(200, 200, 210), fill(pins, pixel));
            const float body = boxDistance(dx, dy, chip.w, chip.h, 0.01f);
            // The comparison adds 0 or 1, which lightens the top 0.01 strip of the body by 40%.
            c = mix(c, rgb(26, 26, 30) * (1.0f + 0.4f * (dy < -chip.h + 0.01f)), fill(body, pixel));
            // A dot near the top-left corner of each chip.
            c = mix(c, rgb(70, 70, 80),
                    fill(std::hypot(dx + chip.w * 0.75f, dy + chip.h * 0.6f) - 0.012f, pixel));
        }
        // The frame: dark green with a bright inner line.
        const float rim = std::min(std::min(u, 1 - u), std::min(v, 1 - v));
        // Everything within 0.04 of the edge becomes the dark frame.
        c = mix(c, rgb(8, 34, 30), fill(rim - 0.04f, pixel));
        c = mix(c, rgb(120, 230, 170), fill(std::fabs(rim - 0.04f) - 1.2f * pixel, pixel) * 0.9f);
        const float b = bevel(u, v, 0, 0, 1, 1, 0.02f);
        c = b > 0 ? screen(c, rgb(40, 70, 60)) : (b < 0 ? c * 0.6f : c);
        return Rgba{c, 1.0f};
    });
}

// A warm machine panel: recessed plates on charcoal, glowing orange seams,
// a gauge, hazard stripes and vents.
Image makeSkin3(const Font&) {
    struct Plate {
        float x0, y0, x1, y1;
    };
    // Plate rectangles in (u, v): one wide top plate and two lower ones.
    const Plate plates[3] = {
        {0.08f, 0.08f, 0.92f, 0.6f}, {0.08f, 0.66f, 0.47f, 0.92f}, {0.53f, 0.66f, 0.92f, 0.92f}};
    const Colour orange = rgb(255, 140, 30);
    return paint(skinSize, skinSize, 2, [&](float u, float v) {
        const float grain = fbm(u, v, 8, 5, 41U);
        Colour c = rgb(44, 38, 38) * (0.8f + 0.4f * grain);
        // Orange light leaking from the seams around the plates.
        float seam = 1e9f;
        for (const Plate& p : plates) {
            const float d = boxDistance(u - (p.x0 + p.x1) * 0.5f, v - (p.y0 + p.y1) * 0.5f,
                                        (p.x1 - p.x0) * 0.5f, (p.y1 - p.y0) * 0.5f, 0.01f);
            seam = std::min(seam, d);
        }
        // Clamped at 0 so the glow is full strength inside the boxes. It fades outside, to about a
        // third 0.02 away.
        c = screen(c, orange * (0.9f * std::exp(-std::max(seam, 0.0f) * 55.0f)));
        for (int i = 0; i < 3; ++i) {
            const Plate& p = plates[i];
            const float cx = (p.x0 + p.x1) * 0.5f, cy = (p.y0 + p.y1) * 0.5f;
            // The drawn plate is inset 0.008 with corners rounded to 0.008. This leaves a gap of
            // about four pixels where the full seam glow shows.
            const float d = boxDistance(u - cx, v - cy, (p.x1 - p.x0) * 0.5f - 0.008f,
                                        (p.y1 - p.y0) * 0.5f - 0.008f, 0.008f);
            // Work for this plate runs only on samples inside it.
            if (d > 0.0f) {
                continue;
            }
            // Brightness runs from 1.1 at the plate's top to 0.9 at its bottom.
            const float shade = 0.9f + 0.2f * (1.0f - (v - p.y0) / (p.y1 - p.y0));
            Colour plate = rgb(70, 64, 62) * (shade * (0.85f + 0.3f * grain));
            const float b =
                bevel(u, v, p.x0 + 0.008f, p.y0 + 0.008f, p.x1 - 0.008f, p.y1 - 0.008f, 0.012f);
            plate = b > 0 ? screen(plate, rgb(70, 66, 60)) : (b < 0 ? plate * 0.5f : plate);
            // Index picks the decoration: a gauge on the top plate, stripes on the lower left one
            // and vents on the lower right one.
            if (i == 0) {
                // A gauge: rings, ticks and a needle.
                const float gx = u - 0.5f, gy = v - 0.34f;
                const float r = std::hypot(gx, gy);
                const float angle = std::atan2(gy, gx);
                plate = mix(plate, rgb(24, 20, 20), fill(r - 0.2f, pixel));
                plate = mix(plate, orange, fill(std::fabs(r - 0.2f) - 0.006f, pixel));
                // Arc distance to the nearest of 24 spokes 15 degrees apart. The next line limits
                // the ticks to the band from radius 0.147 to 0.183.
                const float tick = std::fabs(std::remainder(angle, tau / 24.0f)) * r;
                plate = mix(plate, orange * 0.9f,
                            fill(std::max(tick - 0.003f, std::fabs(r - 0.165f) - 0.018f), pixel));
                plate = screen(plate, orange * (0.35f * std::exp(-std::fabs(r - 0.12f) * 40.0f)));
                // With v growing downwards, angle -0.7 points the needle up and to the right.
                const float needle =
                    segmentDistance(gx, gy, 0, 0, 0.13f * std::cos(-0.7f), 0.13f * std::sin(-0.7f));
                plate = mix(plate, rgb(255, 230, 180), fill(needle - 0.006f, pixel));
                plate = mix(plate, rgb(200, 90, 20), fill(r - 0.022f, pixel));
            } else if (i == 1) {
                // Hazard stripes.
                const float stripe = std::remainder(u + v, 0.08f);
                const float inner = boxDistance(u - cx, v - cy, (p.x1 - p.x0) * 0.5f - 0.035f,
                                                (p.y1 - p.y0) * 0.5f - 0.035f);
                if (inner < 0.0f) {
                    // Inside the inset box the stripes replace the plate colour, bevel included.
                    plate = mix(rgb(20, 18, 18), rgb(250, 160, 20),
                                fill(std::fabs(stripe) - 0.02f, pixel));
                }
            } else {
                // Vents: dark slots with a lit lower edge.
                const float slot = std::fabs(std::remainder(v - cy, 0.035f));
                const float inner = boxDistance(u - cx, v - cy, (p.x1 - p.x0) * 0.5f - 0.04f,
                                                (p.y1 - p.y0) * 0.5f - 0.035f, 0.01f);
                if (inner < 0.0f) {
                    plate = mix(plate, rgb(10, 8, 8), fill(slot - 0.008f, pixel));
                    plate = screen(
                        plate, orange * (0.25f * fill(std::fabs(slot - 0.011f) - 0.0015f, pixel)));
                }
            }
            // Adds the finished plate by its anti-aliased coverage.
            c = mix(c, plate, fill(d, pixel));
        }
        const float b = bevel(u, v, 0, 0, 1, 1, 0.025f);
        c = b > 0 ? screen(c, rgb(60, 55, 50)) : (b < 0 ? c * 0.5f : c);
        return Rgba{c, 1.0f};
    });
}

// A cool blue panel: a fine glowing grid, a bright frame with solid
// corners, and a round emblem in the middle.
Image makeSkin4(const Font&) {
    const Colour cyan = rgb(60, 220, 255);
    return paint(skinSize, skinSize, 2, [&](float u, float v) {
        const float dx = u - 0.5f, dy = v - 0.5f;
        const float r = std::hypot(dx, dy);
        // Deep blue at the centre darkening outwards; it is fully dark beyond radius 0.7, which
        // only the corners reach.
        Colour c = mix(rgb(18, 42, 100), rgb(6, 14, 44), smoothstep(0.0f, 0.7f, r));
        c = c * (0.9f + 0.2f * fbm(u, v, 8, 4, 61U));
        // Distance to the nearest grid line, every 1/16 (32 pixels) for the fine grid and every
        // 0.25 for the coarse one.
        const float fine = std::min(std::fabs(std::remainder(u, 1.0f / 16)),
                                    std::fabs(std::remainder(v, 1.0f / 16)));
        const float coarse =
            std::min(std::fabs(std::remainder(u, 0.25f)), std::fabs(std::remainder(v, 0.25f)));
        c = screen(c, cyan * (0.18f * fill(fine - 0.6f * pixel, pixel)));
        c = screen(c, cyan * (0.35f * fill(coarse - 1.2f * pixel, pixel) +
                              0.12f * std::exp(-coarse * 150.0f)));
        // Emblem: two rings, a diamond and cross-hair ticks.
        c = mix(c, rgb(4, 10, 30), 0.7f * fill(r - 0.27f, pixel));
        c = screen(c, cyan * (0.5f * std::exp(-std::fabs(r - 0.26f) * 60.0f)));
        c = mix(c, rgb(200, 250, 255), fill(std::fabs(r - 0.26f) - 0.006f, pixel));
        c = mix(c, cyan, fill(std::fabs(r - 0.2f) - 0.003f, pixel));
        // The scaled sum |dx| + |dy| is the true distance to the edges of a square turned 45
        // degrees. Its outline is at 0.1 and a solid core lies within 0.04.
        const float diamond = (std::fabs(dx) + std::fabs(dy)) * 0.7071f;
        c = mix(c, cyan * 0.8f, fill(std::fabs(diamond - 0.1f) - 0.012f, pixel));
        c = mix(c, rgb(230, 255, 255), fill(diamond - 0.04f, pixel));
        // The absolute values mirror one box to each side, giving four ticks 0.33 from the centre
        // on the axes.
        const float ticks = std::min(boxDistance(dx, std::fabs(dy) - 0.33f, 0.004f, 0.05f),
                                     boxDistance(std::fabs(dx) - 0.33f, dy, 0.05f, 0.004f));
        c = mix(c, cyan, fill(ticks, pixel));
        // Frame with solid corner triangles.
        const float rim = std::min(std::min(u, 1 - u), std::min(v, 1 - v));
        c = screen(c, cyan * (0.6f * std::exp(-std::fabs(rim - 0.045f) * 90.0f)));
        c = mix(c, rgb(210, 250, 255), fill(std::fabs(rim - 0.045f) - 2.0f * pixel, pixel));
        // Where cu + cv < 0.16 each corner gets a solid triangle with legs 0.16 long.
        const float cu = std::min(u, 1 - u), cv = std::min(v, 1 - v);
        c = mix(c, cyan, fill(cu + cv - 0.16f, pixel));
        // Drawn last, so the outermost 0.02 darkens by 80% over the frame and the corner triangles
        // alike.
        c = mix(c, rgb(4, 10, 30), fill(rim - 0.02f, pixel) * 0.8f);
        return Rgba{c, 1.0f};
    });
}

} // namespace texgen
