// The recording effect: what it reads from the .fx file, parameter values,
// passes and the render states it saves and restores, and creation failures.
#include "recording_fixtures.h"

#include "d3dx_effect.h"

#include <gmock/gmock.h>

#include <cmath>

namespace recording_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class RecordingEffect : public RecordingDevice {
  protected:
    // Writes the source into this test's scratch directory and creates an effect from it. A failed
    // creation shows up as a test failure. Each test releases the returned effect itself.
    ID3DXEffect* load(const std::string& name, const std::string& source) {
        ID3DXEffect* effect = nullptr;
        EXPECT_EQ(D3DXCreateEffectFromFileA(device, files.write(name, source).c_str(), nullptr,
                                            nullptr, D3DXSHADER_DEBUG, nullptr, &effect, nullptr),
                  D3D_OK);
        return effect;
    }

    ScratchDir files;
};

TEST_F(RecordingEffect, BeginGivesThePassCountOfTheFirstTechnique) {
    // The extra technique comes after Main, and Begin uses the first technique, so passes counts
    // Main's two and index 2 is out of range.
    ID3DXEffect* effect = load("two.fx", std::string(kTwoPassEffect) + R"(
technique Other { pass { VertexShader = VS; PixelShader = PS; } })");
    EXPECT_STREQ(effect->GetCurrentTechnique(), "Main");
    UINT passes = 0;
    ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
    EXPECT_EQ(passes, 2u);
    EXPECT_EQ(effect->BeginPass(2), D3DERR_INVALIDCALL);
    ASSERT_EQ(effect->BeginPass(1), D3D_OK);
    // The recorder knows the effect by its file name without the extension, here "two".
    EXPECT_EQ(recorder.effectPass("two"), 1);
    effect->EndPass();
    effect->End();
    effect->Release();
}

TEST_F(RecordingEffect, AnEffectWithoutTechniquesHasNoCurrentTechnique) {
    ID3DXEffect* effect = load("empty.fx", "float alpha;\n");
    EXPECT_EQ(effect->GetCurrentTechnique(), nullptr);
    UINT passes = 0;
    // With no current technique there is nothing to begin.
    EXPECT_EQ(effect->Begin(&passes, 0), D3DERR_INVALIDCALL);
    effect->Release();
}

TEST_F(RecordingEffect, ParametersStartAtTheirDefaultsAndTrackWhatIsSet) {
    ID3DXEffect* effect = load("fx.fx", kTwoPassEffect);
    // Values start at the initialisers declared in the .fx text.
    EXPECT_EQ(recorder.effectFloat("fx", "alpha"), 1.0f);
    EXPECT_THAT(recorder.effectFloats("fx", "color"), ElementsAre(1.0f, 0.5f, 0.25f, 1.0f));

    const float position[] = {3, 4, 5};
    effect->SetFloat("alpha", 0.25f);
    // Only three of color's four components are written, so w keeps its default of 1.
    effect->SetFloatArray("color", position, 3); // as far as it goes
    EXPECT_EQ(recorder.effectFloat("fx", "alpha"), 0.25f);
    EXPECT_THAT(recorder.effectFloats("fx", "color"), ElementsAre(3.0f, 4.0f, 5.0f, 1.0f));
    effect->Release();
}

TEST_F(RecordingEffect, UndeclaredNamesAreLoggedAndIgnored) {
    ID3DXEffect* effect = load("fx.fx", kTwoPassEffect);
    // An undeclared name still returns D3D_OK; only the call log records it, marked unknown.
    EXPECT_EQ(effect->SetFloat("FogEnd", 2.0f), D3D_OK);
    EXPECT_EQ(effect->SetTexture("tex1", nullptr), D3D_OK);
    EXPECT_THAT(recorder.calls, ElementsAre(HasSubstr("D3DXCreateEffectFromFileA"),
                                            "fx.SetFloat(FogEnd, 2) -> unknown",
                                            "fx.SetTexture(tex1, null) -> unknown"));
    EXPECT_THAT(recorder.effectFloats("fx", "FogEnd"), IsEmpty());
    // An unknown name reads as NaN rather than as a value that could pass for a real one.
    EXPECT_TRUE(std::isnan(recorder.effectFloat("fx", "FogEnd")));
    effect->Release();
}

TEST_F(RecordingEffect, HoldsAReferenceToTheTexturesSetOnIt) {
    ID3DXEffect* effect = load("fx.fx", kTwoPassEffect);
    IDirect3DTexture9* texture = nullptr;
    device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
    effect->SetTexture("tex0", texture);
    EXPECT_EQ(recorder.effectTexture("fx", "tex0"), texture);
    texture->Release();
    // The test has dropped its own reference, so the 1 left is the one the effect holds.
    EXPECT_EQ(recorder.references(texture), 1u);
    effect->Release();
    // Releasing the effect frees the texture too, leaving only what the fixture created.
    EXPECT_THAT(recorder.liveObjects(), ElementsAre("device", "backBuffer"));
}

