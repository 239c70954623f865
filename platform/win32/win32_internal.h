// Private to the Win32 stand-in: what window and dialog handles point to, and
// the registry that tells live handles from stale ones.
#pragma once

#include "win32_ext.h"

#include <string>
#include <vector>

// A window handle points to one of these; the kinds below derive from it.
struct HWND__ {
    virtual ~HWND__() = default;
};

namespace win32::detail {

struct Window : HWND__ {
    SDL_Window* sdl = nullptr;
};

struct ControlState {
    ControlTemplate control;
    std::vector<std::string> items; // combo boxes
    int selection = -1;             // combo boxes; -1 is no selection
    bool checked = false;           // check boxes
};

struct Dialog : HWND__ {
    DialogTemplate dialog;
    std::vector<ControlState> controls;
    bool ended = false;
    INT_PTR result = 0;
};

// Handles are registered while they live, so calls on a stale or foreign
// handle fail as they would on Windows instead of touching freed memory.
void registerHandle(HWND handle);
void unregisterHandle(HWND handle);
Window* asWindow(HWND handle);
Dialog* asDialog(HWND handle);
// A live window, or null; the show has at most one.
HWND anyWindow();

// Queues a message for PeekMessageA, stamped with messageTime().
void postMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Flushes the C and C++ streams, for an exit that runs no destructors.
void flushOutput();

// What each platform supplies to the shared calls.
// Milliseconds of a monotonic clock, for MSG::time.
DWORD messageTime();
// Turns pending input into posted messages; PeekMessageA calls it first.
void pumpEvents();
// Shows a message box (the sink, when set, is served before this).
void showMessageBox(HWND owner, const char* caption, const char* text, UINT type);

// A dialog's control state from its template; null when the template is unknown.
Dialog* newDialog(int templateId);
ControlState* findControl(Dialog& dialog, int id);

} // namespace win32::detail
