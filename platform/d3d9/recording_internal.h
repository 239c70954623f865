// Inside of the recording implementation: the state shared by a recorder and
// its objects, the base of every recording object, and the text forms of
// Direct3D values used in the log.
#pragma once

#include "recording.h"

#include <concepts>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace d3d9::recording {

// D3DERR_NOTFOUND, which the show never names.
constexpr HRESULT kNotFound = static_cast<HRESULT>(0x88760866u);

class Object;
class Device;

struct State {
    std::vector<std::string> calls;
    std::function<void(const std::string&)> onCall;
    Adapter adapter;

    struct Failure {
        std::string call;
        HRESULT result;
        int remaining; // 0: every call
    };
    std::vector<Failure> failures;

    std::map<const IUnknown*, Object*> objects;
    std::map<std::string, int, std::less<>> createdPerKind;
    std::uint64_t created = 0;
    Device* device = nullptr; // the newest live device
    std::optional<D3DPRESENT_PARAMETERS> presentParameters;

    void log(std::string line);
    // Logs `[object.]call(args)`. The result is `natural` (what Direct3D
    // would answer) unless a failure was requested for this call; a failed
    // result is appended to the line.
    // `note` is appended to a line that did not fail.
    HRESULT record(const Object* object, std::string_view call,
                   const std::vector<std::string>& args, HRESULT natural = D3D_OK,
                   std::string_view note = {});
    std::optional<HRESULT> takeFailure(std::string_view objectName, std::string_view call);

    Object* find(const IUnknown* object) const;
    template <class T> T* find(const IUnknown* object) const {
        return dynamic_cast<T*>(find(object));
    }
    std::string name(const IUnknown* object) const; // "null" or "?" when not ours
};

// What every recording object has besides its interface: a name, a reference
// count and a place in the recorder's registry. An empty name gives the kind's
// next default name ("texture3"), except for kind "level" (texture levels),
// whose names follow their texture's.
class Object {
  public:
    Object(std::shared_ptr<State> state, const IUnknown* self, std::string_view kind,
           std::string name = {});
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Reference counting without logging, for the references the
    // implementation itself holds (bindings, GetRenderTarget results).
    virtual ULONG addRef() { return ++references_; }
    virtual ULONG release();
    ULONG references() const { return references_; }

    virtual std::string name() const;
    void rename(std::string name) { name_ = std::move(name); }
    const std::string& kind() const { return kind_; }
    std::uint64_t serial() const { return serial_; }
    // The adapter's and the device's calls are logged without the name.
    bool namedInLog() const { return kind_ != "direct3d" && kind_ != "device"; }
    State& state() const { return *state_; }
    const std::shared_ptr<State>& sharedState() const { return state_; }
    const IUnknown* self() const { return self_; }

  protected:
    std::shared_ptr<State> state_;
    const IUnknown* self_;
    ULONG references_ = 1;

  private:
    std::string kind_;
    std::string name_;
    std::uint64_t serial_;
};

// Binds an interface to Object; AddRef and Release called by the program are
// logged.
template <class Interface> class Resource : public Interface, public Object {
  public:
    Resource(std::shared_ptr<State> state, std::string_view kind, std::string name = {})
        : Object(std::move(state), static_cast<const IUnknown*>(this), kind, std::move(name)) {}

    ULONG AddRef() override {
        state_->log(name() + ".AddRef()");
        return addRef();
    }
    ULONG Release() override {
        state_->log(name() + ".Release()");
        return release();
    }
};

class Texture;

class Surface final : public Resource<IDirect3DSurface9> {
  public:
    enum class Role { BackBuffer, RenderTarget, DepthStencil, Level };

    Surface(std::shared_ptr<State> state, Role role, const D3DSURFACE_DESC& desc,
            std::string name = {}, Texture* texture = nullptr, UINT level = 0);

    HRESULT GetDesc(D3DSURFACE_DESC* description) override;

    // A texture level lives as long as its texture: its references keep the
    // texture alive instead of the surface.
    ULONG addRef() override;
    ULONG release() override;
    std::string name() const override;

    Role role() const { return role_; }
    const D3DSURFACE_DESC& desc() const { return desc_; }
    bool isColorTarget() const;

  private:
    Role role_;
    D3DSURFACE_DESC desc_;
    Texture* texture_;
    UINT level_;
};

class Texture final : public Resource<IDirect3DTexture9> {
  public:
    Texture(std::shared_ptr<State> state, UINT width, UINT height, UINT levels, DWORD usage,
            D3DFORMAT format, D3DPOOL pool, std::string name = {});
    ~Texture() override;

    DWORD GetLevelCount() override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* description) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;

    const std::vector<std::uint8_t>& bytes(UINT level) const { return bytes_[level]; }
    UINT levelCount() const { return static_cast<UINT>(levels_.size()); }
    DWORD usage() const { return usage_; }

  private:
    DWORD usage_;
    std::vector<std::unique_ptr<Surface>> levels_;
    std::vector<std::vector<std::uint8_t>> bytes_;
    std::vector<bool> locked_;
};

