// The GL device's window system in a browser: one WebGL 2 context on the
// page's canvas, the page's size as the display, and a flip that hands the
// frame to the browser.
#include "gl_device.h"
#include "gl_window.h"
#include "win32_web.h"

#include <emscripten.h>

#include <algorithm>

namespace d3d9::gl::window_system {

namespace {

// A canvas has one WebGL context for its whole life: it is made when the
// adapter is described and every device uses it.
EMSCRIPTEN_WEBGL_CONTEXT_HANDLE pageContext = 0;
constexpr const char* canvas = "#canvas";

EM_JS(int, pageWidth, (),
      { return Math.round(window.innerWidth * (window.devicePixelRatio || 1)); });
EM_JS(int, pageHeight, (),
      { return Math.round(window.innerHeight * (window.devicePixelRatio || 1)); });

EM_JS(void, notePresent, (), {
    if (Module.onShowEvent) {
        Module.onShowEvent('present', {});
    }
});

// Resolves at the browser's next frame: the picture drawn so far is shown
// then, and the page's events run meanwhile.
// clang-format off
EM_ASYNC_JS(void, awaitAnimationFrame, (), {
    await new Promise(function(resolve) { requestAnimationFrame(resolve); });
});
// clang-format on

bool makePageContext() {
    if (pageContext > 0) {
        return true;
    }
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.majorVersion = 2;
    attributes.minorVersion = 0;
    // The back buffer and every target are the device's own framebuffers;
    // the canvas only receives the finished, opaque picture.
    attributes.alpha = false;
    attributes.depth = false;
    attributes.stencil = false;
    attributes.antialias = false;
    attributes.powerPreference = EM_WEBGL_POWER_PREFERENCE_HIGH_PERFORMANCE;
    pageContext = emscripten_webgl_create_context(canvas, &attributes);
    if (pageContext <= 0) {
        pageContext = 0;
        return false;
    }
    emscripten_webgl_make_context_current(pageContext);
    return true;
}

} // namespace

bool init() {
    return true;
}

void quit() {}

bool describe(std::vector<D3DDISPLAYMODE>* modes, D3DDISPLAYMODE* desktop, SampleCounts* samples) {
    if (!makePageContext()) {
        return false;
    }
    for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_D24S8, D3DFMT_D24X8}) {
        (*samples)[format] = renderbufferSampleCounts(internalFormat(format));
    }
    const UINT width = static_cast<UINT>(std::max(pageWidth(), 320));
    const UINT height = static_cast<UINT>(std::max(pageHeight(), 180));
    *desktop = D3DDISPLAYMODE{width, height, 60, D3DFMT_X8R8G8B8};
    // The usual sizes that fit the page, then the page itself.
    static const UINT sizes[][2] = {{640, 360},  {640, 480},  {800, 450},   {800, 600},
                                    {1024, 576}, {1024, 768}, {1280, 720},  {1280, 800},
                                    {1366, 768}, {1600, 900}, {1920, 1080}, {2560, 1440}};
    for (const auto& size : sizes) {
        if (size[0] <= width && size[1] <= height) {
            modes->push_back(D3DDISPLAYMODE{size[0], size[1], 60, D3DFMT_X8R8G8B8});
        }
    }
    if (modes->empty() || modes->back().Width != width || modes->back().Height != height) {
        modes->push_back(*desktop);
    }
    return true;
}

NativeWindow windowOf(HWND window) {
    return win32::canvasSelector(window);
}

NativeContext createContext(NativeWindow window, int* version) {
    if (!window || !makePageContext()) {
        return 0;
    }
    if (version) {
        *version = 30; // OpenGL ES 3.0
    }
    return pageContext;
}

void destroyContext(NativeContext) {}

void makeCurrent(NativeWindow, NativeContext context) {
    if (context > 0 && emscripten_webgl_get_current_context() != context) {
        emscripten_webgl_make_context_current(context);
    }
}

void enterFullscreen(NativeWindow window, const D3DPRESENT_PARAMETERS&) {
    // Browsers allow full screen only from a click or a key: the request
    // waits for the next one.
    EmscriptenFullscreenStrategy strategy{};
    strategy.scaleMode = EMSCRIPTEN_FULLSCREEN_SCALE_ASPECT;
    strategy.canvasResolutionScaleMode = EMSCRIPTEN_FULLSCREEN_CANVAS_SCALE_NONE;
    strategy.filteringMode = EMSCRIPTEN_FULLSCREEN_FILTERING_DEFAULT;
    emscripten_request_fullscreen_strategy(window, 1, &strategy);
}

// The browser paces frames itself, at the display's rate.
void setSwapInterval(int) {}

bool hasExtension(const char*) {
    return false;
}

void drawableSize(NativeWindow window, int* width, int* height) {
    if (emscripten_get_canvas_element_size(window, width, height) != EMSCRIPTEN_RESULT_SUCCESS) {
        *width = *height = 0;
    }
}

void swap(NativeWindow) {
    notePresent();
    awaitAnimationFrame();
    win32::noteYielded();
}

} // namespace d3d9::gl::window_system
