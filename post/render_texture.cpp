#include "post/render_texture.h"

#include "gfx/display.h"

#include <algorithm>
#include <vector>

RenderTexture mainTarget;
RenderTexture secondTarget;
RenderTexture spareTargets[4];
RenderTexture halfTarget1;
RenderTexture halfTarget2;
RenderTexture quarterTarget;
DTexture fixedSizeTexture;

namespace {

// The render textures sized from the render area, in the order first made.
// Never destroyed: render textures of static storage leave it at exit.
std::vector<RenderTexture*>& relativeTargets() {
    static auto* targets = new std::vector<RenderTexture*>;
    return *targets;
}

template <class T> void releaseObject(T*& object) {
    if (object) {
        object->Release();
        object = nullptr;
    }
}

} // namespace

void RenderTexture::fail(const char* text, const char* caption) {
    MessageBoxA(NULL, text, caption, MB_OK);
    release();
}

void RenderTexture::create(std::int32_t width, std::int32_t height, bool multisampled,
                           D3DFORMAT format) {
    this->width = width;
    this->height = height;
    // Without multisampling a separate colour surface would only be copied
    // into the texture when drawing ends, a full-size copy per target each
    // frame: then the texture's own surface is drawn into.
    this->multisampled = multisampled && displaySettings.ms != D3DMULTISAMPLE_NONE;
    auto w = static_cast<UINT>(width), h = static_cast<UINT>(height);
    if (FAILED(device->CreateTexture(w, h, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT,
                                     &texture, NULL))) {
        return fail("CreateTexture");
    }
    if (!this->multisampled) {
        if (FAILED(device->CreateDepthStencilSurface(w, h, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0,
                                                     TRUE, &depthSurface, NULL))) {
            return fail("CreateDepthStencil");
        }
    } else {
        D3DMULTISAMPLE_TYPE type = displaySettings.ms;
        if (FAILED(device->CreateDepthStencilSurface(w, h, D3DFMT_D24S8, type, 0, TRUE,
                                                     &depthSurface, NULL))) {
            return fail("CreateDepthStencil (ms)");
        }
        if (FAILED(device->CreateRenderTarget(w, h, format, type, 0, FALSE, &multisampleTarget,
                                              NULL))) {
            return fail("CreateRenderTarget (ms)");
        }
    }
    if (FAILED(texture->GetSurfaceLevel(0, &surface))) {
        return fail("GetSurfaceLevel");
    }
}

void RenderTexture::createRelative(float widthFactor, float heightFactor, bool multisampled,
                                   D3DFORMAT format) {
    relative_ = {widthFactor, heightFactor, multisampled, format};
    if (!isRelative_) {
        isRelative_ = true;
        relativeTargets().push_back(this);
    }
    // The scaled render area first, truncated as the back buffer is, so a
    // full-size target matches the back buffer's picture pixel for pixel.
    // A scaled picture keeps at least one pixel.
    auto side = [](std::int32_t renderSide, float factor) {
        float scale = displaySettings.scale;
        if (scale == 1.0f) {
            return static_cast<std::int32_t>(static_cast<float>(renderSide) * factor);
        }
        auto scaled = static_cast<std::int32_t>(static_cast<float>(renderSide) * scale);
        return std::max<std::int32_t>(
            static_cast<std::int32_t>(static_cast<float>(scaled) * factor), 1);
    };
    create(side(displaySettings.renderWidth, widthFactor),
           side(displaySettings.renderHeight, heightFactor), multisampled, format);
}

RenderTexture::~RenderTexture() {
    if (isRelative_) {
        auto& targets = relativeTargets();
        targets.erase(std::remove(targets.begin(), targets.end(), this), targets.end());
    }
    release();
}

void releaseRelativeTargets() {
    for (RenderTexture* target : relativeTargets()) {
        target->release();
    }
}

void createRelativeTargets() {
    for (RenderTexture* target : relativeTargets()) {
        const RenderTexture::Relative& r = target->relative_;
        target->release();
        target->createRelative(r.widthFactor, r.heightFactor, r.multisampled, r.format);
    }
}

void RenderTexture::begin() {
    if (FAILED(device->GetRenderTarget(0, &savedRenderTarget))) {
        return fail("GetRenderTarget");
    }
    if (FAILED(device->GetDepthStencilSurface(&savedDepthSurface))) {
        return fail("GetDepthStencil", "RenderTarget");
    }
    if (FAILED(device->SetRenderTarget(0, multisampled ? multisampleTarget : surface))) {
        return fail(multisampled ? "SetRenderTarget (ms)" : "SetRenderTarget");
    }
    if (FAILED(device->SetDepthStencilSurface(depthSurface))) {
        // Our surface is already bound: put the previous target back before
        // giving the surface up, or every later frame draws into it.
        device->SetRenderTarget(0, savedRenderTarget);
        return fail("SetDepthStencilSurface");
    }
    device->BeginScene();
}

void RenderTexture::end() {
    device->EndScene();
    if (FAILED(device->SetRenderTarget(0, savedRenderTarget))) {
        // Try once more and still put the depth surface back: what stays
        // bound here is drawn into by every later frame.
        if (savedRenderTarget) {
            device->SetRenderTarget(0, savedRenderTarget);
        }
        if (savedDepthSurface) {
            device->SetDepthStencilSurface(savedDepthSurface);
        }
        return fail("SetRenderTarget (End)");
    }
    if (FAILED(device->SetDepthStencilSurface(savedDepthSurface))) {
        device->SetDepthStencilSurface(savedDepthSurface);
        return fail("SetDepthStencil (end)");
    }
    if (multisampled) {
        device->StretchRect(multisampleTarget, NULL, surface, NULL, D3DTEXF_NONE);
    }
    releaseObject(savedDepthSurface);
    releaseObject(savedRenderTarget);
}

void RenderTexture::release() {
    releaseObject(multisampleTarget);
    releaseObject(texture);
    releaseObject(depthSurface);
    releaseObject(surface);
    releaseObject(savedRenderTarget);
    releaseObject(savedDepthSurface);
}

DTexture::~DTexture() {
    releaseObject(texture);
    releaseObject(surface);
    releaseObject(depthSurface);
}

bool DTexture::create(std::int32_t width, std::int32_t height, D3DFORMAT format) {
    auto w = static_cast<UINT>(width), h = static_cast<UINT>(height);
    if (FAILED(device->CreateTexture(w, h, 1, D3DUSAGE_DYNAMIC, format, D3DPOOL_DEFAULT, &texture,
                                     NULL))) {
        MessageBoxA(NULL, "CreateTexture", "DTexture", MB_OK);
        return false;
    }
    if (FAILED(device->CreateDepthStencilSurface(w, h, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, TRUE,
                                                 &depthSurface, NULL))) {
        MessageBoxA(NULL, "CreateDepthStencil", "DTexture", MB_OK);
        return false;
    }
    if (FAILED(texture->GetSurfaceLevel(0, &surface))) {
        MessageBoxA(NULL, "GetSurfaceLevel", "DTexture", MB_OK);
        return false;
    }
    this->width = width;
    this->height = height;
    return true;
}
