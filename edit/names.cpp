// The names the overlay and the tools give parts, filters and overlays.
#include "edit/edit_show.h"

// Indexes 0 to 5 pick from the table; any other value, negative or too large, gives "clear", just
// as index 0 does.
const char* partName(int part) {
    static const char* const names[] = {"clear",     "boxes",   "bump grid",
                                        "particles", "credits", "lit sphere"};
    return part >= 0 && part <= 5 ? names[part] : "clear";
}

// The same for 0 to 6, falling back to "copy": filterName(7) and filterName(-1) both give "copy".
const char* filterName(int filter) {
    static const char* const names[] = {"copy",  "gaussian",    "edges",    "glow",
                                        "bloom", "double blur", "edge glow"};
    return filter >= 0 && filter <= 6 ? names[filter] : "copy";
}

const char* overlayName(int overlay) {
    static const char* const names[] = {"none", "gradients", "blue filter", "smile gradient"};
    return overlay >= 0 && overlay <= 3 ? names[overlay] : "none";
}
