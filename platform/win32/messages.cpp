// The desktop's message source: SDL events become the few window messages the
// show reads (the queue itself is shared).
#include "win32_internal.h"

#include <SDL.h>

#include "win32_ext.h"

namespace {

// Empty until setEventHook is called; while empty, every event goes through the plain conversion
// below.
win32::EventHook eventHook;

// Windows virtual-key code of an SDL key, or 0 for keys the program cannot name.
WPARAM virtualKey(SDL_Keycode key) {
    // Letters become upper-case codes, so SDLK_c gives 'A' + 2 = 'C'. SDL's digit keycodes are
    // their ASCII characters and pass through unchanged. F5 gives VK_F1 + 4.
    if (key >= SDLK_a && key <= SDLK_z) {
        return static_cast<WPARAM>('A' + (key - SDLK_a));
    }
    if (key >= SDLK_0 && key <= SDLK_9) {
        return static_cast<WPARAM>(key);
    }
    if (key >= SDLK_F1 && key <= SDLK_F12) {
        return VK_F1 + static_cast<WPARAM>(key - SDLK_F1);
    }
    switch (key) {
    case SDLK_ESCAPE:
        return VK_ESCAPE;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return VK_RETURN;
    case SDLK_BACKSPACE:
        return VK_BACK;
    case SDLK_TAB:
        return VK_TAB;
    case SDLK_SPACE:
        return VK_SPACE;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT:
        return VK_MENU;
    case SDLK_PAUSE:
        return VK_PAUSE;
    case SDLK_PAGEUP:
        return VK_PRIOR;
    case SDLK_PAGEDOWN:
        return VK_NEXT;
    case SDLK_END:
        return VK_END;
    case SDLK_HOME:
        return VK_HOME;
    case SDLK_LEFT:
        return VK_LEFT;
    case SDLK_UP:
        return VK_UP;
    case SDLK_RIGHT:
        return VK_RIGHT;
    case SDLK_DOWN:
        return VK_DOWN;
    case SDLK_INSERT:
        return VK_INSERT;
    case SDLK_DELETE:
        return VK_DELETE;
    default:
        return 0;
    }
}

// Null when SDL no longer knows the window, or when the window carries no "win32.hwnd" data.
HWND windowOf(Uint32 windowId) {
    SDL_Window* sdl = SDL_GetWindowFromID(windowId);
    return sdl != nullptr ? static_cast<HWND>(SDL_GetWindowData(sdl, "win32.hwnd")) : nullptr;
}

// Returns without polling when SDL's event subsystem is down. The hook sees each event first, and
// an event it claims is dropped. A quit request only raises the quit flag. Keys with no
// virtual-key code are discarded.
void pumpSdlEvents() {
    if (SDL_WasInit(SDL_INIT_EVENTS) == 0) {
        return;
    }
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        if (eventHook && eventHook(event)) {
            continue;
        }
        if (event.type == SDL_QUIT) {
            PostQuitMessage(0);
        } else if (event.type == SDL_KEYDOWN) {
            const WPARAM key = virtualKey(event.key.keysym.sym);
            if (key != 0) {
                // Repeat count 1; bit 30 says the key was already down.
                const LPARAM flags = 1 | (event.key.repeat != 0 ? (LPARAM{1} << 30) : 0);
                win32::detail::postMessage(windowOf(event.key.windowID), WM_KEYDOWN, key, flags);
            }
        }
    }
}

} // namespace

void win32::setEventHook(EventHook hook) {
    eventHook = std::move(hook);
}

// Milliseconds since SDL started, truncated to 32 bits, so it wraps the way Windows message times
// do.
DWORD win32::detail::messageTime() {
    return SDL_GetTicks();
}

void win32::detail::pumpEvents() {
    pumpSdlEvents();
}
