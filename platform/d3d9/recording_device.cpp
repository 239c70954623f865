// The recording adapter, device and resources. Each call is validated the
// way Direct3D 9 would refuse it, logged, and only then takes effect.
#include "recording_internal.h"

#include "png_decode.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace d3d9::recording {

namespace {

// Byte written over a whole buffer or texture level by a lock with D3DLOCK_DISCARD, so that
// bytesBuffer/textureBytes show which bytes the caller did not rewrite.
constexpr std::uint8_t kDiscardFill = 0xcd;

// Only D24S8 and D24X8 count as depth formats. CreateDepthStencilSurface, CreateDevice and Reset
// accept nothing else for depth, and CreateTexture and CreateRenderTarget refuse these two.
bool isDepthFormat(D3DFORMAT format) {
    return format == D3DFMT_D24S8 || format == D3DFMT_D24X8;
}

// R8G8B8 is the only three-byte format; every other format, including depth formats, is sized at
// four bytes. Lock pitch and buffer sizes both come from this.
UINT bytesPerPixel(D3DFORMAT format) {
    return format == D3DFMT_R8G8B8 ? 3 : 4;
}

// Number of levels in a full mip chain down to 1x1, counting the top level. Each side halves, but
// never below 1. Example: 256x64 gives 256x64, 128x32, 64x16, 32x8, 16x4, 8x2, 4x1, 2x1, 1x1,
// which is 9 levels.
UINT fullChain(UINT width, UINT height) {
    UINT levels = 1;
    while (width > 1 || height > 1) {
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
        ++levels;
    }
    return levels;
}

// Counted wide: no count of primitives wraps around.
std::uint64_t indexCount(D3DPRIMITIVETYPE type, UINT primitives) {
    // Indices read for `primitives` primitives. Example: a strip of 4 triangles reads 4 + 2 = 6
    // indices, and a list of 4 reads 12. Any other primitive type gives 0, which
    // DrawIndexedPrimitive treats as invalid.
    const std::uint64_t count = primitives;
    switch (type) {
    case D3DPT_POINTLIST:
        return count;
    case D3DPT_LINELIST:
        return count * 2;
    case D3DPT_TRIANGLELIST:
        return count * 3;
    case D3DPT_TRIANGLESTRIP:
        return count + 2;
    }
    return 0;
}

// A side of 1 to the largest texture side.
bool validSize(UINT width, UINT height) {
    // Used for textures, render targets, depth surfaces and Reset. Zero on either side is refused,
    // so createDevice's zero-size back buffer never passes through here.
    return width > 0 && height > 0 && width <= maxTextureDimension && height <= maxTextureDimension;
}

// Every surface description is built here with type D3DRTYPE_SURFACE; texture levels also come
// through this with no multisampling.
D3DSURFACE_DESC surfaceDesc(D3DFORMAT format, DWORD usage, D3DPOOL pool,
                            D3DMULTISAMPLE_TYPE samples, DWORD quality, UINT width, UINT height) {
    return D3DSURFACE_DESC{format, D3DRTYPE_SURFACE, usage, pool, samples, quality, width, height};
}

} // namespace

