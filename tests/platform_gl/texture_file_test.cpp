// PNG files of every kind the show may ship become mip-mapped textures;
// files that are missing or not images create nothing.
#include "gl_fixture.h"

#include <stb_image_write.h>

#include <array>
#include <cstring>

namespace gltest {
namespace {

// Builds PNG files that stb_image_write cannot (palette, 16 bits per
// channel): uncompressed deflate blocks, which every decoder reads.
class PngWriter {
  public:
    static std::vector<std::uint8_t> encode(int width, int height, int bitDepth, int colorType,
                                            const std::vector<std::uint8_t>& rows,
                                            const std::vector<std::uint8_t>& palette = {},
                                            const std::vector<std::uint8_t>& transparency = {}) {
        std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        std::vector<std::uint8_t> header;
        put32(header, static_cast<std::uint32_t>(width));
        put32(header, static_cast<std::uint32_t>(height));
        header.insert(header.end(), {static_cast<std::uint8_t>(bitDepth),
                                     static_cast<std::uint8_t>(colorType), 0, 0, 0});
        chunk(png, "IHDR", header);
        if (!palette.empty()) {
            chunk(png, "PLTE", palette);
        }
        if (!transparency.empty()) {
            chunk(png, "tRNS", transparency);
        }
        chunk(png, "IDAT", zlibStored(rows));
        chunk(png, "IEND", {});
        return png;
    }

  private:
    static void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            out.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    }

    static std::uint32_t crc(const std::uint8_t* data, std::size_t size, std::uint32_t c) {
        for (std::size_t i = 0; i < size; ++i) {
            c ^= data[i];
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
        }
        return c;
    }

    static void chunk(std::vector<std::uint8_t>& png, const char* type,
                      const std::vector<std::uint8_t>& data) {
        put32(png, static_cast<std::uint32_t>(data.size()));
        std::size_t start = png.size();
        png.insert(png.end(), type, type + 4);
        png.insert(png.end(), data.begin(), data.end());
        put32(png, crc(&png[start], png.size() - start, 0xFFFFFFFFu) ^ 0xFFFFFFFFu);
    }

    static std::vector<std::uint8_t> zlibStored(const std::vector<std::uint8_t>& data) {
        std::vector<std::uint8_t> out = {0x78, 0x01};
        std::size_t offset = 0;
        do {
            std::size_t n = std::min<std::size_t>(data.size() - offset, 65535);
            bool last = offset + n == data.size();
            out.push_back(last ? 1 : 0);
            out.push_back(static_cast<std::uint8_t>(n));
            out.push_back(static_cast<std::uint8_t>(n >> 8));
            out.push_back(static_cast<std::uint8_t>(~n));
            out.push_back(static_cast<std::uint8_t>(~n >> 8));
            out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(offset),
                       data.begin() + static_cast<std::ptrdiff_t>(offset + n));
            offset += n;
        } while (offset < data.size());
        std::uint32_t a = 1, b = 0;
        for (std::uint8_t byte : data) {
            a = (a + byte) % 65521;
            b = (b + a) % 65521;
        }
        put32(out, (b << 16) | a);
        return out;
    }
};

// Every fixture is 2 x 2: top-left, top-right, bottom-left, bottom-right.
struct PngCase {
    const char* name;
    std::vector<std::uint8_t> file;
    D3DFORMAT format;
    std::array<std::uint32_t, 4> argb; // alpha is checked only for A8R8G8B8
};

std::vector<std::uint8_t> stbPng(int channels, const std::vector<std::uint8_t>& pixels) {
    std::vector<std::uint8_t> out;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
            auto* begin = static_cast<std::uint8_t*>(data);
            bytes->insert(bytes->end(), begin, begin + size);
        },
        &out, 2, 2, channels, pixels.data(), 2 * channels);
    return out;
}

