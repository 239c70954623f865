// PNG files of every kind the show may ship become mip-mapped textures;
// files that are missing, not PNG (whatever their name) or broken PNG
// create nothing.
#include "gl_fixture.h"
#include "png_writer.h"

#include <stb_image_write.h>

#include <array>
#include <cstring>
#include <ostream>

namespace gltest {
namespace {

// Every fixture is 2 x 2: top-left, top-right, bottom-left, bottom-right.
struct PngCase {
    // Used both as the test name and as the file name.
    const char* name;
    std::vector<std::uint8_t> file;
    D3DFORMAT format;
    // Listed in row order; for X8R8G8B8 the top byte is ignored.
    std::array<std::uint32_t, 4> argb; // alpha is checked only for A8R8G8B8
};

// Encodes a 2 x 2 image in memory with stb_image_write; pixels must hold 4 x channels bytes, rows
// of 2 x channels bytes. The callback appends each piece stb hands it to out.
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

// Expected values follow from the inputs; for grey_alpha the pairs (grey, alpha) (255,0),
// (128,64), (0,255) and (10,200) give 0x00FFFFFF, 0x40808080, 0xFF000000 and 0xC80A0A0A.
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
         pngtest::encode(2, 2, 8, 3, {0, 0, 1, /**/ 0, 2, 0}, {255, 0, 0, 0, 0, 255, 0, 255, 0},
                         {255, 255, 128}),
         D3DFMT_A8R8G8B8,
         {0xFFFF0000, 0xFF0000FF, 0x8000FF00, 0xFFFF0000}},
        // 16 bits per channel RGB: the high bytes become the texture's.
        {"rgb16",
         pngtest::encode(2, 2, 16, 2, {0,    0xFF, 0xFF,      0,    0,    0,    0,    /**/ 0, 0,
                                       0xFF, 0xFF, 0,         0,    0,    0x10, 0,    0x20,   0,
                                       0x30, 0,    /**/ 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
         D3DFMT_X8R8G8B8,
         {0xFFFF0000, 0xFF00FF00, 0xFF102030, 0xFFFFFFFF}},
        // 16-bit grey with alpha.
        {"grey_alpha16",
         pngtest::encode(
             2, 2, 16, 4,
             {0, 0xFF, 0xFF, 0xFF, 0xFF, /**/ 0, 0, 0x80, 0, 0, 0x40, 0, 0x20, 0, /**/ 0, 0, 0, 0}),
         D3DFMT_A8R8G8B8,
         {0xFFFFFFFF, 0x80000000, 0x20404040, 0x00000000}},
    };
}

// The parameter is an index into pngCases(), which is rebuilt for each test.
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
        // Pixel i is at row i / 2 and column i % 2; rows are stepped by Pitch, which may exceed 8
        // bytes.
        std::memcpy(&pixel,
                    static_cast<std::uint8_t*>(locked.pBits) + (i / 2) * locked.Pitch + (i % 2) * 4,
                    4);
        // Files without alpha load as X8R8G8B8, so only the colour bytes are compared.
        std::uint32_t mask = c.format == D3DFMT_A8R8G8B8 ? 0xFFFFFFFF : 0x00FFFFFF;
        EXPECT_EQ(pixel & mask, c.argb[static_cast<std::size_t>(i)] & mask)
            << c.name << " pixel " << i;
    }
    texture->UnlockRect(0);
    texture->Release();
}

// The range end must equal the number of entries in pngCases().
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
    // Every channel of every pixel is 200, so averaging keeps 200 whichever channel the first byte
    // holds.
    EXPECT_EQ(static_cast<std::uint8_t*>(locked.pBits)[0], 200); // averaged from level 0
    texture->UnlockRect(4);
    texture->Release();
}

TEST_F(GlDevice, MissingOrUndecodableFilesCreateNothing) {
    const std::vector<std::uint8_t> notAnImage = {'n', 'o', 't', ' ', 'p', 'n', 'g'};
    // Twelve bytes make a 2 x 2 RGB image; halving the file cuts it off mid-stream.
    auto truncated = stbPng(3, std::vector<std::uint8_t>(12, 7));
    truncated.resize(truncated.size() / 2);
    const std::string paths[] = {
        (scratch_ / "missing.png").string(),
        writeBytes("text.png", notAnImage),
        writeBytes("truncated.png", truncated),
    };
    for (const std::string& path : paths) {
        // Set to a non-null value so that the test can see the loader write nullptr on failure.
        IDirect3DTexture9* texture = reinterpret_cast<IDirect3DTexture9*>(0x1);
        // A missing file fails with the same D3DXERR_INVALIDDATA as an undecodable one.
        EXPECT_EQ(D3DXCreateTextureFromFileA(device_, path.c_str(), &texture), D3DXERR_INVALIDDATA)
            << path;
        EXPECT_EQ(texture, nullptr) << path;
    }
}

