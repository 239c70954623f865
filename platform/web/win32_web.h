// What the page's Win32 stand-in offers the web device beyond win32.h and
// win32_ext.h: the page element behind the show's window, and a note that
// the program has just let the browser run.
//
// The page elements it uses: <canvas id="canvas"> (the show's window),
// <div id="dialog"> (the dialog form, a <form class="win32-dialog">) and
// <div id="messages"> (each message box appended as a <div class="message-box">
// holding a <div class="caption"> and a <div class="text">).
#pragma once

#include "win32.h"

namespace win32 {

// The CSS selector of the canvas behind a window made by CreateWindowExA
// ("#canvas"); null for any other handle.
const char* canvasSelector(HWND window);

// Called by whoever has just yielded to the browser (the device's Present
// awaits the next animation frame), so that the message pump does not yield
// again before it is due.
void noteYielded();

} // namespace win32
