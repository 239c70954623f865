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

// The window's picture as the last Present left it, top row first, as
// 0xAARRGGBB.
std::vector<std::uint32_t> readWindow(IDirect3DDevice9* device, int* width, int* height);

// Whether devices created from now on use glClipControl where the driver
// has it (the default). Without it the vertex programs flip y and remap
// depth themselves, as on a GL 3.3 driver without the extension; tests use
// this to check that path on any driver.
void setClipControlAllowed(bool allowed);

} // namespace d3d9::gl
