// The log: the text of representative calls, object names, requested
// failures and the failures Direct3D itself would report.
#include "recording_fixtures.h"

#include "d3dx_effect.h"
#include "d3dx_math.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <vector>

namespace recording_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Objects of every kind, created before each logged call is made.
struct Scene {
    // Scene keeps only a reference to the fixture's Recorder and raw device pointer, so a Scene
    // must not outlive the test body that builds it.
    Recorder& recorder;
    IDirect3DDevice9* device;
    // Holds the scene's effect file, and the file the CreateEffect failure case writes.
    ScratchDir files;
    // Every object pointer starts null, so the destructor's null checks skip whatever was never
    // created or was released and cleared by a case.
    IDirect3DTexture9* texture = nullptr;
    IDirect3DSurface9* level = nullptr;
    IDirect3DSurface9* msTarget = nullptr;
    IDirect3DSurface9* depth = nullptr;
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    IDirect3DVertexDeclaration9* decl = nullptr;
    ID3DXEffect* effect = nullptr;
    // Objects a case makes, given back with the scene: after the case's
    // calls have been checked, so their Release lines stay out of the log.
    std::vector<IUnknown*> made;

    // Builds a 1024x576 render-target texture and its level 0, a 4-sample target, a D24S8 depth
    // surface, buffers, a declaration and a two-pass effect. None of these creation lines are
    // checked, and the log is cleared at the end. Objects never renamed keep per-kind names:
    // msTarget is surface1, depth is surface2, and vb, ib and decl end in 1. The effect is named
    // texture after its file.
    Scene(Recorder& r, IDirect3DDevice9* d) : recorder(r), device(d) {
        device->CreateTexture(1024, 576, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                              &texture, nullptr);
        texture->GetSurfaceLevel(0, &level);
        device->CreateRenderTarget(1024, 576, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_4_SAMPLES, 0, FALSE,
                                   &msTarget, nullptr);
        device->CreateDepthStencilSurface(1024, 576, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, TRUE,
                                          &depth, nullptr);
        // 80 bytes hold four vertices at the 20-byte stride the cases use: FLOAT3 (12 bytes) plus
        // FLOAT2 (8 bytes), matching the declaration below.
        device->CreateVertexBuffer(80, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb, nullptr);
        // 12 bytes of INDEX16 hold six indices, which is two triangle-list triangles;
        // DrawPastTheIndexBuffer relies on this limit.
        device->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib,
                                  nullptr);
        const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
            D3DDECL_END()};
        device->CreateVertexDeclaration(elements, &decl);
        D3DXCreateEffectFromFileA(device, files.write("texture.fx", kTwoPassEffect).c_str(),
                                  nullptr, nullptr, D3DXSHADER_DEBUG, nullptr, &effect, nullptr);
        // Without these calls the texture would log as texture1 and its level as texture1.level0.
        recorder.setName(texture, "mainTarget.texture");
        recorder.setName(level, "mainTarget.surface");
        // Each case's log starts empty, so a case's expected line is compared against only what
        // that case does.
        recorder.calls.clear();
    }

    // Objects a case made are released first. The scene's own objects go in reverse order of
    // creation, level before its texture and effect first. Release lines land in the log only
    // after the case's check has already run.
    ~Scene() {
        for (IUnknown* object : made) {
            if (object) {
                object->Release();
            }
        }
        for (IUnknown* object : std::initializer_list<IUnknown*>{effect, decl, ib, vb, depth,
                                                                 msTarget, level, texture}) {
            if (object) {
                object->Release();
            }
        }
    }
};

// One log case: the gtest name suffix, the calls made on a fresh Scene, and the single log line
// those calls must leave.
struct LogCase {
    const char* name;
    std::function<void(Scene&)> call;
    const char* line;
};

// Lets gtest print a case by its name rather than dumping the bytes of a struct that holds a
// std::function.
void PrintTo(const LogCase& c, std::ostream* out) {
    *out << c.name;
}

class LogFormat : public RecordingDevice, public ::testing::WithParamInterface<LogCase> {};

// ElementsAre with one element requires exactly one log line. Cases that need setup calls clear
// the log themselves before the call under test.
TEST_P(LogFormat, ReadsLikeTheCall) {
    Scene scene(recorder, device);
    GetParam().call(scene);
    EXPECT_THAT(recorder.calls, ElementsAre(GetParam().line));
}

