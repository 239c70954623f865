// Surfaces, textures, buffers and vertex declarations over OpenGL, and the
// framebuffers that pair colour and depth surfaces.
#include "gl_device.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace d3d9::gl {

namespace {

// Uploads go through a texture unit of their own so they never disturb the
// textures an effect pass has bound.
constexpr GLenum uploadUnit = GL_TEXTURE0 + 31;

} // namespace

// Formats not listed give 0, which renderbufferSampleCounts answers with an empty list. R8G8B8 and
// X8R8G8B8 share GL_RGB8.
GLenum internalFormat(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_A8R8G8B8:
        return GL_RGBA8;
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R8G8B8:
        return GL_RGB8;
    case D3DFMT_D24S8:
        return GL_DEPTH24_STENCIL8;
    case D3DFMT_D24X8:
        return GL_DEPTH_COMPONENT24;
    default:
        return 0;
    }
}

#ifdef __EMSCRIPTEN__
GLenum uploadFormat(GLenum internalFormat) {
    return internalFormat == GL_RGB8 ? GL_RGB : GL_RGBA;
}

// Swaps B and R in each pixel and drops the fourth byte for GL_RGB8. For example, bytes 10, 20,
// 30, 40 become 30, 20, 10 for GL_RGB8, or 30, 20, 10, 40 otherwise.
std::vector<std::uint8_t> toUploadOrder(const std::uint8_t* bgra, std::size_t count,
                                        GLenum internalFormat) {
    const std::size_t size = internalFormat == GL_RGB8 ? 3 : 4;
    std::vector<std::uint8_t> out(count * size);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* in = bgra + i * 4;
        std::uint8_t* to = out.data() + i * size;
        to[0] = in[2];
        to[1] = in[1];
        to[2] = in[0];
        if (size == 4) {
            to[3] = in[3];
        }
    }
    return out;
}

// Swaps bytes 0 and 2 of each 4-byte pixel; applying it twice restores the input.
void swapRedAndBlue(std::uint8_t* pixels, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        std::swap(pixels[i * 4], pixels[i * 4 + 2]);
    }
}
#endif

std::vector<int> renderbufferSampleCounts(GLenum internalFormat) {
    if (internalFormat == 0) {
        return {};
    }
#ifdef __EMSCRIPTEN__
    // WebGL answers GL_SAMPLES alone, with the whole list.
    GLint listed[16] = {};
    // At most 16 counts are taken; slots the driver leaves at zero are skipped.
    glGetInternalformativ(GL_RENDERBUFFER, internalFormat, GL_SAMPLES, 16, listed);
    std::vector<int> counts;
    for (GLint count : listed) {
        if (count > 0) {
            counts.push_back(count);
        }
    }
    return counts;
#else
    GLint count = 0;
    // The first query gives the length of the list; the second fills it.
    glGetInternalformativ(GL_RENDERBUFFER, internalFormat, GL_NUM_SAMPLE_COUNTS, 1, &count);
    if (count <= 0) {
        return {};
    }
    std::vector<GLint> samples(static_cast<std::size_t>(count));
    glGetInternalformativ(GL_RENDERBUFFER, internalFormat, GL_SAMPLES, count, samples.data());
    return std::vector<int>(samples.begin(), samples.end());
#endif
}

// ---------------------------------------------------------------- Context

GLuint Context::framebuffer(Surface* color, Surface* depth) {
    // Framebuffers are cached per (colour, depth) pointer pair, and depth may be null. A repeated
    // pair returns the same object without any GL call.
    auto key =
        std::make_pair(static_cast<const Surface*>(color), static_cast<const Surface*>(depth));
    auto found = framebuffers_.find(key);
    if (found != framebuffers_.end()) {
        return found->second;
    }
    // Made without disturbing the framebuffers bound for reading and drawing.
    GLint read = 0, draw = 0;
    // The current bindings are saved so they can be restored after the new framebuffer is set up.
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    if (color) {
        color->attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
    }
    // Direct3D accepts a depth surface at least as large as the target with
    // the same sample count; anything else is left out rather than making
    // the framebuffer unusable.
    if (depth && color && depth->width() >= color->width() && depth->height() >= color->height() &&
        depth->samples() == color->samples()) {
        depth->attach(GL_FRAMEBUFFER,
                      depth->hasStencil() ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT);
    }
    // An incomplete framebuffer is only reported; it is still cached and returned.
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        std::fprintf(stderr, "render target incomplete (GL status 0x%x)\n", status);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
    framebuffers_[key] = fbo;
    return fbo;
}

