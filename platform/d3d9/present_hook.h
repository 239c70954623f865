// Drawing over the presented picture: the hook runs inside Present with the
// window's own framebuffer bound, after the picture is copied there and
// before the buffers are swapped. Edit mode draws its overlay with it, so the
// show's render targets never hold the overlay.
#pragma once

#include <functional>

namespace d3d9 {

// Width and height of the window's framebuffer. The hook must leave the GL
// state as it found it.
using PresentHook = std::function<void(int width, int height)>;
void setPresentHook(PresentHook hook);

} // namespace d3d9
