// The PNG check and decoder on bytes in memory: what is accepted, the error
// each kind of broken or foreign file gets, and the bound on what inflating
// may allocate.
#include "png_decode.h"
#include "png_writer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using d3dx::PngError;
using pngtest::Bytes;
using pngtest::Chunk;

// Maximum width and height passed to every decode and check here. The LargestSize and
// WiderThanTheMaximum cases sit on either side of it.
constexpr std::uint32_t maxDimension = 64;

// 2 x 2 RGB: red, green / blue, grey.
const Bytes rgbPixels = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 8, 7};

// The defaults give a 2 x 2, 8-bit, colour type 2, non-interlaced header, matching rgbPixels.
Chunk ihdr(std::uint32_t width = 2, std::uint32_t height = 2, int depth = 8, int colorType = 2,
           int interlace = 0) {
    return pngtest::header(width, height, depth, colorType, interlace);
}
// Each row of the default data is filter byte 0 plus 2 * 3 bytes, 7 bytes in all, giving 14 bytes
// in stored deflate blocks.
Chunk idat(const Bytes& rows = pngtest::rows(2, 2, 3, rgbPixels)) {
    return {"IDAT", pngtest::zlibStored(rows), {}};
}
// The writer fills in length 0 and the CRC.
const Chunk iend{"IEND", {}, {}};

Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Holds the file bytes and the PngError that decodePng must give. checkPng must give the same,
// except for DecodeFailed cases, which it passes.
struct Case {
    const char* name;
    Bytes bytes;
    PngError expected;
};

