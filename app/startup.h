// The process entry: start-up, the show, and an orderly shutdown.
#pragma once

#include "win32.h"

#include <string>
#include <vector>

constexpr const char* soundtrackPath = "vellumir/orvek-qar-tz2008.mp3";
constexpr const char* trackBasePath = "s/synced";
constexpr int soundDevice = 1;

// Edit mode (--edit): the show follows its sources; off, it plays as always.
struct EditMode {
    bool on = false;
    std::vector<std::string> trackSources; // empty: found from the data tree
};
extern EditMode editMode;

int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);
// The error report of the entry point: one line on standard error.
void reportError(const char* text);
