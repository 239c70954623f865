// Test support for the OpenGL device: reading pictures back (the Direct3D
// interface has no way to read a render target) and choosing a code path.
#pragma once

#include "d3d9_api.h"

#include <cstdint>
#include <vector>

namespace d3d9::gl {

// The pixels of a colour surface (a render target, a texture level or the
// back buffer), top row first, as 0xAARRGGBB. Multisampled surfaces are
// resolved first. Empty if the surface is not one of this device's.
std::vector<std::uint32_t> readSurface(IDirect3DSurface9* surface);

// The sample count the driver gave a surface's own storage
// (GL_RENDERBUFFER_SAMPLES), or -1 for a texture level or a surface that is
// not one of this device's.
int storageSamples(IDirect3DDevice9* device, IDirect3DSurface9* surface);

// The window's picture as the last Present left it, top row first, as
// 0xAARRGGBB.
std::vector<std::uint32_t> readWindow(IDirect3DDevice9* device, int* width, int* height);

#ifndef __EMSCRIPTEN__
// WebGL has no buffer mapping; the browser build reads synchronously.
// Reads the window's pictures through two pixel-pack buffers, so that the
// renderer need not wait for a copy: each picture is queued after its Present
// and collected one frame later, while the next one renders.
class WindowReadback {
  public:
    explicit WindowReadback(IDirect3DDevice9* device);
    ~WindowReadback();
    WindowReadback(const WindowReadback&) = delete;
    WindowReadback& operator=(const WindowReadback&) = delete;

    // Queues the read of the picture the last Present left. When both
    // buffers are taken, the older one is collected into `pixels` first and
    // true is returned; false otherwise.
    bool queue(std::vector<std::uint32_t>& pixels);
    // Collects the oldest queued picture, top row first, as 0xAARRGGBB;
    // false when none is queued.
    bool collect(std::vector<std::uint32_t>& pixels);
    int width() const { return width_; }
    int height() const { return height_; }

  private:
    IDirect3DDevice9* device_;
    int width_ = 0, height_ = 0;
    unsigned buffers_[2] = {0, 0};
    int queued_ = 0, oldest_ = 0;
};
#endif

// Whether devices created from now on use glClipControl where the driver
// has it (the default). Without it the vertex programs flip y and remap
// depth themselves, as on a GL 3.3 driver without the extension; tests use
// this to check that path on any driver.
void setClipControlAllowed(bool allowed);

} // namespace d3d9::gl