// Vertex and index buffers: a block of bytes.
template <class Interface> class Buffer final : public Resource<Interface> {
  public:
    Buffer(std::shared_ptr<State> state, std::string_view kind, UINT length)
        : Resource<Interface>(std::move(state), kind), bytes_(length) {}

    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
    bool locked_ = false;
};
using VertexBuffer = Buffer<IDirect3DVertexBuffer9>;
using IndexBuffer = Buffer<IDirect3DIndexBuffer9>;

class Declaration final : public Resource<IDirect3DVertexDeclaration9> {
  public:
    Declaration(std::shared_ptr<State> state, std::vector<D3DVERTEXELEMENT9> elements)
        : Resource(std::move(state), "decl"), elements(std::move(elements)) {}
    const std::vector<D3DVERTEXELEMENT9> elements;
};

class Device final : public Resource<IDirect3DDevice9>, public d3dx::DeviceBackend {
  public:
    Device(std::shared_ptr<State> state, const D3DPRESENT_PARAMETERS& parameters);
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

    HRESULT createEffectFromFile(LPCSTR file, DWORD flags, ID3DXEffect** effect,
                                 ID3DXBuffer** errors) override;
    HRESULT createTextureFromFile(LPCSTR file, IDirect3DTexture9** texture) override;

    // Sets a render state on behalf of an effect, logged as
    // `<effect>:SetRenderState(...)`.
    void setRenderStateFrom(const std::string& effect, D3DRENDERSTATETYPE state, DWORD value);
    DWORD renderState(D3DRENDERSTATETYPE state) const;

    Surface* backBuffer() const { return backBuffer_; }
    Surface* renderTarget() const { return renderTarget_; }
    Surface* depthStencil() const { return depthStencil_; }
    StreamSource streamSource(UINT stream) const;
    Declaration* declaration() const { return declaration_; }
    IndexBuffer* indices() const { return indices_; }
    const Viewport& viewport() const { return viewport_; }
    bool inScene() const { return inScene_; }

  private:
    bool supportsSamples(D3DMULTISAMPLE_TYPE type) const;
    // The back buffer, automatic depth surface, render states and viewport
    // of a new device with these parameters.
    void start(const D3DPRESENT_PARAMETERS& parameters);

    std::map<DWORD, DWORD> renderStates_;
    Surface* backBuffer_ = nullptr;
    Surface* renderTarget_ = nullptr;
    Surface* depthStencil_ = nullptr;
    struct Stream {
        VertexBuffer* buffer = nullptr;
        UINT offset = 0;
        UINT stride = 0;
    };
    std::map<UINT, Stream> streams_;
    Declaration* declaration_ = nullptr;
    IndexBuffer* indices_ = nullptr;
    Viewport viewport_;
    bool inScene_ = false;
};

// Direct3D 9's initial render states for a device with or without an
// automatic depth buffer.
std::map<DWORD, DWORD> defaultRenderStates(bool autoDepth);

// The recording effect (platform/d3dx/recording_effect.cpp).
HRESULT createRecordingEffect(const std::shared_ptr<State>& state, LPCSTR file, DWORD flags,
                              ID3DXEffect** effect, ID3DXBuffer** errors);
// What the recorder reads from an effect.
struct EffectView {
    std::vector<float> floats;
    IDirect3DBaseTexture9* texture = nullptr;
    bool declared = false;
};
EffectView effectParameter(const Object* effect, std::string_view parameter);
int effectPass(const Object* effect);

// Text forms for the log.
namespace text {
template <std::integral T> std::string number(T value) {
    return std::to_string(value);
}
std::string number(float value); // shortest form that reads back exactly
std::string hex(DWORD value);    // 0x1f
std::string result(HRESULT value);
std::string color(D3DCOLOR value); // 0xaarrggbb
std::string boolean(BOOL value);
std::string floats(const float* values, UINT count); // {1, 0.5}
std::string rect(const RECT* rect);
std::string rects(DWORD count, const D3DRECT* rects);
std::string window(HWND window);
std::string pointer(const void* pointer); // "null" or "ptr"

std::string name(D3DFORMAT format);
std::string name(D3DPOOL pool);
std::string name(D3DPRIMITIVETYPE type);
std::string name(D3DTEXTUREFILTERTYPE filter);
std::string name(D3DRENDERSTATETYPE state);
std::string name(D3DMULTISAMPLE_TYPE type);
std::string name(D3DDEVTYPE type);
std::string renderStateValue(D3DRENDERSTATETYPE state, DWORD value);

std::string usage(DWORD flags);
std::string lock(DWORD flags);
std::string clear(DWORD flags);
std::string fvf(DWORD flags);
std::string behavior(DWORD flags);
std::string effectFlags(DWORD flags);
std::string elements(const std::vector<D3DVERTEXELEMENT9>& elements);
std::string presentParameters(const D3DPRESENT_PARAMETERS* parameters);
} // namespace text

} // namespace d3d9::recording
