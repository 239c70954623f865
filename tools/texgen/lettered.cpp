// Lettered pictures: the group's logo, the credits names and the setup
// dialog's picture. Drawn at twice (or four times) the final size and
// reduced, so the edges are smooth.
#include "noise.h"
#include "pictures.h"

#include <cmath>
#include <numbers>

namespace texgen {

namespace {

constexpr float tau = 2.0f * std::numbers::pi_v<float>;

// Full-screen pictures are 2:1 but shown over a 16:9 screen, so lettering
// and round shapes are drawn this much wider to look right once squeezed.
constexpr float screenStretch = 2.0f / (16.0f / 9.0f);

struct Placed {
    Mask mask; // picture-sized
    Mask::Bounds box;
    std::vector<float> distance; // to the lettering, in pixels
};

// A line of text as large as fits maxW x maxH (inked size), its inked box
// centred at (cx, cy) of a width x height mask, slanted by `slant`.
Placed placeText(const Font& font, const std::string& text, int width, int height, float cx,
                 float cy, float maxW, float maxH, float stretch, float slant = 0.0f,
                 float trackingEm = 0.0f) {
    constexpr float probe = 200.0f;
    TextLine line = font.line(text, probe, stretch, trackingEm * probe);
    Mask::Bounds b = line.mask.bounds();
    const float scale = std::min(maxW / static_cast<float>(b.x1 - b.x0 + slant * (b.y1 - b.y0)),
                                 maxH / static_cast<float>(b.y1 - b.y0));
    line = font.line(text, probe * scale, stretch, trackingEm * probe * scale);
    Mask slanted = shear(line.mask, slant,
                         static_cast<float>(line.mask.bounds().y0 + line.mask.bounds().y1) * 0.5f);
    b = slanted.bounds();
    Placed placed;
    placed.mask = Mask(width, height);
    placed.mask.stamp(slanted, static_cast<int>(std::lround(cx)) - (b.x0 + b.x1) / 2,
                      static_cast<int>(std::lround(cy)) - (b.y0 + b.y1) / 2);
    placed.box = placed.mask.bounds();
    placed.distance = distanceToInk(placed.mask);
    return placed;
}

float distanceAt(const Placed& p, int x, int y) {
    return p.distance[static_cast<std::size_t>(y) * static_cast<std::size_t>(p.mask.width()) +
                      static_cast<std::size_t>(x)];
}

// Coverage of the lettering grown by `radius` pixels.
float grown(const Placed& p, int x, int y, float radius) {
    return std::max(p.mask.get(x, y), clamp01(radius + 0.5f - distanceAt(p, x, y)));
}

// Chrome: light sky above a horizon line, deep blue rising to light below.
Colour chrome(float t, Colour top, Colour upper, Colour lower, Colour bottom, float horizon) {
    return t < horizon ? mix(top, upper, t / horizon)
                       : mix(lower, bottom, (t - horizon) / (1.0f - horizon));
}

struct Scheme {
    Colour dark, main, light;
};

// One credits picture: the name large and outlined over a striped band,
// with a ring, frame marks, its number and the group's name.
Image makeCredit(const Font& font, const std::string& name, int number, Scheme s) {
    constexpr int ss = 2, width = 1024 * ss, height = 512 * ss;
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // Display units: the picture is 1 high and 16/9 wide on screen.
    const float aspect = 16.0f / 9.0f;
    const float px = 1.0f / h;

    const Placed text = placeText(font, name, width, height, w * 0.5f, h * 0.5f, w * 0.84f,
                                  h * 0.42f, screenStretch, 0.12f);
    const Mask glow = blur(text.mask, 30.0f * ss);
    const TextLine number_ = font.line("0" + std::to_string(number), 34.0f * ss, screenStretch);
    const TextLine group = font.line("vellumir", 30.0f * ss, screenStretch, 4.0f * ss);
    Mask marks(width, height);
    marks.stamp(number_.mask, static_cast<int>(0.055f * w), static_cast<int>(0.055f * h));
    const Mask::Bounds gb = group.mask.bounds();
    marks.stamp(group.mask, static_cast<int>(0.945f * w) - gb.x1,
                static_cast<int>(0.945f * h) - gb.y1);

    const float shadowOffset = 9.0f * ss;
    const float outline = 7.0f * ss;
    Image big(width, height, {}, 0.0f);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float X = (static_cast<float>(x) + 0.5f) / w * aspect;
            const float Y = (static_cast<float>(y) + 0.5f) / h;
            // Background: the dark colour, lighter in the middle. Mostly
            // opaque, for contrast, but the scene behind still shows a little.
            const float r = std::hypot((X - aspect * 0.5f) / aspect, Y - 0.5f);
            Colour back = mix(s.dark * 1.6f, s.dark * 0.35f, smoothstep(0.0f, 0.7f, r));
            big.set(x, y, back, 0.82f);
            // The band behind the name, with diagonal stripes and edges.
            const float band = std::fabs(Y - 0.5f);
            if (band < 0.25f) {
                const float stripe = std::fabs(std::remainder(X + Y, 0.09f));
                const Colour bandColour =
                    mix(s.dark * 0.9f, s.main * 0.45f, fill(stripe - 0.02f, px) * 0.6f);
                big.over(x, y, bandColour, 0.88f);
            }
            big.over(x, y, s.main, fill(std::fabs(band - 0.25f) - 0.004f, px));
            big.over(x, y, s.light, 0.6f * fill(std::fabs(band - 0.27f) - 0.0015f, px));
            // A large ring on the left and a smaller one on the right.
            const float ring1 = std::hypot(X - 0.42f, Y - 0.5f);
            big.over(x, y, s.main, 0.55f * fill(std::fabs(ring1 - 0.4f) - 0.012f, px));
            const float ring2 = std::hypot(X - 1.42f, Y - 0.47f);
            big.over(x, y, s.light, 0.4f * fill(std::fabs(ring2 - 0.3f) - 0.005f, px));
            // Corner brackets.
            const float cx = std::min(X, aspect - X), cy = std::min(Y, 1.0f - Y);
            const float bracket =
                std::max(std::min(std::fabs(cx - 0.035f), std::fabs(cy - 0.035f)) - 0.004f,
                         std::max(cx, cy) - 0.14f);
            big.over(x, y, s.light, fill(std::max(bracket, -std::min(cx, cy) + 0.031f), px));
            // Ticks along the top and bottom edges.
            const float tick = std::fabs(std::remainder(X, 0.05f));
            if (cy < 0.055f && cy > 0.045f && cx > 0.2f) {
                big.over(x, y, s.main, 0.8f * fill(tick - 0.003f, px));
            }
            // The name: glow, shadow, outline, then the letters.
            big.over(x, y, s.main, 0.9f * glow.get(x, y));
            const int sx = x - static_cast<int>(shadowOffset),
                      sy = y - static_cast<int>(shadowOffset);
            if (sx >= 0 && sy >= 0) {
                big.over(x, y, {0, 0, 0}, 0.85f * grown(text, sx, sy, outline));
            }
            big.over(x, y, s.main, grown(text, x, y, outline));
            big.over(x, y, s.dark * 0.5f, grown(text, x, y, outline * 0.35f));
            const float t = static_cast<float>(y - text.box.y0) /
                            static_cast<float>(std::max(1, text.box.y1 - text.box.y0));
            const Colour letters =
                chrome(clamp01(t), rgb(255, 255, 255), mix(s.light, rgb(255, 255, 255), 0.5f),
                       s.light, rgb(255, 255, 255), 0.55f);
            big.over(x, y, letters, text.mask.get(x, y));
            big.over(x, y, s.light, marks.get(x, y));
        }
    }
    return big.downsample(ss);
}

} // namespace

