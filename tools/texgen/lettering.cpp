/*
 * Turns a TrueType font file into coverage masks with stb_truetype. The constructor reads the
 * whole file into a byte buffer and keeps the parsed font info only when parsing succeeds, so
 * `loaded()` reports a usable font. `line` lays out a row of glyphs in two passes: first the pen
 * positions, to size the mask, then each glyph drawn at its sub-pixel offset and stamped on a
 * shared baseline. `glyphCell` draws one glyph alone into a square cell. Both drawing methods read
 * `info_` directly, so call them only once `loaded()` is true.
 */
#include "lettering.h"

#include <stb_truetype.h>

#include <cmath>
#include <fstream>
#include <iterator>

namespace texgen {

Font::Font(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return;
    }
    // stbtt_InitFont keeps a pointer into this buffer rather than copying it, so `data_` must live
    // as long as `info_`.
    data_.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    auto info = std::make_unique<stbtt_fontinfo>();
    if (data_.empty() || !stbtt_InitFont(info.get(), data_.data(), 0)) {
        return;
    }
    // Set only on success: an unreadable, empty or unparsable file leaves `info_` null and
    // `loaded()` false.
    info_ = std::move(info);
}

Font::~Font() = default;

TextLine Font::line(const std::string& text, float pixelHeight, float stretchX,
                    float tracking) const {
    // The scale maps the font's ascent-to-descent span onto pixelHeight; only x is stretched, so
    // stretchX 1.125 makes glyphs 12.5% wider at the same height.
    const float sy = stbtt_ScaleForPixelHeight(info_.get(), pixelHeight);
    const float sx = sy * stretchX;
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(info_.get(), &ascent, &descent, &gap);

    // First the pen positions, to size the mask.
    std::vector<int> codes;
    // Reading bytes as unsigned char turns Latin-1 bytes above 127 into codepoints 128 to 255
    // rather than negative numbers.
    for (unsigned char c : text) {
        codes.push_back(c);
    }
    std::vector<float> pens;
    float pen = 0.0f;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        pens.push_back(pen);
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(info_.get(), codes[i], &advance, &bearing);
        // Tracking follows every letter, the last one too, so the mask gets that much extra room
        // on the right; kerning applies only between pairs.
        pen += static_cast<float>(advance) * sx + tracking;
        if (i + 1 < codes.size()) {
            pen += static_cast<float>(
                       stbtt_GetCodepointKernAdvance(info_.get(), codes[i], codes[i + 1])) *
                   sx;
        }
    }
    // A quarter of pixelHeight on every side leaves room for ink that overhangs the advances, e.g.
    // pixelHeight 200 gives pad 50 and a 300-row mask.
    const int pad = static_cast<int>(std::ceil(pixelHeight * 0.25f));
    // Example: an ascent that scales to 152.3 rounds up to 153, so with pad 50 the baseline is row
    // 203.
    const float baseline = static_cast<float>(pad) + std::ceil(static_cast<float>(ascent) * sy);
    TextLine result;
    result.baseline = baseline;
    result.mask = Mask(static_cast<int>(std::ceil(pen)) + 2 * pad,
                       static_cast<int>(std::ceil(pixelHeight)) + 2 * pad);

    for (std::size_t i = 0; i < codes.size(); ++i) {
        // Splits the pen into a whole pixel and a fraction: 57.4 stamps at column 57, and stb
        // draws the 0.4 shift into the bitmap itself.
        const float px = static_cast<float>(pad) + pens[i];
        const float whole = std::floor(px);
        const float shift = px - whole;
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetCodepointBitmapBoxSubpixel(info_.get(), codes[i], sx, sy, shift, 0.0f, &x0, &y0,
                                            &x1, &y1);
        const int w = x1 - x0, h = y1 - y0;
        // Spaces and other glyphs without ink have an empty box; their advance is already in
        // `pens`, so skipping them keeps the spacing.
        if (w <= 0 || h <= 0) {
            continue;
        }
        std::vector<unsigned char> pixels(static_cast<std::size_t>(w) *
                                          static_cast<std::size_t>(h));
        stbtt_MakeCodepointBitmapSubpixel(info_.get(), pixels.data(), w, h, w, sx, sy, shift, 0.0f,
                                          codes[i]);
        Mask glyph(w, h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                glyph.at(x, y) =
                    static_cast<float>(pixels[static_cast<std::size_t>(y * w + x)]) / 255.0f;
            }
        }
        // y0 is negative for ink above the baseline, so baseline + y0 is the glyph's top row in
        // the mask.
        result.mask.stamp(glyph, static_cast<int>(whole) + x0, static_cast<int>(baseline) + y0);
    }
    return result;
}

Mask Font::glyphCell(int codepoint, int size, float pixelHeight) const {
    Mask cell(size, size);
    const float scale = stbtt_ScaleForPixelHeight(info_.get(), pixelHeight);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetCodepointBitmapBox(info_.get(), codepoint, scale, scale, &x0, &y0, &x1, &y1);
    const int w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0) {
        return cell;
    }
    std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    stbtt_MakeCodepointBitmap(info_.get(), pixels.data(), w, h, w, scale, scale, codepoint);
    Mask glyph(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            glyph.at(x, y) =
                static_cast<float>(pixels[static_cast<std::size_t>(y * w + x)]) / 255.0f;
        }
    }
    // Horizontally centred on the inked box; vertically on a shared
    // baseline so the letters of a row line up.
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(info_.get(), &ascent, &descent, &gap);
    // Centres the font's full height in the cell: size 64 and pixelHeight 48 give top 8, and an
    // ascent that scales to 38 puts the baseline at row 46.
    const float top = (static_cast<float>(size) - pixelHeight) * 0.5f;
    const int baseline = static_cast<int>(std::lround(top + static_cast<float>(ascent) * scale));
    // Centring on the inked width puts narrow letters such as 'i' in the middle; integer division
    // rounds an odd leftover down.
    cell.stamp(glyph, (size - w) / 2, baseline + y0);
    return cell;
}

} // namespace texgen
