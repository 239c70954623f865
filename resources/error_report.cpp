/*
 * Formats bounded messages and shows failed Direct3D results in a message box.
 */
#include "resources/error_report.h"

#include "d3d9_api.h"

#include <cstdarg>
#include <cstdio>

int formatMessage(char* buffer, std::size_t count, const char* format, ...) {
    // A null or empty buffer is left untouched and -1 is returned.
    if (!buffer || count == 0) {
        return -1;
    }
    va_list arguments;
    va_start(arguments, format);
    // vsnprintf returns the length the full text would have had, which can exceed count - 1 when
    // the text was cut. On an encoding error the buffer is emptied.
    int written = std::vsnprintf(buffer, count, format, arguments);
    va_end(arguments);
    if (written < 0) {
        buffer[0] = '\0';
    }
    return written;
}

int reportD3DError(HRESULT result, const char* caption, const char* subject) {
    const char* format;
    // Known codes get their own wording and any other result gets the default text. The text is
    // cut to 64 characters, and the message box's result is returned.
    switch (static_cast<std::uint32_t>(result)) {
    case static_cast<std::uint32_t>(D3DERR_INVALIDCALL):
        format = "InvalidCall With %s";
        break;
    case static_cast<std::uint32_t>(E_OUTOFMEMORY):
        format = "OutOfMemory With %s";
        break;
    case static_cast<std::uint32_t>(D3DERR_OUTOFVIDEOMEMORY):
        format = "OutOfVideoMemory With %s";
        break;
    case static_cast<std::uint32_t>(D3DXERR_INVALIDDATA):
        format = "InvalidData With %s";
        break;
    default:
        format = "No Case With %s - Everything Should Be Fine";
        break;
    }
    char text[64];
    formatMessage(text, sizeof text, format, subject);
    return MessageBoxA(NULL, text, caption, MB_OK);
}
