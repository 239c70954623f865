// A 64 x 64 device on a hidden window, a scratch folder for effect and image
// files, and helpers that draw clip-space quads through effects and read
// pixels back.
#pragma once

#include "d3dx_effect.h"
#include "d3dx_math.h"
#include "gl_readback.h"
#include "win32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace gltest {

constexpr UINT size = 64;

struct Vertex {
    float x, y, z;
    float u, v;
};

// Clip-space x of a Direct3D screen coordinate in a target `width` wide.
inline float clipX(float screen, float width = size) {
    return screen / width * 2.0f - 1.0f;
}
inline float clipY(float screen, float height = size) {
    return 1.0f - screen / height * 2.0f;
}

inline std::uint8_t red(std::uint32_t argb) {
    return (argb >> 16) & 0xFF;
}
inline std::uint8_t green(std::uint32_t argb) {
    return (argb >> 8) & 0xFF;
}
inline std::uint8_t blue(std::uint32_t argb) {
    return argb & 0xFF;
}
inline std::uint8_t alpha(std::uint32_t argb) {
    return argb >> 24;
}

// Draws with this effect unless a test writes its own: pass 0 fills with
// `color`, pass 1 samples `tex0` at the vertex coordinates, pass 2 shows the
// interpolated coordinates as red and green.
extern const char* const basicEffect;

class GlDevice : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Writes `text` to a file of the scratch folder and returns its path.
    std::string writeFile(const std::string& name, const std::string& text);
    std::string writeBytes(const std::string& name, const std::vector<std::uint8_t>& bytes);
    ID3DXEffect* loadEffect(const std::string& source, std::string* errors = nullptr);

    // Draws triangles (three vertices each) with the given effect pass.
    void draw(ID3DXEffect* effect, UINT pass, const std::vector<Vertex>& triangles);
    // Two triangles covering the rectangle, clockwise on screen, z fixed.
    static std::vector<Vertex> quad(float x1, float y1, float x2, float y2, float z = 0.5f);
    static std::vector<Vertex> fullScreen(float z = 0.5f) { return quad(-1, 1, 1, -1, z); }
    void fill(ID3DXEffect* effect, const std::vector<Vertex>& triangles, float r, float g, float b,
              float a = 1.0f);

    std::vector<std::uint32_t> backBuffer();
    std::vector<std::uint32_t> read(IDirect3DSurface9* surface) {
        return d3d9::gl::readSurface(surface);
    }
    static std::uint32_t at(const std::vector<std::uint32_t>& pixels, UINT x, UINT y,
                            UINT width = size) {
        return pixels.at(static_cast<std::size_t>(y) * width + x);
    }

    HWND window_ = nullptr;
    IDirect3D9* direct3D_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
    IDirect3DSurface9* depth_ = nullptr;
    ID3DXEffect* basic_ = nullptr;
    std::filesystem::path scratch_;

  private:
    IDirect3DVertexBuffer9* vertices_ = nullptr;
    IDirect3DIndexBuffer9* indices_ = nullptr;
    IDirect3DVertexDeclaration9* declaration_ = nullptr;
};

} // namespace gltest
