// The parts of the Win32 calls that do not depend on where the program runs:
// the registry of live handles, the message queue, the message-box sink and
// the module handle. Each platform supplies the rest through the hooks in
// win32_internal.h (its events, its clock, its boxes).
#include "win32_internal.h"

#include <cstdio>
#include <deque>
#include <iostream>
#include <optional>
#include <unordered_set>

namespace {

std::unordered_set<HWND> liveHandles;

std::deque<MSG> queue;
// PostQuitMessage only raises a flag; WM_QUIT is made when the queue is
// otherwise empty, as on Windows.
std::optional<int> quitCode;

bool blockingBoxes = true;
win32::MessageBoxSink sink;

bool inRange(UINT message, UINT filterMin, UINT filterMax) {
    return (filterMin == 0 && filterMax == 0) || (message >= filterMin && message <= filterMax);
}

} // namespace

namespace win32 {

void setMessageBoxesBlocking(bool blocking) {
    blockingBoxes = blocking;
}
bool messageBoxesBlocking() {
    return blockingBoxes;
}
const MessageBoxSink& messageBoxSink() {
    return sink;
}
void setMessageBoxSink(MessageBoxSink newSink) {
    sink = std::move(newSink);
}

namespace detail {

void registerHandle(HWND handle) {
    liveHandles.insert(handle);
}
void unregisterHandle(HWND handle) {
    liveHandles.erase(handle);
}

Window* asWindow(HWND handle) {
    return liveHandles.contains(handle) ? dynamic_cast<Window*>(handle) : nullptr;
}

Dialog* asDialog(HWND handle) {
    return liveHandles.contains(handle) ? dynamic_cast<Dialog*>(handle) : nullptr;
}

HWND anyWindow() {
    for (HWND handle : liveHandles) {
        if (asWindow(handle) != nullptr) {
            return handle;
        }
    }
    return nullptr;
}

void postMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg{};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = messageTime();
    queue.push_back(msg);
}

void flushOutput() {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(stdout);
    std::fflush(stderr);
}

} // namespace detail
} // namespace win32

BOOL PeekMessageA(MSG* message, HWND, UINT filterMin, UINT filterMax, UINT remove) {
    win32::detail::pumpEvents();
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
            message->time = win32::detail::messageTime();
        }
        if ((remove & PM_REMOVE) != 0) {
            quitCode.reset();
        }
        return TRUE;
    }
    return FALSE;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    win32::detail::postMessage(window, message, wParam, lParam);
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

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    // Windows shows "Error" when no caption is given.
    const char* shownCaption = caption != nullptr ? caption : "Error";
    const char* shownText = text != nullptr ? text : "";
    if (sink) {
        sink(shownCaption, shownText);
        return IDOK;
    }
    win32::detail::showMessageBox(owner, shownCaption, shownText, type);
    return IDOK;
}

// The program has one module; its handle only has to be non-null and stable.
struct HINSTANCE__ {
    int unused;
};

namespace {
HINSTANCE__ moduleInstance{};
}

HMODULE GetModuleHandleA(LPCSTR name) {
    return name == nullptr ? &moduleInstance : nullptr;
}
