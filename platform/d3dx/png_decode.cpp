// PNG checking and decoding. The decoder is stb_image compiled here for PNG
// alone (the system's libstb also reads TGA, BMP, PSD, PNM, HDR and more),
// with every allocation it makes bounded by what the image being decoded
// can need, so that compressed data inflating beyond its image fails
// instead of growing without limit.
#include "png_decode.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>

namespace {

// The largest single allocation the decoder may make; 0 outside decodePng.
thread_local std::size_t allocationLimit = 0;

void* boundedMalloc(std::size_t size) {
    return size <= allocationLimit ? std::malloc(size) : nullptr;
}

void* boundedRealloc(void* block, std::size_t size) {
    return size <= allocationLimit ? std::realloc(block, size) : nullptr;
}

} // namespace

#define STBI_MALLOC(size) boundedMalloc(size)
#define STBI_REALLOC(block, size) boundedRealloc(block, size)
#define STBI_FREE(block) std::free(block)
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 16384
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#include <stb_image.h>
#pragma GCC diagnostic pop

static_assert(STBI_MAX_DIMENSIONS == d3dx::pngDimensionLimit);

namespace d3dx {

namespace {

constexpr unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// Signature, then the header chunk's length, type and 13 bytes of data.
constexpr std::size_t headerEnd = 8 + 8 + 13;
// Metadata chunks (text, colour profiles) larger than this are not images.
constexpr std::uint64_t maxAncillaryChunk = 16u << 20;
// What a file may hold besides the compressed pixel data.
constexpr std::uint64_t maxMetadata = 64u << 20;

std::uint32_t bigEndian32(const unsigned char* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

bool isType(const unsigned char* type, const char* name) {
    return std::memcmp(type, name, 4) == 0;
}

// The bit depths PNG allows for each colour type.
bool validDepth(std::uint8_t colorType, std::uint8_t depth) {
    switch (colorType) {
    case 0:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6:
        return depth == 8 || depth == 16;
    default:
        return false;
    }
}

std::uint64_t samplesPerPixel(std::uint8_t colorType) {
    switch (colorType) {
    case 2:
        return 3;
    case 4:
        return 2;
    case 6:
        return 4;
    default:
        return 1;
    }
}

// Bytes the compressed data inflates to: each row of each pass with its
// filter byte.
std::uint64_t inflatedSize(const PngHeader& header) {
    const std::uint64_t bitsPerPixel = samplesPerPixel(header.colorType) * header.bitDepth;
    auto rows = [&](std::uint64_t width, std::uint64_t height) -> std::uint64_t {
        if (width == 0 || height == 0) {
            return 0;
        }
        return height * (1 + (width * bitsPerPixel + 7) / 8);
    };
    if (header.interlace == 0) {
        return rows(header.width, header.height);
    }
    // Adam7: start column, start row, column step, row step of each pass.
    static const std::uint32_t passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8},
                                               {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2},
                                               {0, 1, 1, 2}};
    std::uint64_t total = 0;
    for (const auto& pass : passes) {
        auto count = [](std::uint32_t size, std::uint32_t start, std::uint32_t step) {
            return size > start ? (std::uint64_t{size} - start + step - 1) / step : 0;
        };
        total +=
            rows(count(header.width, pass[0], pass[2]), count(header.height, pass[1], pass[3]));
    }
    return total;
}

// The compressed data never needs more than its inflated size plus what
// the most wasteful deflate encoder adds (fixed codes grow data by an
// eighth), plus the zlib and block headers.
std::uint64_t compressedBound(const PngHeader& header) {
    const std::uint64_t inflated = inflatedSize(header);
    return inflated + inflated / 8 + 1024;
}

} // namespace

const char* pngErrorText(PngError error) {
    switch (error) {
    case PngError::None:
        return "no error";
    case PngError::Unreadable:
        return "file cannot be read";
    case PngError::NotPng:
        return "not a PNG file";
    case PngError::BadHeader:
        return "invalid PNG header";
    case PngError::BadSize:
        return "image size out of range";
    case PngError::BadChunks:
        return "invalid PNG chunks";
    case PngError::DecodeFailed:
        return "corrupt PNG image data";
    }
    return "unknown error";
}

PngError readPngHeader(const unsigned char* data, std::size_t size, std::uint32_t maxDimension,
                       PngHeader* header) {
    if (!data || size < sizeof signature || std::memcmp(data, signature, sizeof signature) != 0) {
        return PngError::NotPng;
    }
    if (size < headerEnd || bigEndian32(data + 8) != 13 || !isType(data + 12, "IHDR")) {
        return PngError::BadHeader;
    }
    PngHeader read;
    read.width = bigEndian32(data + 16);
    read.height = bigEndian32(data + 20);
    read.bitDepth = data[24];
    read.colorType = data[25];
    read.interlace = data[28];
    const std::uint8_t compression = data[26], filter = data[27];
    if (!validDepth(read.colorType, read.bitDepth) || compression != 0 || filter != 0 ||
        read.interlace > 1) {
        return PngError::BadHeader;
    }
    const std::uint32_t limit = std::min(maxDimension, pngDimensionLimit);
    if (read.width == 0 || read.height == 0 || read.width > limit || read.height > limit) {
        return PngError::BadSize;
    }
    if (header) {
        *header = read;
    }
    return PngError::None;
}