// The group's name in slanted chrome letters with an outline, a glow and a
// rule underneath, on transparency.
Image makeLogo(const Font& font) {
    constexpr int ss = 2, width = 1024 * ss, height = 512 * ss;
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const Placed text = placeText(font, "vellumir", width, height, w * 0.5f, h * 0.46f, w * 0.8f,
                                  h * 0.36f, screenStretch, 0.2f, 0.01f);
    const Mask glow = blur(text.mask, 22.0f * ss);
    const Colour cyan = rgb(60, 210, 255);
    const float ruleY = static_cast<float>(text.box.y1) + 30.0f * ss;
    Image big(width, height, {}, 0.0f);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
            big.set(x, y, cyan, 0.0f);
            big.over(x, y, cyan, 0.8f * glow.get(x, y));
            // The rule: a line fading out to both sides, with a diamond at
            // each end.
            const float along = std::fabs(fx - w * 0.5f) / (w * 0.5f);
            const float line =
                fill(std::fabs(fy - ruleY) - 2.0f * ss, 1.0f) * smoothstep(0.86f, 0.55f, along);
            big.over(x, y, rgb(200, 245, 255), line);
            for (float end : {w * 0.07f, w * 0.93f}) {
                const float diamond = (std::fabs(fx - end) / screenStretch + std::fabs(fy - ruleY));
                big.over(x, y, cyan, fill(diamond - 9.0f * ss, 1.0f));
            }
            big.over(x, y, cyan, grown(text, x, y, 9.0f * ss));
            big.over(x, y, rgb(6, 14, 44), grown(text, x, y, 5.0f * ss));
            const float t = (fy - static_cast<float>(text.box.y0)) /
                            static_cast<float>(text.box.y1 - text.box.y0);
            // A diagonal sheen across the letters.
            const float sheen =
                std::exp(-std::pow((fx - w * 0.3f + fy * 0.6f) / (w * 0.05f), 2.0f));
            Colour letters = chrome(clamp01(t), rgb(255, 255, 255), rgb(170, 228, 255),
                                    rgb(20, 70, 190), rgb(130, 215, 255), 0.6f);
            letters = screen(letters, rgb(255, 255, 255) * (0.5f * sheen));
            big.over(x, y, letters, text.mask.get(x, y));
        }
    }
    return big.downsample(ss);
}

