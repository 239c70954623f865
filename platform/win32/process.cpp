// The process-level calls: module handle, performance counter, exit.
#include "win32.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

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

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    if (count == nullptr) {
        return FALSE;
    }
    count->QuadPart = static_cast<std::int64_t>(SDL_GetPerformanceCounter());
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (frequency == nullptr) {
        return FALSE;
    }
    frequency->QuadPart = static_cast<std::int64_t>(SDL_GetPerformanceFrequency());
    return TRUE;
}

void ExitProcess(UINT code) {
    // No destructors or atexit handlers run, as on Windows; what was printed
    // must still reach its destination.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(static_cast<int>(code));
}
