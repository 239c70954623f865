// Message boxes: a real blocking box where a display allows one, otherwise a
// line on standard error; tests replace both with a sink.
#include "win32_ext.h"

#include <SDL.h>

#include <cstdio>

namespace {

bool blockingBoxes = true;
win32::MessageBoxSink sink;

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

} // namespace win32

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    // Windows shows "Error" when no caption is given.
    const char* shownCaption = caption != nullptr ? caption : "Error";
    const char* shownText = text != nullptr ? text : "";
    if (sink) {
        sink(shownCaption, shownText);
        return IDOK;
    }
    // SDL can show a box without an SDL window and even before video is up;
    // it fails where there is no display (the offscreen driver, no X server).
    if (blockingBoxes && SDL_ShowSimpleMessageBox(iconFlags(type), shownCaption, shownText,
                                                  win32::sdlWindow(owner)) == 0) {
        return IDOK;
    }
    std::fprintf(stderr, "%s: %s\n", shownCaption, shownText);
    std::fflush(stderr);
    return IDOK;
}
