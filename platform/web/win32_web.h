// What the web window layer offers the rest of the web platform.
#pragma once

#include "win32.h"

namespace win32 {

// The CSS selector of the canvas behind the show's window; null for any
// other handle.
const char* canvasSelector(HWND window);
// The device yielded to the browser: the message pump need not yield again yet.
void noteYielded();

} // namespace win32