// Initial render states of a device, set again on each Reset. Z testing starts on only when the
// present parameters ask for an automatic depth surface. Any state not listed here reads back as 0
// from renderState.
std::map<DWORD, DWORD> defaultRenderStates(bool autoDepth) {
    return {
        {D3DRS_ZENABLE, autoDepth ? D3DZB_TRUE : D3DZB_FALSE},
        {D3DRS_ZWRITEENABLE, TRUE},
        {D3DRS_SRCBLEND, D3DBLEND_ONE},
        {D3DRS_DESTBLEND, D3DBLEND_ZERO},
        {D3DRS_CULLMODE, D3DCULL_CCW},
        {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
        {D3DRS_ALPHABLENDENABLE, FALSE},
        {D3DRS_STENCILENABLE, FALSE},
        {D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP},
        {D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP},
        {D3DRS_STENCILPASS, D3DSTENCILOP_KEEP},
        {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
        {D3DRS_STENCILREF, 0},
        {D3DRS_STENCILMASK, 0xffffffffu},
        {D3DRS_STENCILWRITEMASK, 0xffffffffu},
        {D3DRS_COLORWRITEENABLE, 0xfu},
        {D3DRS_BLENDOP, D3DBLENDOP_ADD},
    };
}

// ---- Surfaces and textures ----

Surface::Surface(std::shared_ptr<State> state, Role role, const D3DSURFACE_DESC& desc,
                 std::string name, Texture* texture, UINT level)
    : Resource(std::move(state), role == Role::Level ? "level" : "surface", std::move(name)),
      role_(role), desc_(desc), texture_(texture), level_(level) {
    // Unlike other surfaces, a level starts with no references of its own. Its lifetime follows
    // its texture, and its first reference taken through GetSurfaceLevel is what adds one to the
    // texture (see addRef below).
    if (role_ == Role::Level) {
        references_ = 0; // a level is referenced only through GetSurfaceLevel
    }
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* description) {
    // The description is copied only on success, so a failure forced through failCall leaves
    // *description untouched, just as a null pointer would.
    HRESULT result = state_->record(this, "GetDesc", {}, description ? D3D_OK : D3DERR_INVALIDCALL);
    if (SUCCEEDED(result)) {
        *description = desc_;
    }
    return result;
}

// A level passes its references through to its texture. Only its 0 to 1 transition adds a
// reference to the texture, so a level that is held keeps the texture alive however many times it
// is referenced.
ULONG Surface::addRef() {
    if (role_ != Role::Level) {
        return Object::addRef();
    }
    if (references_++ == 0) {
        texture_->addRef();
    }
    return references_;
}

ULONG Surface::release() {
    if (role_ != Role::Level) {
        return Object::release();
    }
    // `left` is kept in a local because releasing the texture on the last reference can destroy
    // this surface. After that, references_ must not be read.
    ULONG left = --references_;
    if (left == 0) {
        texture_->release(); // may destroy this surface with its texture
    }
    return left;
}

// A level with no name set through setName takes its texture's current name. Example: level 2 of
// "texture3" is "texture3.level2", and it follows the texture if the texture is renamed later.
std::string Surface::name() const {
    std::string own = Object::name();
    if (role_ == Role::Level && own.empty()) {
        return texture_->name() + ".level" + std::to_string(level_);
    }
    return own;
}

// Tells which surfaces may be a render target or a StretchRect endpoint. Levels qualify only when
// their texture was created with D3DUSAGE_RENDERTARGET, and depth surfaces never do.
bool Surface::isColorTarget() const {
    switch (role_) {
    case Role::BackBuffer:
    case Role::RenderTarget:
        return true;
    case Role::Level:
        return (texture_->usage() & D3DUSAGE_RENDERTARGET) != 0;
    case Role::DepthStencil:
        return false;
    }
    return false;
}

Texture::Texture(std::shared_ptr<State> state, UINT width, UINT height, UINT levels, DWORD usage,
                 D3DFORMAT format, D3DPOOL pool, std::string name)
    : Resource(std::move(state), "texture", std::move(name)), usage_(usage) {
    // Each level is half the previous one, but never below 1. Example: a 5x3 texture gives 5x3,
    // 2x1 and 1x1. Each level gets its own zeroed byte store of w*h*bytesPerPixel bytes and an
    // unlocked flag, all indexed by level.
    for (UINT level = 0; level < levels; ++level) {
        UINT w = std::max(1u, width >> level);
        UINT h = std::max(1u, height >> level);
        levels_.push_back(std::make_unique<Surface>(
            state_, Surface::Role::Level,
            surfaceDesc(format, usage, pool, D3DMULTISAMPLE_NONE, 0, w, h), std::string(), this,
            level));
        bytes_.emplace_back(static_cast<std::size_t>(w) * h * bytesPerPixel(format));
        locked_.push_back(false);
    }
}

Texture::~Texture() = default;

DWORD Texture::GetLevelCount() {
    // A failure forced on GetLevelCount makes it report 0 levels, because the call returns a count
    // and not an HRESULT.
    return SUCCEEDED(state_->record(this, "GetLevelCount", {})) ? levelCount() : 0;
}

HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
    // The out-pointer is nulled whenever it is given, even when the call fails, so callers never
    // see a stale surface. On success the level gains a reference, and its first one also adds a
    // reference to the texture.
    HRESULT result = state_->record(this, "GetSurfaceLevel", {text::number(level)},
                                    surface && level < levelCount() ? D3D_OK : D3DERR_INVALIDCALL);
    if (surface) {
        *surface = nullptr;
    }
    if (FAILED(result)) {
        return result;
    }
    levels_[level]->addRef();
    *surface = levels_[level].get();
    return D3D_OK;
}

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* description) {
    HRESULT result =
        state_->record(this, "GetLevelDesc", {text::number(level)},
                       description && level < levelCount() ? D3D_OK : D3DERR_INVALIDCALL);
    if (SUCCEEDED(result)) {
        *description = levels_[level]->desc();
    }
    return result;
}

HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    // Render targets cannot be locked; sub-rectangles are not needed.
    bool valid = locked && level < levelCount() && !locked_[level] && !rect &&
                 !(usage_ & D3DUSAGE_RENDERTARGET);
    HRESULT result =
        state_->record(this, "LockRect", {text::number(level), text::rect(rect), text::lock(flags)},
                       valid ? D3D_OK : D3DERR_INVALIDCALL);
    if (FAILED(result)) {
        return result;
    }
    // The discard fill happens only after the call succeeded, so a failed or forced-failed lock
    // leaves the old contents in place.
    if (flags & D3DLOCK_DISCARD) {
        std::fill(bytes_[level].begin(), bytes_[level].end(), kDiscardFill);
    }
    locked_[level] = true;
    const D3DSURFACE_DESC& desc = levels_[level]->desc();
    // Rows are packed with no padding. Example: a 64-pixel-wide A8R8G8B8 level has a pitch of 256
    // bytes.
    locked->Pitch = static_cast<int>(desc.Width * bytesPerPixel(desc.Format));
    locked->pBits = bytes_[level].data();
    return D3D_OK;
}

HRESULT Texture::UnlockRect(UINT level) {
    HRESULT result =
        state_->record(this, "UnlockRect", {text::number(level)},
                       level < levelCount() && locked_[level] ? D3D_OK : D3DERR_INVALIDCALL);
    // Unlocking a level that is not locked, or a level past the end, fails and changes nothing.
    if (SUCCEEDED(result)) {
        locked_[level] = false;
    }
    return result;
}

// ---- Buffers ----

