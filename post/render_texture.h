// Off-screen targets: a texture the scenes draw into and the filters read,
// with its own depth-stencil surface and, when multisampled, a separate
// colour surface resolved into the texture when drawing ends.
#pragma once

#include "d3d9_api.h"

#include <cstdint>

class RenderTexture {
  public:
    RenderTexture() = default;
    RenderTexture(const RenderTexture&) = delete;
    RenderTexture& operator=(const RenderTexture&) = delete;
    ~RenderTexture();

    void create(std::int32_t width, std::int32_t height, bool multisampled, D3DFORMAT format);
    // Sized as a fraction of the render area, drawn at the display's render
    // scale; remembered, so that a change of scale can re-create it.
    void createRelative(float widthFactor, float heightFactor, bool multisampled, D3DFORMAT format);
    void begin();
    void end();
    void release();

    std::int32_t width = 512;
    std::int32_t height = 512;
    // Drawn through the separate multisampled surface: asked for, and the
    // display has samples.
    bool multisampled = false;
    IDirect3DTexture9* texture = nullptr;
    IDirect3DSurface9* surface = nullptr;
    IDirect3DSurface9* depthSurface = nullptr;
    IDirect3DSurface9* multisampleTarget = nullptr;
    IDirect3DSurface9* savedDepthSurface = nullptr;
    IDirect3DSurface9* savedRenderTarget = nullptr;

  private:
    // Shows the failure, then gives up every object held.
    void fail(const char* text, const char* caption = "RenderTexture");

    friend void createRelativeTargets();
    struct Relative {
        float widthFactor, heightFactor;
        bool multisampled;
        D3DFORMAT format;
    };
    Relative relative_{};
    bool isRelative_ = false;
};

// Every render texture made with createRelative, released, and made again at
// the size the render area and scale now give (in the order first made).
void releaseRelativeTargets();
void createRelativeTargets();

// A texture paired with a depth surface at a fixed size.
class DTexture {
  public:
    DTexture() = default;
    DTexture(const DTexture&) = delete;
    DTexture& operator=(const DTexture&) = delete;
    ~DTexture();

    bool create(std::int32_t width, std::int32_t height, D3DFORMAT format);

    IDirect3DTexture9* texture = nullptr;
    IDirect3DSurface9* surface = nullptr;
    IDirect3DSurface9* depthSurface = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

extern RenderTexture mainTarget;
extern RenderTexture secondTarget;
extern RenderTexture spareTargets[4];
extern RenderTexture halfTarget1;
extern RenderTexture halfTarget2;
extern RenderTexture quarterTarget;
extern DTexture fixedSizeTexture;
