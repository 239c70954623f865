// The Direct3D 9 adapter over OpenGL: the display modes and the sample counts
// each format really gets, from the window system, and device creation on
// the window's GL context.
#include "gl_device.h"

#include <cstdio>
#include <map>
#include <vector>

namespace d3d9::gl {

// A function-local static, so the flag exists before any other static needs it. It is returned by
// reference so callers can turn it off.
bool& clipControlAllowed() {
    static bool allowed = true;
    return allowed;
}

// The context is made current first because glDeleteFramebuffers acts on the current context. A
// Context whose creation failed has a null context and frees nothing.
Context::~Context() {
    if (context) {
        makeCurrent();
        for (auto& [key, fbo] : framebuffers_) {
            glDeleteFramebuffers(1, &fbo);
        }
        window_system::destroyContext(context);
    }
}

void Context::makeCurrent() const {
    window_system::makeCurrent(window, context);
}

namespace {

class Direct3D final : public RefCounted<IDirect3D9> {
  public:
    Direct3D(std::vector<D3DDISPLAYMODE> modes, D3DDISPLAYMODE desktop, SampleCounts samples)
        : modes_(std::move(modes)), desktop_(desktop), samples_(std::move(samples)) {}

    // Quitting here pairs with the window_system::init done in createOpenGL.
    ~Direct3D() override { window_system::quit(); }

    // Only the default adapter in X8R8G8B8 has modes. Any other format reports zero rather than an
    // error.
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
        // A null or unknown window, or a zero-sized back buffer, is refused before full screen is
        // entered or a context is made.
        HWND target = parameters->hDeviceWindow ? parameters->hDeviceWindow : focusWindow;
        NativeWindow window = window_system::windowOf(target);
        if (!window || parameters->BackBufferWidth == 0 || parameters->BackBufferHeight == 0) {
            return D3DERR_INVALIDCALL;
        }
        if (!parameters->Windowed) {
            window_system::enterFullscreen(window, *parameters);
        }
        auto context = std::make_shared<Context>();
        context->window = window;
        context->context = window_system::createContext(window, &context->version);
        // Returning here destroys the shared Context, whose destructor skips cleanup because its
        // context is null.
        if (!context->context) {
            return D3DERR_NOTAVAILABLE;
        }
        // Direct3D's default presentation interval waits for the vertical blank.
        window_system::setSwapInterval(
            parameters->PresentationInterval == D3DPRESENT_INTERVAL_DEFAULT ? 1 : 0);
        *device = new Device(context, *parameters);
        return D3D_OK;
    }

  private:
    std::vector<D3DDISPLAYMODE> modes_;
    D3DDISPLAYMODE desktop_;
    SampleCounts samples_;
};

// The factory starts empty, which selects OpenGL, until setFactory installs another.
Factory& factory() {
    static Factory current;
    return current;
}

} // namespace

} // namespace d3d9::gl

namespace d3d9 {

IDirect3D9* createOpenGL() {
    if (!gl::window_system::init()) {
        return nullptr;
    }
    std::vector<D3DDISPLAYMODE> modes;
    D3DDISPLAYMODE desktop{};
    gl::SampleCounts samples;
    if (!gl::window_system::describe(&modes, &desktop, &samples)) {
        // Quits the window system started above, so a failed describe leaves nothing open. On
        // success the Direct3D destructor quits it instead.
        gl::window_system::quit();
        return nullptr;
    }
    return new gl::Direct3D(std::move(modes), desktop, std::move(samples));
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
