// What the GL device needs of the window system: a context on the show's
// window, its drawable size, the flip, and the display modes. SDL provides
// it on the desktop, the page's canvas in a browser.
#pragma once

#include "d3d9_api.h"
#include "win32.h"

#include <map>
#include <vector>

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#include <emscripten/html5.h>
#else
#include <SDL.h>
#include <epoxy/gl.h>
#endif

namespace d3d9::gl {

#ifdef __EMSCRIPTEN__
using NativeWindow = const char*; // the canvas's CSS selector
using NativeContext = EMSCRIPTEN_WEBGL_CONTEXT_HANDLE;
#else
using NativeWindow = SDL_Window*;
using NativeContext = SDL_GLContext;
#endif

// The sample counts multisampled surfaces of each format get.
using SampleCounts = std::map<D3DFORMAT, std::vector<int>>;

namespace window_system {

// Brings the window system up for an adapter (counted; pair with `quit`).
bool init();
void quit();
// The show's modes, the desktop's, and the sample counts a probe context
// reports for each format.
bool describe(std::vector<D3DDISPLAYMODE>* modes, D3DDISPLAYMODE* desktop, SampleCounts* samples);
// The drawable window behind a window handle; null when it has none.
NativeWindow windowOf(HWND window);
// A context on `window`; `version` gets major * 10 + minor. Null on failure.
NativeContext createContext(NativeWindow window, int* version);
void destroyContext(NativeContext context);
void makeCurrent(NativeWindow window, NativeContext context);
void enterFullscreen(NativeWindow window, const D3DPRESENT_PARAMETERS& parameters);
// 1 waits for the vertical blank on each flip, 0 does not.
void setSwapInterval(int interval);
bool hasExtension(const char* name);
void drawableSize(NativeWindow window, int* width, int* height);
// Shows the picture drawn into the window's framebuffer.
void swap(NativeWindow window);

} // namespace window_system

} // namespace d3d9::gl
