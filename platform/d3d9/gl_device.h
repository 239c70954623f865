// The Direct3D 9 objects of the OpenGL implementation and the device that
// makes them. Internal to the platform layer (the D3DX effects and texture
// loader over OpenGL use it too).
#pragma once

#include "d3dx_effect.h"
#include "gl_context.h"
#include "operation_observer.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

namespace fx {
struct Effect;
struct Program;
} // namespace fx

namespace d3d9::gl {

class Texture;

// GL formats of a Direct3D colour format. X8R8G8B8 has no alpha channel in
// GL either, so blending reads its destination alpha as 1 and sampling it
// gives alpha 1, as Direct3D does.
GLenum internalFormat(D3DFORMAT format);

// Direct3D keeps colour pixels as bytes B, G, R, A (or X). Desktop GL reads
// and writes that order directly. OpenGL ES has no BGRA order and wants
// three-byte pixels for GL_RGB8, so the browser build converts on the way in
// and out.
#ifdef __EMSCRIPTEN__
// The client format and the converted bytes of `count` B, G, R, A pixels for
// a texture of this GL format.
GLenum uploadFormat(GLenum internalFormat);
std::vector<std::uint8_t> toUploadOrder(const std::uint8_t* bgra, std::size_t count,
                                        GLenum internalFormat);
// Turns R, G, B, A pixels read back into B, G, R, A in place.
void swapRedAndBlue(std::uint8_t* pixels, std::size_t count);
#else
inline GLenum uploadFormat(GLenum) {
    return GL_BGRA;
}
#endif

// The sample counts the driver gives a multisampled renderbuffer of this GL
// format, exactly as it reports them (largest first); single-sampled storage
// is always possible and not listed. Needs a current context.
std::vector<int> renderbufferSampleCounts(GLenum internalFormat);

// A colour or depth-stencil surface: a renderbuffer of its own, or one
// level of a texture. A texture's level shares the texture's reference
// count, as in Direct3D, so holding the level keeps the texture alive.
class Surface final : public IDirect3DSurface9 {
  public:
    enum class Kind { Color, DepthStencil };

    Surface(ContextPtr context, Kind kind, UINT width, UINT height, D3DFORMAT format, UINT samples,
            DWORD usage);
    Surface(Texture* container, UINT level, UINT width, UINT height);
    ~Surface() override;

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDesc(D3DSURFACE_DESC* description) override;

    Kind kind() const { return kind_; }
    UINT width() const { return width_; }
    UINT height() const { return height_; }
    D3DFORMAT format() const { return format_; }
    UINT samples() const { return samples_; }
    DWORD usage() const { return usage_; }
    bool hasStencil() const { return format_ == D3DFMT_D24S8; }
    // Whether every stencil value of the surface is known to be one value
    // (or none was ever given, contents being undefined until a clear or a
    // draw gives them). A clear of depth alone keeps the stencil; GL then
    // has to read every value back, where clearing both to what the stencil
    // holds anyway is the rasteriser's fast path and gives the same values.
    bool stencilUniform() const { return stencilUniform_; }
    std::uint8_t stencilValue() const { return stencilValue_; }
    void setStencilUniform(std::uint8_t value) {
        stencilUniform_ = true;
        stencilValue_ = value;
    }
    void setStencilMixed() { stencilUniform_ = false; }
    Texture* container() const { return container_; }
    // The surface's own renderbuffer; 0 for a texture level.
    GLuint renderbuffer() const { return renderbuffer_; }
    // Attaches the surface to the bound draw framebuffer.
    void attach(GLenum target, GLenum attachment) const;
    // A single-sampled copy of a colour surface (multisampled ones resolved).
    Surface* resolveCopy();
    // Makes the surface the framebuffer glReadPixels reads.
    void bindForReading();

  private:
    ContextPtr context_;
    Kind kind_;
    UINT width_, height_;
    D3DFORMAT format_;
    UINT samples_;
    DWORD usage_;
    GLuint renderbuffer_ = 0;
    bool stencilUniform_ = true;
    std::uint8_t stencilValue_ = 0;
    Texture* container_ = nullptr;
    UINT level_ = 0;
    std::atomic<ULONG> references_{1};
};

class Texture final : public RefCounted<IDirect3DTexture9> {
  public:
    Texture(ContextPtr context, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
            D3DPOOL pool);
    ~Texture() override;

