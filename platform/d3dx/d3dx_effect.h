// The D3DX effect and texture-loading calls the show makes. Effects are read
// from our own .fx source format (see docs/effect-format.md) with shader code
// in GLSL. Which implementation serves a call is decided by the device it is
// made on: every device implementation also implements d3dx::DeviceBackend.
#pragma once

#include "d3d9_api.h"

struct D3DXMATRIX;

using D3DXHANDLE = const char*;

constexpr DWORD D3DXSHADER_DEBUG = 0x1;

// Begin flag: leave the device states the passes set as they are at End.
constexpr DWORD D3DXFX_DONOTSAVESTATE = 0x1;

struct D3DXMACRO {
    LPCSTR Name;
    LPCSTR Definition;
};
struct ID3DXInclude;
struct ID3DXEffectPool;

struct ID3DXBuffer : IUnknown {
    virtual void* GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;
};

struct ID3DXEffect : IUnknown {
    // Parameters are addressed by name; a name the effect does not declare
    // is ignored (the call still succeeds, as the show ignores the result).
    virtual HRESULT SetFloat(D3DXHANDLE parameter, float value) = 0;
    virtual HRESULT SetFloatArray(D3DXHANDLE parameter, const float* values, UINT count) = 0;
    virtual HRESULT SetMatrix(D3DXHANDLE parameter, const D3DXMATRIX* matrix) = 0;
    virtual HRESULT SetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9* texture) = 0;

    virtual D3DXHANDLE GetCurrentTechnique() = 0;
    virtual HRESULT SetTechnique(D3DXHANDLE technique) = 0;
    // With flags 0, the device states the technique's passes assign are
    // saved here and restored by End.
    virtual HRESULT Begin(UINT* passes, DWORD flags) = 0;
    virtual HRESULT BeginPass(UINT pass) = 0;
    // Values set inside a pass reach the draw calls after CommitChanges.
    virtual HRESULT CommitChanges() = 0;
    virtual HRESULT EndPass() = 0;
    virtual HRESULT End() = 0;
};

HRESULT D3DXCreateEffectFromFileA(IDirect3DDevice9* device, LPCSTR file, const D3DXMACRO* defines,
                                  ID3DXInclude* include, DWORD flags, ID3DXEffectPool* pool,
                                  ID3DXEffect** effect, ID3DXBuffer** errors);

// Loads a PNG file into a 2D texture with a full mip chain.
HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice9* device, LPCSTR file,
                                   IDirect3DTexture9** texture);

namespace d3dx {

// What each device implementation provides for the D3DX calls above.
struct DeviceBackend {
    virtual HRESULT createEffectFromFile(LPCSTR file, DWORD flags, ID3DXEffect** effect,
                                         ID3DXBuffer** errors) = 0;
    virtual HRESULT createTextureFromFile(LPCSTR file, IDirect3DTexture9** texture) = 0;

  protected:
    ~DeviceBackend() = default;
};

// A buffer holding `size` bytes copied from `data` (error texts are passed
// with their terminating NUL, as D3DX does).
ID3DXBuffer* createBuffer(const void* data, DWORD size);

} // namespace d3dx