template <class Interface>
HRESULT Buffer<Interface>::Lock(UINT offset, UINT size, void** data, DWORD flags) {
    // The range check subtracts only after offset <= length holds, so offset + size is never
    // computed and cannot wrap. Example: with length 100, offset 90 and size 20, 20 > 10 fails. A
    // size of 0 passes and simply returns the pointer at `offset`.
    UINT length = static_cast<UINT>(bytes_.size());
    bool valid = data && !locked_ && offset <= length && size <= length - offset;
    HRESULT result = this->state_->record(
        this, "Lock", {text::number(offset), text::number(size), text::lock(flags)},
        valid ? D3D_OK : D3DERR_INVALIDCALL);
    if (data) {
        *data = nullptr;
    }
    if (FAILED(result)) {
        return result;
    }
    // As with textures, discard refills the whole buffer with kDiscardFill, not only the locked
    // range.
    if (flags & D3DLOCK_DISCARD) {
        std::fill(bytes_.begin(), bytes_.end(), kDiscardFill);
    }
    locked_ = true;
    *data = bytes_.data() + offset;
    return D3D_OK;
}

// Unlock without a matching successful Lock fails. Bytes written through the pointer stay in
// bytes_ whether or not Unlock is called.
template <class Interface> HRESULT Buffer<Interface>::Unlock() {
    HRESULT result =
        this->state_->record(this, "Unlock", {}, locked_ ? D3D_OK : D3DERR_INVALIDCALL);
    if (SUCCEEDED(result)) {
        locked_ = false;
    }
    return result;
}

// The Buffer member functions are defined in this file, so both buffer kinds are instantiated here
// explicitly for use elsewhere.
template class Buffer<IDirect3DVertexBuffer9>;
template class Buffer<IDirect3DIndexBuffer9>;

// ---- Device ----

Device::Device(std::shared_ptr<State> state, const D3DPRESENT_PARAMETERS& parameters)
    : Resource(std::move(state), "device", "device") {
    // The newest device becomes the one whose state the Recorder accessors read. An older device
    // stays alive but is no longer reported.
    start(parameters);
    state_->device = this;
}

void Device::start(const D3DPRESENT_PARAMETERS& parameters) {
    // Everything here is reset: render states, the back buffer, the render target, the optional
    // depth surface and the viewport. Streams, declaration and indices are left alone, which lets
    // Reset keep them bound.
    renderStates_ = defaultRenderStates(parameters.EnableAutoDepthStencil);
    UINT width = parameters.BackBufferWidth;
    UINT height = parameters.BackBufferHeight;
    backBuffer_ = new Surface(state_, Surface::Role::BackBuffer,
                              surfaceDesc(parameters.BackBufferFormat, D3DUSAGE_RENDERTARGET,
                                          D3DPOOL_DEFAULT, parameters.MultiSampleType,
                                          parameters.MultiSampleQuality, width, height),
                              "backBuffer");
    // The back buffer is held twice, once as backBuffer_ and once as renderTarget_. Reset and the
    // destructor each release both pointers.
    renderTarget_ = backBuffer_;
    renderTarget_->addRef();
    if (parameters.EnableAutoDepthStencil) {
        depthStencil_ = new Surface(
            state_, Surface::Role::DepthStencil,
            surfaceDesc(parameters.AutoDepthStencilFormat, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT,
                        parameters.MultiSampleType, parameters.MultiSampleQuality, width, height),
            "autoDepth");
    }
    viewport_ = Viewport{0, 0, width, height, 0.0f, 1.0f};
}

HRESULT Device::Reset(D3DPRESENT_PARAMETERS* parameters) {
    // Reset is refused inside BeginScene/EndScene, and for a size, sample count or depth format
    // CreateDevice would refuse. Unlike CreateDevice, it does not replace a zero size with the
    // desktop size.
    bool valid =
        parameters && !inScene_ &&
        validSize(parameters->BackBufferWidth, parameters->BackBufferHeight) &&
        supportsSamples(parameters->MultiSampleType) &&
        (!parameters->EnableAutoDepthStencil || isDepthFormat(parameters->AutoDepthStencilFormat));
    HRESULT result = state_->record(this, "Reset", {text::presentParameters(parameters)},
                                    valid ? D3D_OK : D3DERR_INVALIDCALL);
    if (FAILED(result)) {
        return result;
    }
    // The present parameters are stored only on success here, while CreateDevice stores them even
    // when it fails.
    state_->presentParameters = *parameters;
    auto drop = [](Surface*& surface) {
        if (surface) {
            surface->release();
            surface = nullptr;
        }
    };
    // The surfaces must be released before start() makes new ones, because start overwrites the
    // pointers without releasing them. A render target other than the back buffer is released here
    // too, so after Reset the back buffer is the target again.
    drop(depthStencil_);
    drop(renderTarget_);
    drop(backBuffer_);
    start(*parameters);
    return D3D_OK;
}

Device::~Device() {
    // The device clears state_->device only if it is still the current one, so destroying an older
    // device does not hide a newer device's state.
    if (state_->device == this) {
        state_->device = nullptr;
    }
    for (auto& [stream, binding] : streams_) {
        if (binding.buffer) {
            binding.buffer->release();
        }
    }
    // Each bound object holds one reference from this device, taken by its Set call or by start(),
    // and gives it up here. Null pointers are skipped.
    for (Object* bound : std::initializer_list<Object*>{declaration_, indices_, depthStencil_,
                                                        renderTarget_, backBuffer_}) {
        if (bound) {
            bound->release();
        }
    }
}

