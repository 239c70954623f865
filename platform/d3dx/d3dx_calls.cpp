// The D3DX entry points: each is served by the device it is called on.
#include "d3dx_effect.h"

#include <cstring>
#include <vector>

namespace d3dx {

namespace {

// Holds its own copy of the bytes, so the caller's data may be freed once this is constructed; the
// object deletes itself when its count reaches zero.
class Buffer final : public ID3DXBuffer {
  public:
    Buffer(const void* data, DWORD size)
        : bytes_(static_cast<const char*>(data), static_cast<const char*>(data) + size) {}

    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        // The count is copied into left first because the members no longer exist after delete
        // this.
        ULONG left = --references_;
        if (left == 0) {
            delete this;
        }
        return left;
    }
    void* GetBufferPointer() override { return bytes_.data(); }
    DWORD GetBufferSize() override { return static_cast<DWORD>(bytes_.size()); }

  private:
    std::vector<char> bytes_;
    // Starts at 1, so the pointer createBuffer returns already carries the caller's reference and
    // its first Release frees it.
    ULONG references_ = 1;
};

} // namespace

ID3DXBuffer* createBuffer(const void* data, DWORD size) {
    return new Buffer(data, size);
}

} // namespace d3dx

HRESULT D3DXCreateEffectFromFileA(IDirect3DDevice9* device, LPCSTR file, const D3DXMACRO*,
                                  ID3DXInclude*, DWORD flags, ID3DXEffectPool*,
                                  ID3DXEffect** effect, ID3DXBuffer** errors) {
    // Cleared before any check, so the caller sees null errors even when the call is rejected.
    if (errors) {
        *errors = nullptr;
    }
    // A device that is not also a DeviceBackend yields null here and the call fails with
    // D3DERR_INVALIDCALL.
    auto* backend = dynamic_cast<d3dx::DeviceBackend*>(device);
    if (!backend || !file || !effect) {
        return D3DERR_INVALIDCALL;
    }
    *effect = nullptr;
    return backend->createEffectFromFile(file, flags, effect, errors);
}

HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice9* device, LPCSTR file,
                                   IDirect3DTexture9** texture) {
    auto* backend = dynamic_cast<d3dx::DeviceBackend*>(device);
    if (!backend || !file || !texture) {
        return D3DERR_INVALIDCALL;
    }
    *texture = nullptr;
    return backend->createTextureFromFile(file, texture);
}
