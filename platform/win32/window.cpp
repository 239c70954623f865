// Windows over SDL: the one borderless window of the show, the cursor, and the
// video subsystem they need.
#include "win32_internal.h"

#include <SDL.h>

namespace {

int videoUsers = 0;
// Windows starts the display counter at 0 when a mouse is present.
int cursorCounter = 0;

void applyCursor() {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        SDL_ShowCursor(cursorCounter >= 0 ? SDL_ENABLE : SDL_DISABLE);
    }
}

} // namespace

namespace win32 {

bool initVideo() {
    if (videoUsers == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return false;
    }
    ++videoUsers;
    return true;
}

void quitVideo() {
    if (videoUsers > 0 && --videoUsers == 0) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

SDL_Window* sdlWindow(HWND window) {
    detail::Window* w = detail::asWindow(window);
    return w != nullptr ? w->sdl : nullptr;
}

} // namespace win32

HWND CreateWindowExA(DWORD, LPCSTR, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND, HMENU, HINSTANCE, LPVOID) {
    if (!win32::initVideo()) {
        return nullptr;
    }
    // OpenGL-capable so the device layer can make its context on it; the GL
    // attributes are the device's business and are left alone here.
    Uint32 flags = SDL_WINDOW_OPENGL;
    flags |= (style & WS_POPUP) != 0 ? SDL_WINDOW_BORDERLESS : 0;
    flags |= (style & WS_VISIBLE) != 0 ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    SDL_Window* sdl =
        SDL_CreateWindow(windowName != nullptr ? windowName : "", x, y, width, height, flags);
    if (sdl == nullptr) {
        win32::quitVideo();
        return nullptr;
    }
    // The cursor state may have been set before video was up.
    applyCursor();
    auto* window = new win32::detail::Window;
    window->sdl = sdl;
    // The message pump finds the handle of a key event's window through this.
    SDL_SetWindowData(sdl, "win32.hwnd", window);
    win32::detail::registerHandle(window);
    return window;
}

BOOL DestroyWindow(HWND handle) {
    win32::detail::Window* window = win32::detail::asWindow(handle);
    if (window == nullptr) {
        return FALSE;
    }
    win32::detail::unregisterHandle(window);
    SDL_DestroyWindow(window->sdl);
    delete window;
    win32::quitVideo();
    return TRUE;
}

int ShowCursor(BOOL show) {
    cursorCounter += show ? 1 : -1;
    applyCursor();
    return cursorCounter;
}