    DWORD GetLevelCount() override { return levels_; }
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* description) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;

    GLuint name() const { return texture_; }
    UINT width() const { return width_; }
    UINT height() const { return height_; }
    DWORD usage() const { return usage_; }
    D3DFORMAT format() const { return format_; }
    const ContextPtr& context() const { return context_; }
    // Replaces level 0 with 32-bit BGRA pixels (top row first) and rebuilds
    // the other levels from it.
    void uploadWithMips(const std::uint8_t* bgra);

  private:
    UINT levelWidth(UINT level) const;
    UINT levelHeight(UINT level) const;

    ContextPtr context_;
    UINT width_, height_, levels_;
    DWORD usage_;
    D3DFORMAT format_;
    D3DPOOL pool_;
    GLuint texture_ = 0;
    std::vector<Surface*> surfaces_;
    // CPU copy of a locked level; uploaded on unlock.
    struct Lock {
        bool active = false;
        bool readOnly = false;
        RECT rect{};
        std::vector<std::uint8_t> pixels;
    };
    std::vector<Lock> locks_;
};

// Vertex and index buffers keep a CPU copy that Lock hands out; Unlock
// sends the locked range, and a discarding lock orphans the GL buffer so a
// per-frame rewrite never waits for the previous frame's draw.
class Buffer {
  public:
    // `indices`: an index buffer, which WebGL binds only as one.
    Buffer(ContextPtr context, UINT length, DWORD usage, bool indices);
    ~Buffer();
    HRESULT lock(UINT offset, UINT size, void** data, DWORD flags);
    HRESULT unlock();
    GLuint name() const { return buffer_; }
    std::size_t size() const { return data_.size(); }

  private:
    ContextPtr context_;
    std::vector<std::uint8_t> data_;
    GLuint buffer_ = 0;
    bool indices_ = false;
    bool locked_ = false;
    UINT lockOffset_ = 0, lockSize_ = 0;
    DWORD lockFlags_ = 0;
};

// Vertex and index buffers differ only in the interface they offer.
template <class Interface> class BufferObject final : public RefCounted<Interface> {
  public:
    BufferObject(ContextPtr context, UINT length, DWORD usage)
        : buffer_(context, length, usage, std::is_same_v<Interface, IDirect3DIndexBuffer9>) {}
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override {
        return buffer_.lock(offset, size, data, flags);
    }
    HRESULT Unlock() override { return buffer_.unlock(); }
    GLuint name() const { return buffer_.name(); }
    std::size_t size() const { return buffer_.size(); }

  private:
    Buffer buffer_;
};
using VertexBuffer = BufferObject<IDirect3DVertexBuffer9>;
using IndexBuffer = BufferObject<IDirect3DIndexBuffer9>;

// Vertex attribute locations by declaration usage, shared with the effect
// runtime, which binds the semantic names of vertex program inputs to them.
struct AttributeSlot {
    D3DDECLUSAGE usage;
    unsigned usageIndex;
    const char* name; // the vertex program input name, e.g. "TEXCOORD1"
};
// Location of (usage, usage index), or -1 when there is none.
int attributeLocation(unsigned usage, unsigned usageIndex);
const std::vector<AttributeSlot>& attributeSlots();

// The GLSL text an effect's program is compiled from: version line,
// parameter and sampler uniforms, shared code, the program, and around a
// vertex program the wrapper that turns Direct3D clip space into GL's. Plain
// text, no GL call, so it can be checked without a context.
std::string glslSource(const fx::Effect& effect, const fx::Program& program, bool clipControl);

class VertexDeclaration final : public RefCounted<IDirect3DVertexDeclaration9> {
  public:
    explicit VertexDeclaration(std::vector<D3DVERTEXELEMENT9> elements)
        : elements_(std::move(elements)) {}
    const std::vector<D3DVERTEXELEMENT9>& elements() const { return elements_; }

  private:
    std::vector<D3DVERTEXELEMENT9> elements_;
};

