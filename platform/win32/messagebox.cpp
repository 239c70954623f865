// Message boxes on the desktop: a real blocking box where a display allows
// one, otherwise a line on standard error.
#include "win32_internal.h"

#include <SDL.h>

#include <cstdio>

namespace {

Uint32 iconFlags(UINT type) {
    switch (type & 0xF0u) {
    case MB_ICONERROR:
        return SDL_MESSAGEBOX_ERROR;
    case MB_ICONWARNING:
        return SDL_MESSAGEBOX_WARNING;
    default:
        return SDL_MESSAGEBOX_INFORMATION;
    }
}

} // namespace

void win32::detail::showMessageBox(HWND owner, const char* caption, const char* text, UINT type) {
    // SDL can show a box without an SDL window and even before video is up;
    // it fails where there is no display (the offscreen driver, no X server).
    if (messageBoxesBlocking() &&
        SDL_ShowSimpleMessageBox(iconFlags(type), caption, text, sdlWindow(owner)) == 0) {
        return;
    }
    std::fprintf(stderr, "%s: %s\n", caption, text);
    std::fflush(stderr);
}
