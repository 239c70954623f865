// A display adapter with chosen modes, desktop and multisample support, for
// testing what is decided from the adapter without any screen.
#pragma once

#include "d3d9_api.h"

#include <vector>

class FakeAdapter final : public IDirect3D9 {
  public:
    std::vector<D3DDISPLAYMODE> modes;
    D3DDISPLAYMODE desktop{1024, 768, 60, D3DFMT_X8R8G8B8};
    std::vector<int> supportedSamples{0, 2, 4};
    DWORD devCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;

    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    UINT GetAdapterModeCount(UINT, D3DFORMAT format) override {
        return format == D3DFMT_X8R8G8B8 ? static_cast<UINT>(modes.size()) : 0;
    }
    HRESULT EnumAdapterModes(UINT, D3DFORMAT, UINT mode, D3DDISPLAYMODE* out) override {
        if (mode >= modes.size()) {
            return D3DERR_INVALIDCALL;
        }
        *out = modes[mode];
        return D3D_OK;
    }
    HRESULT GetAdapterDisplayMode(UINT, D3DDISPLAYMODE* out) override {
        *out = desktop;
        return D3D_OK;
    }
    HRESULT CheckDeviceMultiSampleType(UINT, D3DDEVTYPE, D3DFORMAT, BOOL, D3DMULTISAMPLE_TYPE type,
                                       DWORD*) override {
        for (int samples : supportedSamples) {
            if (static_cast<int>(type) == samples) {
                return D3D_OK;
            }
        }
        return D3DERR_NOTAVAILABLE;
    }
    HRESULT GetDeviceCaps(UINT, D3DDEVTYPE, D3DCAPS9* caps) override {
        *caps = D3DCAPS9{};
        caps->DevCaps = devCaps;
        return D3D_OK;
    }
    HRESULT CreateDevice(UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*,
                         IDirect3DDevice9**) override {
        return D3DERR_NOTAVAILABLE;
    }
};

inline D3DDISPLAYMODE mode(UINT width, UINT height, UINT hz = 60) {
    return D3DDISPLAYMODE{width, height, hz, D3DFMT_X8R8G8B8};
}