// The sample type is compared with the adapter's list as an int. Example: with the default {0, 2,
// 4}, D3DMULTISAMPLE_8_SAMPLES is refused.
bool Device::supportsSamples(D3DMULTISAMPLE_TYPE type) const {
    const auto& supported = state_->adapter.supportedSamples;
    return std::find(supported.begin(), supported.end(), static_cast<int>(type)) != supported.end();
}

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DTexture9** texture, HANDLE*) {
    // Requesting 0 levels asks for the full chain, and asking for more than the full chain fails.
    // Example: 256x256 with levels 0 gets 9 levels, and with levels 10 the call fails.
    UINT chain = fullChain(width, height);
    bool dynamicOrTarget = usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC);
    // Beyond size and format, the rules are that dynamic or render-target textures may not be
    // managed, and render targets must be in the default pool.
    bool valid = texture && validSize(width, height) && levels <= chain && !isDepthFormat(format) &&
                 format != D3DFMT_INDEX16 && format != D3DFMT_UNKNOWN &&
                 !(dynamicOrTarget && pool == D3DPOOL_MANAGED) &&
                 !((usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT);
    HRESULT result =
        state_->record(this, "CreateTexture",
                       {text::number(width), text::number(height), text::number(levels),
                        text::usage(usage), text::name(format), text::name(pool)},
                       valid ? D3D_OK : D3DERR_INVALIDCALL);
    if (texture) {
        *texture = nullptr;
    }
    if (FAILED(result)) {
        return result;
    }
    *texture =
        new Texture(state_, width, height, levels == 0 ? chain : levels, usage, format, pool);
    return D3D_OK;
}

HRESULT Device::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format,
                                   D3DMULTISAMPLE_TYPE multiSample, DWORD multisampleQuality,
                                   BOOL lockable, IDirect3DSurface9** surface, HANDLE*) {
    // Multisample quality must be 0, and a lockable render target cannot be multisampled.
    bool valid = surface && validSize(width, height) && !isDepthFormat(format) &&
                 format != D3DFMT_UNKNOWN && supportsSamples(multiSample) &&
                 multisampleQuality == 0 && !(lockable && multiSample != D3DMULTISAMPLE_NONE);
    HRESULT result = state_->record(this, "CreateRenderTarget",
                                    {text::number(width), text::number(height), text::name(format),
                                     text::name(multiSample), text::number(multisampleQuality),
                                     text::boolean(lockable)},
                                    valid ? D3D_OK : D3DERR_INVALIDCALL);
    if (surface) {
        *surface = nullptr;
    }
    if (FAILED(result)) {
        return result;
    }
    *surface = new Surface(state_, Surface::Role::RenderTarget,
                           surfaceDesc(format, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, multiSample,
                                       multisampleQuality, width, height));
    return D3D_OK;
}