// Binding point of the uniform block that tells vertex programs the current
// target's size (for Direct3D 9's pixel centres).
constexpr GLuint targetBlockBinding = 0;
// The block's bytes: the half-pixel shift (vec4), then the target's pixel
// size (vec2, padded to a vec4 by std140).
constexpr GLsizeiptr targetBlockSize = 8 * sizeof(float);

class Device final : public RefCounted<IDirect3DDevice9>, public d3dx::DeviceBackend {
  public:
    Device(ContextPtr context, const D3DPRESENT_PARAMETERS& parameters);
    ~Device() override;

    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* shared) override;
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format,
                               D3DMULTISAMPLE_TYPE multiSample, DWORD multisampleQuality,
                               BOOL lockable, IDirect3DSurface9** surface, HANDLE* shared) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** buffer, HANDLE* shared) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** buffer, HANDLE* shared) override;
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                    IDirect3DVertexDeclaration9** declaration) override;
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override;
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override;
    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect,
                        IDirect3DSurface9* destination, const RECT* destRect,
                        D3DTEXTUREFILTERTYPE filter) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                            UINT stride) override;
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* indices) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int baseVertexIndex, UINT minVertexIndex,
                                 UINT numVertices, UINT startIndex, UINT primitiveCount) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                      D3DMULTISAMPLE_TYPE multiSample, DWORD multisampleQuality,
                                      BOOL discard, IDirect3DSurface9** surface,
                                      HANDLE* shared) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                  DWORD stencil) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                    const RGNDATA* dirtyRegion) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;

    // d3dx::DeviceBackend
    HRESULT createEffectFromFile(LPCSTR file, DWORD flags, ID3DXEffect** effect,
                                 ID3DXBuffer** errors) override;
    HRESULT createTextureFromFile(LPCSTR file, IDirect3DTexture9** texture) override;

    const ContextPtr& context() const { return context_; }
    // The program the effect runtime has made current; 0 outside a pass.
    void useProgram(GLuint program);
    // The effect pass in use, for an operation observer; null and -1 when
    // none. `effect` must live until the next call.
    void usePass(const char* effect, int pass);
    Surface* backBuffer() const { return backBuffer_; }

  private:
    // A side of 1 to the largest texture side.
    bool validSize(UINT width, UINT height) const;
    // NONE, or a sample count the driver gives the format exactly.
    bool validSamples(D3DFORMAT format, D3DMULTISAMPLE_TYPE type);
    // The back buffer and automatic depth surface the parameters ask for.
    void makeBackBuffer(const D3DPRESENT_PARAMETERS& parameters);
    // Direct3D 9's initial render states, applied to the context.
    void resetStates();
    void applyState(D3DRENDERSTATETYPE state);
    void applyBlendFunction();
    void applyStencil();
    void applyColorMask();
    void applyDepth();
    void bindTarget();
    void bindVertexLayout(int baseVertex);
    OperationInfo operationInfo(Operation operation, const Surface* target, std::uint64_t pixels,
                                unsigned primitives) const;

    ContextPtr context_;
    Surface* backBuffer_ = nullptr;
    Surface* renderTarget_ = nullptr;
    Surface* depthStencil_ = nullptr;
    bool targetDirty_ = true;
    bool inScene_ = false;
    bool autoDepth_ = false;
    std::map<GLenum, std::vector<int>> sampleCounts_;

    std::array<DWORD, 256> states_{};

    VertexBuffer* stream_ = nullptr;
    UINT streamOffset_ = 0;
    UINT streamStride_ = 0;
    VertexDeclaration* declaration_ = nullptr;
    IndexBuffer* indices_ = nullptr;
    bool layoutDirty_ = true;
    int boundBaseVertex_ = 0;
    GLuint vertexArray_ = 0;
    GLuint targetBlock_ = 0;
    GLuint program_ = 0;
    const char* passEffect_ = nullptr;
    int passIndex_ = -1;
    float pixelShift_ = 0.5f;
    Surface* presentResolve_ = nullptr;
    // The largest texture or surface side: what the adapter reports, or
    // less when the GL driver allows less.
    UINT maxTextureSize_ = maxTextureDimension;
};

} // namespace d3d9::gl
