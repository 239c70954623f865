// PNG files into 8-bit RGBA pixels, for textures and the dialog picture.
// Only PNG is read, whatever a file's name says: the signature, the header
// chunk and the whole chunk list are checked before any pixel is decoded,
// so that sizes beyond what the caller can use, chunks larger than their
// file and chunk orders PNG does not allow never reach the decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace d3dx {

enum class PngError {
    None,
    Unreadable,   // the file cannot be opened or read
    NotPng,       // no PNG signature
    BadHeader,    // no header chunk first, or one with values PNG does not allow
    BadSize,      // a width or height of 0 or beyond the maximum, or a file too large for it
    BadChunks,    // a chunk that does not fit its file, is too large, or is out of order
    DecodeFailed, // the compressed pixel data is corrupt
};

const char* pngErrorText(PngError error);

// The header chunk's values.
struct PngHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t bitDepth = 0;
    std::uint8_t colorType = 0;
    std::uint8_t interlace = 0;
};

// The decoders never accept more than this, whatever maximum a caller gives.
constexpr std::uint32_t pngDimensionLimit = 16384;

// Checks the signature and the header chunk that must follow it (the first
// 33 bytes); width and height must lie in 1..maxDimension.
PngError readPngHeader(const unsigned char* data, std::size_t size, std::uint32_t maxDimension,
                       PngHeader* header = nullptr);

// readPngHeader, then every chunk up to IEND: each fits in the data and
// stays under a bound (the compressed pixel data under what the image's
// size can need), IDAT chunks are consecutive, non-empty and after PLTE and
// tRNS, and no unknown critical chunk is present.
PngError checkPng(const unsigned char* data, std::size_t size, std::uint32_t maxDimension,
                  PngHeader* header = nullptr);

struct PngImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Channels the file holds: 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA (a
    // palette counts as 3, or 4 with transparency; a transparent colour
    // adds an alpha channel).
    int channels = 0;
    // width * height pixels of R, G, B, A bytes, top row first; 16-bit
    // samples keep their high byte.
    std::vector<std::uint8_t> rgba;
};

// checkPng, then decodes. Safe on any bytes: on failure `image` is left
// empty. No allocation made while decoding exceeds a bound set by the
// image's size and the data's length.
PngError decodePng(const unsigned char* data, std::size_t size, std::uint32_t maxDimension,
                   PngImage* image);

// decodePng on a file's contents; a file longer than any PNG of its header's
// size can be is refused before it is read.
PngError decodePngFile(const char* path, std::uint32_t maxDimension, PngImage* image);

} // namespace d3dx