HRESULT Device::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                          D3DMULTISAMPLE_TYPE multiSample, DWORD multisampleQuality,
                                          BOOL discard, IDirect3DSurface9** surface, HANDLE*) {
    // Only D24S8 and D24X8 pass. The `discard` flag is logged but does not affect validation or
    // the surface.
    bool valid = surface && validSize(width, height) && isDepthFormat(format) &&
                 supportsSamples(multiSample) && multisampleQuality == 0;
    HRESULT result = state_->record(this, "CreateDepthStencilSurface",
                                    {text::number(width), text::number(height), text::name(format),
                                     text::name(multiSample), text::number(multisampleQuality),
                                     text::boolean(discard)},
                                    valid ? D3D_OK : D3DERR_INVALIDCALL);
    if (surface) {
        *surface = nullptr;
    }
    if (FAILED(result)) {
        return result;
    }
    *surface = new Surface(state_, Surface::Role::DepthStencil,
                           surfaceDesc(format, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, multiSample,
                                       multisampleQuality, width, height));
    return D3D_OK;
}

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                   IDirect3DVertexBuffer9** buffer, HANDLE*) {
    // A zero length fails, and so does a dynamic buffer in the managed pool. The FVF is logged
    // only; the buffer's size is exactly `length` bytes.
    bool valid = buffer && length > 0 && !((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED);
    HRESULT result =
        state_->record(this, "CreateVertexBuffer",
                       {text::number(length), text::usage(usage), text::fvf(fvf), text::name(pool)},
                       valid ? D3D_OK : D3DERR_INVALIDCALL);
    if (buffer) {
        *buffer = nullptr;
    }
    if (FAILED(result)) {
        return result;
    }
    *buffer = new VertexBuffer(state_, "vb", length);
    return D3D_OK;
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DIndexBuffer9** buffer, HANDLE*) {
    // Only 16-bit indices are accepted. DrawIndexedPrimitive relies on this when it counts two
    // bytes per index.
    bool valid = buffer && length > 0 && format == D3DFMT_INDEX16 &&
                 !((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED);
    HRESULT result = state_->record(
        this, "CreateIndexBuffer",
        {text::number(length), text::usage(usage), text::name(format), text::name(pool)},
        valid ? D3D_OK : D3DERR_INVALIDCALL);
    if (buffer) {
        *buffer = nullptr;
    }
    if (FAILED(result)) {
        return result;
    }
    *buffer = new IndexBuffer(state_, "ib", length);
    return D3D_OK;
}

HRESULT Device::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                        IDirect3DVertexDeclaration9** declaration) {
    // Elements are copied up to the end marker (stream 0xff), at most 64 of them. A declaration
    // holding only the end marker gives an empty list and fails.
    std::vector<D3DVERTEXELEMENT9> list;
    for (int i = 0; elements && elements[i].Stream != 0xff && i < 64; ++i) {
        list.push_back(elements[i]);
    }
    bool valid = elements && declaration && !list.empty();
    HRESULT result = state_->record(this, "CreateVertexDeclaration",
                                    {elements ? text::elements(list) : std::string("null")},
                                    valid ? D3D_OK : D3DERR_INVALIDCALL);
    if (declaration) {
        *declaration = nullptr;
    }
    if (FAILED(result)) {
        return result;
    }
    *declaration = new Declaration(state_, std::move(list));
    return D3D_OK;
}

HRESULT Device::GetRenderTarget(DWORD index, IDirect3DSurface9** surface) {
    // Only target index 0 exists here. The caller gets an added reference and must release it.
    HRESULT result = state_->record(this, "GetRenderTarget", {text::number(index)},
                                    surface && index == 0 ? D3D_OK : D3DERR_INVALIDCALL);
    if (surface) {
        *surface = nullptr;
    }
    if (FAILED(result)) {
        return result;
    }
    renderTarget_->addRef();
    *surface = renderTarget_;
    return D3D_OK;
}

HRESULT Device::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
    auto* target = state_->find<Surface>(surface);
    // A null surface, an unknown pointer, a non-zero index or a surface that is not a colour
    // target (see isColorTarget) all fail.
    bool valid = index == 0 && target && target->isColorTarget();
    HRESULT result =
        state_->record(this, "SetRenderTarget", {text::number(index), state_->name(surface)},
                       valid ? D3D_OK : D3DERR_INVALIDCALL);
    if (FAILED(result)) {
        return result;
    }
    // The new target gains a reference before the old one is released, so setting the current
    // target again cannot drop it to zero and destroy it.
    target->addRef();
    renderTarget_->release();
    renderTarget_ = target;
    // Binding a target resets the viewport to the whole target. Example: a 256x128 target gives a
    // viewport of 0, 0, 256, 128, with z from 0 to 1.
    viewport_ = Viewport{0, 0, target->desc().Width, target->desc().Height, 0.0f, 1.0f};
    return D3D_OK;
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface9** surface) {
    // With no depth surface bound the call fails with kNotFound instead of handing back null.
    HRESULT natural = !surface ? D3DERR_INVALIDCALL : depthStencil_ ? D3D_OK : kNotFound;
    HRESULT result = state_->record(this, "GetDepthStencilSurface", {}, natural);
    if (surface) {
        *surface = nullptr;
    }
    if (FAILED(result)) {
        return result;
    }
    depthStencil_->addRef();
    *surface = depthStencil_;
    return D3D_OK;
}

HRESULT Device::SetDepthStencilSurface(IDirect3DSurface9* surface) {
    auto* depth = state_->find<Surface>(surface);
    // Null unbinds the depth surface. Otherwise only surfaces created as depth surfaces are
    // accepted, including the device's automatic one.
    bool valid = !surface || (depth && depth->role() == Surface::Role::DepthStencil);
    HRESULT result = state_->record(this, "SetDepthStencilSurface", {state_->name(surface)},
                                    valid ? D3D_OK : D3DERR_INVALIDCALL);
    if (FAILED(result)) {
        return result;
    }
    if (depth) {
        depth->addRef();
    }
    if (depthStencil_) {
        depthStencil_->release();
    }
    depthStencil_ = depth;
    return D3D_OK;
}

HRESULT Device::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect,
                            IDirect3DSurface9* destination, const RECT* destRect,
                            D3DTEXTUREFILTERTYPE filter) {
    auto* from = state_->find<Surface>(source);
    auto* to = state_->find<Surface>(destination);
    // Rectangles lie inside their surfaces and are not empty.
    auto inside = [](const RECT* r, const Surface* surface) {
        return !r || (r->left >= 0 && r->top >= 0 && r->left < r->right && r->top < r->bottom &&
                      r->right <= static_cast<LONG>(surface->desc().Width) &&
                      r->bottom <= static_cast<LONG>(surface->desc().Height));
    };
    // Source and destination must be different colour targets, and the destination must not be
    // multisampled. Filters above D3DTEXF_LINEAR fail. The call only validates and logs; no bytes
    // are copied.
    bool valid = from && to && from != to && from->isColorTarget() && to->isColorTarget() &&
                 to->desc().MultiSampleType == D3DMULTISAMPLE_NONE && filter <= D3DTEXF_LINEAR &&
                 inside(sourceRect, from) && inside(destRect, to);
    return state_->record(this, "StretchRect",
                          {state_->name(source), text::rect(sourceRect), state_->name(destination),
                           text::rect(destRect), text::name(filter)},
                          valid ? D3D_OK : D3DERR_INVALIDCALL);
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    HRESULT result = state_->record(this, "SetRenderState",
                                    {text::name(state), text::renderStateValue(state, value)});
    // The value is stored only when record reports success, so a failure requested with failCall
    // leaves the stored state unchanged. No value is validated.
    if (SUCCEEDED(result)) {
        renderStates_[state] = value;
    }
    return result;
}

