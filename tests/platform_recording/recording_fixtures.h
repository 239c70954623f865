// Shared by the recording tests: a recorder with a device, and files written
// into a fresh directory per test.
#pragma once

#include "recording.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace recording_test {

using d3d9::recording::Recorder;

using ::ScratchDir;

// The start of a PNG file: signature and header chunk, enough to be taken
// for a PNG of that size.
inline std::string pngHeader(unsigned width, unsigned height) {
    std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (unsigned value : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes += static_cast<char>((value >> shift) & 0xff);
        }
    }
    bytes += std::string("\x08\x06\0\0\0", 5);
    return bytes;
}

// Two passes assigning render states, with parameters of each kind.
inline const char* const kTwoPassEffect = R"(
float alpha = 1;
float4 color = {1, 0.5, 0.25, 1};
float4x4 matWorldViewProjection;
texture tex0;
vertexshader VS { void main() { gl_Position = vec4(0.0); } }
pixelshader PS { void main() {} }
technique Main {
    pass P0 { VertexShader = VS; PixelShader = PS; CullMode = None; ZEnable = false; }
    pass P1 {
        VertexShader = VS; PixelShader = PS;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = One; CullMode = CW;
    }
}
)";

// A recorder with a 1024 x 576 recording device.
class RecordingDevice : public ::testing::Test {
  protected:
    RecordingDevice() : device(d3d9::recording::createDevice(recorder, 1024, 576)) {}
    ~RecordingDevice() override { device->Release(); }

    Recorder recorder;
    IDirect3DDevice9* device;
};

} // namespace recording_test
