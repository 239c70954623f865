// Read-back of surfaces and of the window.
#include "gl_readback.h"

#include "gl_device.h"

namespace d3d9::gl {

namespace {

std::vector<std::uint32_t> readBound(GLint width, GLint height, bool bottomUp) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
    if (bottomUp) {
        for (GLint y = 0; y < height / 2; ++y) {
            std::swap_ranges(pixels.begin() + static_cast<std::ptrdiff_t>(y) * width,
                             pixels.begin() + static_cast<std::ptrdiff_t>(y + 1) * width,
                             pixels.begin() + static_cast<std::ptrdiff_t>(height - 1 - y) * width);
        }
    }
    return pixels;
}

} // namespace

std::vector<std::uint32_t> readSurface(IDirect3DSurface9* surface) {
    auto* source = dynamic_cast<Surface*>(surface);
    if (!source || source->kind() != Surface::Kind::Color) {
        return {};
    }
    D3DSURFACE_DESC description{};
    source->GetDesc(&description);
    GLint width = static_cast<GLint>(description.Width);
    GLint height = static_cast<GLint>(description.Height);
    Surface* read = source;
    Surface* resolved = nullptr;
    if (source->samples() != 0) {
        resolved = source->resolveCopy();
        read = resolved;
    }
    read->bindForReading();
    auto pixels = readBound(width, height, false);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (resolved) {
        resolved->Release();
    }
    return pixels;
}

void setClipControlAllowed(bool allowed) {
    clipControlAllowed() = allowed;
}

std::vector<std::uint32_t> readWindow(IDirect3DDevice9* device, int* width, int* height) {
    auto* gl = dynamic_cast<Device*>(device);
    if (!gl) {
        return {};
    }
    gl->context()->makeCurrent();
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(gl->context()->window, &w, &h);
    if (width) {
        *width = w;
    }
    if (height) {
        *height = h;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The window's first row is its bottom.
    return readBound(w, h, true);
}

} // namespace d3d9::gl
