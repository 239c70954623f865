// The Direct3D 9 adapter over SDL and OpenGL: display modes from SDL, the
// sample counts each format really gets from a probe context, and device
// creation on the window's GL context.
#include "gl_device.h"

#include "win32_ext.h"

#include <cstdio>
#include <map>
#include <vector>

namespace d3d9::gl {

SDL_GLContext createContext(SDL_Window* window, int* version) {
    static const int versions[][2] = {{4, 5}, {3, 3}};
    for (const auto& v : versions) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, v[0]);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, v[1]);
        if (SDL_GLContext context = SDL_GL_CreateContext(window)) {
            if (version) {
                *version = v[0] * 10 + v[1];
            }
            return context;
        }
    }
    return nullptr;
}

bool& clipControlAllowed() {
    static bool allowed = true;
    return allowed;
}

Context::~Context() {
    if (context) {
        makeCurrent();
        for (auto& [key, fbo] : framebuffers_) {
            glDeleteFramebuffers(1, &fbo);
        }
        SDL_GL_DeleteContext(context);
    }
}

void Context::makeCurrent() const {
    if (SDL_GL_GetCurrentContext() != context) {
        SDL_GL_MakeCurrent(window, context);
    }
}

namespace {

using SampleCounts = std::map<D3DFORMAT, std::vector<int>>;

class Direct3D final : public RefCounted<IDirect3D9> {
  public:
    Direct3D(std::vector<D3DDISPLAYMODE> modes, D3DDISPLAYMODE desktop, SampleCounts samples)
        : modes_(std::move(modes)), desktop_(desktop), samples_(std::move(samples)) {}

    ~Direct3D() override { win32::quitVideo(); }

    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override {
        if (adapter != D3DADAPTER_DEFAULT || format != D3DFMT_X8R8G8B8) {
            return 0;
        }
        return static_cast<UINT>(modes_.size());
    }

    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode,
                             D3DDISPLAYMODE* displayMode) override {
        if (adapter != D3DADAPTER_DEFAULT || format != D3DFMT_X8R8G8B8 || !displayMode ||
            mode >= modes_.size()) {
            return D3DERR_INVALIDCALL;
        }
        *displayMode = modes_[mode];
        return D3D_OK;
    }

    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) override {
        if (adapter != D3DADAPTER_DEFAULT || !displayMode) {
            return D3DERR_INVALIDCALL;
        }
        *displayMode = desktop_;
        return D3D_OK;
    }

    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE, D3DFORMAT format, BOOL,
                                       D3DMULTISAMPLE_TYPE type, DWORD* qualityLevels) override {
        if (adapter != D3DADAPTER_DEFAULT) {
            return D3DERR_INVALIDCALL;
        }
        // Only the counts the driver lists for the format: a driver asked
        // for a count it lacks silently gives the next larger one.
        bool supported = type == D3DMULTISAMPLE_NONE;
        if (auto found = samples_.find(format); found != samples_.end()) {
            for (int count : found->second) {
                supported = supported || count == static_cast<int>(type);
            }
        }
        if (qualityLevels) {
            *qualityLevels = supported ? 1 : 0;
        }
        return supported ? D3D_OK : D3DERR_NOTAVAILABLE;
    }

    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) override {
        if (adapter != D3DADAPTER_DEFAULT || !caps) {
            return D3DERR_INVALIDCALL;
        }
        *caps = D3DCAPS9{};
        caps->DeviceType = deviceType;
        caps->AdapterOrdinal = adapter;
        caps->DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
        caps->MaxTextureWidth = maxTextureDimension;
        caps->MaxTextureHeight = maxTextureDimension;
        caps->NumSimultaneousRTs = 1;
        return D3D_OK;
    }

    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE, HWND focusWindow, DWORD,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override {
        if (adapter != D3DADAPTER_DEFAULT || !parameters || !device) {
            return D3DERR_INVALIDCALL;
        }
        *device = nullptr;
        HWND target = parameters->hDeviceWindow ? parameters->hDeviceWindow : focusWindow;
        SDL_Window* window = win32::sdlWindow(target);
        if (!window || parameters->BackBufferWidth == 0 || parameters->BackBufferHeight == 0) {
            return D3DERR_INVALIDCALL;
        }
        if (!parameters->Windowed) {
            SDL_DisplayMode mode{};
            mode.w = static_cast<int>(parameters->BackBufferWidth);
            mode.h = static_cast<int>(parameters->BackBufferHeight);
            mode.refresh_rate = static_cast<int>(parameters->FullScreen_RefreshRateInHz);
            SDL_SetWindowDisplayMode(window, &mode);
            if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) != 0) {
                std::fprintf(stderr, "full screen not available (%s); showing a window\n",
                             SDL_GetError());
            }
        }
        auto context = std::make_shared<Context>();
        context->window = window;
        context->context = createContext(window, &context->version);
        if (!context->context) {
            return D3DERR_NOTAVAILABLE;
        }
        // Direct3D's default presentation interval waits for the vertical blank.
        SDL_GL_SetSwapInterval(parameters->PresentationInterval == D3DPRESENT_INTERVAL_DEFAULT ? 1
                                                                                               : 0);
        *device = new Device(context, *parameters);
        return D3D_OK;
    }

  private:
    std::vector<D3DDISPLAYMODE> modes_;
    D3DDISPLAYMODE desktop_;
    SampleCounts samples_;
};

D3DDISPLAYMODE toDisplayMode(const SDL_DisplayMode& mode) {
    return D3DDISPLAYMODE{static_cast<UINT>(mode.w), static_cast<UINT>(mode.h),
                          static_cast<UINT>(mode.refresh_rate), D3DFMT_X8R8G8B8};
}

// Asks a hidden window's context which sample counts multisampled surfaces
// of each format get; the adapter has no other way to say what it supports.
bool querySampleCounts(SampleCounts* counts) {
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!probe) {
        return false;
    }
    int version = 0;
    SDL_GLContext context = createContext(probe, &version);
    if (context) {
        for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_D24S8, D3DFMT_D24X8}) {
            (*counts)[format] = renderbufferSampleCounts(internalFormat(format));
        }
        SDL_GL_MakeCurrent(probe, nullptr);
        SDL_GL_DeleteContext(context);
    }
    SDL_DestroyWindow(probe);
    return context != nullptr;
}

Factory& factory() {
    static Factory current;
    return current;
}

} // namespace

} // namespace d3d9::gl

namespace d3d9 {

IDirect3D9* createOpenGL() {
    if (!win32::initVideo()) {
        return nullptr;
    }
    gl::SampleCounts samples;
    if (!gl::querySampleCounts(&samples)) {
        win32::quitVideo();
        return nullptr;
    }
    std::vector<D3DDISPLAYMODE> modes;
    int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) == 0) {
            modes.push_back(gl::toDisplayMode(mode));
        }
    }
    SDL_DisplayMode desktop{};
    SDL_GetDesktopDisplayMode(0, &desktop);
    return new gl::Direct3D(std::move(modes), gl::toDisplayMode(desktop), std::move(samples));
}

void setFactory(Factory factory) {
    gl::factory() = std::move(factory);
}

} // namespace d3d9

IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
    if (sdkVersion != D3D_SDK_VERSION) {
        return nullptr;
    }
    auto& factory = d3d9::gl::factory();
    return factory ? factory() : d3d9::createOpenGL();
}
