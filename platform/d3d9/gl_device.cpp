// The Direct3D 9 device over OpenGL. Every colour target, the back buffer
// included, is an off-screen framebuffer whose first row is the top of the
// picture (clip control's upper-left origin); Present flips once when it
// copies the back buffer to the window, so all targets behave alike.
#include "gl_device.h"

#include "operation_observer.h"
#include "present_hook.h"

#include <algorithm>
#include <cstdio>

namespace d3d9 {

namespace {
PresentHook presentHook;
OperationObserver* operationObserver = nullptr;
} // namespace

// Replaces the hook shared by every device; Present calls it with the drawable size just before
// the swap, and skips it while it tests false.
void setPresentHook(PresentHook hook) {
    presentHook = std::move(hook);
}

// The observer is stored as a plain pointer and never deleted here; null turns the reports off.
// Clear, DrawIndexedPrimitive and StretchRect each call its before and after around their GL work.
void setOperationObserver(OperationObserver* observer) {
    operationObserver = observer;
}

} // namespace d3d9

namespace d3d9::gl {

namespace {

// The pixels a Clear writes: its rectangles cut to the target (they may
// overlap; the sum is what the driver fills).
std::uint64_t clearedPixels(DWORD count, const D3DRECT* rects, const Surface* target) {
    // Example: an 800 x 600 target with the rectangle (-10, 0, 50, 20) counts (50 - 0) x (20 - 0)
    // = 1000 pixels; with no list the whole target, 480000, is counted.
    const auto width = static_cast<LONG>(target->width());
    const auto height = static_cast<LONG>(target->height());
    if (!rects) {
        return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    }
    std::uint64_t pixels = 0;
    for (DWORD i = 0; i < count; ++i) {
        // Right and bottom edges are exclusive, as in Direct3D's rectangles; a rectangle wholly
        // outside the target gives w or h of 0 or less and adds nothing.
        const LONG w = std::min<LONG>(rects[i].x2, width) - std::max<LONG>(rects[i].x1, 0);
        const LONG h = std::min<LONG>(rects[i].y2, height) - std::max<LONG>(rects[i].y1, 0);
        if (w > 0 && h > 0) {
            pixels += static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
        }
    }
    return pixels;
}

// Values not listed fall back to GL_ONE.
GLenum blendFactor(DWORD blend) {
    switch (blend) {
    case D3DBLEND_ZERO:
        return GL_ZERO;
    case D3DBLEND_ONE:
        return GL_ONE;
    case D3DBLEND_SRCCOLOR:
        return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
        return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:
        return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA:
        return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR:
        return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
        return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT:
        return GL_SRC_ALPHA_SATURATE;
    default:
        return GL_ONE;
    }
}

// Any operation not listed, ADD included, becomes GL_FUNC_ADD.
GLenum blendEquation(DWORD op) {
    switch (op) {
    case D3DBLENDOP_SUBTRACT:
        return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT:
        return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN:
        return GL_MIN;
    case D3DBLENDOP_MAX:
        return GL_MAX;
    default:
        return GL_FUNC_ADD;
    }
}

// Any value not listed, ALWAYS included, becomes GL_ALWAYS.
GLenum compareFunction(DWORD func) {
    switch (func) {
    case D3DCMP_NEVER:
        return GL_NEVER;
    case D3DCMP_LESS:
        return GL_LESS;
    case D3DCMP_EQUAL:
        return GL_EQUAL;
    case D3DCMP_LESSEQUAL:
        return GL_LEQUAL;
    case D3DCMP_GREATER:
        return GL_GREATER;
    case D3DCMP_NOTEQUAL:
        return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL:
        return GL_GEQUAL;
    default:
        return GL_ALWAYS;
    }
}

// KEEP and any value not listed become GL_KEEP.
GLenum stencilOperation(DWORD op) {
    switch (op) {
    case D3DSTENCILOP_ZERO:
        return GL_ZERO;
    case D3DSTENCILOP_REPLACE:
        return GL_REPLACE;
    // Direct3D's INCRSAT/DECRSAT saturate like GL's INCR/DECR; its
    // INCR/DECR wrap around.
    case D3DSTENCILOP_INCRSAT:
        return GL_INCR;
    case D3DSTENCILOP_DECRSAT:
        return GL_DECR;
    case D3DSTENCILOP_INVERT:
        return GL_INVERT;
    case D3DSTENCILOP_INCR:
        return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR:
        return GL_DECR_WRAP;
    default:
        return GL_KEEP;
    }
}

} // namespace

Device::Device(ContextPtr context, const D3DPRESENT_PARAMETERS& parameters)
    : context_(std::move(context)) {
    // Every GL call below must reach this device's context, so it is made current first.
    context_->makeCurrent();
    // Direct3D's clip space: y = +1 is the first row of a target and depth
    // runs 0..1. Without clip control the vertex programs do the same.
#ifndef __EMSCRIPTEN__ // OpenGL ES has no clip control
    if (clipControlAllowed() &&
        (context_->version >= 45 || window_system::hasExtension("GL_ARB_clip_control"))) {
        glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
        context_->clipControl = true;
    }
#endif
    // Direct3D's front face is clockwise on screen. Clip control's upper-left
    // origin keeps the winding as seen in clip space (y up, as on screen);
    // the vertex programs' own y flip without it reverses the winding.
    glFrontFace(context_->clipControl ? GL_CW : GL_CCW);
    // The pixel-centre shift stops just short of half a pixel, by one step
    // of the rasteriser's sub-pixel grid: a pixel centre that lies exactly
    // on a top or left edge in Direct3D then falls inside, one on a bottom
    // or right edge outside, as Direct3D's top-left rule decides, whatever
    // tie rule the GL rasteriser follows.
    GLint subpixelBits = 8;
    // The 8 set above is used only if the query leaves it untouched.
    glGetIntegerv(GL_SUBPIXEL_BITS, &subpixelBits);
    // Example: 8 sub-pixel bits give 0.5 - 1/256 = 0.49609375 pixels; a driver reporting more than
    // 8 is treated as 8, fewer than 4 as 4.
    pixelShift_ = 0.5f - 1.0f / static_cast<float>(1 << std::clamp(subpixelBits, 4, 8));
    GLint maxTextureSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    // Only a positive driver limit can lower maxTextureSize_, which validSize checks every created
    // size against.
    if (maxTextureSize > 0) {
        maxTextureSize_ = std::min(maxTextureSize_, static_cast<UINT>(maxTextureSize));
    }
    // Direct3D's dither state starts at 0 in resetStates and is never applied, so GL's dithering,
    // on by default, is turned off once here.
    glDisable(GL_DITHER);

    // One vertex array object serves every draw; bindVertexLayout rewrites its attribute pointers.
    glGenVertexArrays(1, &vertexArray_);
    glBindVertexArray(vertexArray_);
    glGenBuffers(1, &targetBlock_);
    glBindBuffer(GL_UNIFORM_BUFFER, targetBlock_);
    // Storage only: bindTarget writes the contents before the first draw or clear, since
    // makeBackBuffer leaves targetDirty_ set.
    glBufferData(GL_UNIFORM_BUFFER, targetBlockSize, nullptr, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    // The block stays attached to targetBlockBinding for the device's life, so programs find it
    // without a rebind per draw.
    glBindBufferBase(GL_UNIFORM_BUFFER, targetBlockBinding, targetBlock_);

    // The back buffer comes first: resetStates reads autoDepth_, set by makeBackBuffer, to choose
    // the initial ZENABLE.
    makeBackBuffer(parameters);
    resetStates();
}

Device::~Device() {
    // The deletes below must reach this device's context, whichever context was current last.
    context_->makeCurrent();
    if (stream_) {
        stream_->Release();
    }
    if (declaration_) {
        declaration_->Release();
    }
    if (indices_) {
        indices_->Release();
    }
    if (depthStencil_) {
        depthStencil_->Release();
    }
    if (presentResolve_) {
        presentResolve_->Release();
    }
    // renderTarget_ and backBuffer_ are never null after makeBackBuffer; each holds its own
    // reference even when they are the same surface.
    renderTarget_->Release();
    backBuffer_->Release();
    glDeleteVertexArrays(1, &vertexArray_);
    glDeleteBuffers(1, &targetBlock_);
}

// ---------------------------------------------------------------- Objects

bool Device::validSamples(D3DFORMAT format, D3DMULTISAMPLE_TYPE type) {
    // No multisampling is always accepted, with no driver query.
    if (type == D3DMULTISAMPLE_NONE) {
        return true;
    }
    GLenum internal = internalFormat(format);
    // The sample counts the driver offers are asked once per GL internal format and cached in
    // sampleCounts_.
    auto found = sampleCounts_.find(internal);
    if (found == sampleCounts_.end()) {
        found = sampleCounts_.emplace(internal, renderbufferSampleCounts(internal)).first;
    }
    const std::vector<int>& counts = found->second;
    // The Direct3D type's value is taken as the sample count, so D3DMULTISAMPLE_4_SAMPLES needs 4
    // in the list.
    return std::find(counts.begin(), counts.end(), static_cast<int>(type)) != counts.end();
}

void Device::makeBackBuffer(const D3DPRESENT_PARAMETERS& parameters) {
    // A sample type the driver cannot give falls back to no multisampling instead of failing.
    D3DMULTISAMPLE_TYPE samples = validSamples(D3DFMT_X8R8G8B8, parameters.MultiSampleType)
                                      ? parameters.MultiSampleType
                                      : D3DMULTISAMPLE_NONE;
    backBuffer_ =
        new Surface(context_, Surface::Kind::Color, parameters.BackBufferWidth,
                    parameters.BackBufferHeight, D3DFMT_X8R8G8B8, samples, D3DUSAGE_RENDERTARGET);
    renderTarget_ = backBuffer_;
    renderTarget_->AddRef();
    // An automatic depth surface is made only for D24S8 or D24X8; any other request leaves the
    // device without one and with depth testing off after resetStates.
    autoDepth_ = parameters.EnableAutoDepthStencil &&
                 internalFormat(parameters.AutoDepthStencilFormat) != 0 &&
                 (parameters.AutoDepthStencilFormat == D3DFMT_D24S8 ||
                  parameters.AutoDepthStencilFormat == D3DFMT_D24X8);
    if (autoDepth_) {
        // The depth surface takes the back buffer's actual sample count, so the two can share one
        // framebuffer even when the request fell back to none.
        depthStencil_ =
            new Surface(context_, Surface::Kind::DepthStencil, parameters.BackBufferWidth,
                        parameters.BackBufferHeight, parameters.AutoDepthStencilFormat,
                        backBuffer_->samples(), D3DUSAGE_DEPTHSTENCIL);
    }
    // The next bindTarget then sets the viewport and target block for the new size.
    targetDirty_ = true;
}

void Device::resetStates() {
    // Direct3D 9's initial render states.
    states_.fill(0);
    // Depth testing starts on only when an automatic depth surface exists.
    states_[D3DRS_ZENABLE] = autoDepth_ ? D3DZB_TRUE : D3DZB_FALSE;
    states_[D3DRS_ZWRITEENABLE] = TRUE;
    states_[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    states_[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    states_[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    states_[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    states_[D3DRS_CULLMODE] = D3DCULL_CCW;
    states_[D3DRS_ALPHABLENDENABLE] = FALSE;
    states_[D3DRS_STENCILENABLE] = FALSE;
    states_[D3DRS_STENCILFAIL] = D3DSTENCILOP_KEEP;
    states_[D3DRS_STENCILZFAIL] = D3DSTENCILOP_KEEP;
    states_[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    states_[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    states_[D3DRS_STENCILREF] = 0;
    states_[D3DRS_STENCILMASK] = 0xFFFFFFFF;
    states_[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
    states_[D3DRS_COLORWRITEENABLE] = 0xF;
    // The whole state is pushed to GL because SetRenderState skips values equal to the stored
    // ones, which only works while GL matches states_.
    applyDepth();
    applyBlendFunction();
    applyStencil();
    applyColorMask();
    applyState(D3DRS_ALPHABLENDENABLE);
    applyState(D3DRS_CULLMODE);
}

HRESULT Device::Reset(D3DPRESENT_PARAMETERS* parameters) {
    // A reset inside BeginScene/EndScene is refused.
    if (!parameters || parameters->BackBufferWidth == 0 || parameters->BackBufferHeight == 0 ||
        !validSize(parameters->BackBufferWidth, parameters->BackBufferHeight) || inScene_) {
        return D3DERR_INVALIDCALL;
    }
    context_->makeCurrent();
    // Any depth surface the application set is released with the automatic one; afterwards
    // depthStencil_ is only the new automatic surface or null.
    if (depthStencil_) {
        depthStencil_->Release();
        depthStencil_ = nullptr;
    }
    if (presentResolve_) {
        presentResolve_->Release();
        presentResolve_ = nullptr;
    }
    // A render target the application set loses the device's reference here; makeBackBuffer points
    // renderTarget_ at the new back buffer.
    renderTarget_->Release();
    backBuffer_->Release();
    makeBackBuffer(*parameters);
    // Every render state returns to Direct3D's defaults after a reset.
    resetStates();
    return D3D_OK;
}

bool Device::validSize(UINT width, UINT height) const {
    // Both sides must lie between 1 and the driver's texture limit.
    return width > 0 && height > 0 && width <= maxTextureSize_ && height <= maxTextureSize_;
}

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DTexture9** texture, HANDLE*) {
    if (!texture) {
        return D3DERR_INVALIDCALL;
    }
    *texture = nullptr;
    // Only the two 32-bit colour formats are accepted.
    if (!validSize(width, height) || (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8)) {
        return D3DERR_INVALIDCALL;
    }
    // fullChain counts the levels down to 1 x 1 along the longer side: 256 x 64 gives 256, 128,
    // ... 1, nine levels.
    UINT fullChain = 1;
    while ((std::max(width, height) >> fullChain) > 0) {
        ++fullChain;
    }
    // Zero, or more levels than the chain has, asks for the whole chain.
    if (levels == 0 || levels > fullChain) {
        levels = fullChain;
    }
    *texture = new Texture(context_, width, height, levels, usage, format, pool);
    return D3D_OK;
}

HRESULT Device::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format,
                                   D3DMULTISAMPLE_TYPE multiSample, DWORD, BOOL,
                                   IDirect3DSurface9** surface, HANDLE*) {
    if (!surface) {
        return D3DERR_INVALIDCALL;
    }
    *surface = nullptr;
    // Current before validSamples, which may query the driver.
    context_->makeCurrent();
    if (!validSize(width, height) || (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8)) {
        return D3DERR_INVALIDCALL;
    }
    // A valid format with an unsupported sample count reports NOTAVAILABLE, not INVALIDCALL.
    if (!validSamples(format, multiSample)) {
        return D3DERR_NOTAVAILABLE;
    }
    *surface = new Surface(context_, Surface::Kind::Color, width, height, format, multiSample,
                           D3DUSAGE_RENDERTARGET);
    return D3D_OK;
}

HRESULT Device::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                          D3DMULTISAMPLE_TYPE multiSample, DWORD, BOOL,
                                          IDirect3DSurface9** surface, HANDLE*) {
    if (!surface) {
        return D3DERR_INVALIDCALL;
    }
    *surface = nullptr;
    context_->makeCurrent();
    // Only the two 24-bit depth formats are accepted; D24X8 has no stencil.
    if (!validSize(width, height) || (format != D3DFMT_D24S8 && format != D3DFMT_D24X8)) {
        return D3DERR_INVALIDCALL;
    }
    if (!validSamples(format, multiSample)) {
        return D3DERR_NOTAVAILABLE;
    }
    *surface = new Surface(context_, Surface::Kind::DepthStencil, width, height, format,
                           multiSample, D3DUSAGE_DEPTHSTENCIL);
    return D3D_OK;
}

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD, D3DPOOL,
                                   IDirect3DVertexBuffer9** buffer, HANDLE*) {
    if (!buffer) {
        return D3DERR_INVALIDCALL;
    }
    *buffer = nullptr;
    // Empty buffers are refused.
    if (length == 0) {
        return D3DERR_INVALIDCALL;
    }
    *buffer = new VertexBuffer(context_, length, usage);
    return D3D_OK;
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL,
                                  IDirect3DIndexBuffer9** buffer, HANDLE*) {
    if (!buffer) {
        return D3DERR_INVALIDCALL;
    }
    *buffer = nullptr;
    // Only 16-bit indices: draws read them as GL_UNSIGNED_SHORT.
    if (length == 0 || format != D3DFMT_INDEX16) {
        return D3DERR_INVALIDCALL;
    }
    *buffer = new IndexBuffer(context_, length, usage);
    return D3D_OK;
}

HRESULT Device::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                        IDirect3DVertexDeclaration9** declaration) {
    if (!elements || !declaration) {
        return D3DERR_INVALIDCALL;
    }
    *declaration = nullptr;
    std::vector<D3DVERTEXELEMENT9> list;
    // The list ends at the element whose Stream is 0xFF; that end marker is not copied.
    for (const D3DVERTEXELEMENT9* element = elements; element->Stream != 0xFF; ++element) {
        // One vertex stream is all the show uses.
        if (element->Stream != 0 || element->Type > D3DDECLTYPE_UBYTE4 ||
            element->Method != D3DDECLMETHOD_DEFAULT) {
            return D3DERR_INVALIDCALL;
        }
        // Each element is copied, so the caller's array need not outlive the call.
        list.push_back(*element);
    }
    *declaration = new VertexDeclaration(std::move(list));
    return D3D_OK;
}

// ---------------------------------------------------------------- Targets

HRESULT Device::GetRenderTarget(DWORD index, IDirect3DSurface9** surface) {
    if (!surface) {
        return D3DERR_INVALIDCALL;
    }
    *surface = nullptr;
    // Only render target 0 exists here.
    if (index != 0) {
        return D3DERR_NOTFOUND;
    }
    // The caller receives its own reference and must release it.
    renderTarget_->AddRef();
    *surface = renderTarget_;
    return D3D_OK;
}

HRESULT Device::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
    auto* target = static_cast<Surface*>(surface);
    // Render target 0 cannot be unset: a null surface, a depth surface or one made without
    // D3DUSAGE_RENDERTARGET is refused.
    if (index != 0 || !target || target->kind() != Surface::Kind::Color ||
        !(target->usage() & D3DUSAGE_RENDERTARGET)) {
        return D3DERR_INVALIDCALL;
    }
    // AddRef before Release: setting the surface already bound must not let its count reach zero
    // in between.
    target->AddRef();
    renderTarget_->Release();
    renderTarget_ = target;
    // Setting render target 0 resets the viewport to the whole target.
    targetDirty_ = true;
    return D3D_OK;
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface9** surface) {
    if (!surface) {
        return D3DERR_INVALIDCALL;
    }
    *surface = depthStencil_;
    // Without a depth surface the caller gets null and NOTFOUND, and no reference is taken.
    if (!depthStencil_) {
        return D3DERR_NOTFOUND;
    }
    depthStencil_->AddRef();
    return D3D_OK;
}

HRESULT Device::SetDepthStencilSurface(IDirect3DSurface9* surface) {
    auto* depth = static_cast<Surface*>(surface);
    // Null is allowed and unbinds depth and stencil.
    if (depth && depth->kind() != Surface::Kind::DepthStencil) {
        return D3DERR_INVALIDCALL;
    }
    if (depth) {
        // Same order as SetRenderTarget: the new surface gains a reference before the old one
        // loses its own.
        depth->AddRef();
    }
    if (depthStencil_) {
        depthStencil_->Release();
    }
    depthStencil_ = depth;
    // The framebuffer for the new (colour, depth) pair is found at the next bindTarget.
    targetDirty_ = true;
    return D3D_OK;
}

void Device::bindTarget() {
    context_->makeCurrent();
    // The framebuffer is bound on every call, because StretchRect and Present leave framebuffer 0
    // bound.
    glBindFramebuffer(GL_FRAMEBUFFER, context_->framebuffer(renderTarget_, depthStencil_));
    // Viewport and target block change only when the target or depth surface changed, or after a
    // reset.
    if (!targetDirty_) {
        return;
    }
    targetDirty_ = false;
    // The viewport covers the colour target; a larger depth surface is used only over that area.
    auto width = static_cast<GLsizei>(renderTarget_->width());
    auto height = static_cast<GLsizei>(renderTarget_->height());
    glViewport(0, 0, width, height);
    // Direct3D 9 puts pixel centres on integer coordinates, half a pixel
    // left of and above GL's: the same clip-space geometry lands half a
    // pixel right and down. Vertex programs add this shift (clip space, y
    // up), in units of w.
    // Then one pixel of the target in coordinates that span it, for
    // programs that place reads on pixel centres without asking every
    // pixel for its derivatives.
    const float shiftX = 2.0f * pixelShift_ / static_cast<float>(width);
    // Example: at 800 x 600 with a shift of 0.49609375, shiftX = 0.00124 and shiftY = -0.00165,
    // one pixel being 2/800 and 2/600 in clip space; y is negative since rows go down while clip y
    // goes up.
    const float shiftY = -2.0f * pixelShift_ / static_cast<float>(height);
    // Layout: x and y shift, two zeros, then one pixel as 1/width and 1/height (0.00125 at 800
    // wide), two zeros.
    const float block[targetBlockSize / sizeof(float)] = {shiftX,
                                                          shiftY,
                                                          0.0f,
                                                          0.0f,
                                                          1.0f / static_cast<float>(width),
                                                          1.0f / static_cast<float>(height),
                                                          0.0f,
                                                          0.0f};
    glBindBuffer(GL_UNIFORM_BUFFER, targetBlock_);
    // Only the size of this array is written, from offset 0.
    glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof block, block);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
}

HRESULT Device::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect,
                            IDirect3DSurface9* destination, const RECT* destRect,
                            D3DTEXTUREFILTERTYPE filter) {
    auto* from = static_cast<Surface*>(source);
    auto* to = static_cast<Surface*>(destination);
    // Direct3D 9 copies between render targets only (reading other textures
    // needs a capability the adapter does not report) and filters with
    // none, point or linear.
    auto renderTarget = [](const Surface* surface) {
        return surface->kind() == Surface::Kind::Color &&
               (surface->usage() & D3DUSAGE_RENDERTARGET) != 0;
    };
    // Refused: a missing or identical surface, a non-render-target, a multisampled destination or
    // a filter above linear.
    if (!from || !to || from == to || !renderTarget(from) || !renderTarget(to) ||
        to->samples() != 0 || filter > D3DTEXF_LINEAR) {
        return D3DERR_INVALIDCALL;
    }
    // A missing rectangle means the whole surface.
    RECT s = sourceRect
                 ? *sourceRect
                 : RECT{0, 0, static_cast<LONG>(from->width()), static_cast<LONG>(from->height())};
    RECT d = destRect ? *destRect
                      : RECT{0, 0, static_cast<LONG>(to->width()), static_cast<LONG>(to->height())};
    // A rectangle must be non-empty and within its surface, right and bottom exclusive: (0, 0,
    // 640, 480) fits a 640 x 480 surface, (0, 0, 641, 480) does not.
    auto inside = [](const RECT& r, const Surface* surface) {
        return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
               r.right <= static_cast<LONG>(surface->width()) &&
               r.bottom <= static_cast<LONG>(surface->height());
    };
    if (!inside(s, from) || !inside(d, to)) {
        return D3DERR_INVALIDCALL;
    }
    context_->makeCurrent();
    OperationInfo watched{};
    if (operationObserver) {
        // The report counts the destination area, the pixels the copy writes.
        watched = operationInfo(Operation::StretchRect, to,
                                static_cast<std::uint64_t>(d.right - d.left) *
                                    static_cast<std::uint64_t>(d.bottom - d.top),
                                0);
        operationObserver->before(watched);
    }
    // sameSize compares widths and heights only, not positions.
    bool sameSize = s.right - s.left == d.right - d.left && s.bottom - s.top == d.bottom - d.top;
    // Linear filtering only when the copy scales: 640 x 480 to 320 x 240 with LINEAR filters, a
    // same-size copy never does.
    GLenum glFilter = (filter == D3DTEXF_LINEAR && !sameSize) ? GL_LINEAR : GL_NEAREST;
    Surface* resolved = nullptr;
    // A multisampled source at the same size is resolved by the blit below directly.
    if (from->samples() != 0 && !sameSize) {
        // GL resolves only at the same size: resolve first, then scale.
        resolved = new Surface(context_, Surface::Kind::Color, from->width(), from->height(),
                               from->format(), 0, D3DUSAGE_RENDERTARGET);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, context_->framebuffer(from, nullptr));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, context_->framebuffer(resolved, nullptr));
        GLint w = static_cast<GLint>(from->width()), h = static_cast<GLint>(from->height());
        // The whole source is resolved, whatever part the copy reads.
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        // From here the copy reads the temporary single-sample surface.
        from = resolved;
    }
    // Rows count from the top in every target, as Direct3D's rectangles do.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, context_->framebuffer(from, nullptr));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, context_->framebuffer(to, nullptr));
    // A blit obeys the scissor test, which would otherwise cut the copy.
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(s.left, s.top, s.right, s.bottom, d.left, d.top, d.right, d.bottom,
                      GL_COLOR_BUFFER_BIT, glFilter);
    // The temporary surface is dropped as soon as the copy is done.
    if (resolved) {
        resolved->Release();
    }
    // The next draw or clear rebinds its own framebuffer in bindTarget.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (operationObserver) {
        operationObserver->after(watched);
    }
    return D3D_OK;
}