PngError checkPng(const unsigned char* data, std::size_t size, std::uint32_t maxDimension,
                  PngHeader* header) {
    PngHeader read;
    if (PngError error = readPngHeader(data, size, maxDimension, &read); error != PngError::None) {
        return error;
    }
    const std::uint8_t colorType = read.colorType;
    const std::uint64_t idatLimit = compressedBound(read);
    std::size_t at = headerEnd + 4; // past the header chunk's CRC
    bool palette = false, transparency = false, idatSeen = false, idatEnded = false;
    std::uint32_t paletteEntries = 0;
    std::uint64_t idatTotal = 0;
    for (;;) {
        // Length, type and CRC at least; a list without IEND is truncated.
        if (at > size || size - at < 12) {
            return PngError::BadChunks;
        }
        const std::uint32_t length = bigEndian32(data + at);
        const unsigned char* type = data + at + 4;
        if (length > 0x7fffffffu || length > size - at - 12) {
            return PngError::BadChunks;
        }
        for (int i = 0; i < 4; ++i) {
            const unsigned char c = type[i];
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
                return PngError::BadChunks;
            }
        }
        const bool idat = isType(type, "IDAT");
        if (idatSeen && !idat) {
            idatEnded = true;
        }
        if (idat) {
            // Consecutive and non-empty (an empty first one leaves the
            // decoder copying into no buffer); a palette image has its
            // palette first.
            if (idatEnded || length == 0 || (colorType == 3 && !palette)) {
                return PngError::BadChunks;
            }
            idatSeen = true;
            idatTotal += length;
            if (idatTotal > idatLimit) {
                return PngError::BadChunks;
            }
        } else if (isType(type, "IEND")) {
            if (length != 0 || !idatSeen) {
                return PngError::BadChunks;
            }
            if (header) {
                *header = read;
            }
            return PngError::None;
        } else if (isType(type, "PLTE")) {
            if (palette || idatSeen || colorType == 0 || colorType == 4 || length == 0 ||
                length % 3 != 0 || length > 256 * 3) {
                return PngError::BadChunks;
            }
            palette = true;
            paletteEntries = length / 3;
        } else if (isType(type, "tRNS")) {
            const bool fits = colorType == 3   ? palette && length <= paletteEntries
                              : colorType == 0 ? length == 2
                              : colorType == 2 ? length == 6
                                               : false;
            if (transparency || idatSeen || !fits) {
                return PngError::BadChunks;
            }
            transparency = true;
        } else if (!(type[0] & 0x20) || length > maxAncillaryChunk) {
            // A critical chunk we do not know (a second IHDR too), or
            // metadata larger than any image needs.
            return PngError::BadChunks;
        }
        at += 12 + std::size_t{length};
    }
}

PngError decodePng(const unsigned char* data, std::size_t size, std::uint32_t maxDimension,
                   PngImage* image) {
    if (!image) {
        return PngError::DecodeFailed;
    }
    *image = PngImage{};
    PngHeader header;
    if (PngError error = checkPng(data, size, maxDimension, &header); error != PngError::None) {
        return error;
    }
    if (size > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        return PngError::BadSize;
    }
    // The decoder's largest buffers: the compressed data gathered (grown by
    // doubling), the inflated rows (grown by doubling past their size, in
    // blocks of up to 64 KiB), the image at up to 16 bits per sample.
    const std::uint64_t pixels = std::uint64_t{header.width} * header.height;
    const std::uint64_t limit =
        std::max({2 * std::uint64_t{size} + 4096, 2 * inflatedSize(header) + (2u << 16),
                  pixels * 8 + (1u << 16)});
    allocationLimit = static_cast<std::size_t>(limit);
    int width = 0, height = 0, channels = 0;
    stbi_uc* rgba =
        stbi_load_from_memory(data, static_cast<int>(size), &width, &height, &channels, 4);
    allocationLimit = 0;
    if (!rgba) {
        return PngError::DecodeFailed;
    }
    image->width = static_cast<std::uint32_t>(width);
    image->height = static_cast<std::uint32_t>(height);
    image->channels = channels;
    image->rgba.assign(rgba, rgba + pixels * 4);
    stbi_image_free(rgba);
    return PngError::None;
}

PngError decodePngFile(const char* path, std::uint32_t maxDimension, PngImage* image) {
    if (image) {
        *image = PngImage{};
    }
    std::ifstream file(path ? path : "", std::ios::binary);
    unsigned char head[headerEnd];
    if (!file || !file.read(reinterpret_cast<char*>(head), sizeof head)) {
        if (!file.is_open() || file.bad()) {
            return PngError::Unreadable;
        }
        return readPngHeader(head, static_cast<std::size_t>(file.gcount()), maxDimension);
    }
    PngHeader header;
    if (PngError error = readPngHeader(head, sizeof head, maxDimension, &header);
        error != PngError::None) {
        return error;
    }
    file.seekg(0, std::ios::end);
    const std::streamoff length = file.tellg();
    if (length < 0) {
        return PngError::Unreadable;
    }
    if (static_cast<std::uint64_t>(length) > compressedBound(header) + maxMetadata) {
        return PngError::BadSize;
    }
    std::vector<unsigned char> bytes(static_cast<std::size_t>(length));
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), length)) {
        return PngError::Unreadable;
    }
    return decodePng(bytes.data(), bytes.size(), maxDimension, image);
}

} // namespace d3dx
