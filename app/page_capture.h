// The browser build's counterpart of `capture --at`: one frame of the show at
// a given time, drawn through the decode path and handed to the page.
#pragma once

#include "app/setup_dialog.h"

#include <optional>

// Draws the frame of `seconds` (text, as the page passes it) at the chosen
// mode (320x180 by default) and multisampling (none by default), and sends
// it to the page as a PNG. Returns the program's exit code.
int capturePageFrame(const char* seconds, const std::optional<SetupChoices>& choices);