// The log prints all 16 floats in constructor order in shortest form: 0.5f as 0.5, 0.1f as 0.1, -2
// as -2.
const D3DXMATRIX kMatrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, -2, 0.1f, 1);
// Logged as {1, 0.5, 0.25, 1}, followed by the count 4 that is passed separately.
const float kColor[] = {1, 0.5f, 0.25f, 1};

// Enumerated values are logged by name. Plain TRUE/FALSE values are logged as numbers (1, 0).
// COLORWRITEENABLE masks and Clear colors are logged in hex, a null pointer as null, and 1.0f as
// 1.
INSTANTIATE_TEST_SUITE_P(
    Calls, LogFormat,
    ::testing::Values(
        LogCase{"CullModeByName",
                [](Scene& s) { s.device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE); },
                "SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE)"},
        LogCase{"BooleanAsNumber", [](Scene& s) { s.device->SetRenderState(D3DRS_ZENABLE, TRUE); },
                "SetRenderState(D3DRS_ZENABLE, 1)"},
        LogCase{"BlendFactorByName",
                [](Scene& s) { s.device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVDESTCOLOR); },
                "SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVDESTCOLOR)"},
        LogCase{"StencilOpByName",
                [](Scene& s) { s.device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_DECRSAT); },
                "SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_DECRSAT)"},
        LogCase{"MaskInHex",
                [](Scene& s) { s.device->SetRenderState(D3DRS_COLORWRITEENABLE, 0xf); },
                "SetRenderState(D3DRS_COLORWRITEENABLE, 0xf)"},
        LogCase{"Clear",
                [](Scene& s) { s.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x0000ff00, 1.0f, 0); },
                "Clear(0, null, D3DCLEAR_TARGET, 0x0000ff00, 1, 0)"},
        LogCase{"SetRenderTargetByName", [](Scene& s) { s.device->SetRenderTarget(0, s.level); },
                "SetRenderTarget(0, mainTarget.surface)"},
        LogCase{"CreateTexture",
                [](Scene& s) {
                    IDirect3DTexture9* t = nullptr;
                    // The logged line stops at the pool: the out pointer and the shared handle are
                    // not printed.
                    s.device->CreateTexture(512, 288, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8,
                                            D3DPOOL_DEFAULT, &t, nullptr);
                    // Handing the texture to the scene releases it only after the check, so its
                    // Release line does not join the single expected line.
                    s.made.push_back(t);
                },
                "CreateTexture(512, 288, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, "
                "D3DPOOL_DEFAULT)"},
        LogCase{"CreateRenderTarget",
                [](Scene& s) {
                    IDirect3DSurface9* t = nullptr;
                    // The Lockable argument FALSE shows up as 0 at the end of the expected line.
                    s.device->CreateRenderTarget(256, 144, D3DFMT_X8R8G8B8,
                                                 D3DMULTISAMPLE_2_SAMPLES, 0, FALSE, &t, nullptr);
                    s.made.push_back(t);
                },
                "CreateRenderTarget(256, 144, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_2_SAMPLES, 0, 0)"},
        LogCase{"StretchRect",
                [](Scene& s) {
                    // The level obtained in the constructor takes no surface number, so msTarget,
                    // the first surface created and never renamed, logs as surface1.
                    s.device->StretchRect(s.msTarget, nullptr, s.level, nullptr, D3DTEXF_NONE);
                },
                "StretchRect(surface1, null, mainTarget.surface, null, D3DTEXF_NONE)"},
        LogCase{"CreateVertexDeclaration",
                [](Scene& s) {
                    // Only the elements before D3DDECL_END are printed, each in brace form.
                    const D3DVERTEXELEMENT9 e[] = {
                        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
                        D3DDECL_END()};
                    IDirect3DVertexDeclaration9* d = nullptr;
                    // The created declaration would log as decl2 if it showed up anywhere, since
                    // the scene already made decl1.
                    s.device->CreateVertexDeclaration(e, &d);
                    s.made.push_back(d);
                },
                "CreateVertexDeclaration({0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, "
                "D3DDECLUSAGE_NORMAL, 0})"},
        LogCase{"SetStreamSource", [](Scene& s) { s.device->SetStreamSource(0, s.vb, 0, 20); },
                "SetStreamSource(0, vb1, 0, 20)"},
        LogCase{"DrawIndexedPrimitive",
                [](Scene& s) {
                    // Stream, indices and declaration are bound first because a draw missing any
                    // of them is refused and logged with a FAILED suffix (see DrawWithoutIndices).
                    s.device->SetStreamSource(0, s.vb, 0, 20);
                    s.device->SetIndices(s.ib);
                    s.device->SetVertexDeclaration(s.decl);
                    // Drops the three binding lines so that only the draw line is compared.
                    s.recorder.calls.clear();
                    // 4 vertices and 2 triangles need 6 indices, exactly what the 12-byte index
                    // buffer holds.
                    s.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
                },
                "DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2)"},
        LogCase{"LockWithFlags",
                [](Scene& s) {
                    void* data = nullptr;
                    // Calls on an object are prefixed with its name, and the out pointer for the
                    // data is left out of the line.
                    s.vb->Lock(0, 0, &data, D3DLOCK_DISCARD);
                },
                "vb1.Lock(0, 0, D3DLOCK_DISCARD)"},
        LogCase{"GetSurfaceLevelOnTheTexture",
                [](Scene& s) {
                    IDirect3DSurface9* l = nullptr;
                    s.texture->GetSurfaceLevel(0, &l);
                    // GetSurfaceLevel adds a reference to the level. Pushing it onto made balances
                    // that reference after the check.
                    s.made.push_back(l);
                },
                "mainTarget.texture.GetSurfaceLevel(0)"},
        LogCase{"Release",
                [](Scene& s) {
                    // Logged as decl1.Release(), which shows that Release is recorded like any
                    // other call on an object.
                    s.decl->Release();
                    // Clearing the pointer stops the destructor from releasing the declaration a
                    // second time.
                    s.decl = nullptr;
                },
                "decl1.Release()"},
        LogCase{"EffectSetFloat", [](Scene& s) { s.effect->SetFloat("alpha", 1.0f); },
                "texture.SetFloat(alpha, 1)"},
        LogCase{"EffectSetFloatArray",
                [](Scene& s) { s.effect->SetFloatArray("color", kColor, 4); },
                "texture.SetFloatArray(color, {1, 0.5, 0.25, 1}, 4)"},
        LogCase{"EffectSetMatrix",
                [](Scene& s) { s.effect->SetMatrix("matWorldViewProjection", &kMatrix); },
                "texture.SetMatrix(matWorldViewProjection, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, "
                "0.5, -2, 0.1, 1})"},
        LogCase{"EffectSetTexture", [](Scene& s) { s.effect->SetTexture("tex0", s.texture); },
                "texture.SetTexture(tex0, mainTarget.texture)"},
        LogCase{"EffectUnknownName", [](Scene& s) { s.effect->SetFloat("fade", 0.25f); },
                "texture.SetFloat(fade, 0.25) -> unknown"},
        LogCase{"EffectBeginPass",
                [](Scene& s) {
                    UINT passes = 0;
                    // Begin must come before BeginPass. The pass index 1 is valid because
                    // kTwoPassEffect has two passes.
                    s.effect->Begin(&passes, 0);
                    // Removes the Begin line from the log.
                    s.recorder.calls.clear();
                    s.effect->BeginPass(1);
                    // Keeps only the first line. Anything else BeginPass logs after it is dropped,
                    // so only the BeginPass line itself is compared.
                    s.recorder.calls.resize(1);
                },
                "texture.BeginPass(1)"}),
    [](const ::testing::TestParamInfo<LogCase>& info) { return std::string(info.param.name); });