// ---------------------------------------------------------------- States

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    // The index must lie inside states_, the table of every stored state.
    if (state >= states_.size()) {
        return D3DERR_INVALIDCALL;
    }
    // An unchanged value makes no GL call; this relies on GL already matching states_.
    if (states_[state] == value) {
        return D3D_OK;
    }
    // The value is stored first because applyState reads it back from states_.
    states_[state] = value;
    context_->makeCurrent();
    applyState(state);
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    if (!value || state >= states_.size()) {
        return D3DERR_INVALIDCALL;
    }
    *value = states_[state];
    return D3D_OK;
}

void Device::applyState(D3DRENDERSTATETYPE state) {
    // States that GL sets in one call are applied as a group, so changing any one member resends
    // the whole group.
    switch (state) {
    case D3DRS_ZENABLE:
    case D3DRS_ZWRITEENABLE:
    case D3DRS_ZFUNC:
        applyDepth();
        break;
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND:
    case D3DRS_BLENDOP:
        // Kept while blending is off, as Direct3D keeps them.
        applyBlendFunction();
        break;
    // Any non-zero value turns blending on.
    case D3DRS_ALPHABLENDENABLE:
        (states_[state] ? glEnable : glDisable)(GL_BLEND);
        break;
    case D3DRS_CULLMODE:
        // Culling is on only for D3DCULL_CW or D3DCULL_CCW; D3DCULL_NONE and any other value turn
        // it off.
        if (states_[state] == D3DCULL_CW || states_[state] == D3DCULL_CCW) {
            glEnable(GL_CULL_FACE);
            // CCW culls what is counter-clockwise on screen: GL's back faces.
            glCullFace(states_[state] == D3DCULL_CCW ? GL_BACK : GL_FRONT);
        } else {
            glDisable(GL_CULL_FACE);
        }
        break;
    case D3DRS_STENCILENABLE:
    case D3DRS_STENCILFAIL:
    case D3DRS_STENCILZFAIL:
    case D3DRS_STENCILPASS:
    case D3DRS_STENCILFUNC:
    case D3DRS_STENCILREF:
    case D3DRS_STENCILMASK:
    case D3DRS_STENCILWRITEMASK:
        applyStencil();
        break;
    case D3DRS_COLORWRITEENABLE:
        applyColorMask();
        break;
    default:
        break; // kept and reported back, nothing to apply
    }
}