void Device::setRenderStateFrom(const std::string& effect, D3DRENDERSTATETYPE state, DWORD value) {
    // Effect-driven state changes are logged with log(), not record(). They are therefore prefixed
    // with the effect's name, cannot be made to fail, and skip validation.
    state_->log(effect + ":SetRenderState(" + text::name(state) + ", " +
                text::renderStateValue(state, value) + ")");
    renderStates_[state] = value;
}

DWORD Device::renderState(D3DRENDERSTATETYPE state) const {
    auto it = renderStates_.find(state);
    // States never set and absent from the defaults read as 0.
    return it == renderStates_.end() ? 0 : it->second;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    HRESULT result = state_->record(this, "GetRenderState", {text::name(state)},
                                    value ? D3D_OK : D3DERR_INVALIDCALL);
    if (SUCCEEDED(result)) {
        *value = renderState(state);
    }
    return result;
}

HRESULT Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                                UINT stride) {
    auto* vb = state_->find<VertexBuffer>(buffer);
    // Streams 0 to 15 are accepted. A null buffer unbinds the stream, but its offset and stride
    // are still stored.
    bool valid = stream < 16 && (!buffer || vb);
    HRESULT result = state_->record(
        this, "SetStreamSource",
        {text::number(stream), state_->name(buffer), text::number(offset), text::number(stride)},
        valid ? D3D_OK : D3DERR_INVALIDCALL);
    if (FAILED(result)) {
        return result;
    }
    // The new buffer gains a reference before the old one is released, so rebinding the same
    // buffer keeps it alive.
    if (vb) {
        vb->addRef();
    }
    Stream& binding = streams_[stream];
    if (binding.buffer) {
        binding.buffer->release();
    }
    binding = Stream{vb, offset, stride};
    return D3D_OK;
}

StreamSource Device::streamSource(UINT stream) const {
    auto it = streams_.find(stream);
    if (it == streams_.end()) {
        // An unbound stream reads as an empty StreamSource with a null buffer and zero offset and
        // stride.
        return {};
    }
    return {it->second.buffer, it->second.offset, it->second.stride};
}

HRESULT Device::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
    auto* decl = state_->find<Declaration>(declaration);
    HRESULT result = state_->record(this, "SetVertexDeclaration", {state_->name(declaration)},
                                    !declaration || decl ? D3D_OK : D3DERR_INVALIDCALL);
    if (FAILED(result)) {
        return result;
    }
    if (decl) {
        decl->addRef();
    }
    if (declaration_) {
        declaration_->release();
    }
    declaration_ = decl;
    return D3D_OK;
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer9* indices) {
    auto* ib = state_->find<IndexBuffer>(indices);
    // As with SetVertexDeclaration, null unbinds the index buffer and a foreign pointer fails. The
    // reference is taken before the old one is released.
    HRESULT result = state_->record(this, "SetIndices", {state_->name(indices)},
                                    !indices || ib ? D3D_OK : D3DERR_INVALIDCALL);
    if (FAILED(result)) {
        return result;
    }
    if (ib) {
        ib->addRef();
    }
    if (indices_) {
        indices_->release();
    }
    indices_ = ib;
    return D3D_OK;
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int baseVertexIndex,
                                     UINT minVertexIndex, UINT numVertices, UINT startIndex,
                                     UINT primitiveCount) {
    // What the debug runtime checks: everything bound, and the ranges read
    // lie inside the buffers.
    auto it = streams_.find(0);
    // Only stream 0 is checked against the draw range; other streams are not examined.
    VertexBuffer* vb = it == streams_.end() ? nullptr : it->second.buffer;
    // A draw needs a declaration, indices, a stream-0 buffer with a non-zero stride, and at least
    // one primitive. A negative base vertex index fails.
    bool valid = declaration_ && indices_ && vb && it->second.stride > 0 && primitiveCount > 0 &&
                 indexCount(type, primitiveCount) > 0 && baseVertexIndex >= 0;
    if (valid) {
        // Byte ranges are computed in 64 bits. Example: startIndex 6 with 2 triangles of a list
        // reads indices 6 to 11, so indexEnd is (6 + 6) * 2 = 24 bytes, and the index buffer must
        // hold at least that many. On the vertex side, offset + (base + minVertexIndex +
        // numVertices) * stride must fit the vertex buffer.
        std::uint64_t indexEnd = (startIndex + indexCount(type, primitiveCount)) * 2;
        std::uint64_t vertexEnd =
            static_cast<std::uint64_t>(baseVertexIndex) + minVertexIndex + numVertices;
        valid = indexEnd <= indices_->bytes().size() &&
                it->second.offset + vertexEnd * it->second.stride <= vb->bytes().size();
    }
    return state_->record(this, "DrawIndexedPrimitive",
                          {text::name(type), text::number(baseVertexIndex),
                           text::number(minVertexIndex), text::number(numVertices),
                           text::number(startIndex), text::number(primitiveCount)},
                          valid ? D3D_OK : D3DERR_INVALIDCALL);
}

HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                      DWORD stencil) {
    // Clearing depth or stencil needs a bound depth surface. Clearing stencil also fails on D24X8,
    // which has no stencil bits.
    bool needsDepth = flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL);
    bool stencilWithoutBits =
        (flags & D3DCLEAR_STENCIL) && depthStencil_ && depthStencil_->desc().Format != D3DFMT_D24S8;
    // At least one clear flag must be set. `count` and `rects` must agree: 0 with null, or
    // non-zero with a pointer. Z must lie between 0 and 1. The call only validates and logs.
    bool valid = (flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0 &&
                 (count == 0) == (rects == nullptr) && (!needsDepth || depthStencil_) &&
                 !stencilWithoutBits && z >= 0.0f && z <= 1.0f;
    return state_->record(this, "Clear",
                          {text::number(count), text::rects(count, rects), text::clear(flags),
                           text::color(color), text::number(z), text::number(stencil)},
                          valid ? D3D_OK : D3DERR_INVALIDCALL);
}