// Names count up per kind in order of creation. Render targets and depth surfaces share the
// surface counter: surface1 is the target and surface2 is the depth surface. The back buffer and
// null have fixed names.
TEST_F(RecordingDevice, ObjectsAreNamedPerKindInOrderOfCreation) {
    IDirect3DTexture9* textures[2] = {};
    IDirect3DSurface9* surfaces[2] = {};
    IDirect3DVertexBuffer9* vb = nullptr;
    for (auto*& texture : textures) {
        device->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
    }
    device->CreateRenderTarget(64, 64, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &surfaces[0],
                               nullptr);
    device->CreateDepthStencilSurface(64, 64, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, TRUE,
                                      &surfaces[1], nullptr);
    device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vb, nullptr);

    EXPECT_EQ(recorder.nameOf(textures[0]), "texture1");
    EXPECT_EQ(recorder.nameOf(textures[1]), "texture2");
    EXPECT_EQ(recorder.nameOf(surfaces[0]), "surface1");
    EXPECT_EQ(recorder.nameOf(surfaces[1]), "surface2");
    EXPECT_EQ(recorder.nameOf(vb), "vb1");
    EXPECT_EQ(recorder.nameOf(recorder.backBuffer()), "backBuffer");
    EXPECT_EQ(recorder.nameOf(nullptr), "null");
    // Releases every created object so that each test leaves only the fixture's own objects alive.
    for (IUnknown* object :
         {static_cast<IUnknown*>(textures[0]), static_cast<IUnknown*>(textures[1]),
          static_cast<IUnknown*>(surfaces[0]), static_cast<IUnknown*>(surfaces[1]),
          static_cast<IUnknown*>(vb)}) {
        object->Release();
    }
}