// Any ZENABLE other than D3DZB_FALSE turns the depth test on.
void Device::applyDepth() {
    (states_[D3DRS_ZENABLE] != D3DZB_FALSE ? glEnable : glDisable)(GL_DEPTH_TEST);
    glDepthFunc(compareFunction(states_[D3DRS_ZFUNC]));
    glDepthMask(states_[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
}

void Device::applyBlendFunction() {
    glBlendFunc(blendFactor(states_[D3DRS_SRCBLEND]), blendFactor(states_[D3DRS_DESTBLEND]));
    glBlendEquation(blendEquation(states_[D3DRS_BLENDOP]));
}

void Device::applyStencil() {
    (states_[D3DRS_STENCILENABLE] ? glEnable : glDisable)(GL_STENCIL_TEST);
    // Reference and masks are cut to 8 bits: a reference of 0x1A3 tests as 0xA3.
    glStencilFunc(compareFunction(states_[D3DRS_STENCILFUNC]),
                  static_cast<GLint>(states_[D3DRS_STENCILREF] & 0xFF),
                  states_[D3DRS_STENCILMASK] & 0xFF);
    glStencilOp(stencilOperation(states_[D3DRS_STENCILFAIL]),
                stencilOperation(states_[D3DRS_STENCILZFAIL]),
                stencilOperation(states_[D3DRS_STENCILPASS]));
    glStencilMask(states_[D3DRS_STENCILWRITEMASK] & 0xFF);
}

void Device::applyColorMask() {
    // Each D3DCOLORWRITEENABLE bit opens one channel; 0xF opens all four.
    DWORD mask = states_[D3DRS_COLORWRITEENABLE];
    glColorMask((mask & D3DCOLORWRITEENABLE_RED) != 0, (mask & D3DCOLORWRITEENABLE_GREEN) != 0,
                (mask & D3DCOLORWRITEENABLE_BLUE) != 0, (mask & D3DCOLORWRITEENABLE_ALPHA) != 0);
}

// ---------------------------------------------------------------- Drawing

HRESULT Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                                UINT stride) {
    // Only stream 0 exists, as CreateVertexDeclaration allows no other.
    if (stream != 0) {
        return D3DERR_INVALIDCALL;
    }
    auto* vertices = static_cast<VertexBuffer*>(buffer);
    // A null buffer unbinds the stream; DrawIndexedPrimitive then refuses to draw.
    if (vertices) {
        vertices->AddRef();
    }
    if (stream_) {
        stream_->Release();
    }
    stream_ = vertices;
    streamOffset_ = offset;
    streamStride_ = stride;
    // The next draw rebinds the attribute pointers with the new buffer, offset and stride.
    layoutDirty_ = true;
    return D3D_OK;
}

HRESULT Device::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
    auto* next = static_cast<VertexDeclaration*>(declaration);
    // Setting the bound declaration again does nothing, not even a reference change.
    if (next == declaration_) {
        return D3D_OK;
    }
    if (next) {
        next->AddRef();
    }
    if (declaration_) {
        declaration_->Release();
    }
    declaration_ = next;
    layoutDirty_ = true;
    return D3D_OK;
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer9* indices) {
    auto* next = static_cast<IndexBuffer*>(indices);
    // Null is kept as it is; a draw then refuses with no index buffer.
    if (next) {
        next->AddRef();
    }
    if (indices_) {
        indices_->Release();
    }
    indices_ = next;
    layoutDirty_ = true;
    return D3D_OK;
}

