// What a test reads back: render states, bindings, the viewport, reference
// counts, buffer contents, and what the recording adapter reports.
#include "recording_fixtures.h"

#include <gmock/gmock.h>

#include <cstring>
#include <memory>
#include <ostream>

namespace recording_test {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// ---- Render states ----

struct Default {
    // The render state to read back.
    D3DRENDERSTATETYPE state;
    // The value it must hold on a fresh device.
    DWORD value;
};

// Prints raw numbers, because D3DRENDERSTATETYPE values have no printer of their own.
void PrintTo(const Default& d, std::ostream* out) {
    *out << "state " << d.state << " = " << d.value;
}

class RenderStateDefault : public RecordingDevice, public ::testing::WithParamInterface<Default> {};

// Checks both the recorder's view and the device's own getter. read is preset so that a getter
// which leaves it untouched fails the comparison.
TEST_P(RenderStateDefault, IsDirect3DsWithoutAnAutomaticDepthBuffer) {
    EXPECT_EQ(recorder.renderState(GetParam().state), GetParam().value);
    DWORD read = 12345;
    ASSERT_EQ(device->GetRenderState(GetParam().state, &read), D3D_OK);
    EXPECT_EQ(read, GetParam().value);
}

// ZENABLE defaults to FALSE because the fixture's device has no automatic depth buffer;
// AnAutomaticDepthBuffer shows the other case.
INSTANTIATE_TEST_SUITE_P(
    States, RenderStateDefault,
    ::testing::Values(
        Default{D3DRS_ZENABLE, FALSE}, Default{D3DRS_ZWRITEENABLE, TRUE},
        Default{D3DRS_ZFUNC, D3DCMP_LESSEQUAL}, Default{D3DRS_CULLMODE, D3DCULL_CCW},
        Default{D3DRS_ALPHABLENDENABLE, FALSE}, Default{D3DRS_SRCBLEND, D3DBLEND_ONE},
        Default{D3DRS_DESTBLEND, D3DBLEND_ZERO}, Default{D3DRS_BLENDOP, D3DBLENDOP_ADD},
        Default{D3DRS_STENCILENABLE, FALSE}, Default{D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP},
        Default{D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP},
        Default{D3DRS_STENCILPASS, D3DSTENCILOP_KEEP}, Default{D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
        Default{D3DRS_STENCILREF, 0}, Default{D3DRS_STENCILMASK, 0xffffffffu},
        Default{D3DRS_STENCILWRITEMASK, 0xffffffffu}, Default{D3DRS_COLORWRITEENABLE, 0xfu}));

// States survive both target changes. STENCILPASS, set once, stays INCR, and CULLMODE holds the
// last value set (NONE).
TEST_F(RecordingDevice, RenderStatesPersistAcrossTargetChangesUntilSetAgain) {
    IDirect3DSurface9* target = nullptr;
    device->CreateRenderTarget(64, 64, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &target,
                               nullptr);
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INCR);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    device->SetRenderTarget(0, target);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderTarget(0, recorder.backBuffer());

    EXPECT_EQ(recorder.renderState(D3DRS_STENCILPASS), D3DSTENCILOP_INCR);
    EXPECT_EQ(recorder.renderState(D3DRS_CULLMODE), D3DCULL_NONE);
    target->Release();
}

// A state call that fails on request must not change the stored value.
TEST_F(RecordingDevice, RequestedFailureLeavesTheStateAsItWas) {
    recorder.failCall("SetRenderState");
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    EXPECT_EQ(recorder.renderState(D3DRS_ZENABLE), FALSE);
}

// ---- Targets and bindings ----

TEST_F(RecordingDevice, SettingRenderTargetZeroResetsTheViewportToTheWholeTarget) {
    IDirect3DTexture9* texture = nullptr;
    device->CreateTexture(256, 144, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                          &texture, nullptr);
    IDirect3DSurface9* level = nullptr;
    texture->GetSurfaceLevel(0, &level);

    // The fixture's back buffer is 1024 wide, so the starting viewport covers it.
    EXPECT_EQ(recorder.viewport().width, 1024u);
    // Setting target 0 resizes the viewport to the new target, 256x144.
    device->SetRenderTarget(0, level);
    EXPECT_EQ(recorder.renderTarget(), level);
    EXPECT_EQ(recorder.viewport().width, 256u);
    EXPECT_EQ(recorder.viewport().height, 144u);
    // Going back to the back buffer restores its full 1024x576 viewport.
    device->SetRenderTarget(0, recorder.backBuffer());
    EXPECT_EQ(recorder.viewport().height, 576u);

    level->Release();
    texture->Release();
}

// A level of a DYNAMIC texture is refused as a target, and the current target stays the back
// buffer.
TEST_F(RecordingDevice, OnlyRenderTargetTexturesCanBeTargets) {
    IDirect3DTexture9* texture = nullptr;
    device->CreateTexture(16, 16, 1, D3DUSAGE_DYNAMIC, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &texture,
                          nullptr);
    IDirect3DSurface9* level = nullptr;
    texture->GetSurfaceLevel(0, &level);
    EXPECT_EQ(device->SetRenderTarget(0, level), D3DERR_INVALIDCALL);
    EXPECT_EQ(recorder.renderTarget(), recorder.backBuffer());
    level->Release();
    texture->Release();
}

// Each binding made through the device can be read back from the recorder.
TEST_F(RecordingDevice, BindingsCanBeRead) {
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    IDirect3DVertexDeclaration9* decl = nullptr;
    IDirect3DSurface9* depth = nullptr;
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        D3DDECL_END()};
    device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vb, nullptr);
    device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr);
    device->CreateVertexDeclaration(elements, &decl);
    device->CreateDepthStencilSurface(1024, 576, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, TRUE, &depth,
                                      nullptr);
    device->SetStreamSource(0, vb, 4, 16);
    device->SetIndices(ib);
    device->SetVertexDeclaration(decl);
    device->SetDepthStencilSurface(depth);
    device->BeginScene();

    EXPECT_EQ(recorder.streamSource(0).buffer, vb);
    EXPECT_EQ(recorder.streamSource(0).offset, 4u);
    EXPECT_EQ(recorder.streamSource(0).stride, 16u);
    EXPECT_EQ(recorder.indices(), ib);
    EXPECT_EQ(recorder.vertexDeclaration(), decl);
    // Two elements, because D3DDECL_END is not counted.
    EXPECT_EQ(recorder.declarationElements(decl).size(), 2u);
    EXPECT_EQ(recorder.depthStencilSurface(), depth);
    // BeginScene is left open. The test only checks the in-scene flag.
    EXPECT_TRUE(recorder.inScene());

    for (IUnknown* object : std::initializer_list<IUnknown*>{vb, ib, decl, depth}) {
        object->Release();
    }
}