// A level's name is derived from its texture's current name plus .level and its index, so renaming
// the texture renames the level too, until the level is given its own name. Levels 0 asks for the
// full chain of a 64x64 texture, so level 2 exists.
TEST_F(RecordingDevice, TextureLevelsAreNamedAfterTheirTextureUntilRenamed) {
    IDirect3DTexture9* texture = nullptr;
    device->CreateTexture(64, 64, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
    IDirect3DSurface9* level = nullptr;
    texture->GetSurfaceLevel(2, &level);
    EXPECT_EQ(recorder.nameOf(level), "texture1.level2");

    recorder.setName(texture, "sky");
    EXPECT_EQ(recorder.nameOf(level), "sky.level2");
    recorder.setName(level, "skySurface");
    EXPECT_EQ(recorder.nameOf(level), "skySurface");
    level->Release();
    texture->Release();
}

// A texture loaded from a file is named with its extension (logo.png). An effect is named without
// it (killer.fx gives killer). recorder.effect finds an effect by that name.
TEST_F(RecordingDevice, FileTexturesAndEffectsAreNamedAfterTheirFiles) {
    ScratchDir files;
    IDirect3DTexture9* texture = nullptr;
    ID3DXEffect* effect = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileA(device, files.write("logo.png", pngHeader(8, 4)).c_str(),
                                         &texture),
              D3D_OK);
    ASSERT_EQ(D3DXCreateEffectFromFileA(device, files.write("killer.fx", kTwoPassEffect).c_str(),
                                        nullptr, nullptr, 0, nullptr, &effect, nullptr),
              D3D_OK);
    EXPECT_EQ(recorder.nameOf(texture), "logo.png");
    EXPECT_EQ(recorder.nameOf(effect), "killer");
    EXPECT_EQ(recorder.effect("killer"), effect);

    // After the rename, both the log line and effectFloat use the new name torvik, not the file
    // name.
    recorder.setName(effect, "torvik");
    effect->SetFloat("alpha", 0.5f);
    EXPECT_EQ(recorder.calls.back(), "torvik.SetFloat(alpha, 0.5)");
    EXPECT_EQ(recorder.effectFloat("torvik", "alpha"), 0.5f);
    effect->Release();
    texture->Release();
}

// only filters lines by call name: BeginScene is excluded, and a name never called returns an
// empty list.
TEST_F(RecordingDevice, OnlyPicksLinesByCallName) {
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->BeginScene();
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    EXPECT_THAT(recorder.only({"SetRenderState"}),
                ElementsAre("SetRenderState(D3DRS_ZENABLE, 1)",
                            "SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS)"));
    EXPECT_THAT(recorder.only({"Present"}), IsEmpty());
}

// ---- Requested failures ----

struct FailCase {
    // The test name suffix used for this case.
    const char* name;
    // The call to fail, optionally prefixed by an object name, as in ib1.Lock or
    // texture.BeginPass, which limits the failure to that object.
    const char* failCall;
    // Which call to fail, counted from when the failure is requested: 2 fails only the second
    // call, and 0 fails every call (see EveryCreateTexture).
    int occurrence;
    // Makes the calls; returns the results of the ones counted.
    std::function<std::vector<HRESULT>(Scene&)> calls;
    // Expected values: the returned HRESULTs, plus D3D_OK or kWrong for each side-effect check a
    // case adds.
    std::vector<HRESULT> results;
};