void Device::useProgram(GLuint program) {
    context_->makeCurrent();
    // program_ records the last program used, so repeat calls skip glUseProgram; 0 means no effect
    // pass, and draws are skipped.
    if (program != program_) {
        glUseProgram(program);
        program_ = program;
    }
}

void Device::bindVertexLayout(int baseVertex) {
    // Attributes are rebound only after a stream, declaration or index change, or for a different
    // base vertex.
    if (!layoutDirty_ && baseVertex == boundBaseVertex_) {
        return;
    }
    layoutDirty_ = false;
    boundBaseVertex_ = baseVertex;
    // Where the draw has no base vertex of its own (OpenGL ES 3.0), the
    // attributes start that many vertices further on instead.
    const std::intptr_t start = static_cast<std::intptr_t>(baseVertex) * streamStride_;
    // The element buffer binding is stored in the vertex array object, so it is bound after that
    // object.
    glBindVertexArray(vertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, stream_->name());
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_->name());
    // One bit per attribute location filled by this declaration.
    unsigned enabled = 0;
    for (const D3DVERTEXELEMENT9& element : declaration_->elements()) {
        // Elements the programs have no location for are skipped.
        int location = attributeLocation(element.Usage, element.UsageIndex);
        if (location < 0) {
            continue;
        }
        GLint size = 4;
        GLenum type = GL_FLOAT;
        GLboolean normalized = GL_FALSE;
        switch (element.Type) {
        case D3DDECLTYPE_FLOAT1:
        case D3DDECLTYPE_FLOAT2:
        case D3DDECLTYPE_FLOAT3:
        case D3DDECLTYPE_FLOAT4:
            // FLOAT1 to FLOAT4 are consecutive, so FLOAT3 gives 3 - 0 + 1 = 3 components.
            size = element.Type - D3DDECLTYPE_FLOAT1 + 1;
            break;
        case D3DDECLTYPE_D3DCOLOR:
#ifdef __EMSCRIPTEN__
        {
            // WebGL reads vertex bytes only in memory order, which would
            // swap red and blue; no effect of the show uses such colours.
            static bool told = false;
            if (!told) {
                std::fprintf(stderr, "D3DCOLOR vertex colours are not available in WebGL 2: "
                                     "the element is left out\n");
                told = true;
            }
            // The element is left out, so its attribute stays disabled.
            continue;
        }
#else
            // Bytes B, G, R, A in memory; read as (r, g, b, a) in 0..1.
            size = GL_BGRA;
            // GL accepts GL_BGRA as a size only with unsigned bytes, normalized.
            type = GL_UNSIGNED_BYTE;
            normalized = GL_TRUE;
            break;
#endif
        // Four unsigned bytes, not normalized: 255 arrives as 255.0.
        case D3DDECLTYPE_UBYTE4:
            type = GL_UNSIGNED_BYTE;
            break;
        // Types not listed are left out, their attributes disabled.
        default:
            continue;
        }
        // Example: base vertex 10, stride 32, stream offset 0, element offset 12 gives byte 320 +
        // 12 = 332 in the stream buffer.
        glVertexAttribPointer(
            static_cast<GLuint>(location), size, type, normalized,
            static_cast<GLsizei>(streamStride_),
            reinterpret_cast<const void*>(
                start + static_cast<std::intptr_t>(streamOffset_ + element.Offset)));
        enabled |= 1u << location;
    }
    // Every location is set either way, so an attribute from an earlier declaration never stays
    // enabled.
    for (GLuint location = 0; location < attributeSlots().size(); ++location) {
        if (enabled & (1u << location)) {
            glEnableVertexAttribArray(location);
        } else {
            glDisableVertexAttribArray(location);
        }
    }
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int baseVertexIndex, UINT, UINT,
                                     UINT startIndex, UINT primitiveCount) {
    // Drawing needs a stream with a non-zero stride, an index buffer and a declaration.
    if (!stream_ || !indices_ || !declaration_ || streamStride_ == 0) {
        return D3DERR_INVALIDCALL;
    }
    GLenum mode;
    std::uint64_t indices = primitiveCount; // counted wide: no count wraps around
    switch (type) {
    case D3DPT_TRIANGLELIST:
        mode = GL_TRIANGLES;
        // Each triangle in a list takes three indices: 100 triangles read 300.
        indices *= 3;
        break;
    case D3DPT_TRIANGLESTRIP:
        mode = GL_TRIANGLE_STRIP;
        // A strip of n triangles takes n + 2 indices.
        indices += 2;
        break;
    case D3DPT_LINELIST:
        mode = GL_LINES;
        indices *= 2;
        break;
    case D3DPT_POINTLIST:
        mode = GL_POINTS;
        break;
    default:
        // Line strips, triangle fans and any other types are refused.
        return D3DERR_INVALIDCALL;
    }
    // The indices read lie inside the index buffer.
    if (primitiveCount == 0 || (startIndex + indices) * sizeof(std::uint16_t) > indices_->size()) {
        // Example: 100 listed triangles from startIndex 6 read indices 6 to 305, so the buffer
        // must hold at least (6 + 300) x 2 = 612 bytes.
        return D3DERR_INVALIDCALL;
    }
    const auto count = static_cast<GLsizei>(indices);
    // The message is printed once per process; later draws without a program are skipped silently.
    if (program_ == 0) {
        // There is no fixed-function pipeline here: drawing needs an effect pass.
        static bool told = false;
        if (!told) {
            std::fprintf(stderr, "draw call outside an effect pass: nothing drawn\n");
            told = true;
        }
        // The caller still sees success though nothing was drawn.
        return D3D_OK;
    }
    OperationInfo watched{};
    if (operationObserver) {
        // A draw reports the whole target area as its pixels, with the primitive count.
        watched = operationInfo(Operation::Draw, renderTarget_,
                                std::uint64_t{renderTarget_->width()} * renderTarget_->height(),
                                primitiveCount);
        operationObserver->before(watched);
    }
    // bindTarget also makes the context current and sets the viewport before any GL draw state is
    // touched.
    bindTarget();
    // A draw that can write stencil (test on, non-zero write mask, some operation other than KEEP)
    // ends the surface's known uniform stencil, so Clear stops adding stencil to depth clears.
    if (depthStencil_ && depthStencil_->hasStencil() && states_[D3DRS_STENCILENABLE] &&
        (states_[D3DRS_STENCILWRITEMASK] & 0xFF) != 0 &&
        !(states_[D3DRS_STENCILFAIL] == D3DSTENCILOP_KEEP &&
          states_[D3DRS_STENCILZFAIL] == D3DSTENCILOP_KEEP &&
          states_[D3DRS_STENCILPASS] == D3DSTENCILOP_KEEP)) {
        depthStencil_->setStencilMixed();
    }
#ifdef __EMSCRIPTEN__
    // Without a base-vertex draw the base vertex shifts the attribute pointers, rebinding them
    // whenever it changes.
    bindVertexLayout(baseVertexIndex);
    glDrawElements(mode, count, GL_UNSIGNED_SHORT,
                   reinterpret_cast<const void*>(static_cast<std::uintptr_t>(startIndex) *
                                                 sizeof(std::uint16_t)));
#else
    // Attribute offsets stay at base vertex 0, so draws that differ only in base vertex keep the
    // same bindings.
    bindVertexLayout(0);
    // The index offset is in bytes, two per index: startIndex 6 starts at byte 12.
    glDrawElementsBaseVertex(mode, count, GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(static_cast<std::uintptr_t>(startIndex) *
                                                           sizeof(std::uint16_t)),
                             baseVertexIndex);
#endif
    if (operationObserver) {
        operationObserver->after(watched);
    }
    return D3D_OK;
}