// Lets gtest show a case by its name in failure messages instead of printing the whole byte
// vector.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Cases are grouped as accepted files, files that are not PNG, header faults, size faults,
// chunk-list faults, and data that fails to inflate to the image.
std::vector<Case> cases() {
    using pngtest::file;
    const Bytes rows = pngtest::rows(2, 2, 3, rgbPixels);
    // firstRow is the top row's 7 bytes (filter byte plus 2 * 3); secondRow is the rest.
    const Bytes firstRow(rows.begin(), rows.begin() + 7), secondRow(rows.begin() + 7, rows.end());
    const Bytes stream = pngtest::zlibStored(rows);
    // The split after 10 bytes falls inside the stored block: 2 zlib header bytes, 5 block header
    // bytes and 3 data bytes. Neither piece is a whole stream, so SplitPixelData decodes only if
    // its two IDATs are joined.
    const Bytes streamStart(stream.begin(), stream.begin() + 10),
        streamEnd(stream.begin() + 10, stream.end());
    // Two rows of 8-bit grey, each a filter byte 0 and two samples.
    const Bytes greyRows = {0, 10, 20, 0, 30, 40};
    // Two rows of palette indices, each 0 or 1, within the two-entry palette below.
    const Bytes indexRows = {0, 0, 1, 0, 1, 0};
    // Two entries of 3 bytes each, red then blue.
    const Chunk palette{"PLTE", {255, 0, 0, 0, 0, 255}, {}};
    const Chunk note{"tEXt", text("Comment\0fine"), {}};
    return {
        {"Valid", file({ihdr(), idat(), iend}), PngError::None},
        {"SplitPixelData", file({ihdr(), {"IDAT", streamStart, {}}, {"IDAT", streamEnd, {}}, iend}),
         PngError::None},
        {"MetadataChunks", file({ihdr(), note, idat(), {"tIME", Bytes(7, 1), {}}, iend}),
         PngError::None},
        {"LargestSize", file({ihdr(maxDimension, 1, 1, 0), idat(Bytes(9, 0)), iend}),
         PngError::None},
        {"Palette", file({ihdr(2, 2, 8, 3), palette, {"tRNS", {128}, {}}, idat(indexRows), iend}),
         PngError::None},
        {"GreyTransparentColour",
         file({ihdr(2, 2, 8, 0), {"tRNS", {0, 10}, {}}, idat(greyRows), iend}), PngError::None},
        {"TrailingBytesAfterIend",
         [&] {
             // Three bytes after IEND, which the decoder must ignore.
             Bytes b = file({ihdr(), idat(), iend});
             b.insert(b.end(), {1, 2, 3});
             return b;
         }(),
         PngError::None},

        // Not PNG at all.
        {"Empty", {}, PngError::NotPng},
        {"Tga",
         {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0x20, 1, 2, 3},
         PngError::NotPng},
        {"Bmp", text("BM:\0\0\0\0\0\0\0006\0\0\0(\0\0\0"), PngError::NotPng},
        {"Pnm16", text("P5 1 1 65535\n"), PngError::NotPng},
        {"Psd", text("8BPS\0\1\0\0\0\0\0\0\0\3"), PngError::NotPng},
        {"Hdr", text("#?RADIANCE\n"), PngError::NotPng},
        {"Jpeg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0}, PngError::NotPng},
        {"AlmostTheSignature",
         [] {
             Bytes b = file({ihdr(), idat(), iend});
             // Byte 7 is the signature's last byte; with '\r' the file differs from a valid one
             // only there and must still be NotPng.
             b[7] = '\r';
             return b;
         }(),
         PngError::NotPng},

        // The header chunk.
        {"SignatureOnly", pngtest::signature, PngError::BadHeader},
        {"HeaderCutShort",
         [] {
             Bytes b = file({ihdr(), idat(), iend});
             // The signature, length and type take 16 bytes and IHDR's data 13 more. At 28 bytes
             // the last header byte (interlace) is missing, before any CRC is reached.
             b.resize(28);
             return b;
         }(),
         PngError::BadHeader},
        {"MetadataBeforeHeader", file({note, ihdr(), idat(), iend}), PngError::BadHeader},
        {"HeaderOf12Bytes", file({{"IHDR", Bytes(12, 1), {}}, idat(), iend}), PngError::BadHeader},
        {"HeaderLengthLies", file({{"IHDR", ihdr().data, 14u}, idat(), iend}), PngError::BadHeader},
        {"BitDepth3", file({ihdr(2, 2, 3, 0), idat(), iend}), PngError::BadHeader},
        {"Rgb4Bit", file({ihdr(2, 2, 4, 2), idat(), iend}), PngError::BadHeader},
        {"Palette16Bit", file({ihdr(2, 2, 16, 3), palette, idat(), iend}), PngError::BadHeader},
        {"GreyAlpha1Bit", file({ihdr(2, 2, 1, 4), idat(), iend}), PngError::BadHeader},
        {"ColourType1", file({ihdr(2, 2, 8, 1), idat(), iend}), PngError::BadHeader},
        {"ColourType5", file({ihdr(2, 2, 8, 5), idat(), iend}), PngError::BadHeader},
        {"ColourType7", file({ihdr(2, 2, 8, 7), idat(), iend}), PngError::BadHeader},
        {"Compression1", file({pngtest::header(2, 2, 8, 2, 0, 1), idat(), iend}),
         PngError::BadHeader},
        {"Filter1", file({pngtest::header(2, 2, 8, 2, 0, 0, 1), idat(), iend}),
         PngError::BadHeader},
        {"Interlace2", file({ihdr(2, 2, 8, 2, 2), idat(), iend}), PngError::BadHeader},

        // Sizes.
        {"ZeroWidth", file({ihdr(0, 2), idat(), iend}), PngError::BadSize},
        {"ZeroHeight", file({ihdr(2, 0), idat(), iend}), PngError::BadSize},
        {"WiderThanTheMaximum", file({ihdr(maxDimension + 1, 1, 1, 0), idat(Bytes(10, 0)), iend}),
         PngError::BadSize},
        {"TallerThanTheMaximum", file({ihdr(1, maxDimension + 1, 1, 0), idat(), iend}),
         PngError::BadSize},
        {"TwoGigapixelsWide", file({ihdr(0x80000000u, 1), idat(), iend}), PngError::BadSize},

        // The chunk list.
        {"ChunkOf2GiB", file({ihdr(), {"IDAT", stream, 0x7FFFFFF0u}, iend}), PngError::BadChunks},
        {"ChunkLongerThanTheFile", file({ihdr(), {"IDAT", stream, 4096u}, iend}),
         PngError::BadChunks},
        {"ChunkLengthAboveTheLimit", file({ihdr(), {"IDAT", stream, 0x80000000u}, iend}),
         PngError::BadChunks},
        {"NoIend", file({ihdr(), idat()}), PngError::BadChunks},
        {"CutInsideAChunk",
         [] {
             Bytes b = file({ihdr(), idat(), iend});
             // IEND takes 12 bytes (length, type, CRC), so cutting 14 also removes the last 2
             // bytes of IDAT's CRC. The file then ends inside a chunk.
             b.resize(b.size() - 14);
             return b;
         }(),
         PngError::BadChunks},
        {"IendWithData", file({ihdr(), idat(), {"IEND", {0}, {}}}), PngError::BadChunks},
        {"NoPixelData", file({ihdr(), iend}), PngError::BadChunks},
        {"EmptyPixelChunk", file({ihdr(), {"IDAT", {}, {}}, idat(), iend}), PngError::BadChunks},
        {"PixelDataInterrupted",
         file({ihdr(), {"IDAT", streamStart, {}}, note, {"IDAT", streamEnd, {}}, iend}),
         PngError::BadChunks},
        {"SecondHeader", file({ihdr(), ihdr(), idat(), iend}), PngError::BadChunks},
        {"UnknownCriticalChunk", file({ihdr(), {"ABCD", {}, {}}, idat(), iend}),
         PngError::BadChunks},
        {"AppleCgbi", file({ihdr(), {"CgBI", {0, 0, 0, 0}, {}}, idat(), iend}),
         PngError::BadChunks},
        {"ChunkTypeNotLetters", file({ihdr(), {"tE#t", {}, {}}, idat(), iend}),
         PngError::BadChunks},
        {"PaletteImageWithoutPalette", file({ihdr(2, 2, 8, 3), idat(indexRows), iend}),
         PngError::BadChunks},
        {"PaletteInAGreyImage", file({ihdr(2, 2, 8, 0), palette, idat(greyRows), iend}),
         PngError::BadChunks},
        {"PaletteNotOfWholeEntries",
         file({ihdr(2, 2, 8, 3), {"PLTE", {1, 2, 3, 4}, {}}, idat(indexRows), iend}),
         PngError::BadChunks},
        {"PaletteOf257Entries",
         file({ihdr(2, 2, 8, 3), {"PLTE", Bytes(257 * 3, 1), {}}, idat(indexRows), iend}),
         PngError::BadChunks},
        {"PaletteAfterPixelData", file({ihdr(2, 2, 8, 3), idat(indexRows), palette, iend}),
         PngError::BadChunks},
        {"TwoPalettes", file({ihdr(2, 2, 8, 3), palette, palette, idat(indexRows), iend}),
         PngError::BadChunks},
        {"TransparencyLongerThanThePalette",
         file({ihdr(2, 2, 8, 3), palette, {"tRNS", {1, 2, 3}, {}}, idat(indexRows), iend}),
         PngError::BadChunks},
        {"TransparencyBeforeThePalette",
         file({ihdr(2, 2, 8, 3), {"tRNS", {1}, {}}, palette, idat(indexRows), iend}),
         PngError::BadChunks},
        {"TransparencyInAnRgbaImage",
         file({ihdr(2, 2, 8, 6), {"tRNS", Bytes(6, 0), {}}, idat(), iend}), PngError::BadChunks},
        {"TransparencyOfTheWrongLength", file({ihdr(), {"tRNS", Bytes(2, 0), {}}, idat(), iend}),
         PngError::BadChunks},
        {"TransparencyAfterPixelData", file({ihdr(), idat(), {"tRNS", Bytes(6, 0), {}}, iend}),
         PngError::BadChunks},
        // A 1 x 1 image needs 4 bytes of rows: 64 KiB of pixel data is not
        // for it, whatever it inflates to.
        {"MorePixelDataThanTheImageNeeds",
         file({ihdr(1, 1), {"IDAT", pngtest::zlibStored(Bytes(65536, 0)), {}}, iend}),
         PngError::BadChunks},
        {"MetadataChunkOver16MiB",
         file({ihdr(), {"zTXt", Bytes((16u << 20) + 1, 0), {}}, idat(), iend}),
         PngError::BadChunks},

        // Pixel data that does not inflate to the image.
        {"PixelDataNotDeflate", file({ihdr(), {"IDAT", Bytes(20, 0xFF), {}}, iend}),
         PngError::DecodeFailed},
        {"TooFewRows", file({ihdr(), idat(firstRow), iend}), PngError::DecodeFailed},
        {"UnknownRowFilter",
         [&] {
             Bytes bad = rows;
             // Byte 0 is the first row's filter byte; PNG filter types run 0 to 4, so 9 is
             // unknown.
             bad[0] = 9;
             return file({ihdr(), idat(bad), iend});
         }(),
         PngError::DecodeFailed},
        // About 1 KiB of deflate data inflating to 150 KiB, where the image
        // needs 4 bytes: the decoder's buffer may not grow that far.
        {"InflatesFarBeyondTheImage",
         file({ihdr(1, 1), {"IDAT", pngtest::zlibZeros(1 + 600 * 258), {}}, iend}),
         PngError::DecodeFailed},
    };
}

class PngCheck : public ::testing::TestWithParam<Case> {};

TEST_P(PngCheck, DecodesOrGivesTheError) {
    const Case& c = GetParam();
    d3dx::PngImage image;
    // Set to a nonzero value first, so the test sees that a failed decode resets width to 0 rather
    // than leaving it alone.
    image.width = 77;
    // The second decodePng call only puts the error's text into the failure message.
    EXPECT_EQ(d3dx::decodePng(c.bytes.data(), c.bytes.size(), maxDimension, &image), c.expected)
        << d3dx::pngErrorText(
               d3dx::decodePng(c.bytes.data(), c.bytes.size(), maxDimension, &image));
    if (c.expected == PngError::None) {
        // A successful decode always yields 4 bytes per pixel, whatever the file's colour type.
        EXPECT_EQ(image.rgba.size(), std::size_t{image.width} * image.height * 4);
    } else {
        EXPECT_EQ(image.width, 0u);
        EXPECT_TRUE(image.rgba.empty());
        // Everything the chunk walk refuses it refuses without the decoder.
        if (c.expected != PngError::DecodeFailed) {
            // checkPng walks the header and chunks without inflating, so it must reach the same
            // error as the decoder for everything outside DecodeFailed.
            EXPECT_EQ(d3dx::checkPng(c.bytes.data(), c.bytes.size(), maxDimension), c.expected);
        } else {
            // In the DecodeFailed cases the chunk structure is sound and only the inflated data is
            // wrong, so checkPng accepts them.
            EXPECT_EQ(d3dx::checkPng(c.bytes.data(), c.bytes.size(), maxDimension), PngError::None);
        }
    }
}

// Each case's name becomes the test name, for example Files/PngCheck.DecodesOrGivesTheError/Valid.
INSTANTIATE_TEST_SUITE_P(Files, PngCheck, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PngDecode, GivesRgbaPixelsAndTheFilesChannels) {
    const Bytes png = pngtest::file({ihdr(), idat(), iend});
    d3dx::PngImage image;
    ASSERT_EQ(d3dx::decodePng(png.data(), png.size(), maxDimension, &image), PngError::None);
    EXPECT_EQ(image.width, 2u);
    EXPECT_EQ(image.height, 2u);
    EXPECT_EQ(image.channels, 3);
    // Pixels come out left to right, top row first, each RGB triple followed by alpha 255, while
    // channels reports the file's own 3.
    EXPECT_EQ(image.rgba, (Bytes{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 8, 7, 255}));
}

// Interlaced images inflate to more than the same image without
// interlacing; the bound on the decoder's buffers allows for it.
TEST(PngDecode, InterlacedImagesOfEveryPassLayout) {
    // Sides 1 and 3 leave some Adam7 passes empty, 8 and 64 fill whole 8 x 8 blocks, and 13 ends
    // in a partial block. 64 is also maxDimension.
    for (std::uint32_t side : {1u, 3u, 8u, 13u, 64u}) {
        SCOPED_TRACE(side);
        // Colour type 6 at 16 bits is RGBA with 8 bytes per pixel.
        Bytes pixels(std::size_t{side} * side * 8);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            // The pattern makes neighbouring bytes differ, so a pixel placed in the wrong pass
            // position or a swapped byte pair shows.
            pixels[i] = static_cast<std::uint8_t>(i * 31 + i / 8);
        }
        const Bytes png = pngtest::file(
            {ihdr(side, side, 16, 6, 1),
             {"IDAT", pngtest::zlibStored(pngtest::rows(side, side, 8, pixels, true)), {}},
             iend});
        d3dx::PngImage image;
        ASSERT_EQ(d3dx::decodePng(png.data(), png.size(), maxDimension, &image), PngError::None);
        ASSERT_EQ(image.rgba.size(), std::size_t{side} * side * 4);
        // Pixel p starts at byte p * 8 of the input and p * 4 of the output. PNG stores samples
        // big-endian, so input byte k * 2 is channel k's high byte.
        for (std::size_t p = 0; p < std::size_t{side} * side; ++p) {
            for (std::size_t k = 0; k < 4; ++k) {
                // The high byte of each 16-bit sample.
                ASSERT_EQ(image.rgba[p * 4 + k], pixels[p * 8 + k * 2]) << "pixel " << p;
            }
        }
    }
}

