// An OpenGL device on an off-screen window, presenting without waiting for
// the vertical blank, for benchmarks that measure drawing.
#pragma once

#include "d3d9_api.h"

#include <cstring>

// Creates a borderless popup window of the given size (not made visible), the Direct3D 9 object,
// and a windowed hardware device on them with an X8R8G8B8 back buffer. Returns null if any step
// fails. window and direct3D are written before that point, so the caller owns and must free
// whatever was made.
inline IDirect3DDevice9* openBenchDevice(UINT width, UINT height, HWND* window,
                                         IDirect3D9** direct3D) {
    *window = CreateWindowExA(0, "static", "bench", WS_POPUP, 0, 0, static_cast<int>(width),
                              static_cast<int>(height), nullptr, nullptr, nullptr, nullptr);
    *direct3D = Direct3DCreate9(D3D_SDK_VERSION);
    if (!*window || !*direct3D) {
        return nullptr;
    }
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = width;
    parameters.BackBufferHeight = height;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = *window;
    parameters.Windowed = TRUE;
    // Immediate presentation: Present does not wait for the vertical blank, so frame times reflect
    // drawing.
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    IDirect3DDevice9* device = nullptr;
    if (FAILED((*direct3D)->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, *window,
                                         D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters,
                                         &device))) {
        return nullptr;
    }
    return device;
}

// Managed vertex and index buffers holding `vertexBytes` and `indexBytes`
// (16-bit indices), for the quads the benchmarks draw.
inline void makeQuadBuffers(IDirect3DDevice9* device, const void* vertexData, UINT vertexBytes,
                            const void* indexData, UINT indexBytes,
                            IDirect3DVertexBuffer9** vertices, IDirect3DIndexBuffer9** indices) {
    // Each buffer is created in the managed pool, locked whole (offset and size 0), filled from
    // the caller's bytes and unlocked. The index format is 16-bit, so the index buffer holds
    // indexBytes / 2 indices.
    void* data = nullptr;
    device->CreateVertexBuffer(vertexBytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, vertices,
                               nullptr);
    (*vertices)->Lock(0, 0, &data, 0);
    std::memcpy(data, vertexData, vertexBytes);
    (*vertices)->Unlock();
    device->CreateIndexBuffer(indexBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                              indices, nullptr);
    (*indices)->Lock(0, 0, &data, 0);
    std::memcpy(data, indexData, indexBytes);
    (*indices)->Unlock();
}