// Called from Surface's destructor. Because entries are keyed by address, a later surface
// allocated at the same address would otherwise find a framebuffer that holds the dead surface's
// attachments.
void Context::forgetSurface(const Surface* surface) {
    for (auto it = framebuffers_.begin(); it != framebuffers_.end();) {
        if (it->first.first == surface || it->first.second == surface) {
            glDeleteFramebuffers(1, &it->second);
            it = framebuffers_.erase(it);
        } else {
            ++it;
        }
    }
}

// ---------------------------------------------------------------- Surface

Surface::Surface(ContextPtr context, Kind kind, UINT width, UINT height, D3DFORMAT format,
                 UINT samples, DWORD usage)
    : context_(std::move(context)), kind_(kind), width_(width), height_(height), format_(format),
      samples_(samples), usage_(usage) {
    // Samples 0 gives single-sampled storage. internalFormat must know the format, or the storage
    // call gets 0.
    context_->makeCurrent();
    glGenRenderbuffers(1, &renderbuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, static_cast<GLsizei>(samples),
                                     internalFormat(format), static_cast<GLsizei>(width),
                                     static_cast<GLsizei>(height));
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
}

// A texture level owns no GL object. It takes its context, format and usage from the container and
// is never multisampled.
Surface::Surface(Texture* container, UINT level, UINT width, UINT height)
    : context_(container->context()), kind_(Kind::Color), width_(width), height_(height),
      format_(container->format()), samples_(0), usage_(container->usage()), container_(container),
      level_(level) {}

// Cached framebuffers that name this surface are removed before its renderbuffer goes away.
Surface::~Surface() {
    context_->makeCurrent();
    context_->forgetSurface(this);
    if (renderbuffer_) {
        glDeleteRenderbuffers(1, &renderbuffer_);
    }
}

// For a level, the texture's count is used and `references_` is left untouched.
ULONG Surface::AddRef() {
    if (container_) {
        return container_->AddRef();
    }
    return ++references_;
}

ULONG Surface::Release() {
    if (container_) {
        // Releasing a level can delete the texture, whose destructor deletes this level.
        return container_->Release();
    }
    ULONG left = --references_;
    if (left == 0) {
        delete this;
    }
    return left;
}

// The sample count is cast straight to D3DMULTISAMPLE_TYPE, whose n-sample values equal n, so 0
// maps to NONE. The pool is always DEFAULT here.
HRESULT Surface::GetDesc(D3DSURFACE_DESC* description) {
    if (!description) {
        return D3DERR_INVALIDCALL;
    }
    *description = D3DSURFACE_DESC{format_,
                                   D3DRTYPE_SURFACE,
                                   usage_,
                                   D3DPOOL_DEFAULT,
                                   static_cast<D3DMULTISAMPLE_TYPE>(samples_),
                                   0,
                                   width_,
                                   height_};
    return D3D_OK;
}

void Surface::attach(GLenum target, GLenum attachment) const {
    if (container_) {
        glFramebufferTexture2D(target, attachment, GL_TEXTURE_2D, container_->name(),
                               static_cast<GLint>(level_));
    } else {
        glFramebufferRenderbuffer(target, attachment, GL_RENDERBUFFER, renderbuffer_);
    }
}

// Returns a new single-sampled surface with one reference, which the caller releases. The blit
// covers the whole surface with nearest filtering. The scissor test would clip the blit, so it is
// disabled.
Surface* Surface::resolveCopy() {
    auto* copy =
        new Surface(context_, Kind::Color, width_, height_, format_, 0, D3DUSAGE_RENDERTARGET);
    // Both framebuffers come from the cache; the copy's entry is dropped again when the copy's
    // destructor runs.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, context_->framebuffer(this, nullptr));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, context_->framebuffer(copy, nullptr));
    glDisable(GL_SCISSOR_TEST);
    auto w = static_cast<GLint>(width_), h = static_cast<GLint>(height_);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return copy;
}

void Surface::bindForReading() {
    context_->makeCurrent();
    // Only the read binding changes; the draw binding is left as it was.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, context_->framebuffer(this, nullptr));
}

// ---------------------------------------------------------------- Texture

