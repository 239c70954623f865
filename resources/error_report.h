// Short messages for failed Direct3D calls: bounded formatting and the
// message box that names the failure and the object concerned.
#pragma once

#include "win32.h"

#include <cstddef>

// Formats like printf into `buffer`, always terminated; text that does not
// fit in `count` characters (terminator included) is cut.
int formatMessage(char* buffer, std::size_t count, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

int reportD3DError(HRESULT result, const char* caption, const char* subject);
