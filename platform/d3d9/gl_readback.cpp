// Read-back of surfaces and of the window.
#include "gl_readback.h"

#include "gl_device.h"

#include <algorithm>

namespace d3d9::gl {

namespace {

// Reads the lower-left width × height pixels of the bound read framebuffer as one 32-bit value
// each. Both branches produce the value 0xAARRGGBB. GL returns the bottom row first; with
// `bottomUp` the rows are swapped in pairs. For example, with height 5, row 0 trades with row 4
// and row 1 with row 3, while row 2 stays put.
std::vector<std::uint32_t> readBound(GLint width, GLint height, bool bottomUp) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    // Rows of 4-byte pixels are always 4-aligned, so no row padding appears and the vector's size
    // matches what GL writes.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
#ifdef __EMSCRIPTEN__
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    swapRedAndBlue(reinterpret_cast<std::uint8_t*>(pixels.data()), pixels.size());
#else
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
#endif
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
    // Only this device's colour surfaces can be read; a depth-stencil surface or a foreign one
    // gives an empty vector.
    if (!source || source->kind() != Surface::Kind::Color) {
        return {};
    }
    D3DSURFACE_DESC description{};
    source->GetDesc(&description);
    GLint width = static_cast<GLint>(description.Width);
    GLint height = static_cast<GLint>(description.Height);
    Surface* read = source;
    Surface* resolved = nullptr;
    // glReadPixels cannot read multisampled storage, so a single-sampled copy is blitted first and
    // released after the read.
    if (source->samples() != 0) {
        resolved = source->resolveCopy();
        read = resolved;
    }
    read->bindForReading();
    // No row flip here: the surface's first GL row is returned as its top row.
    auto pixels = readBound(width, height, false);
    // Binding GL_FRAMEBUFFER resets both the read and draw bindings to the default framebuffer.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (resolved) {
        resolved->Release();
    }
    return pixels;
}

// Asks the driver what it actually allocated, which may differ from the count requested. A texture
// level has renderbuffer 0 and gives -1.
int storageSamples(IDirect3DDevice9* device, IDirect3DSurface9* surface) {
    auto* gl = dynamic_cast<Device*>(device);
    auto* storage = dynamic_cast<Surface*>(surface);
    if (!gl || !storage || storage->renderbuffer() == 0) {
        return -1;
    }
    gl->context()->makeCurrent();
    glBindRenderbuffer(GL_RENDERBUFFER, storage->renderbuffer());
    GLint samples = -1;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &samples);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return samples;
}

// Writes through the shared flag's reference; only devices created after the call see the new
// value.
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
    // The read covers the drawable's size in pixels; `width` and `height` may be null when the
    // caller only wants the pixels.
    window_system::drawableSize(gl->context()->window, &w, &h);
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

#ifndef __EMSCRIPTEN__
// Both pack buffers are sized once, at width × height × 4 bytes, from the drawable size at
// construction. If `device` is not a GL device, the buffers stay 0 and `queue` always returns
// false.
WindowReadback::WindowReadback(IDirect3DDevice9* device) : device_(device) {
    auto* gl = dynamic_cast<Device*>(device);
    if (!gl) {
        return;
    }
    gl->context()->makeCurrent();
    window_system::drawableSize(gl->context()->window, &width_, &height_);
    glGenBuffers(2, buffers_);
    for (GLuint buffer : buffers_) {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
        glBufferData(GL_PIXEL_PACK_BUFFER,
                     static_cast<GLsizeiptr>(width_) * static_cast<GLsizeiptr>(height_) * 4,
                     nullptr, GL_STREAM_READ);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

WindowReadback::~WindowReadback() {
    if (buffers_[0] != 0) {
        if (auto* gl = dynamic_cast<Device*>(device_)) {
            gl->context()->makeCurrent();
            glDeleteBuffers(2, buffers_);
        }
    }
}

// The two buffers form a ring. `oldest_` is the slot of the oldest queued read and `queued_`
// counts reads from 0 to 2; the free slot is (oldest_ + queued_) % 2. For example, with oldest_ 1
// and queued_ 1, the read goes to slot 0. When both are taken, the oldest is collected first to
// free its slot.
bool WindowReadback::queue(std::vector<std::uint32_t>& pixels) {
    if (buffers_[0] == 0) {
        return false;
    }
    bool collected = false;
    if (queued_ == 2) {
        collected = collect(pixels);
    }
    auto* gl = dynamic_cast<Device*>(device_);
    gl->context()->makeCurrent();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers_[(oldest_ + queued_) % 2]);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // With a pack buffer bound, the last argument is offset 0 into that buffer, so the call starts
    // the copy without waiting for the pixels.
    glReadPixels(0, 0, width_, height_, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    ++queued_;
    return collected;
}

// Mapping the oldest buffer waits until its read has finished. If the map fails, `pixels` is still
// resized and the slot is still freed, but false is returned.
bool WindowReadback::collect(std::vector<std::uint32_t>& pixels) {
    if (queued_ == 0) {
        return false;
    }
    auto* gl = dynamic_cast<Device*>(device_);
    gl->context()->makeCurrent();
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers_[oldest_]);
    const auto* mapped =
        static_cast<const std::uint32_t*>(glMapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY));
    const auto w = static_cast<std::size_t>(width_), h = static_cast<std::size_t>(height_);
    pixels.resize(w * h);
    if (mapped) {
        // The window's first row is its bottom.
        for (std::size_t y = 0; y < h; ++y) {
            // Destination row y takes source row h − 1 − y.
            std::copy_n(mapped + (h - 1 - y) * w, w, pixels.data() + y * w);
        }
        glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    oldest_ = (oldest_ + 1) % 2;
    --queued_;
    return mapped != nullptr;
}

#endif

} // namespace d3d9::gl