Texture::Texture(ContextPtr context, UINT width, UINT height, UINT levels, DWORD usage,
                 D3DFORMAT format, D3DPOOL pool)
    : context_(std::move(context)), width_(width), height_(height), levels_(levels), usage_(usage),
      format_(format), pool_(pool) {
    // Every level is allocated without data, each half the size of the one before.
    context_->makeCurrent();
    glGenTextures(1, &texture_);
    glActiveTexture(uploadUnit);
    glBindTexture(GL_TEXTURE_2D, texture_);
    for (UINT level = 0; level < levels_; ++level) {
        glTexImage2D(
            GL_TEXTURE_2D, static_cast<GLint>(level), static_cast<GLint>(internalFormat(format)),
            static_cast<GLsizei>(levelWidth(level)), static_cast<GLsizei>(levelHeight(level)), 0,
            uploadFormat(internalFormat(format)), GL_UNSIGNED_BYTE, nullptr);
    }
    // Complete with exactly the levels Direct3D was asked for, whatever
    // filter a sampler uses.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels_ - 1));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    // One lazily made surface and one lock record per level.
    surfaces_.assign(levels_, nullptr);
    locks_.resize(levels_);
}

Texture::~Texture() {
    for (Surface* surface : surfaces_) {
        // Levels are deleted directly, not released, because their count is this texture's.
        delete surface;
    }
    context_->makeCurrent();
    glDeleteTextures(1, &texture_);
}

UINT Texture::levelWidth(UINT level) const {
    // For example, width 100 gives 12 at level 3 and 1 at level 7, where the shift alone would
    // give 0.
    return std::max(1u, width_ >> level);
}
UINT Texture::levelHeight(UINT level) const {
    return std::max(1u, height_ >> level);
}

// The level's surface is made on first request and kept. Each call adds one texture reference,
// which the caller gives back through the surface's Release.
HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
    if (!surface || level >= levels_) {
        return D3DERR_INVALIDCALL;
    }
    if (!surfaces_[level]) {
        surfaces_[level] = new Surface(this, level, levelWidth(level), levelHeight(level));
    }
    *surface = surfaces_[level];
    AddRef();
    return D3D_OK;
}

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* description) {
    if (!description || level >= levels_) {
        return D3DERR_INVALIDCALL;
    }
    *description =
        D3DSURFACE_DESC{format_,           D3DRTYPE_SURFACE,  usage_, pool_, D3DMULTISAMPLE_NONE, 0,
                        levelWidth(level), levelHeight(level)};
    return D3D_OK;
}

HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    // Render targets in the default pool cannot be locked in Direct3D.
    if (!locked || level >= levels_ || (usage_ & D3DUSAGE_RENDERTARGET) || locks_[level].active) {
        return D3DERR_INVALIDCALL;
    }
    RECT whole{0, 0, static_cast<LONG>(levelWidth(level)), static_cast<LONG>(levelHeight(level))};
    RECT area = rect ? *rect : whole;
    // The rectangle must be non-empty and lie inside the level; right and bottom are exclusive.
    if (area.left < 0 || area.top < 0 || area.right > whole.right || area.bottom > whole.bottom ||
        area.left >= area.right || area.top >= area.bottom) {
        return D3DERR_INVALIDCALL;
    }
    Lock& lock = locks_[level];
    UINT w = static_cast<UINT>(area.right - area.left);
    UINT h = static_cast<UINT>(area.bottom - area.top);
    // The lock copy is tightly packed at 4 bytes per pixel for every format, so Pitch is w × 4.
    // With DISCARD it starts zeroed.
    lock.pixels.assign(static_cast<std::size_t>(w) * h * 4, 0);
    if (!(flags & D3DLOCK_DISCARD)) {
        // The caller may read or keep part of the old contents.
        std::vector<std::uint8_t> all(static_cast<std::size_t>(whole.right) * whole.bottom * 4);
        context_->makeCurrent();
#ifdef __EMSCRIPTEN__
        // OpenGL ES reads textures only through a framebuffer.
        GLint read = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_,
                               static_cast<GLint>(level));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, whole.right, whole.bottom, GL_RGBA, GL_UNSIGNED_BYTE, all.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
        glDeleteFramebuffers(1, &framebuffer);
        // ES returns R, G, B, A; the swap gives the B, G, R, A order the caller expects.
        swapRedAndBlue(all.data(), all.size() / 4);