// ---- Reference counts ----

TEST_F(RecordingDevice, GettersAddAReferenceAsDirect3DDoes) {
    IDirect3DSurface9* depth = nullptr;
    device->CreateDepthStencilSurface(64, 64, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, TRUE, &depth,
                                      nullptr);
    // Binding the surface adds the device's reference to the test's own.
    device->SetDepthStencilSurface(depth);
    EXPECT_EQ(recorder.references(depth), 2u); // ours and the device's

    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* gotDepth = nullptr;
    // The back buffer's count is read first, because the device already holds references to it.
    ULONG backBufferBefore = recorder.references(recorder.backBuffer());
    device->GetRenderTarget(0, &target);
    device->GetDepthStencilSurface(&gotDepth);
    EXPECT_EQ(target, recorder.backBuffer());
    EXPECT_EQ(recorder.references(target), backBufferBefore + 1);
    // Three references: the test's, the binding's, and the one GetDepthStencilSurface added.
    EXPECT_EQ(recorder.references(depth), 3u);

    target->Release();
    gotDepth->Release();
    depth->Release();
    // Still bound, so still alive.
    EXPECT_EQ(recorder.references(depth), 1u);
    // Unbinding drops the last reference, and the surface disappears from liveObjects.
    device->SetDepthStencilSurface(nullptr);
    EXPECT_EQ(recorder.references(depth), 0u);
    EXPECT_THAT(recorder.liveObjects(), ElementsAre("device", "backBuffer"));
}

TEST_F(RecordingDevice, AHeldLevelKeepsItsTextureAlive) {
    IDirect3DTexture9* texture = nullptr;
    device->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                          &texture, nullptr);
    IDirect3DSurface9* level = nullptr;
    // Getting the same level twice returns one surface, and each get adds a reference to it.
    texture->GetSurfaceLevel(0, &level);
    IDirect3DSurface9* again = nullptr;
    texture->GetSurfaceLevel(0, &again);
    EXPECT_EQ(again, level);
    again->Release();

    // Releasing the texture alone does not free it while its level is still held.
    texture->Release();
    EXPECT_THAT(recorder.liveObjects(),
                ElementsAre("device", "backBuffer", "texture1", "texture1.level0"));
    // Releasing the held level frees both the level and its texture.
    level->Release();
    EXPECT_THAT(recorder.liveObjects(), ElementsAre("device", "backBuffer"));
}

