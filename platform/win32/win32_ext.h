// What the Win32 stand-in needs beyond the Win32 calls themselves: the
// dialog resources the program registers (they live in a resource script on
// Windows), the message-box mode, the window's SDL handle for the device, and
// a headless dialog so that dialog procedures can be driven in tests.
#pragma once

#include "win32.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct SDL_Window;
union SDL_Event;

namespace win32 {

enum class ControlKind { DefaultButton, Button, CheckBox, ComboBox, GroupBox, Picture };

struct ControlTemplate {
    int id;
    ControlKind kind;
    std::string text;
    int bitmapId;            // pictures only
    int x, y, width, height; // dialog units
};

struct DialogTemplate {
    std::string title;
    int width, height; // dialog units
    std::vector<ControlTemplate> controls;
};

struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb; // width * height * 3, top row first
};

void registerDialogTemplate(int id, DialogTemplate dialog);
void registerBitmap(int id, Bitmap bitmap);
const Bitmap* findBitmap(int id);
// A dialog picture from an image file, only when it is exactly width x
// height pixels; false (and `bitmap` untouched) otherwise.
bool loadBitmapFile(const char* path, int width, int height, Bitmap* bitmap);

// How message boxes are shown. Blocking boxes are real dialogs; otherwise
// each box is one line "caption: text" on standard error.
void setMessageBoxesBlocking(bool blocking);
bool messageBoxesBlocking();

// Tests observe message boxes through a sink; while one is set, boxes are
// neither shown nor printed.
using MessageBoxSink = std::function<void(const std::string& caption, const std::string& text)>;
void setMessageBoxSink(MessageBoxSink sink);
const MessageBoxSink& messageBoxSink();

// Sees every SDL event the message pump takes, before it becomes a message;
// returning true keeps it from becoming one. Edit mode feeds its overlay and
// its transport keys (with their modifiers) this way.
using EventHook = std::function<bool(const SDL_Event& event)>;
void setEventHook(EventHook hook);

// The SDL window behind a window handle made by CreateWindowExA.
SDL_Window* sdlWindow(HWND window);

// Headless dialog: the controls of a registered template with their state,
// no window. The procedure is not called; tests call it themselves.
HWND createHeadlessDialog(int templateId);
void destroyHeadlessDialog(HWND dialog);
bool dialogEnded(HWND dialog);
INT_PTR dialogResult(HWND dialog);
std::vector<std::string> comboItems(HWND dialog, int id);

// Ensures SDL's video subsystem is up (counted; pair with quitVideo).
bool initVideo();
void quitVideo();

} // namespace win32