#else
        glActiveTexture(uploadUnit);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // Reading a GL_RGB8 level as BGRA fills each alpha byte with 255.
        glGetTexImage(GL_TEXTURE_2D, static_cast<GLint>(level), GL_BGRA, GL_UNSIGNED_BYTE,
                      all.data());
        glBindTexture(GL_TEXTURE_2D, 0);
#endif
        // For example, with left 2, top 1 and a level 8 wide, copy row y starts at byte ((1 + y) ×
        // 8 + 2) × 4.
        for (UINT y = 0; y < h; ++y) {
            std::memcpy(
                &lock.pixels[static_cast<std::size_t>(y) * w * 4],
                &all[(static_cast<std::size_t>(area.top + y) * whole.right + area.left) * 4],
                static_cast<std::size_t>(w) * 4);
        }
    }
    lock.active = true;
    // A read-only lock skips the upload at unlock.
    lock.readOnly = (flags & D3DLOCK_READONLY) != 0;
    lock.rect = area;
    locked->Pitch = static_cast<int>(w * 4);
    locked->pBits = lock.pixels.data();
    return D3D_OK;
}

HRESULT Texture::UnlockRect(UINT level) {
    if (level >= levels_ || !locks_[level].active) {
        return D3DERR_INVALIDCALL;
    }
    Lock& lock = locks_[level];
    // Only the locked rectangle is uploaded, from the packed copy.
    if (!lock.readOnly) {
        context_->makeCurrent();
        glActiveTexture(uploadUnit);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        const std::uint8_t* pixels = lock.pixels.data();
#ifdef __EMSCRIPTEN__
        // `converted` lives until the end of the block, past the upload that reads it.
        const std::vector<std::uint8_t> converted =
            toUploadOrder(pixels, lock.pixels.size() / 4, internalFormat(format_));
        pixels = converted.data();
#endif
        glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), lock.rect.left, lock.rect.top,
                        lock.rect.right - lock.rect.left, lock.rect.bottom - lock.rect.top,
                        uploadFormat(internalFormat(format_)), GL_UNSIGNED_BYTE, pixels);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    lock.active = false;
    // The copy's memory is freed between locks.
    lock.pixels.clear();
    lock.pixels.shrink_to_fit();
    return D3D_OK;
}

// Expects width × height × 4 bytes. Level 0 is replaced whole, then levels 1 to levels − 1 are
// regenerated from it.
void Texture::uploadWithMips(const std::uint8_t* bgra) {
    context_->makeCurrent();
    glActiveTexture(uploadUnit);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
#ifdef __EMSCRIPTEN__
    const std::vector<std::uint8_t> converted =
        toUploadOrder(bgra, static_cast<std::size_t>(width_) * height_, internalFormat(format_));
    bgra = converted.data();
#endif
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(width_),
                    static_cast<GLsizei>(height_), uploadFormat(internalFormat(format_)),
                    GL_UNSIGNED_BYTE, bgra);
    if (levels_ > 1) {
        glGenerateMipmap(GL_TEXTURE_2D);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

// ---------------------------------------------------------------- Buffers

namespace {

// Binds a buffer for an upload without disturbing the device's bindings.
// WebGL fixes a buffer's kind at its first binding, so there an index buffer
// is only ever bound as one, outside the device's vertex array object.
class UploadBinding {
  public:
    // On desktop GL, the target stays GL_COPY_WRITE_BUFFER, a binding no draw uses, so the vertex
    // array is left alone. On the web, an index buffer goes to GL_ELEMENT_ARRAY_BUFFER; that
    // binding is vertex-array state, so the vertex array is unbound first.
    UploadBinding(GLuint buffer, bool indices) {
#ifdef __EMSCRIPTEN__
        if (indices) {
            target_ = GL_ELEMENT_ARRAY_BUFFER;
            glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray_);
            glBindVertexArray(0);
        }
#else
        (void)indices;
#endif
        glBindBuffer(target_, buffer);
    }
    // Restores the vertex array only when the constructor unbound it.
    ~UploadBinding() {
        glBindBuffer(target_, 0);
        if (target_ == GL_ELEMENT_ARRAY_BUFFER) {
            glBindVertexArray(static_cast<GLuint>(vertexArray_));
        }
    }
    UploadBinding(const UploadBinding&) = delete;
    UploadBinding& operator=(const UploadBinding&) = delete;
    GLenum target() const {
        return target_;
    }

  private:
    GLenum target_ = GL_COPY_WRITE_BUFFER;
    GLint vertexArray_ = 0;
};

} // namespace