// The device's stream binding is the vertex buffer's last reference. Releasing the device frees
// the buffer, the back buffer and the device itself.
TEST(Recorder, ReleasingTheDeviceReleasesWhatItHeld) {
    Recorder recorder;
    IDirect3DDevice9* device = d3d9::recording::createDevice(recorder, 64, 64);
    IDirect3DVertexBuffer9* vb = nullptr;
    device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vb, nullptr);
    device->SetStreamSource(0, vb, 0, 16);
    vb->Release();
    device->Release();
    EXPECT_THAT(recorder.liveObjects(), IsEmpty());
}

// Calls on a device made by a recorder that no longer exists still return normally, and the final
// Release reports 0.
TEST(Recorder, ObjectsMayOutliveTheirRecorder) {
    auto recorder = std::make_unique<Recorder>();
    IDirect3DDevice9* device = d3d9::recording::createDevice(*recorder, 64, 64);
    recorder.reset();
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    EXPECT_EQ(device->Release(), 0u);
}

// ---- Buffer contents ----

TEST_F(RecordingDevice, BuffersKeepWhatWasWritten) {
    IDirect3DIndexBuffer9* ib = nullptr;
    device->CreateIndexBuffer(8, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr);
    void* data = nullptr;
    // Locks bytes 2 to 5. The two WORDs are written there little-endian as 7,0,9,0, and the bytes
    // around them stay 0 from creation.
    ASSERT_EQ(ib->Lock(2, 4, &data, 0), D3D_OK);
    const WORD indices[] = {7, 9};
    std::memcpy(data, indices, sizeof indices);
    ib->Unlock();
    EXPECT_THAT(recorder.bufferBytes(ib), ElementsAre(0, 0, 7, 0, 9, 0, 0, 0));

    // A discarding lock hands back a fresh buffer: what is not rewritten
    // shows as 0xcd.
    ASSERT_EQ(ib->Lock(0, 2, &data, D3DLOCK_DISCARD), D3D_OK);
    // Only the first index, two bytes, is rewritten.
    std::memcpy(data, indices, 2);
    ib->Unlock();
    EXPECT_THAT(recorder.bufferBytes(ib), ElementsAre(7, 0, 0xcd, 0xcd, 0xcd, 0xcd, 0xcd, 0xcd));
    EXPECT_EQ(recorder.calls.back(), "ib1.Unlock()");
    // only matches on the method name, so the object-prefixed line ib1.Lock is picked.
    EXPECT_EQ(recorder.only({"Lock"}).back(), "ib1.Lock(0, 2, D3DLOCK_DISCARD)");
    ib->Release();
}

TEST_F(RecordingDevice, LockOutsideTheBufferIsRefused) {
    IDirect3DVertexBuffer9* vb = nullptr;
    device->CreateVertexBuffer(16, 0, 0, D3DPOOL_MANAGED, &vb, nullptr);
    void* data = nullptr;
    // 8 + 12 = 20 bytes, past the 16-byte buffer, so the lock is refused, data stays null, and the
    // contents are untouched.
    EXPECT_EQ(vb->Lock(8, 12, &data, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(data, nullptr);
    EXPECT_THAT(recorder.bufferBytes(vb), Each(0));
    vb->Release();
}

// ---- The adapter ----

TEST(RecordingAdapter, ReportsWhatTheTestSets) {
    Recorder recorder;
    // Settings must be in place before createDirect3D, because the adapter answers from them.
    recorder.adapter.modes = {{800, 600, 75, D3DFMT_X8R8G8B8}, {1280, 720, 60, D3DFMT_X8R8G8B8}};
    recorder.adapter.desktop = {1280, 720, 60, D3DFMT_X8R8G8B8};
    recorder.adapter.supportedSamples = {0, 2};
    recorder.adapter.devCaps = 0;
    IDirect3D9* direct3D = d3d9::recording::createDirect3D(recorder);

    EXPECT_EQ(direct3D->GetAdapterModeCount(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8), 2u);
    D3DDISPLAYMODE mode{};
    // Index 0 is the first listed mode (800x600 at 75 Hz). Index 2 is past the two modes and is
    // refused.
    ASSERT_EQ(direct3D->EnumAdapterModes(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8, 0, &mode), D3D_OK);
    EXPECT_EQ(mode.RefreshRate, 75u);
    EXPECT_EQ(direct3D->EnumAdapterModes(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8, 2, &mode),
              D3DERR_INVALIDCALL);
    ASSERT_EQ(direct3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 1280u);
    // supportedSamples lists 0 and 2, so 2 samples are available and 4 are not.
    EXPECT_EQ(direct3D->CheckDeviceMultiSampleType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL,
                                                   D3DFMT_X8R8G8B8, FALSE, D3DMULTISAMPLE_2_SAMPLES,
                                                   nullptr),
              D3D_OK);
    EXPECT_EQ(direct3D->CheckDeviceMultiSampleType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL,
                                                   D3DFMT_X8R8G8B8, FALSE, D3DMULTISAMPLE_4_SAMPLES,
                                                   nullptr),
              D3DERR_NOTAVAILABLE);
    D3DCAPS9 caps{};
    ASSERT_EQ(direct3D->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.DevCaps, 0u);
    // The first logged call prints D3DADAPTER_DEFAULT as 0.
    EXPECT_EQ(recorder.calls.front(), "GetAdapterModeCount(0, D3DFMT_X8R8G8B8)");
    direct3D->Release();
}