HRESULT Device::BeginScene() {
    // Scenes do not nest: BeginScene inside a scene fails, and so does EndScene outside one.
    // inScene_ also blocks Reset.
    HRESULT result = state_->record(this, "BeginScene", {}, inScene_ ? D3DERR_INVALIDCALL : D3D_OK);
    if (SUCCEEDED(result)) {
        inScene_ = true;
    }
    return result;
}

HRESULT Device::EndScene() {
    HRESULT result = state_->record(this, "EndScene", {}, inScene_ ? D3D_OK : D3DERR_INVALIDCALL);
    if (SUCCEEDED(result)) {
        inScene_ = false;
    }
    return result;
}

HRESULT Device::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                        const RGNDATA* dirtyRegion) {
    // Present is never refused; it fails only when failCall asks it to.
    return state_->record(this, "Present",
                          {text::rect(sourceRect), text::rect(destRect),
                           text::window(destWindowOverride), text::pointer(dirtyRegion)});
}

HRESULT Device::createEffectFromFile(LPCSTR file, DWORD flags, ID3DXEffect** effect,
                                     ID3DXBuffer** errors) {
    // Effects are made by the effect recorder on the same shared state, so their calls share this
    // log and failure list.
    return createRecordingEffect(state_, file, flags, effect, errors);
}

namespace {

// Width and height from a PNG's signature and header chunk, checked as the
// OpenGL loader checks them; false when the file is not a PNG of a size a
// texture may have. Nothing is decoded: no test reads the pixels.
bool readPngSize(const char* path, UINT* width, UINT* height) {
    // The 29 bytes are the PNG signature and the header chunk up to its data's end. A shorter file
    // fails the read, and readPngHeader then enforces the largest texture side.
    unsigned char head[29];
    std::ifstream file(path, std::ios::binary);
    d3dx::PngHeader header;
    if (!file.read(reinterpret_cast<char*>(head), sizeof head) ||
        d3dx::readPngHeader(head, sizeof head, maxTextureDimension, &header) !=
            d3dx::PngError::None) {
        return false;
    }
    *width = header.width;
    *height = header.height;
    return true;
}

} // namespace

HRESULT Device::createTextureFromFile(LPCSTR file, IDirect3DTexture9** texture) {
    UINT width = 0, height = 0;
    // A null argument is an invalid call. A file that cannot be read as a PNG of acceptable size
    // fails with D3DXERR_INVALIDDATA.
    HRESULT natural = !file || !texture                    ? D3DERR_INVALIDCALL
                      : readPngSize(file, &width, &height) ? D3D_OK
                                                           : D3DXERR_INVALIDDATA;
    HRESULT result =
        state_->record(nullptr, "D3DXCreateTextureFromFileA", {file ? file : "null"}, natural);
    if (texture) {
        *texture = nullptr;
    }
    if (FAILED(result)) {
        return result;
    }
    *texture = new Texture(state_, width, height, fullChain(width, height), 0, D3DFMT_A8R8G8B8,
                           D3DPOOL_MANAGED, std::filesystem::path(file).filename().string());
    return D3D_OK;
}

// ---- Adapter ----

