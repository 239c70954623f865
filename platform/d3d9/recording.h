// The recording implementation of the Direct3D 9 device and the D3DX effects,
// for tests of the drawing code. It draws nothing: every call on the adapter,
// the device, its resources and the effects is appended to a log as one
// readable line, calls can be made to fail on request, and the device state
// (render states, targets, bound buffers, effect parameters) can be read back.
//
//   d3d9::recording::Recorder recorder;
//   IDirect3DDevice9* device = d3d9::recording::createDevice(recorder, 1024, 576);
//   ... code under test ...
//   EXPECT_THAT(recorder.calls, ElementsAre("SetRenderState(D3DRS_ZENABLE, 1)", ...));
//
// Log lines look like the call in source: `Name(arg, arg)` for adapter and
// device calls, `object.Name(arg)` for calls on resources, effects and D3DX
// buffers. Objects appear by name; enumerations by their Direct3D names; flag
// sets as names joined by '|'; colours as 0xaarrggbb; masks as hex; floats in
// their shortest exact form; out-parameters and `shared` handles are left
// out. A call that fails, by request or because Direct3D would refuse it,
// ends in ` -> FAILED 0x........`; an effect parameter the effect does not
// declare ends in ` -> unknown`. AddRef and Release made by the program are
// logged too (`texture1.Release()`). Render states an effect sets (at
// BeginPass, and when End restores them) appear as
// `<effect>:SetRenderState(...)`.
//
// Effects read their .fx file with the same reader as the OpenGL ones: the
// parameters (with defaults), techniques, passes and render-state
// assignments count; the GLSL is not compiled. A missing or unreadable file
// fails with D3DXERR_INVALIDDATA and the reader's message in the error buffer.
#pragma once

#include "d3d9_api.h"
#include "d3dx_effect.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace d3d9::recording {

struct State;
class Recorder;

// An adapter reporting `recorder.adapter`; CreateDevice makes a recording
// device with a back buffer of the requested size. Install it for code that
// calls Direct3DCreate9 with
//   d3d9::setFactory([&] { return d3d9::recording::createDirect3D(recorder); });
IDirect3D9* createDirect3D(Recorder& recorder);
// A recording device with a width x height back buffer and no depth surface.
IDirect3DDevice9* createDevice(Recorder& recorder, UINT width, UINT height);

// What the recording adapter reports; tests change it before asking.
struct Adapter {
    std::vector<D3DDISPLAYMODE> modes{{640, 480, 60, D3DFMT_X8R8G8B8},
                                      {800, 600, 60, D3DFMT_X8R8G8B8},
                                      {1024, 768, 60, D3DFMT_X8R8G8B8},
                                      {1280, 720, 60, D3DFMT_X8R8G8B8},
                                      {1920, 1080, 60, D3DFMT_X8R8G8B8}};
    D3DDISPLAYMODE desktop{1920, 1080, 60, D3DFMT_X8R8G8B8};
    // Multisample types (sample counts) accepted for every format; creating a
    // surface with another type fails as Direct3D would.
    std::vector<int> supportedSamples{0, 2, 4};
    DWORD devCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
};

struct StreamSource {
    IDirect3DVertexBuffer9* buffer = nullptr;
    UINT offset = 0;
    UINT stride = 0;
};

struct Viewport {
    DWORD x = 0, y = 0, width = 0, height = 0;
    float minZ = 0.0f, maxZ = 1.0f;
};

class Recorder {
    // Shared with every object made through this recorder, so that objects a
    // test leaks may outlive it safely.
    std::shared_ptr<State> state_;

  public:
    Recorder();
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Every call, in order. Tests may clear it between phases.
    std::vector<std::string>& calls;
    // Called with each line as it is logged (before the call takes effect),
    // e.g. to look at the state at every draw.
    std::function<void(const std::string& line)>& onCall;
    Adapter& adapter;

    // The logged lines whose call name (the part before '(' and after the
    // object's name) is one of `names`.
    std::vector<std::string> only(std::initializer_list<std::string_view> names) const;

    // Makes the `occurrence`-th call named `call` from now on fail with
    // `result` (occurrence 0: every such call from now on). `call` is a bare
    // name ("CreateTexture", "Lock", "BeginPass", "D3DXCreateEffectFromFileA")
    // or one qualified by the object's name ("vb1.Lock", "texture.BeginPass").
    // A failed call is logged and has no effect; calls that return no HRESULT
    // return 0 or null instead (GetCurrentTechnique, GetAdapterModeCount).
    void failCall(std::string call, HRESULT result = E_FAIL, int occurrence = 1);
    void clearFailures();

    // Objects are named "texture1", "surface2", "vb1", "ib1", "decl1",
    // "errors1" in order of creation per kind; the adapter is "direct3d", the
    // device "device" and its back buffer "backBuffer"; a texture's level n is
    // "<texture>.level<n>"; an effect is named after its file's stem and a
    // texture loaded from a file after the file's name ("logo.png").
    void setName(const IUnknown* object, std::string name);
    std::string nameOf(const IUnknown* object) const; // "?" for unknown objects
    // The object's reference count; 0 once it is destroyed or if unknown.
    ULONG references(const IUnknown* object) const;
    // Names of the objects still referenced, in order of creation.
    std::vector<std::string> liveObjects() const;

    // State of the most recently created device still alive (Direct3D's
    // defaults when there is none).
    DWORD renderState(D3DRENDERSTATETYPE state) const;
    IDirect3DSurface9* renderTarget() const;
    IDirect3DSurface9* depthStencilSurface() const;
    IDirect3DSurface9* backBuffer() const;
    StreamSource streamSource(UINT stream = 0) const;
    IDirect3DVertexDeclaration9* vertexDeclaration() const;
    IDirect3DIndexBuffer9* indices() const;
    Viewport viewport() const;
    bool inScene() const;
    // What CreateDevice was last given.
    std::optional<D3DPRESENT_PARAMETERS> presentParameters() const;

    // Contents of a vertex or index buffer, or of a texture level, as last
    // written through Lock. A discarding lock refills the whole buffer with
    // 0xcd first, so bytes the caller did not rewrite show up.
    std::vector<std::uint8_t> bufferBytes(const IUnknown* buffer) const;
    std::vector<std::uint8_t> textureBytes(const IUnknown* texture, UINT level = 0) const;
    std::vector<D3DVERTEXELEMENT9> declarationElements(const IUnknown* declaration) const;

    // Effects, by object name (the first live effect of that name).
    ID3DXEffect* effect(std::string_view name) const;
    // Current value of a declared parameter (its default until set); empty
    // for a name the effect does not declare.
    std::vector<float> effectFloats(std::string_view effect, std::string_view parameter) const;
    // The first value of effectFloats, NaN when there is none.
    float effectFloat(std::string_view effect, std::string_view parameter) const;
    IDirect3DBaseTexture9* effectTexture(std::string_view effect, std::string_view parameter) const;
    // The pass begun on the effect, -1 outside BeginPass/EndPass.
    int effectPass(std::string_view effect) const;

  private:
    friend IDirect3D9* createDirect3D(Recorder& recorder);
    friend IDirect3DDevice9* createDevice(Recorder& recorder, UINT width, UINT height);
};

} // namespace d3d9::recording