void PrintTo(const FailCase& c, std::ostream* out) {
    *out << c.name;
}

class RequestedFailure : public RecordingDevice, public ::testing::WithParamInterface<FailCase> {};

// Requests D3DERR_OUTOFVIDEOMEMORY and compares the results. It then requires one log line with
// the failure suffix per FAILED result, so the failure is both returned and logged. kWrong is
// positive, so FAILED counts it as a success.
TEST_P(RequestedFailure, FailsTheChosenOccurrenceOnly) {
    Scene scene(recorder, device);
    recorder.failCall(GetParam().failCall, D3DERR_OUTOFVIDEOMEMORY, GetParam().occurrence);
    EXPECT_EQ(GetParam().calls(scene), GetParam().results);
    int failedLines = 0;
    for (const std::string& line : recorder.calls) {
        failedLines += line.ends_with(" -> FAILED 0x8876017c");
    }
    int failedResults = 0;
    for (HRESULT result : GetParam().results) {
        failedResults += FAILED(result);
    }
    EXPECT_EQ(failedLines, failedResults);
}

constexpr HRESULT OOM = D3DERR_OUTOFVIDEOMEMORY;
// Stands for a failed call that still changed something.
constexpr HRESULT kWrong = 1;

// Creates count textures and returns each HRESULT. A failure that still leaves a non-null pointer
// is turned into kWrong, which makes the comparison fail.
std::vector<HRESULT> createTextures(Scene& s, int count) {
    std::vector<HRESULT> results;
    for (int i = 0; i < count; ++i) {
        // Preset to a non-null value, so a failed creation that leaves the out pointer untouched
        // is caught.
        IDirect3DTexture9* texture = reinterpret_cast<IDirect3DTexture9*>(1);
        results.push_back(s.device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                                  &texture, nullptr));
        // A failed creation hands back nothing and creates nothing.
        if (FAILED(results.back()) && texture) {
            results.back() = kWrong;
        }
        // Successful textures are handed to the scene to be released after the check.
        if (SUCCEEDED(results.back())) {
            s.made.push_back(texture);
        }
    }
    return results;
}

// The constructor's CreateTexture and GetSurfaceLevel calls happen before the failure is
// requested. That is why occurrence 1 in the GetSurfaceLevel case still fails the case's own call.
INSTANTIATE_TEST_SUITE_P(
    Calls, RequestedFailure,
    ::testing::Values(
        FailCase{"SecondCreateTexture",
                 "CreateTexture",
                 2,
                 [](Scene& s) { return createTextures(s, 3); },
                 {D3D_OK, OOM, D3D_OK}},
        FailCase{"EveryCreateTexture",
                 "CreateTexture",
                 0,
                 [](Scene& s) { return createTextures(s, 2); },
                 {OOM, OOM}},
        FailCase{"LockOfOneBufferOnly",
                 "ib1.Lock",
                 1,
                 [](Scene& s) {
                     void* data = nullptr;
                     // vb1's Lock succeeds because the request names ib1 only. It also leaves data
                     // non-null, so the later check can see whether a failed lock resets it.
                     HRESULT vb = s.vb->Lock(0, 0, &data, 0);
                     s.vb->Unlock();
                     HRESULT ib = s.ib->Lock(0, 0, &data, 0);
                     // The third entry requires the failed ib1 Lock to have set data back to null.
                     return std::vector<HRESULT>{vb, ib, data ? kWrong : D3D_OK};
                 },
                 {D3D_OK, OOM, D3D_OK}},
        FailCase{"GetSurfaceLevel",
                 "GetSurfaceLevel",
                 1,
                 [](Scene& s) {
                     IDirect3DSurface9* level = nullptr;
                     // Only the result is compared. The level stays null on failure, so there is
                     // nothing to release.
                     return std::vector<HRESULT>{s.texture->GetSurfaceLevel(0, &level)};
                 },
                 {OOM}},
        FailCase{"SetRenderTarget",
                 "SetRenderTarget",
                 1,
                 [](Scene& s) {
                     // Targets the scene's renamed level.
                     HRESULT result = s.device->SetRenderTarget(0, s.level);
                     // The target did not change.
                     return std::vector<HRESULT>{
                         result, s.recorder.renderTarget() == s.level ? kWrong : D3D_OK};
                 },
                 {OOM, D3D_OK}},
        FailCase{
            "BeginPass",
            "texture.BeginPass",
            1,
            [](Scene& s) {
                UINT passes = 0;
                HRESULT begin = s.effect->Begin(&passes, 0);
                // Begin succeeds, the first BeginPass gets the requested failure, and the second
                // BeginPass succeeds because only occurrence 1 was named.
                return std::vector<HRESULT>{begin, s.effect->BeginPass(0), s.effect->BeginPass(0)};
            },
            {D3D_OK, OOM, D3D_OK}},
        FailCase{"CreateEffect",
                 "D3DXCreateEffectFromFileA",
                 1,
                 [](Scene& s) {
                     ID3DXEffect* effect = nullptr;
                     ID3DXBuffer* errors = nullptr;
                     HRESULT result = D3DXCreateEffectFromFileA(
                         s.device, s.files.write("a.fx", kTwoPassEffect).c_str(), nullptr, nullptr,
                         0, nullptr, &effect, &errors);
                     // A failed creation must hand back neither an effect nor an error buffer.
                     return std::vector<HRESULT>{result, effect || errors ? kWrong : D3D_OK};
                 },
                 {OOM, D3D_OK}},
        FailCase{"CreateTextureFromFile",
                 "D3DXCreateTextureFromFileA",
                 1,
                 [](Scene& s) {
                     IDirect3DTexture9* texture = nullptr;
                     HRESULT result = D3DXCreateTextureFromFileA(
                         s.device, s.files.write("a.png", pngHeader(4, 4)).c_str(), &texture);
                     // A failed load must leave the texture pointer null.
                     return std::vector<HRESULT>{result, texture ? kWrong : D3D_OK};
                 },
                 {OOM, D3D_OK}}),
    [](const ::testing::TestParamInfo<FailCase>& info) { return std::string(info.param.name); });