TEST_F(RecordingEffect, PassesApplyTheirStatesAndEndRestoresWhatBeginFound) {
    ID3DXEffect* effect = load("texture.fx", kTwoPassEffect);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // The device values are set before Begin so End has them to restore, and the log is cleared so
    // only the effect's calls remain.
    recorder.calls.clear();

    UINT passes = 0;
    effect->Begin(&passes, 0);
    effect->BeginPass(0);
    EXPECT_EQ(recorder.renderState(D3DRS_CULLMODE), D3DCULL_NONE);
    EXPECT_EQ(recorder.renderState(D3DRS_ZENABLE), FALSE);
    effect->EndPass();
    effect->BeginPass(1);
    EXPECT_EQ(recorder.renderState(D3DRS_DESTBLEND), D3DBLEND_ONE);
    effect->EndPass();
    effect->End();

    // End sets back each state the passes touched, in the order each was first changed, to the
    // value it had at Begin. That includes CCW, 0 and ONE for the states the test never set.
    EXPECT_THAT(
        recorder.calls,
        ElementsAre("texture.Begin(0)", "texture.BeginPass(0)",
                    "texture:SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE)",
                    "texture:SetRenderState(D3DRS_ZENABLE, 0)", "texture.EndPass()",
                    "texture.BeginPass(1)", "texture:SetRenderState(D3DRS_ALPHABLENDENABLE, 1)",
                    "texture:SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA)",
                    "texture:SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE)",
                    "texture:SetRenderState(D3DRS_CULLMODE, D3DCULL_CW)", "texture.EndPass()",
                    "texture.End()", "texture:SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW)",
                    "texture:SetRenderState(D3DRS_ZENABLE, 1)",
                    "texture:SetRenderState(D3DRS_ALPHABLENDENABLE, 0)",
                    "texture:SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE)",
                    "texture:SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA)"));
    EXPECT_EQ(recorder.renderState(D3DRS_DESTBLEND), D3DBLEND_INVSRCALPHA);
    effect->Release();
}

TEST_F(RecordingEffect, BeginWithoutSavingLeavesThePassStatesBehind) {
    ID3DXEffect* effect = load("fx.fx", kTwoPassEffect);
    UINT passes = 0;
    effect->Begin(&passes, 1); // D3DXFX_DONOTSAVESTATE
    effect->BeginPass(0);
    effect->EndPass();
    effect->End();
    // Without saving, pass 0's cull mode stays in force after End.
    EXPECT_EQ(recorder.renderState(D3DRS_CULLMODE), D3DCULL_NONE);
    effect->Release();
}

TEST_F(RecordingEffect, AMissingFileFailsWithAnErrorNamingIt) {
    std::string path = "no/such/dir/missing.fx";
    // Starts non-null, so the check below shows that a failed creation writes nullptr.
    ID3DXEffect* effect = reinterpret_cast<ID3DXEffect*>(1);
    ID3DXBuffer* errors = nullptr;
    EXPECT_EQ(D3DXCreateEffectFromFileA(device, path.c_str(), nullptr, nullptr, 0, nullptr, &effect,
                                        &errors),
              D3DXERR_INVALIDDATA);
    EXPECT_EQ(effect, nullptr);
    ASSERT_NE(errors, nullptr);
    EXPECT_THAT(static_cast<const char*>(errors->GetBufferPointer()), HasSubstr(path));
    errors->Release();
    EXPECT_EQ(recorder.calls.front(),
              "D3DXCreateEffectFromFileA(no/such/dir/missing.fx, 0) -> FAILED 0x88760b59");
    // The failure leaves no objects alive.
    EXPECT_THAT(recorder.liveObjects(), ElementsAre("device", "backBuffer"));
}

TEST_F(RecordingEffect, AParseErrorFailsWithTheReadersMessage) {
    // The second line's empty pass is what the reader rejects, and its message carries the path
    // and that line number.
    std::string path = files.write("broken.fx", "float alpha = 1;\ntechnique T { pass { } }\n");
    ID3DXEffect* effect = nullptr;
    ID3DXBuffer* errors = nullptr;
    EXPECT_EQ(D3DXCreateEffectFromFileA(device, path.c_str(), nullptr, nullptr, 0, nullptr, &effect,
                                        &errors),
              D3DXERR_INVALIDDATA);
    EXPECT_EQ(effect, nullptr);
    ASSERT_NE(errors, nullptr);
    EXPECT_THAT(static_cast<const char*>(errors->GetBufferPointer()),
                HasSubstr(path + "(2): error:"));
    errors->Release();
}

} // namespace
} // namespace recording_test
