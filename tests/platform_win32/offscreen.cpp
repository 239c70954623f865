// Every test here runs as on a machine without a display, whatever the shell
// that started it has: SDL's offscreen driver, and no X or Wayland server for
// message boxes to reach.
#include <cstdlib>

namespace {

const bool offscreen = [] {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    return true;
}();

} // namespace