TEST_F(RecordingDevice, FailedCreationLeavesNothingAlive) {
    // With no error or occurrence given, the test expects E_FAIL, which the log shows as
    // 0x80004005.
    recorder.failCall("CreateTexture");
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(
        device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
        E_FAIL);
    EXPECT_EQ(texture, nullptr);
    // Only the fixture's device and back buffer remain, so the failed creation left no object
    // alive.
    EXPECT_THAT(recorder.liveObjects(), ElementsAre("device", "backBuffer"));
    EXPECT_EQ(recorder.calls.back(), "CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, "
                                     "D3DPOOL_MANAGED) -> FAILED 0x80004005");
}

TEST_F(RecordingDevice, GetCurrentTechniqueFailsWithNull) {
    ScratchDir files;
    ID3DXEffect* effect = nullptr;
    D3DXCreateEffectFromFileA(device, files.write("sky.fx", kTwoPassEffect).c_str(), nullptr,
                              nullptr, 0, nullptr, &effect, nullptr);
    // GetCurrentTechnique returns a handle rather than an HRESULT, so the requested failure shows
    // up as a null return.
    recorder.failCall("GetCurrentTechnique");
    EXPECT_EQ(effect->GetCurrentTechnique(), nullptr);
    // The second call succeeds, which shows that a failure requested without an occurrence affects
    // only the first call.
    EXPECT_STREQ(effect->GetCurrentTechnique(), "Main");
    effect->Release();
}

// ---- Failures Direct3D itself reports ----

struct RefusedCase {
    // The test name suffix used for this case.
    const char* name;
    // Makes the calls on a fresh Scene and returns the last call's result.
    std::function<HRESULT(Scene&)> call;
    // The HRESULT that Direct3D would return for this call.
    HRESULT result;
};

void PrintTo(const RefusedCase& c, std::ostream* out) {
    *out << c.name;
}

class RefusedCall : public RecordingDevice, public ::testing::WithParamInterface<RefusedCase> {};

// Builds the suffix from the expected HRESULT as eight hex digits. 13 fixed characters, 8 digits
// and a terminator fit in the 32-byte buffer. Then requires the last log line, the refused call,
// to carry that suffix.
TEST_P(RefusedCall, FailsAndIsLoggedAsFailed) {
    Scene scene(recorder, device);
    EXPECT_EQ(GetParam().call(scene), GetParam().result);
    char marker[32];
    std::snprintf(marker, sizeof marker, " -> FAILED 0x%08x",
                  static_cast<unsigned>(GetParam().result));
    ASSERT_FALSE(recorder.calls.empty());
    EXPECT_TRUE(recorder.calls.back().ends_with(marker)) << recorder.calls.back();
}

