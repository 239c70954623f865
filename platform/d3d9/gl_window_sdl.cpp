// The GL device's window system on the desktop: SDL windows and contexts.
#include "gl_device.h"
#include "gl_window.h"

#include "win32_ext.h"

#include <cstdio>

namespace d3d9::gl::window_system {

bool init() {
    return win32::initVideo();
}

void quit() {
    win32::quitVideo();
}

namespace {

// The SDL mode's pixel format is not consulted: every mode, and the desktop mode too, is reported
// as D3DFMT_X8R8G8B8.
D3DDISPLAYMODE toDisplayMode(const SDL_DisplayMode& mode) {
    return D3DDISPLAYMODE{static_cast<UINT>(mode.w), static_cast<UINT>(mode.h),
                          static_cast<UINT>(mode.refresh_rate), D3DFMT_X8R8G8B8};
}

// Asks a hidden window's context which sample counts multisampled surfaces
// of each format get; the adapter has no other way to say what it supports.
bool querySampleCounts(SampleCounts* counts) {
    // A 1x1 hidden window only has to host a context; it is destroyed below whether or not a
    // context could be made on it.
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!probe) {
        return false;
    }
    int version = 0;
    // SDL_GL_CreateContext leaves the new context current, which the GL queries behind
    // renderbufferSampleCounts rely on.
    SDL_GLContext context = createContext(probe, &version);
    if (context) {
        for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_D24S8, D3DFMT_D24X8}) {
            (*counts)[format] = renderbufferSampleCounts(internalFormat(format));
        }
        // The probe context is released from the thread before it is deleted, so no deleted
        // context stays current.
        SDL_GL_MakeCurrent(probe, nullptr);
        SDL_GL_DeleteContext(context);
    }
    SDL_DestroyWindow(probe);
    // On failure `counts` gets nothing, and describe gives up before listing any modes.
    return context != nullptr;
}

} // namespace

// Modes are appended to `modes`, which is not cleared first.
bool describe(std::vector<D3DDISPLAYMODE>* modes, D3DDISPLAYMODE* desktop, SampleCounts* samples) {
    if (!querySampleCounts(samples)) {
        return false;
    }
    // Only display 0 is described. A negative count from SDL on error makes the loop do nothing.
    int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) == 0) {
            modes->push_back(toDisplayMode(mode));
        }
    }
    // Zero-initialised, so if SDL cannot report the desktop mode the desktop comes out as 0x0 at 0
    // Hz.
    SDL_DisplayMode current{};
    SDL_GetDesktopDisplayMode(0, &current);
    *desktop = toDisplayMode(current);
    return true;
}

NativeWindow windowOf(HWND window) {
    return win32::sdlWindow(window);
}

// 4.5 core when the driver offers it (it has clip control for Direct3D's
// depth range and origin), else 3.3 core.
NativeContext createContext(NativeWindow window, int* version) {
    // Tried in order and the first success wins. A driver that refuses 4.5 but accepts 3.3 gives
    // `*version` = 3 * 10 + 3 = 33.
    static const int versions[][2] = {{4, 5}, {3, 3}};
    for (const auto& v : versions) {
        // SDL reads these attributes when the context is created, so they are set again before
        // each try. The last values tried stay set after return.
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

void destroyContext(NativeContext context) {
    SDL_GL_DeleteContext(context);
}

void makeCurrent(NativeWindow window, NativeContext context) {
    // Skips the MakeCurrent call when the context is already current.
    if (SDL_GL_GetCurrentContext() != context) {
        SDL_GL_MakeCurrent(window, context);
    }
}

void enterFullscreen(NativeWindow window, const D3DPRESENT_PARAMETERS& parameters) {
    SDL_DisplayMode mode{};
    mode.w = static_cast<int>(parameters.BackBufferWidth);
    mode.h = static_cast<int>(parameters.BackBufferHeight);
    mode.refresh_rate = static_cast<int>(parameters.FullScreen_RefreshRateInHz);
    SDL_SetWindowDisplayMode(window, &mode);
    // A failed switch is not fatal: the window stays windowed at whatever size it had.
    if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) != 0) {
        std::fprintf(stderr, "full screen not available (%s); showing a window\n", SDL_GetError());
    }
}

void setSwapInterval(int interval) {
    SDL_GL_SetSwapInterval(interval);
}

bool hasExtension(const char* name) {
    return epoxy_has_gl_extension(name);
}

void drawableSize(NativeWindow window, int* width, int* height) {
    SDL_GL_GetDrawableSize(window, width, height);
}

void swap(NativeWindow window) {
    SDL_GL_SwapWindow(window);
}

} // namespace d3d9::gl::window_system
