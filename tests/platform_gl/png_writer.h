// Builds PNG files chunk by chunk, including the kinds stb_image_write
// cannot write (palette, 16 bits per channel, interlaced) and broken ones:
// chunk lengths that lie, chunks out of order, deflate data that inflates
// far beyond its image. Pixel data goes in uncompressed deflate blocks,
// which every decoder reads.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pngtest {

using Bytes = std::vector<std::uint8_t>;

struct Chunk {
    std::string type;
    Bytes data;
    std::optional<std::uint32_t> length; // written instead of the data's length
};

inline void put32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

inline std::uint32_t crc(const std::uint8_t* data, std::size_t size) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        c ^= data[i];
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
    }
    return c ^ 0xFFFFFFFFu;
}

inline const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

inline Bytes file(const std::vector<Chunk>& chunks) {
    Bytes png = signature;
    for (const Chunk& chunk : chunks) {
        put32(png, chunk.length.value_or(static_cast<std::uint32_t>(chunk.data.size())));
        std::size_t start = png.size();
        png.insert(png.end(), chunk.type.begin(), chunk.type.end());
        png.insert(png.end(), chunk.data.begin(), chunk.data.end());
        put32(png, crc(&png[start], png.size() - start));
    }
    return png;
}

inline Chunk header(std::uint32_t width, std::uint32_t height, int bitDepth, int colorType,
                    int interlace = 0, int compression = 0, int filter = 0) {
    Bytes data;
    put32(data, width);
    put32(data, height);
    for (int value : {bitDepth, colorType, compression, filter, interlace}) {
        data.push_back(static_cast<std::uint8_t>(value));
    }
    return {"IHDR", data, {}};
}

inline std::uint32_t adler32(const Bytes& data) {
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

// A zlib stream of stored (uncompressed) deflate blocks.
inline Bytes zlibStored(const Bytes& data) {
    Bytes out = {0x78, 0x01};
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
    put32(out, adler32(data));
    return out;
}

// A zlib stream that inflates to `count` zero bytes from a few bits per
// 258 bytes: one fixed-code block of a literal 0 and repeated copies of
// the byte before.
inline Bytes zlibZeros(std::size_t count) {
    Bytes out = {0x78, 0x01};
    std::uint32_t bits = 0;
    int used = 0;
    auto put = [&](std::uint32_t value, int length) { // LSB first
        for (int i = 0; i < length; ++i) {
            bits |= ((value >> i) & 1u) << used;
            if (++used == 8) {
                out.push_back(static_cast<std::uint8_t>(bits));
                bits = 0;
                used = 0;
            }
        }
    };
    auto code = [&](std::uint32_t value, int length) { // Huffman codes go MSB first
        for (int i = length - 1; i >= 0; --i) {
            put((value >> i) & 1u, 1);
        }
    };
    put(1, 1);     // final block
    put(1, 2);     // fixed codes
    code(0x30, 8); // literal 0
    std::size_t made = 1;
    while (count - made >= 258) {
        code(0xC5, 8); // length 258 (symbol 285)
        code(0, 5);    // distance 1
        made += 258;
    }
    while (made < count) {
        code(0x30, 8);
        ++made;
    }
    code(0, 7); // end of block
    if (used > 0) {
        out.push_back(static_cast<std::uint8_t>(bits));
    }
    put32(out, adler32(Bytes(count, 0)));
    return out;
}

// Filtered rows (filter 0) of an image, or of the seven passes of its
// Adam7 interlacing; `pixels` is `bytesPerPixel` bytes per pixel, top row
// first.
inline Bytes rows(std::uint32_t width, std::uint32_t height, std::size_t bytesPerPixel,
                  const Bytes& pixels, bool interlaced = false) {
    static const std::uint32_t whole[1][4] = {{0, 0, 1, 1}};
    static const std::uint32_t adam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8},
                                              {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2},
                                              {0, 1, 1, 2}};
    Bytes out;
    auto passes = interlaced ? std::vector<const std::uint32_t*>(std::begin(adam7), std::end(adam7))
                             : std::vector<const std::uint32_t*>{whole[0]};
    for (const std::uint32_t* pass : passes) {
        for (std::uint32_t y = pass[1]; y < height; y += pass[3]) {
            if (pass[0] >= width) {
                break;
            }
            out.push_back(0);
            for (std::uint32_t x = pass[0]; x < width; x += pass[2]) {
                auto at = pixels.begin() +
                          static_cast<std::ptrdiff_t>((std::size_t{y} * width + x) * bytesPerPixel);
                out.insert(out.end(), at, at + static_cast<std::ptrdiff_t>(bytesPerPixel));
            }
        }
    }
    return out;
}

// A whole PNG: header, optional palette and transparency, one IDAT of the
// given filtered rows, IEND.
inline Bytes encode(int width, int height, int bitDepth, int colorType, const Bytes& rowData,
                    const Bytes& palette = {}, const Bytes& transparency = {}, int interlace = 0) {
    std::vector<Chunk> chunks = {header(static_cast<std::uint32_t>(width),
                                        static_cast<std::uint32_t>(height), bitDepth, colorType,
                                        interlace)};
    if (!palette.empty()) {
        chunks.push_back({"PLTE", palette, {}});
    }
    if (!transparency.empty()) {
        chunks.push_back({"tRNS", transparency, {}});
    }
    chunks.push_back({"IDAT", zlibStored(rowData), {}});
    chunks.push_back({"IEND", {}, {}});
    return file(chunks);
}

} // namespace pngtest