INSTANTIATE_TEST_SUITE_P(
    Calls, RefusedCall,
    ::testing::Values(
        RefusedCase{"NullRenderTarget",
                    [](Scene& s) { return s.device->SetRenderTarget(0, nullptr); },
                    D3DERR_INVALIDCALL},
        RefusedCase{"DepthSurfaceAsRenderTarget",
                    [](Scene& s) { return s.device->SetRenderTarget(0, s.depth); },
                    D3DERR_INVALIDCALL},
        RefusedCase{
            "ClearDepthWithoutDepthSurface",
            [](Scene& s) { return s.device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0); },
            D3DERR_INVALIDCALL},
        RefusedCase{"ClearStencilOfD24X8",
                    [](Scene& s) {
                        IDirect3DSurface9* d24x8 = nullptr;
                        // D24X8 has no stencil bits. Binding it as the depth surface makes a
                        // stencil clear invalid, while ClearDepthWithoutDepthSurface covers the
                        // case where no depth surface is bound at all.
                        s.device->CreateDepthStencilSurface(8, 8, D3DFMT_D24X8, D3DMULTISAMPLE_NONE,
                                                            0, TRUE, &d24x8, nullptr);
                        // Handed to the scene so it is released after the check.
                        s.made.push_back(d24x8);
                        s.device->SetDepthStencilSurface(d24x8);
                        return s.device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0);
                    },
                    D3DERR_INVALIDCALL},
        RefusedCase{"NoDepthSurfaceToGet",
                    [](Scene& s) {
                        IDirect3DSurface9* depth = nullptr;
                        // The scene never binds a depth surface, and the fixture's device starts
                        // without an automatic one, so there is nothing to get.
                        return s.device->GetDepthStencilSurface(&depth);
                    },
                    static_cast<HRESULT>(0x88760866u)}, // D3DERR_NOTFOUND
        RefusedCase{"DrawPastTheIndexBuffer",
                    [](Scene& s) {
                        s.device->SetStreamSource(0, s.vb, 0, 20);
                        s.device->SetIndices(s.ib);
                        s.device->SetVertexDeclaration(s.decl);
                        // 12 bytes hold 6 indices: two triangles, not three.
                        return s.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 3);
                    },
                    D3DERR_INVALIDCALL},
        RefusedCase{"DrawWithoutIndices",
                    [](Scene& s) {
                        // Stream and declaration are bound but the index buffer is not, so the
                        // indexed draw is refused.
                        s.device->SetStreamSource(0, s.vb, 0, 20);
                        s.device->SetVertexDeclaration(s.decl);
                        return s.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
                    },
                    D3DERR_INVALIDCALL},
        RefusedCase{"NestedBeginScene",
                    [](Scene& s) {
                        // The first BeginScene succeeds. The second one, made while still inside
                        // the scene, is refused.
                        s.device->BeginScene();
                        return s.device->BeginScene();
                    },
                    D3DERR_INVALIDCALL},
        RefusedCase{"ResolveIntoMultisampledSurface",
                    [](Scene& s) {
                        // Resolving runs the other way here, from the plain level into the
                        // 4-sample target, and is refused.
                        return s.device->StretchRect(s.level, nullptr, s.msTarget, nullptr,
                                                     D3DTEXF_NONE);
                    },
                    D3DERR_INVALIDCALL},
        RefusedCase{"UnsupportedMultisampleType",
                    [](Scene& s) {
                        // Changing the list after the scene was built shows it is checked at
                        // creation time: the scene's own 4-sample target was made before the
                        // change.
                        s.recorder.adapter.supportedSamples = {0, 2};
                        IDirect3DSurface9* surface = nullptr;
                        return s.device->CreateDepthStencilSurface(8, 8, D3DFMT_D24S8,
                                                                   D3DMULTISAMPLE_4_SAMPLES, 0,
                                                                   TRUE, &surface, nullptr);
                    },
                    D3DERR_INVALIDCALL},
        RefusedCase{"EndPassWithoutPass", [](Scene& s) { return s.effect->EndPass(); },
                    D3DERR_INVALIDCALL}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace recording_test