std::vector<PngCase> pngCases() {
    return {
        {"grey",
         stbPng(1, {0, 85, 170, 255}),
         D3DFMT_X8R8G8B8,
         {0xFF000000, 0xFF555555, 0xFFAAAAAA, 0xFFFFFFFF}},
        {"grey_alpha",
         stbPng(2, {255, 0, 128, 64, 0, 255, 10, 200}),
         D3DFMT_A8R8G8B8,
         {0x00FFFFFF, 0x40808080, 0xFF000000, 0xC80A0A0A}},
        {"rgb",
         stbPng(3, {255, 0, 0, 0, 255, 0, 0, 0, 255, 1, 2, 3}),
         D3DFMT_X8R8G8B8,
         {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF010203}},
        {"rgba",
         stbPng(4, {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 9, 8, 7, 6}),
         D3DFMT_A8R8G8B8,
         {0xFFFF0000, 0x8000FF00, 0x000000FF, 0x06090807}},
        // Palette of three colours, the third half transparent; 8-bit indices.
        {"palette",
         PngWriter::encode(2, 2, 8, 3, {0, 0, 1, /**/ 0, 2, 0}, {255, 0, 0, 0, 0, 255, 0, 255, 0},
                           {255, 255, 128}),
         D3DFMT_A8R8G8B8,
         {0xFFFF0000, 0xFF0000FF, 0x8000FF00, 0xFFFF0000}},
        // 16 bits per channel RGB: the high bytes become the texture's.
        {"rgb16",
         PngWriter::encode(2, 2, 16, 2, {0,    0xFF, 0xFF,      0,    0,    0,    0,    /**/ 0, 0,
                                         0xFF, 0xFF, 0,         0,    0,    0x10, 0,    0x20,   0,
                                         0x30, 0,    /**/ 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
         D3DFMT_X8R8G8B8,
         {0xFFFF0000, 0xFF00FF00, 0xFF102030, 0xFFFFFFFF}},
        // 16-bit grey with alpha.
        {"grey_alpha16",
         PngWriter::encode(
             2, 2, 16, 4,
             {0, 0xFF, 0xFF, 0xFF, 0xFF, /**/ 0, 0, 0x80, 0, 0, 0x40, 0, 0x20, 0, /**/ 0, 0, 0, 0}),
         D3DFMT_A8R8G8B8,
         {0xFFFFFFFF, 0x80000000, 0x20404040, 0x00000000}},
    };
}

class PngFiles : public GlDevice, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(PngFiles, LoadWithTheirColoursAndAFullMipChain) {
    PngCase c = pngCases()[GetParam()];
    std::string path = writeBytes(std::string(c.name) + ".png", c.file);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileA(device_, path.c_str(), &texture), D3D_OK) << c.name;
    EXPECT_EQ(texture->GetLevelCount(), 2u) << c.name; // 2 x 2 and 1 x 1
    D3DSURFACE_DESC description{};
    texture->GetLevelDesc(0, &description);
    EXPECT_EQ(description.Format, c.format) << c.name;
    EXPECT_EQ(description.Width, 2u);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    for (int i = 0; i < 4; ++i) {
        std::uint32_t pixel = 0;
        std::memcpy(&pixel,
                    static_cast<std::uint8_t*>(locked.pBits) + (i / 2) * locked.Pitch + (i % 2) * 4,
                    4);
        std::uint32_t mask = c.format == D3DFMT_A8R8G8B8 ? 0xFFFFFFFF : 0x00FFFFFF;
        EXPECT_EQ(pixel & mask, c.argb[static_cast<std::size_t>(i)] & mask)
            << c.name << " pixel " << i;
    }
    texture->UnlockRect(0);
    texture->Release();
}

INSTANTIATE_TEST_SUITE_P(Kinds, PngFiles, ::testing::Range<std::size_t>(0, 7),
                         [](const auto& info) { return pngCases()[info.param].name; });

TEST_F(GlDevice, MipChainReachesOnePixel) {
    std::vector<std::uint8_t> rgb(16 * 4 * 3, 200);
    std::string path = (scratch_ / "wide.png").string();
    ASSERT_NE(stbi_write_png(path.c_str(), 16, 4, 3, rgb.data(), 16 * 3), 0);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileA(device_, path.c_str(), &texture), D3D_OK);
    EXPECT_EQ(texture->GetLevelCount(), 5u); // 16x4, 8x2, 4x1, 2x1, 1x1
    D3DSURFACE_DESC last{};
    texture->GetLevelDesc(4, &last);
    EXPECT_EQ(last.Width, 1u);
    EXPECT_EQ(last.Height, 1u);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(4, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<std::uint8_t*>(locked.pBits)[0], 200); // averaged from level 0
    texture->UnlockRect(4);
    texture->Release();
}

TEST_F(GlDevice, MissingOrUndecodableFilesCreateNothing) {
    const std::vector<std::uint8_t> notAnImage = {'n', 'o', 't', ' ', 'p', 'n', 'g'};
    auto truncated = stbPng(3, std::vector<std::uint8_t>(12, 7));
    truncated.resize(truncated.size() / 2);
    const std::string paths[] = {
        (scratch_ / "missing.png").string(),
        writeBytes("text.png", notAnImage),
        writeBytes("truncated.png", truncated),
    };
    for (const std::string& path : paths) {
        IDirect3DTexture9* texture = reinterpret_cast<IDirect3DTexture9*>(0x1);
        EXPECT_EQ(D3DXCreateTextureFromFileA(device_, path.c_str(), &texture), D3DXERR_INVALIDDATA)
            << path;
        EXPECT_EQ(texture, nullptr) << path;
    }
}

} // namespace
} // namespace gltest