class AdapterDevice : public ::testing::Test {
  protected:
    // direct3D is built from recorder, which works only because recorder is declared first and so
    // is constructed first.
    AdapterDevice() : direct3D(d3d9::recording::createDirect3D(recorder)) {
        parameters.BackBufferWidth = 800;
        parameters.BackBufferHeight = 600;
        parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
        parameters.BackBufferCount = 3;
        parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
        parameters.Windowed = TRUE;
    }
    ~AdapterDevice() override { direct3D->Release(); }

    // Always uses the default adapter, HAL and hardware vertex processing. Tests change parameters
    // before calling this.
    HRESULT create(IDirect3DDevice9** device) {
        return direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                      D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, device);
    }

    Recorder recorder;
    IDirect3D9* direct3D;
    // Windowed 800x600 with three back buffers and no automatic depth buffer unless a test sets
    // one.
    D3DPRESENT_PARAMETERS parameters{};
    HWND window = reinterpret_cast<HWND>(0x10);
};

// The back buffer takes its size from the parameters, no depth surface exists without
// EnableAutoDepthStencil, and the recorder keeps the parameters the device was created with.
TEST_F(AdapterDevice, CreateDeviceMakesABackBufferOfTheRequestedSize) {
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(create(&device), D3D_OK);
    D3DSURFACE_DESC desc{};
    recorder.backBuffer()->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 800u);
    EXPECT_EQ(desc.Height, 600u);
    EXPECT_EQ(recorder.depthStencilSurface(), nullptr);
    ASSERT_TRUE(recorder.presentParameters());
    EXPECT_EQ(recorder.presentParameters()->BackBufferCount, 3u);
    device->Release();
}

TEST_F(AdapterDevice, AnAutomaticDepthBufferTurnsDepthTestingOn) {
    // An automatic D24S8 surface is created, named autoDepth, and bound, and ZENABLE starts as
    // D3DZB_TRUE.
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(create(&device), D3D_OK);
    EXPECT_EQ(recorder.renderState(D3DRS_ZENABLE), D3DZB_TRUE);
    EXPECT_EQ(recorder.nameOf(recorder.depthStencilSurface()), "autoDepth");
    device->Release();
}

TEST_F(AdapterDevice, FullScreenNeedsOneOfTheAdaptersModes) {
    parameters.Windowed = FALSE;
    parameters.BackBufferWidth = 801;
    // Preset to non-null so the check below proves that a refused creation clears the out pointer.
    IDirect3DDevice9* device = reinterpret_cast<IDirect3DDevice9*>(1);
    // The test expects no adapter mode to be 801 wide, so a full-screen device is refused.
    EXPECT_EQ(create(&device), D3DERR_INVALIDCALL);
    EXPECT_EQ(device, nullptr);
}

TEST_F(AdapterDevice, ServesDirect3DCreate9OnceInstalled) {
    // Direct3DCreate9 builds its object through the installed factory. Removing the factory
    // straight after keeps it from reaching other tests.
    d3d9::setFactory([&] { return d3d9::recording::createDirect3D(recorder); });
    IDirect3D9* created = Direct3DCreate9(D3D_SDK_VERSION);
    d3d9::setFactory(nullptr);
    ASSERT_NE(created, nullptr);
    // Objects made this way are named direct3d.
    EXPECT_EQ(recorder.nameOf(created), "direct3d");
    created->Release();
}

} // namespace
} // namespace recording_test
