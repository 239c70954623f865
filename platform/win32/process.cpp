// The desktop's process-level calls: performance counter, exit.
#include "win32_internal.h"

#include <SDL.h>

#include <cstdlib>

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
    win32::detail::flushOutput();
    std::_Exit(static_cast<int>(code));
}