// `data_` is a zero-filled CPU copy of `length` bytes. The GL storage starts empty, with a dynamic
// or static hint taken from the usage.
Buffer::Buffer(ContextPtr context, UINT length, DWORD usage, bool indices)
    : context_(std::move(context)), data_(length), indices_(indices) {
    context_->makeCurrent();
    glGenBuffers(1, &buffer_);
    UploadBinding binding(buffer_, indices_);
    glBufferData(binding.target(), static_cast<GLsizeiptr>(length), nullptr,
                 (usage & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
}

Buffer::~Buffer() {
    context_->makeCurrent();
    glDeleteBuffers(1, &buffer_);
}

HRESULT Buffer::lock(UINT offset, UINT size, void** data, DWORD flags) {
    // An offset equal to the length is accepted and, with size 0, locks nothing.
    if (!data || locked_ || offset > data_.size()) {
        return D3DERR_INVALIDCALL;
    }
    // A size of 0 locks from the offset to the end, as in Direct3D.
    if (size == 0) {
        // For example, length 64 and offset 16 give size 48. Because offset ≤ length was checked
        // first, the subtraction cannot wrap.
        size = static_cast<UINT>(data_.size()) - offset;
    }
    if (size > data_.size() - offset) {
        return D3DERR_INVALIDCALL;
    }
    locked_ = true;
    lockOffset_ = offset;
    lockSize_ = size;
    lockFlags_ = flags;
    *data = data_.data() + offset;
    return D3D_OK;
}

HRESULT Buffer::unlock() {
    if (!locked_) {
        return D3DERR_INVALIDCALL;
    }
    locked_ = false;
    // A read-only lock uploads nothing.
    if (lockFlags_ & D3DLOCK_READONLY) {
        return D3D_OK;
    }
    context_->makeCurrent();
    UploadBinding binding(buffer_, indices_);
    if (lockFlags_ & D3DLOCK_DISCARD) {
        // New storage for the whole buffer: the draw still reading the old
        // one keeps it, nothing waits.
        glBufferData(binding.target(), static_cast<GLsizeiptr>(data_.size()), data_.data(),
                     GL_DYNAMIC_DRAW);
    } else {
        // Without DISCARD, only the locked range is sent.
        glBufferSubData(binding.target(), lockOffset_, lockSize_, data_.data() + lockOffset_);
    }
    return D3D_OK;
}

// ---------------------------------------------------------------- Declarations

const std::vector<AttributeSlot>& attributeSlots() {
    // Sixteen locations, the least every GL 3.3 driver offers; the order is
    // the location.
    static const std::vector<AttributeSlot> slots = {
        {D3DDECLUSAGE_POSITION, 0, "POSITION"},
        {D3DDECLUSAGE_NORMAL, 0, "NORMAL"},
        {D3DDECLUSAGE_TEXCOORD, 0, "TEXCOORD"},
        {D3DDECLUSAGE_TEXCOORD, 1, "TEXCOORD"},
        {D3DDECLUSAGE_TEXCOORD, 2, "TEXCOORD"},
        {D3DDECLUSAGE_TEXCOORD, 3, "TEXCOORD"},
        {D3DDECLUSAGE_TEXCOORD, 4, "TEXCOORD"},
        {D3DDECLUSAGE_TEXCOORD, 5, "TEXCOORD"},
        {D3DDECLUSAGE_TANGENT, 0, "TANGENT"},
        {D3DDECLUSAGE_BINORMAL, 0, "BINORMAL"},
        {D3DDECLUSAGE_COLOR, 0, "COLOR"},
        {D3DDECLUSAGE_COLOR, 1, "COLOR"},
        {D3DDECLUSAGE_BLENDWEIGHT, 0, "BLENDWEIGHT"},
        {D3DDECLUSAGE_BLENDINDICES, 0, "BLENDINDICES"},
        {D3DDECLUSAGE_PSIZE, 0, "PSIZE"},
        {D3DDECLUSAGE_POSITION, 1, "POSITION"},
    };
    return slots;
}

// Linear search over the slot table. Pairs not in the table, such as TEXCOORD 6 or COLOR 2, give
// -1.
int attributeLocation(unsigned usage, unsigned usageIndex) {
    const auto& slots = attributeSlots();
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].usage == usage && slots[i].usageIndex == usageIndex) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace d3d9::gl