TEST(PngDecode, HeaderAloneIsReadFromTheFirst29Bytes) {
    // The IDAT built for 2 x 2 RGB does not fit this header, but none of it lies within the 29
    // bytes read below.
    const Bytes png = pngtest::file({ihdr(5, 7, 16, 6, 1), idat(), iend});
    d3dx::PngHeader header;
    // Bytes 0 to 28 are the signature plus IHDR's length, type and 13 data bytes; the CRC is not
    // needed.
    ASSERT_EQ(d3dx::readPngHeader(png.data(), 29, maxDimension, &header), PngError::None);
    EXPECT_EQ(header.width, 5u);
    EXPECT_EQ(header.height, 7u);
    EXPECT_EQ(header.bitDepth, 16);
    EXPECT_EQ(header.colorType, 6);
    EXPECT_EQ(header.interlace, 1);
    // One byte fewer drops the interlace byte, as in HeaderCutShort.
    EXPECT_EQ(d3dx::readPngHeader(png.data(), 28, maxDimension, &header), PngError::BadHeader);
    // No caller's maximum goes beyond the decoder's own.
    const Bytes huge = pngtest::file({ihdr(d3dx::pngDimensionLimit + 1, 1), idat(), iend});
    // Even with the largest possible maximum, a width one above pngDimensionLimit is refused.
    EXPECT_EQ(d3dx::readPngHeader(huge.data(), huge.size(), 0xFFFFFFFFu), PngError::BadSize);
}

TEST(PngDecode, NullDataIsNotPng) {
    d3dx::PngImage image;
    // Null data with size 0 counts as not PNG, while a null path and a path that cannot be opened
    // both give Unreadable.
    EXPECT_EQ(d3dx::decodePng(nullptr, 0, maxDimension, &image), PngError::NotPng);
    EXPECT_EQ(d3dx::decodePngFile(nullptr, maxDimension, &image), PngError::Unreadable);
    EXPECT_EQ(d3dx::decodePngFile("/nonexistent/image.png", maxDimension, &image),
              PngError::Unreadable);
}

} // namespace