Image makeCreditMirvoke(const Font& font) {
    return makeCredit(font, "mirvoke", 1, {rgb(70, 10, 50), rgb(240, 50, 150), rgb(255, 180, 225)});
}

Image makeCreditOrvek(const Font& font) {
    return makeCredit(font, "orvek", 2, {rgb(70, 28, 6), rgb(255, 130, 20), rgb(255, 215, 150)});
}

Image makeCreditCorvanel(const Font& font) {
    return makeCredit(font, "corvanel", 3, {rgb(6, 40, 70), rgb(30, 190, 250), rgb(190, 240, 255)});
}

Image makeCreditOf(const Font& font) {
    return makeCredit(font, "of", 4, {rgb(20, 56, 10), rgb(140, 230, 40), rgb(225, 255, 170)});
}

Image makeCreditPelmora(const Font& font) {
    return makeCredit(font, "pelmora", 5, {rgb(40, 14, 80), rgb(160, 80, 255), rgb(225, 200, 255)});
}

// The setup dialog's 125 x 200 picture: a lit sphere in a wire cage over a
// glowing grid floor at dusk, the group's name underneath.
Image makeDialogPicture(const Font& font) {
    constexpr int ss = 4, width = 125 * ss, height = 200 * ss;
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const Placed text = placeText(font, "vellumir", width, height, w * 0.5f, h * 0.9f, w * 0.8f,
                                  h * 0.07f, 1.0f, 0.15f);
    const Mask glow = blur(text.mask, 6.0f * ss);
    const float horizon = 0.62f;
    const std::vector<Colour> sky = {rgb(6, 6, 28), rgb(30, 16, 80), rgb(110, 40, 130),
                                     rgb(230, 90, 110), rgb(255, 170, 90)};
    const float sphereX = 0.5f, sphereY = 0.4f, radius = 0.34f; // in widths
    Image big(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / w;
            const float v = (static_cast<float>(y) + 0.5f) / h;
            const float px = 1.0f / w;
            Colour c;
            if (v < horizon) {
                c = ramp(sky, std::pow(v / horizon, 1.4f));
                const std::uint32_t star = hash(x / ss, y / ss, 99U);
                if ((star & 255U) == 0U && v < horizon * 0.7f) {
                    c = screen(c, rgb(255, 255, 255) * (0.4f + 0.6f * random01(hash(star))));
                }
            } else {
                // The floor: grid lines converging on the horizon, about
                // two pixels wide whatever their distance.
                const float depth = (v - horizon) / (1.0f - horizon);
                constexpr float k = 0.1f, spread = 23.0f;
                const float z = k / std::max(v - horizon, 1e-4f);
                const float xw = (u - 0.5f) * z * spread, zw = z * 4.0f;
                const float lineX = std::fabs(std::remainder(xw, 1.0f)) / (z * spread / w);
                const float lineZ = std::fabs(std::remainder(zw, 1.0f)) / (4.0f * z * z / k / h);
                const float grid = std::max(clamp01(1.5f - lineX), clamp01(1.5f - lineZ));
                c = mix(rgb(20, 6, 40), rgb(60, 10, 70), depth);
                c = screen(c, rgb(255, 60, 200) * (grid * (0.35f + 0.65f * depth)));
                c = screen(c, rgb(255, 140, 90) * (0.6f * std::exp(-depth * 9.0f)));
            }
            // The sphere: shaded, in a wire cage of latitudes and longitudes.
            const float dx = (u - sphereX) / radius;
            const float dy = (v - sphereY) * (h / w) / radius;
            const float d2 = dx * dx + dy * dy;
            c = screen(c, rgb(60, 200, 255) *
                              (0.5f * std::exp(-std::max(0.0f, std::sqrt(d2) - 1.0f) * 6.0f)));
            if (d2 < 1.0f) {
                const float nz = std::sqrt(1.0f - d2);
                const float light = clamp01(-0.45f * dx - 0.55f * dy + 0.7f * nz);
                Colour ball = mix(rgb(10, 30, 90), rgb(80, 200, 255), light);
                ball = screen(ball, rgb(255, 255, 255) * std::pow(light, 30.0f));
                // Rotate the cage a little so it reads as a globe.
                const float tilt = 0.35f;
                const float py = dy * std::cos(tilt) - nz * std::sin(tilt);
                const float pz = dy * std::sin(tilt) + nz * std::cos(tilt);
                const float lat = std::asin(std::clamp(py, -1.0f, 1.0f));
                const float lon = std::atan2(dx, pz);
                const float latLine = std::fabs(std::remainder(lat, tau / 16.0f)) / 0.05f;
                const float lonLine =
                    std::fabs(std::remainder(lon + 0.3f, tau / 16.0f)) * std::cos(lat) / 0.05f;
                const float wire = clamp01(1.0f - std::min(latLine, lonLine));
                ball = screen(ball, rgb(180, 250, 255) * (wire * (0.3f + 0.7f * nz)));
                const float edge = fill(std::sqrt(d2) - 1.0f, px / radius);
                c = mix(c, ball, edge);
            }
            c = screen(c, rgb(60, 200, 255) * (0.9f * glow.get(x, y)));
            c = mix(c, rgb(255, 255, 255), text.mask.get(x, y));
            // A thin light frame.
            const float rim = std::min(std::min(u, 1 - u) * w, std::min(v, 1 - v) * h);
            c = mix(c, rgb(200, 230, 255), clamp01(static_cast<float>(ss) - rim) * 0.8f);
            big.set(x, y, c);
        }
    }
    return big.downsample(ss);
}

} // namespace texgen
