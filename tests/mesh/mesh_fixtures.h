// Small .mesh files built in memory, captured message boxes and a recording
// device installed as the global one, for the mesh tests.
#pragma once

#include "support/scratch_dir.h"

#include "gfx/display.h"
#include "recording.h"
#include "resources/mesh.h"
#include "win32_ext.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

struct Box {
    std::string caption;
    std::string text;
    bool operator==(const Box&) const = default;
};

inline void PrintTo(const Box& box, std::ostream* out) {
    *out << '"' << box.caption << "\" / \"" << box.text << '"';
}

// Message boxes shown while it lives, in order.
class BoxCapture {
  public:
    BoxCapture() {
        win32::setMessageBoxSink([this](const std::string& caption, const std::string& text) {
            boxes.push_back({caption, text});
        });
    }
    ~BoxCapture() { win32::setMessageBoxSink(nullptr); }
    BoxCapture(const BoxCapture&) = delete;
    BoxCapture& operator=(const BoxCapture&) = delete;

    std::vector<Box> boxes;
};

// Vertex v, float f of a fixture holds v * 100 + f, so any misplaced byte
// shows.
inline std::vector<std::uint8_t> fixtureVertices(std::uint32_t count, std::uint32_t stride) {
    std::vector<std::uint8_t> bytes(std::size_t{count} * stride);
    for (std::uint32_t v = 0; v < count; ++v) {
        for (std::uint32_t f = 0; f < stride / 4; ++f) {
            const float value = static_cast<float>(v * 100 + f);
            std::memcpy(&bytes[v * stride + 4 * f], &value, 4);
        }
    }
    return bytes;
}

// A fan of `faces` triangles over `vertices` vertices, with `keys` keys in
// each array (position i = (i, 2i, 3i), rotation i about z, scale 1 + i).
inline MeshFileContents fixtureMesh(std::uint16_t mask, std::uint32_t stride, std::uint32_t faces,
                                    std::uint32_t vertices, std::uint32_t keys) {
    MeshFileContents mesh;
    mesh.faceCount = faces;
    mesh.vertexCount = vertices;
    mesh.vertexStride = stride;
    mesh.vertexFormat = mask;
    for (std::uint32_t t = 0; t < faces; ++t) {
        for (std::uint32_t corner = 0; corner < 3; ++corner) {
            mesh.indices.push_back(static_cast<std::uint16_t>((t + corner) % vertices));
        }
    }
    mesh.vertices = fixtureVertices(vertices, stride);
    for (std::uint32_t i = 0; i < keys; ++i) {
        const float f = static_cast<float>(i);
        mesh.positionKeys.push_back({f, 2 * f, 3 * f});
        mesh.rotationKeys.push_back({0.0f, 0.0f, std::sin(f / 4), std::cos(f / 4)});
        mesh.scaleKeys.push_back({1 + f, 1 + f, 1 + f});
    }
    mesh.sharedKeyCount = keys;
    return mesh;
}

using ScratchFiles = ScratchDir;

// The recording device as the global `device` for the length of a test.
class RecordingDeviceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        device = d3d9::recording::createDevice(recorder, 800, 450);
        recorder.calls.clear();
    }
    void TearDown() override {
        device->Release();
        device = nullptr;
    }

    std::vector<std::uint8_t> bytesOf(const void* data, std::size_t size) const {
        const auto* begin = static_cast<const std::uint8_t*>(data);
        return {begin, begin + size};
    }

    d3d9::recording::Recorder recorder;
    BoxCapture capture;
    ScratchFiles files;
};

inline void patchU32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

inline void patchU16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// A file that must be refused, and the reason it must be given.
struct BadFile {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string problem;
};

// Built on two fixtures of 2 triangles over 4 vertices of 32 bytes (indices
// at 86, vertices at 98, animation block at 226): one with K = 5 (keys from
// 243, 443 bytes in all) and one with K = 0 (own counts at 243, 247 and 251;
// 255 bytes in all).
inline std::vector<BadFile> badFiles() {
    const std::vector<std::uint8_t> shared = encodeMeshFile(fixtureMesh(0x0007, 32, 2, 4, 5));
    const std::vector<std::uint8_t> own = encodeMeshFile(fixtureMesh(0x0007, 32, 2, 4, 0));
    auto cut = [](std::vector<std::uint8_t> bytes, std::size_t size) {
        bytes.resize(size);
        return bytes;
    };
    auto u32At = [](std::vector<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
        patchU32(bytes, offset, value);
        return bytes;
    };
    auto u16At = [](std::vector<std::uint8_t> bytes, std::size_t offset, std::uint16_t value) {
        patchU16(bytes, offset, value);
        return bytes;
    };
    return {
        {"empty", {}, "the file is 0 bytes, shorter than the 86-byte header"},
        {"cut in the header", cut(shared, 85),
         "the file is 85 bytes, shorter than the 86-byte header"},
        {"cut in the indices", cut(shared, 91),
         "2 triangles: 12 bytes needed at offset 86, only 5 remain"},
        {"cut in the vertices", cut(shared, 225),
         "4 vertices of 32 bytes: 128 bytes needed at offset 98, only 127 remain"},
        {"cut in the animation block", cut(shared, 242),
         "the animation block: 17 bytes needed at offset 226, only 16 remain"},
        {"cut in the shared keys", cut(shared, 442),
         "5 scale keys: 60 bytes needed at offset 383, only 59 remain"},
        {"cut in an own key count", cut(own, 249),
         "the rotation key count: 4 bytes needed at offset 247, only 2 remain"},
        {"face count past the file", u32At(shared, 72, 1000),
         "1000 triangles: 6000 bytes needed at offset 86, only 357 remain"},
        {"vertex count past the file", u32At(shared, 76, 1000),
         "1000 vertices of 32 bytes: 32000 bytes needed at offset 98, only 345 remain"},
        {"face count past 32-bit buffers", u32At(shared, 72, 0xFFFFFFFF),
         "4294967295 triangles and 4 vertices of 32 bytes do not fit in 32-bit buffers"},
        {"vertex bytes past 32-bit buffers", u32At(shared, 76, 0x08000000),
         "2 triangles and 134217728 vertices of 32 bytes do not fit in 32-bit buffers"},
        {"shared key count past the file", u32At(shared, 239, 0x7FFFFFFF),
         "2147483647 position keys: 25769803764 bytes needed at offset 243, only 200 remain"},
        {"own key count past the file", u32At(own, 243, 0xFFFFFFFF),
         "4294967295 position keys: 51539607540 bytes needed at offset 247, only 8 remain"},
        {"stride below mask 0x0007", u32At(shared, 80, 28),
         "stride 28 is smaller than the 32 bytes that element mask 0x0007 needs"},
        {"stride below mask 0x0047", u16At(shared, 84, 0x0047),
         "stride 32 is smaller than the 36 bytes that element mask 0x0047 needs"},
        {"index equal to the vertex count", u16At(shared, 94, 4),
         "index 4 of triangle 1 is past the 4 vertices"},
        {"index far past the vertices", u16At(shared, 86, 0xFFFF),
         "index 65535 of triangle 0 is past the 4 vertices"},
    };
}
