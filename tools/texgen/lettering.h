// Lettering from a TrueType font into coverage masks.
#pragma once

#include "image.h"

#include <memory>
#include <string>
#include <vector>

struct stbtt_fontinfo;

namespace texgen {

// The bold sans of Debian's fonts-dejavu-core.
constexpr const char* defaultFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

struct TextLine {
    Mask mask;
    float baseline = 0; // row of the baseline inside the mask
};

class Font {
  public:
    // Check `loaded()` afterwards.
    explicit Font(const std::string& path);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    bool loaded() const { return info_ != nullptr; }

    // One line of Latin-1 text. `pixelHeight` is the height from the
    // highest ascender to the lowest descender; glyphs are `stretchX` times
    // as wide as the font draws them (to make up for a picture that is shown
    // squeezed), and `tracking` pixels go between letters.
    TextLine line(const std::string& text, float pixelHeight, float stretchX = 1.0f,
                  float tracking = 0.0f) const;

    // One glyph centred in a size x size cell, scaled so the font's full
    // height fills `pixelHeight`.
    Mask glyphCell(int codepoint, int size, float pixelHeight) const;

  private:
    std::vector<unsigned char> data_;
    std::unique_ptr<stbtt_fontinfo> info_;
};

} // namespace texgen
