// The message queue: SDL events become the few window messages the show
// reads, and posted messages join them in order.
#include "win32_internal.h"

#include <SDL.h>

#include "win32_ext.h"

#include <deque>
#include <optional>

namespace {

win32::EventHook eventHook;

std::deque<MSG> queue;
// PostQuitMessage only raises a flag; WM_QUIT is made when the queue is
// otherwise empty, as on Windows.
std::optional<int> quitCode;

// Windows virtual-key code of an SDL key, or 0 for keys the program cannot name.
WPARAM virtualKey(SDL_Keycode key) {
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

HWND windowOf(Uint32 windowId) {
    SDL_Window* sdl = SDL_GetWindowFromID(windowId);
    return sdl != nullptr ? static_cast<HWND>(SDL_GetWindowData(sdl, "win32.hwnd")) : nullptr;
}

void post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg{};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = SDL_GetTicks();
    queue.push_back(msg);
}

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
                post(windowOf(event.key.windowID), WM_KEYDOWN, key, flags);
            }
        }
    }
}

bool inRange(UINT message, UINT filterMin, UINT filterMax) {
    return (filterMin == 0 && filterMax == 0) || (message >= filterMin && message <= filterMax);
}

} // namespace

void win32::setEventHook(EventHook hook) {
    eventHook = std::move(hook);
}

BOOL PeekMessageA(MSG* message, HWND, UINT filterMin, UINT filterMax, UINT remove) {
    pumpSdlEvents();
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (inRange(it->message, filterMin, filterMax)) {
            if (message != nullptr) {
                *message = *it;
            }
            if ((remove & PM_REMOVE) != 0) {
                queue.erase(it);
            }
            return TRUE;
        }
    }
    if (quitCode && inRange(WM_QUIT, filterMin, filterMax)) {
        if (message != nullptr) {
            *message = MSG{};
            message->message = WM_QUIT;
            message->wParam = static_cast<WPARAM>(*quitCode);
            message->time = SDL_GetTicks();
        }
        if ((remove & PM_REMOVE) != 0) {
            quitCode.reset();
        }
        return TRUE;
    }
    return FALSE;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    post(window, message, wParam, lParam);
    return TRUE;
}

void PostQuitMessage(int exitCode) {
    quitCode = exitCode;
}

// The show's window has no window procedure: there is nothing to translate
// or dispatch to.
BOOL TranslateMessage(const MSG*) {
    return FALSE;
}
LRESULT DispatchMessageA(const MSG*) {
    return 0;
}
