// A plain RGB picture with filled rectangles and small bitmap text, for the
// makers' tools (plots, contact sheets), written out as PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace canvas {

struct Colour {
    std::uint8_t r, g, b;
};

// The bitmap font is tiny; text is drawn at twice its size.
constexpr int textScale = 2;
constexpr int textHeight = 7 * textScale;
int textWidth(const std::string& s);

class Image {
  public:
    Image(int width, int height, Colour background = {255, 255, 255});

    void set(int x, int y, Colour c);
    void fill(int x0, int y0, int x1, int y1, Colour c);
    // Text with its top-left corner at (x, y).
    void text(int x, int y, const std::string& s, Colour c);
    bool writePng(const std::string& path) const;

    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<std::uint8_t>& data() const { return pixels_; }

  private:
    int width_;
    int height_;
    std::vector<std::uint8_t> pixels_;
};

} // namespace canvas
