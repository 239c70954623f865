// Shared state of the OpenGL implementation: the context every object was
// made in. Objects keep it alive so that GL names are deleted while their
// context still exists, whatever order the program releases them in.
#pragma once

#include "d3d9_api.h"
#include "gl_window.h"

#include <atomic>
#include <map>
#include <memory>
#include <utility>

namespace d3d9::gl {

class Surface;

// False only in tests of the path for drivers without clip control.
bool& clipControlAllowed();

struct Context {
    NativeWindow window{};
    NativeContext context{};
    int version = 0; // major * 10 + minor
    // glClipControl is in use: the upper-left origin and 0..1 depth are set
    // once; without it every vertex program converts its output itself.
    bool clipControl = false;

    ~Context();
    void makeCurrent() const;

    // Direct3D binds colour and depth separately; GL binds them together.
    // One framebuffer per (colour, depth) pair in use, made on first use
    // and deleted with either surface.
    GLuint framebuffer(Surface* color, Surface* depth);
    void forgetSurface(const Surface* surface);

  private:
    std::map<std::pair<const Surface*, const Surface*>, GLuint> framebuffers_;
};
using ContextPtr = std::shared_ptr<Context>;

// Reference counting as the Direct3D objects do it.
template <class Interface> class RefCounted : public Interface {
  public:
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        ULONG left = --references_;
        if (left == 0) {
            delete this;
        }
        return left;
    }

  protected:
    ~RefCounted() override = default;

  private:
    std::atomic<ULONG> references_{1};
};

} // namespace d3d9::gl
