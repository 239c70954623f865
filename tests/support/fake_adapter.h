// A display adapter with chosen modes, desktop and multisample support, for
// testing what is decided from the adapter without any screen.
#pragma once

#include "d3d9_api.h"

#include <functional>
#include <optional>
#include <vector>

class FakeAdapter final : public IDirect3D9 {
  public:
    std::vector<D3DDISPLAYMODE> modes;
    D3DDISPLAYMODE desktop{1024, 768, 60, D3DFMT_X8R8G8B8};
    std::vector<int> supportedSamples{0, 2, 4};
    DWORD devCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    // Makes the device CreateDevice hands out (e.g. a recording device); when
    // unset, or when it gives null, CreateDevice fails.
    std::function<IDirect3DDevice9*(const D3DPRESENT_PARAMETERS&)> makeDevice;
    // What CreateDevice was last asked for.
    std::optional<DWORD> behaviour;
    std::optional<D3DPRESENT_PARAMETERS> presented;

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
    HRESULT CreateDevice(UINT, D3DDEVTYPE, HWND, DWORD flags, D3DPRESENT_PARAMETERS* parameters,
                         IDirect3DDevice9** device) override {
        behaviour = flags;
        presented = *parameters;
        IDirect3DDevice9* made = makeDevice ? makeDevice(*parameters) : nullptr;
        if (!made) {
            return D3DERR_NOTAVAILABLE;
        }
        *device = made;
        return D3D_OK;
    }
};

inline D3DDISPLAYMODE mode(UINT width, UINT height, UINT hz = 60) {
    return D3DDISPLAYMODE{width, height, hz, D3DFMT_X8R8G8B8};
}