namespace {

class Direct3D final : public Resource<IDirect3D9> {
  public:
    explicit Direct3D(std::shared_ptr<State> state)
        : Resource(std::move(state), "direct3d", "direct3d") {}

    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override {
        HRESULT result = state_->record(this, "GetAdapterModeCount",
                                        {text::number(adapter), text::name(format)});
        // Only the default adapter has modes. A failure forced through failCall also reads as 0
        // modes, because the call returns a count.
        if (FAILED(result) || adapter != D3DADAPTER_DEFAULT) {
            return 0;
        }
        // Only modes of exactly the asked format count. Example: with the default list, all
        // X8R8G8B8, asking for A8R8G8B8 gives 0.
        return static_cast<UINT>(modes(format).size());
    }

    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode,
                             D3DDISPLAYMODE* displayMode) override {
        std::vector<D3DDISPLAYMODE> list = modes(format);
        // `mode` indexes the same format-filtered list GetAdapterModeCount counts, so indices run
        // from 0 to that count minus 1.
        bool valid = adapter == D3DADAPTER_DEFAULT && displayMode && mode < list.size();
        HRESULT result =
            state_->record(this, "EnumAdapterModes",
                           {text::number(adapter), text::name(format), text::number(mode)},
                           valid ? D3D_OK : D3DERR_INVALIDCALL);
        if (SUCCEEDED(result)) {
            *displayMode = list[mode];
        }
        return result;
    }

    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) override {
        bool valid = adapter == D3DADAPTER_DEFAULT && displayMode;
        HRESULT result = state_->record(this, "GetAdapterDisplayMode", {text::number(adapter)},
                                        valid ? D3D_OK : D3DERR_INVALIDCALL);
        if (SUCCEEDED(result)) {
            *displayMode = state_->adapter.desktop;
        }
        return result;
    }

    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT surfaceFormat,
                                       BOOL windowed, D3DMULTISAMPLE_TYPE multiSampleType,
                                       DWORD* qualityLevels) override {
        // A type missing from Adapter::supportedSamples is reported as D3DERR_NOTAVAILABLE, not as
        // an invalid call. The surface format and windowed flag do not matter.
        HRESULT natural = adapter != D3DADAPTER_DEFAULT ? D3DERR_INVALIDCALL
                          : supports(multiSampleType)   ? D3D_OK
                                                        : D3DERR_NOTAVAILABLE;
        HRESULT result = state_->record(this, "CheckDeviceMultiSampleType",
                                        {text::number(adapter), text::name(deviceType),
                                         text::name(surfaceFormat), text::boolean(windowed),
                                         text::name(multiSampleType)},
                                        natural);
        // One quality level is reported on success and none on failure. This matches the
        // multisampleQuality == 0 that surface creation requires.
        if (qualityLevels) {
            *qualityLevels = SUCCEEDED(result) ? 1 : 0;
        }
        return result;
    }

    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) override {
        bool valid = adapter == D3DADAPTER_DEFAULT && caps;
        HRESULT result =
            state_->record(this, "GetDeviceCaps", {text::number(adapter), text::name(deviceType)},
                           valid ? D3D_OK : D3DERR_INVALIDCALL);
        if (SUCCEEDED(result)) {
            *caps =
                D3DCAPS9{deviceType,          adapter, state_->adapter.devCaps, maxTextureDimension,
                         maxTextureDimension, 1};
        }
        return result;
    }

    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override {
        HRESULT result = state_->record(this, "CreateDevice",
                                        {text::number(adapter), text::name(deviceType),
                                         text::window(focusWindow), text::behavior(behaviorFlags),
                                         text::presentParameters(parameters)},
                                        validate(adapter, focusWindow, parameters, device));
        if (device) {
            *device = nullptr;
        }
        // The parameters are stored before the failure check, so presentParameters shows what a
        // refused CreateDevice was given as well.
        if (parameters) {
            state_->presentParameters = *parameters;
        }
        if (FAILED(result)) {
            return result;
        }
        // Only the copy gets the desktop size; the caller's structure is left as given. Example: a
        // windowed 0x0 request with the default adapter makes a 1920x1080 back buffer.
        D3DPRESENT_PARAMETERS used = *parameters;
        if (used.BackBufferWidth == 0 || used.BackBufferHeight == 0) {
            // A windowed device takes the size of its window, here the desktop.
            used.BackBufferWidth = state_->adapter.desktop.Width;
            used.BackBufferHeight = state_->adapter.desktop.Height;
        }
        *device = new Device(state_, used);
        return D3D_OK;
    }

  private:
    // Copies the adapter's modes of one format, in the adapter's order. It is read afresh on each
    // call, so changes a test makes to recorder.adapter take effect at once.
    std::vector<D3DDISPLAYMODE> modes(D3DFORMAT format) const {
        std::vector<D3DDISPLAYMODE> list;
        for (const D3DDISPLAYMODE& mode : state_->adapter.modes) {
            if (mode.Format == format) {
                list.push_back(mode);
            }
        }
        return list;
    }

    bool supports(D3DMULTISAMPLE_TYPE type) const {
        const auto& supported = state_->adapter.supportedSamples;
        return std::find(supported.begin(), supported.end(), static_cast<int>(type)) !=
               supported.end();
    }

    HRESULT validate(UINT adapter, HWND focusWindow, const D3DPRESENT_PARAMETERS* parameters,
                     IDirect3DDevice9** device) const {
        // A device window is required, either as the focus window or in the parameters. The sample
        // type and automatic depth format follow the same rules as surface creation.
        if (adapter != D3DADAPTER_DEFAULT || !parameters || !device ||
            (!focusWindow && !parameters->hDeviceWindow) ||
            !supports(parameters->MultiSampleType) ||
            (parameters->EnableAutoDepthStencil &&
             !isDepthFormat(parameters->AutoDepthStencilFormat))) {
            return D3DERR_INVALIDCALL;
        }
        // A windowed device accepts any back-buffer size, including 0x0, which CreateDevice
        // replaces with the desktop size.
        if (parameters->Windowed) {
            return D3D_OK;
        }
        // Full screen needs one of the adapter's modes.
        for (const D3DDISPLAYMODE& mode : modes(parameters->BackBufferFormat)) {
            // A full-screen size must match one of the adapter's modes exactly, in the back-buffer
            // format. Example: with the default modes, 1280x720 X8R8G8B8 passes and 1366x768
            // fails.
            if (mode.Width == parameters->BackBufferWidth &&
                mode.Height == parameters->BackBufferHeight) {
                return D3D_OK;
            }
        }
        return D3DERR_INVALIDCALL;
    }
};

} // namespace

IDirect3D9* createDirect3D(Recorder& recorder) {
    // The adapter shares the recorder's state, so it and every device it creates log into
    // recorder.calls.
    return new Direct3D(recorder.state_);
}

IDirect3DDevice9* createDevice(Recorder& recorder, UINT width, UINT height) {
    // The device is built directly: no CreateDevice line is logged and presentParameters is not
    // set. With EnableAutoDepthStencil left false there is no depth surface, and D3DRS_ZENABLE
    // starts false.
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = width;
    parameters.BackBufferHeight = height;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.BackBufferCount = 1;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.Windowed = TRUE;
    return new Device(recorder.state_, parameters);
}

} // namespace d3d9::recording
