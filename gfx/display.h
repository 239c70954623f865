// The show's display: the Direct3D object, the borderless window, the one
// device every drawing step uses, its depth surface, the display choices and
// the frame clock.
#pragma once

#include "d3d9_api.h"

#include <cstdint>

struct DisplaySettings {
    std::uint32_t screenWidth = 0;
    std::uint32_t screenHeight = 0;
    std::uint32_t refreshRate = 0;
    float ratio = 0.0f;
    bool fullscreen = false;
    bool vsync = false;
    D3DMULTISAMPLE_TYPE ms = D3DMULTISAMPLE_NONE;
    std::int32_t renderWidth = 0;
    std::int32_t renderHeight = 0;
    std::int32_t offset = 0;
    // Each side of the back buffer and of every render texture is drawn at
    // this fraction of its size; Present stretches the picture to the window.
    float scale = 1.0f;
};

extern DisplaySettings displaySettings;

// A side at a scale, truncated; a scaled side keeps at least one pixel.
std::uint32_t scaledSide(std::uint32_t side, float scale);
extern IDirect3D9* direct3D;
extern IDirect3DDevice9* device;

struct FrameClock {
    std::int64_t start = 0;
    double secondsPerTick = 0.0;

    void init();
    float elapsed() const;
    void mark();
};

struct D3D9Display {
    IDirect3DSurface9* depthSurface = nullptr;
    FrameClock frameClock;

    D3D9Display();
    D3D9Display(const D3D9Display&) = delete;
    D3D9Display& operator=(const D3D9Display&) = delete;

    bool openWindow();
    bool createDevice(HWND window);
    // Re-creates the back buffer and depth surface at `scale` of the screen's
    // sides (and records it in the settings). Between frames only; nothing
    // else may hold the back buffer. False after a message box.
    bool setRenderScale(float scale);
    void release();

  private:
    // Makes the depth surface of a back buffer this size and sets it.
    bool attachDepthSurface(UINT width, UINT height);
};