// Files named .png that are something else, or PNG files no texture can be
// made from: each is refused as invalid data before any pixel is decoded.
struct RefusedFile {
    const char* name;
    pngtest::Bytes bytes;
};

// Lets gtest print the case's name instead of its bytes.
void PrintTo(const RefusedFile& c, std::ostream* os) {
    *os << c.name;
}

pngtest::Bytes tga() {
    // 1 x 1 uncompressed true colour.
    return {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0x20, 10, 20, 30};
}

pngtest::Bytes bmp() {
    pngtest::Bytes out = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0,
                          1,   0,   0,  0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0,  0, 4, 0};
    out.resize(54, 0);
    out.insert(out.end(), {10, 20, 30, 0});
    return out;
}

// Copies the string's characters, without a terminating zero.
pngtest::Bytes text(const std::string& s) {
    return pngtest::Bytes(s.begin(), s.end());
}

// A 1-bit grey image one column wider than any texture may be.
pngtest::Bytes tooWide() {
    const std::uint32_t width = d3d9::maxTextureDimension + 1;
    // Each row of a 1-bit image packs eight pixels per byte, rounded up, plus one PNG filter-type
    // byte.
    return pngtest::encode(static_cast<int>(width), 1, 1, 0,
                           pngtest::Bytes((width + 7) / 8 + 1, 0));
}

std::vector<RefusedFile> refusedFiles() {
    using pngtest::Chunk;
    const pngtest::Bytes pixels = pngtest::zlibStored({0, 1, 2, 3});
    return {
        {"Tga", tga()},
        {"Bmp", bmp()},
        {"Pnm", text("P6\n1 1\n255\n\x10\x20\x30")},
        {"Pnm16", text("P5 1 1 65535\n\x10\x20")},
        {"Hdr", text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 1\n\x80\x80\x80\x81")},
        {"Gif",
         {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0xFF, 0xFF,
          0xFF, 0x00, 0x00, 0x00, 0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00,
          0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B}},
        {"TooWide", tooWide()},
        {"ZeroHeight",
         pngtest::file({pngtest::header(1, 0, 8, 2), {"IDAT", pixels, {}}, {"IEND", {}, {}}})},
        {"ChunkOf2GiB",
         pngtest::file(
             {pngtest::header(1, 1, 8, 2), {"IDAT", pixels, 0x7FFFFFF0u}, {"IEND", {}, {}}})},
        {"BitDepth3",
         pngtest::file({pngtest::header(1, 1, 3, 0), {"IDAT", pixels, {}}, {"IEND", {}, {}}})},
        {"Interlace2",
         pngtest::file({pngtest::header(1, 1, 8, 2, 2), {"IDAT", pixels, {}}, {"IEND", {}, {}}})},
        {"NoIend", pngtest::file({pngtest::header(1, 1, 8, 2), {"IDAT", pixels, {}}})},
    };
}

class RefusedFiles : public GlDevice, public ::testing::WithParamInterface<RefusedFile> {};

TEST_P(RefusedFiles, CreateNoTexture) {
    // Every file is named image.png, so the extension never tells the loader what the content is.
    std::string path = writeBytes("image.png", GetParam().bytes);
    IDirect3DTexture9* texture = reinterpret_cast<IDirect3DTexture9*>(0x1);
    EXPECT_EQ(D3DXCreateTextureFromFileA(device_, path.c_str(), &texture), D3DXERR_INVALIDDATA);
    EXPECT_EQ(texture, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RefusedFiles, ::testing::ValuesIn(refusedFiles()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GlDevice, TheLargestTextureSideLoads) {
    const std::uint32_t width = d3d9::maxTextureDimension;
    // The same image as tooWide but one column narrower, so exactly the largest side is accepted.
    std::string path =
        writeBytes("wide.png", pngtest::encode(static_cast<int>(width), 1, 1, 0,
                                               pngtest::Bytes((width + 7) / 8 + 1, 0)));
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileA(device_, path.c_str(), &texture), D3D_OK);
    D3DSURFACE_DESC description{};
    texture->GetLevelDesc(0, &description);
    EXPECT_EQ(description.Width, width);
    texture->Release();
}

} // namespace
} // namespace gltest