// ---------------------------------------------------------------- Frame

HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                      DWORD stencil) {
    // A rectangle list comes with its count, no list with a count of 0: a
    // list with a count of 0 clears nothing in Direct3D 9, it is refused.
    if ((count == 0) != (rects == nullptr) ||
        !(flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) ||
        !(z >= 0.0f && z <= 1.0f)) {
        // NaN depths fail the range test and are refused too.
        return D3DERR_INVALIDCALL;
    }
    // Depth or stencil clears need a depth surface.
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depthStencil_) {
        return D3DERR_INVALIDCALL;
    }
    // Stencil clears need a surface with stencil, so D24X8 is refused.
    if ((flags & D3DCLEAR_STENCIL) && !depthStencil_->hasStencil()) {
        return D3DERR_INVALIDCALL;
    }
    OperationInfo watched{};
    if (operationObserver) {
        // The report counts the pixels the rectangles cover on the colour target, overlaps twice.
        watched = operationInfo(Operation::Clear, renderTarget_,
                                clearedPixels(count, rects, renderTarget_), 0);
        operationObserver->before(watched);
    }
    // The target must be bound before the clear, which writes the current framebuffer.
    bindTarget();
    // A clear without rectangles covers the framebuffer, all of the depth
    // surface when the colour target is at least as large.
    const bool wholeDepth = !rects && depthStencil_ &&
                            renderTarget_->width() >= depthStencil_->width() &&
                            renderTarget_->height() >= depthStencil_->height();
    // A whole depth clear over a stencil known to hold one value also clears stencil to that same
    // value; the stencil contents stay as they were.
    if ((flags & D3DCLEAR_ZBUFFER) && !(flags & D3DCLEAR_STENCIL) && wholeDepth &&
        depthStencil_->hasStencil() && depthStencil_->stencilUniform()) {
        flags |= D3DCLEAR_STENCIL;
        stencil = depthStencil_->stencilValue();
    }
    // A whole stencil clear records its value as uniform; a rectangle clear, or one on a depth
    // surface larger than the target, marks the stencil mixed.
    if (flags & D3DCLEAR_STENCIL) {
        if (wholeDepth) {
            // Example: stencil 0x1A3 is recorded and cleared as 0xA3.
            depthStencil_->setStencilUniform(static_cast<std::uint8_t>(stencil & 0xFF));
        } else {
            depthStencil_->setStencilMixed();
        }
    }
    // GL's clear obeys the colour, depth and stencil write masks, so each mask is opened for the
    // clear and restored below.
    GLbitfield mask = 0;
    // Clear ignores the write masks of the render states.
    if (flags & D3DCLEAR_TARGET) {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // D3DCOLOR is ARGB: 0x80FF0000 gives red 1.0, green 0, blue 0, alpha 128/255 = 0.502.
        glClearColor(((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f,
                     (color & 0xFF) / 255.0f, ((color >> 24) & 0xFF) / 255.0f);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_ZBUFFER) {
        glDepthMask(GL_TRUE);
        glClearDepthf(z);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_STENCIL) {
        glStencilMask(0xFF);
        glClearStencil(static_cast<GLint>(stencil & 0xFF));
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    if (rects) {
        // The scissor limits each clear to one rectangle.
        glEnable(GL_SCISSOR_TEST);
        for (DWORD i = 0; i < count; ++i) {
            const D3DRECT& r = rects[i];
            // Rectangles are cut to the colour target: x1 = -10, x2 = 50 clears columns 0 to 49.
            LONG x1 = std::max<LONG>(r.x1, 0), y1 = std::max<LONG>(r.y1, 0);
            LONG x2 = std::min<LONG>(r.x2, static_cast<LONG>(renderTarget_->width()));
            LONG y2 = std::min<LONG>(r.y2, static_cast<LONG>(renderTarget_->height()));
            // Rectangles that are empty after the cut are skipped.
            if (x2 <= x1 || y2 <= y1) {
                continue;
            }
            // The first row is the top: Direct3D's rectangle rows as they are.
            glScissor(x1, y1, x2 - x1, y2 - y1);
            glClear(mask);
        }
        // Scissoring is turned off again so later draws and blits are not cut.
        glDisable(GL_SCISSOR_TEST);
    } else {
        // With no rectangles the whole framebuffer is cleared, bounded by neither viewport nor
        // scissor.
        glClear(mask);
    }
    // The masks opened for the clear return to the values the render states hold.
    applyColorMask();
    applyDepth();
    applyStencil();
    if (operationObserver) {
        operationObserver->after(watched);
    }
    return D3D_OK;
}

void Device::usePass(const char* effect, int pass) {
    // Stored only for operationInfo, which adds them to every report until the next call.
    passEffect_ = effect;
    passIndex_ = pass;
}

OperationInfo Device::operationInfo(Operation operation, const Surface* target,
                                    std::uint64_t pixels, unsigned primitives) const {
    // Each report names the current pass and the target's width, height and samples beside the
    // counts given.
    return {operation,        passEffect_,       passIndex_, target->width(),
            target->height(), target->samples(), pixels,     primitives};
}

HRESULT Device::BeginScene() {
    // Scenes do not nest; only Reset checks inScene_, draws and clears do not.
    if (inScene_) {
        return D3DERR_INVALIDCALL;
    }
    inScene_ = true;
    return D3D_OK;
}

HRESULT Device::EndScene() {
    if (!inScene_) {
        return D3DERR_INVALIDCALL;
    }
    inScene_ = false;
    return D3D_OK;
}

HRESULT Device::Present(const RECT*, const RECT*, HWND, const RGNDATA*) {
    // The source rectangle, destination rectangle, window and dirty region arguments are all
    // ignored.
    context_->makeCurrent();
    GLint width = static_cast<GLint>(backBuffer_->width());
    GLint height = static_cast<GLint>(backBuffer_->height());
    Surface* source = backBuffer_;
    // Only a multisampled back buffer needs the resolve; otherwise the back buffer is read
    // directly.
    if (backBuffer_->samples() != 0) {
        // A multisampled picture is resolved before the flipping copy.
        if (!presentResolve_) {
            // The resolve surface is made once and kept until Reset or the device's destruction.
            presentResolve_ =
                new Surface(context_, Surface::Kind::Color, backBuffer_->width(),
                            backBuffer_->height(), backBuffer_->format(), 0, D3DUSAGE_RENDERTARGET);
        }
        // A same-size blit from the multisampled back buffer resolves its samples.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, context_->framebuffer(backBuffer_, nullptr));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, context_->framebuffer(presentResolve_, nullptr));
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        source = presentResolve_;
    }
    // A back buffer smaller than the window is stretched over all of it.
    GLint windowWidth = width, windowHeight = height;
    // The window's drawable size decides the destination; the back buffer's size stays as a
    // fallback.
    window_system::drawableSize(context_->window, &windowWidth, &windowHeight);
    // A zero or negative size, such as a minimised window, falls back to the back buffer's size.
    if (windowWidth <= 0 || windowHeight <= 0) {
        windowWidth = width;
        windowHeight = height;
    }
    // Example: a 640 x 480 back buffer in a 1280 x 960 window is stretched with linear filtering;
    // at equal sizes pixels are copied as they are.
    bool sameSize = windowWidth == width && windowHeight == height;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, context_->framebuffer(source, nullptr));
    // Framebuffer 0 is the window.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    // The back buffer's first row is the top of the picture, as in
    // Direct3D; the window's first row is its bottom.
    glBlitFramebuffer(0, 0, width, height, 0, windowHeight, windowWidth, 0, GL_COLOR_BUFFER_BIT,
                      sameSize ? GL_NEAREST : GL_LINEAR);
    // Later draws and clears bind their own framebuffers again through bindTarget.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The hook runs after the copy and before the swap, on the frame about to be shown.
    if (presentHook) {
        presentHook(windowWidth, windowHeight);
    }
    // The back buffer keeps its contents after the swap; only the window's buffers are swapped.
    window_system::swap(context_->window);
    return D3D_OK;
}

} // namespace d3d9::gl
