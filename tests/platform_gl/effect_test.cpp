// Effects over GL: parameters by name, defaults, when values reach a pass,
// matrices, sampler states, state save and restore, compile errors.
#include "gl_fixture.h"

#include <cstring>

namespace gltest {
namespace {

using Effects = GlDevice;

// Reads column 32, row 32; with size 64 that is index 32 * 64 + 32 = 2080. at() throws if the
// buffer is smaller.
std::uint32_t centre(const std::vector<std::uint32_t>& pixels) {
    return pixels.at(32 * size + 32);
}

// Basic is the basic effect's first technique and is current without SetTechnique; its passes
// P0..P2 make the count 3.
TEST_F(Effects, FirstTechniqueIsCurrentAndBeginCountsItsPasses) {
    ASSERT_NE(basic_->GetCurrentTechnique(), nullptr);
    EXPECT_STREQ(basic_->GetCurrentTechnique(), "Basic");
    UINT passes = 0;
    ASSERT_EQ(basic_->Begin(&passes, 0), D3D_OK);
    EXPECT_EQ(passes, 3u);
    // Pass indices run from 0 to passes - 1, so 3 is rejected and 2 is accepted.
    EXPECT_EQ(basic_->BeginPass(3), D3DERR_INVALIDCALL);
    EXPECT_EQ(basic_->BeginPass(2), D3D_OK);
    EXPECT_EQ(basic_->EndPass(), D3D_OK);
    EXPECT_EQ(basic_->End(), D3D_OK);
    // A second End with no Begin before it is rejected.
    EXPECT_EQ(basic_->End(), D3DERR_INVALIDCALL);
}

// `color` is declared as {1, 1, 1, 1}, so pass 0 fills white until a value is set; after blue is
// set it fills 0xFF0000FF.
TEST_F(Effects, DeclaredDefaultsApplyUntilSet) {
    draw(basic_, 0, fullScreen());
    EXPECT_EQ(centre(backBuffer()), 0xFFFFFFFFu);
    const float blue[4] = {0, 0, 1, 1};
    basic_->SetFloatArray("color", blue, 4);
    draw(basic_, 0, fullScreen());
    EXPECT_EQ(centre(backBuffer()), 0xFF0000FFu);
}

// Every setter returns D3D_OK for a name the effect does not declare and changes nothing, so the
// fill keeps its white default.
TEST_F(Effects, UndeclaredNamesAreIgnored) {
    const float values[4] = {1, 0, 0, 1};
    D3DXMATRIX matrix{};
    EXPECT_EQ(basic_->SetFloat("nothing", 1.0f), D3D_OK);
    EXPECT_EQ(basic_->SetFloatArray("Color", values, 4), D3D_OK); // names are case-sensitive
    EXPECT_EQ(basic_->SetMatrix("matWorld", &matrix), D3D_OK);
    EXPECT_EQ(basic_->SetTexture("tex1", nullptr), D3D_OK);
    draw(basic_, 0, fullScreen());
    EXPECT_EQ(centre(backBuffer()), 0xFFFFFFFFu);
}

TEST_F(Effects, ValuesReachTheNextPassOrACommit) {
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1}, blue[4] = {0, 0, 1, 1};
    // Issues only the draw, with no Begin or BeginPass, over the 6 vertices and 2 triangles that
    // draw() left bound, so it shows the values the open pass currently holds.
    auto drawOnce = [&] {
        device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 6, 0, 2);
        return centre(backBuffer());
    };
    draw(basic_, 0, fullScreen()); // binds the quad's buffers
    UINT passes = 0;
    basic_->SetFloatArray("color", red, 4);
    basic_->Begin(&passes, 0);
    basic_->BeginPass(0);
    EXPECT_EQ(drawOnce(), 0xFFFF0000u) << "set before Begin";
    basic_->SetFloatArray("color", green, 4);
    // A value set inside an open pass stays unapplied until CommitChanges, so the quad is still
    // red.
    EXPECT_EQ(drawOnce(), 0xFFFF0000u) << "set inside a pass, not committed";
    basic_->CommitChanges();
    EXPECT_EQ(drawOnce(), 0xFF00FF00u) << "committed";
    basic_->EndPass();
    basic_->SetFloatArray("color", blue, 4);
    basic_->BeginPass(0);
    // BeginPass applies every value set since the previous pass.
    EXPECT_EQ(drawOnce(), 0xFF0000FFu) << "set between passes";
    basic_->EndPass();
    basic_->End();
}

// Two values replace only r and g, so b and a keep the default 1 and the result is 0xFF0000FF;
// SetFloat then replaces r alone, giving 0xFFFF00FF.
TEST_F(Effects, ShorterArraysSetLeadingComponents) {
    const float half[2] = {0, 0};
    basic_->SetFloatArray("color", half, 2);
    draw(basic_, 0, fullScreen());
    EXPECT_EQ(centre(backBuffer()), 0xFF0000FFu);
    basic_->SetFloat("color", 1.0f);
    draw(basic_, 0, fullScreen());
    EXPECT_EQ(centre(backBuffer()), 0xFFFF00FFu);
}

// The expected result assumes row-vector semantics, with the translation stored in _41. Under
// those semantics the quad over clip x -1..0 (pixels 0..31) moves to 0..1 (pixels 32..63).
TEST_F(Effects, MatricesTransformRowVectors) {
    ID3DXEffect* effect = loadEffect(R"(
float4x4 matWorldViewProjection;
vertexshader VS {
    in vec3 POSITION;
    void main() { gl_Position = matWorldViewProjection * vec4(POSITION, 1.0); }
}
pixelshader PS { out vec4 c; void main() { c = vec4(1.0); } }
technique T { pass { VertexShader = VS; PixelShader = PS; } }
)");
    ASSERT_NE(effect, nullptr);
    // Identity with a translation of +1 in x in the last row (D3DX layout);
    // p x M moves the left half of the target onto the right half.
    D3DXMATRIX translation{};
    translation._11 = translation._22 = translation._33 = translation._44 = 1.0f;
    translation._41 = 1.0f;
    effect->SetMatrix("matWorldViewProjection", &translation);
    draw(effect, 0, quad(-1, 1, 0, -1));
    auto pixels = backBuffer();
    // Column 16 lies in the quad's untranslated half, and column 48 lies where the translation
    // moved it.
    EXPECT_EQ(red(at(pixels, 16, 32)), 0);
    EXPECT_EQ(red(at(pixels, 48, 32)), 255);
    effect->Release();
}

// pointWrap sets no filter or address states, so it runs on the defaults the test expects to be
// point and wrap. linearClamp sets them explicitly.
TEST_F(Effects, SamplerStatesChooseFilterAndAddressing) {
    ID3DXEffect* effect = loadEffect(R"(
texture tex0;
sampler2D pointWrap = sampler_state { Texture = <tex0>; };
sampler2D linearClamp = sampler_state {
    Texture = <tex0>;
    MinFilter = Linear; MagFilter = Linear; MipFilter = None;
    AddressU = Clamp; AddressV = Clamp;
};
vertexshader VS {
    in vec3 POSITION; in vec2 TEXCOORD0; out vec2 uv;
    void main() { uv = TEXCOORD0; gl_Position = vec4(POSITION, 1.0); }
}
pixelshader Point { in vec2 uv; out vec4 c; void main() { c = texture(pointWrap, uv * 2.0); } }
pixelshader Linear { in vec2 uv; out vec4 c; void main() { c = texture(linearClamp, uv * 2.0); } }
technique T {
    pass { VertexShader = VS; PixelShader = Point; }
    pass { VertexShader = VS; PixelShader = Linear; }
}
)");
    ASSERT_NE(effect, nullptr);
    // Two texels: black on the left, white on the right.
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(
        device_->CreateTexture(2, 1, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
        D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    const std::uint32_t texels[2] = {0xFF000000, 0xFFFFFFFF};
    std::memcpy(locked.pBits, texels, sizeof texels);
    texture->UnlockRect(0);
    effect->SetTexture("tex0", texture);

    // Point and wrap: u * 2 repeats the two texels twice across the target.
    draw(effect, 0, fullScreen());
    auto pixels = backBuffer();
    // u * 2 makes each texel 16 pixels wide. Column 8.5 gives 0.27 (texel 0, black). Column 24.5
    // gives 0.77 (texel 1, white). Column 40.5 gives 1.27, which wraps to 0.27 (black).
    EXPECT_EQ(red(at(pixels, 8, 5)), 0);
    EXPECT_EQ(red(at(pixels, 24, 5)), 255);
    EXPECT_EQ(red(at(pixels, 40, 5)), 0);
    // Linear and clamp: a ramp over the left half, white beyond.
    draw(effect, 1, fullScreen());
    pixels = backBuffer();
    // At column 16.5, u * 2 is 0.52. Between the texel centres at 0.25 and 0.75 that weighs white
    // by 0.53, about 135, inside 128 plus or minus 8. At column 48.5, u * 2 is 1.52, which clamps
    // past the last centre to white.
    EXPECT_NEAR(red(at(pixels, 16, 5)), 128, 8);
    EXPECT_EQ(red(at(pixels, 48, 5)), 255);
    texture->Release();
    effect->Release();
}

// With flags 0, Begin records the states the passes assign and End puts them back. A state that no
// pass names, such as STENCILREF, keeps whatever was set in between.
TEST_F(Effects, BeginSavesAndEndRestoresTheStatesOfThePasses) {
    ID3DXEffect* effect = loadEffect(R"(
vertexshader VS { in vec3 POSITION; void main() { gl_Position = vec4(POSITION, 1.0); } }
pixelshader PS { out vec4 c; void main() { c = vec4(1.0); } }
technique T {
    pass P0 { VertexShader = VS; PixelShader = PS; CullMode = None; AlphaBlendEnable = true; }
    pass P1 { VertexShader = VS; PixelShader = PS; SrcBlend = One; DestBlend = One; }
}
)");
    ASSERT_NE(effect, nullptr);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    UINT passes = 0;
    effect->Begin(&passes, 0);
    effect->BeginPass(1);
    DWORD value = 0;
    device_->GetRenderState(D3DRS_DESTBLEND, &value);
    // BeginPass(1) has applied P1's DestBlend = One over the INVSRCALPHA set before Begin.
    EXPECT_EQ(value, D3DBLEND_ONE);
    device_->SetRenderState(D3DRS_STENCILREF, 5); // not the effect's: stays
    effect->EndPass();
    effect->End();

    const std::pair<D3DRENDERSTATETYPE, DWORD> expected[] = {
        {D3DRS_CULLMODE, D3DCULL_CW},   {D3DRS_ALPHABLENDENABLE, FALSE},
        {D3DRS_SRCBLEND, D3DBLEND_ONE}, {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
        {D3DRS_STENCILREF, 5},
    };
    for (auto [state, wanted] : expected) {
        device_->GetRenderState(state, &value);
        EXPECT_EQ(value, wanted) << "state " << state;
    }
    // The restored cull mode holds for the GL draws too: clockwise is culled.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // fullScreen is clockwise on screen, so the restored CW culling drops it and the centre keeps
    // the black clear.
    fill(basic_, fullScreen(), 1, 1, 1);
    EXPECT_EQ(centre(backBuffer()), 0xFF000000u);

    // Without saving, the states of the pass stay.
    effect->Begin(&passes, D3DXFX_DONOTSAVESTATE);
    effect->BeginPass(0);
    effect->EndPass();
    effect->End();
    device_->GetRenderState(D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, D3DCULL_NONE);
    effect->Release();
}

TEST_F(Effects, CompileErrorsNameTheFileAndLine) {
    std::string errors;
    ID3DXEffect* effect = loadEffect(R"(float alpha = 1;
vertexshader VS {
    in vec3 POSITION;
    void main() {
        gl_Position = vec4(POSITION, alpha) + undeclared;
    }
}
pixelshader PS { out vec4 c; void main() { c = vec4(1.0); } }
technique T { pass { VertexShader = VS; PixelShader = PS; } }
)",
                                     &errors);
    EXPECT_EQ(effect, nullptr);
    EXPECT_NE(errors.find(".fx(5"), std::string::npos) << errors;
    EXPECT_NE(errors.find("undeclared"), std::string::npos) << errors;
}

TEST_F(Effects, LinkErrorsNameThePass) {
    std::string errors;
    ID3DXEffect* effect = loadEffect(R"(
vertexshader VS {
    in vec3 POSITION; out vec3 shade;
    void main() { shade = POSITION; gl_Position = vec4(POSITION, 1.0); }
}
pixelshader PS { in vec2 shade; out vec4 c; void main() { c = vec4(shade, 0, 1); } }
technique T {
    pass { VertexShader = VS; PixelShader = PS; }
}
)",
                                     &errors);
    ASSERT_EQ(effect, nullptr);
    EXPECT_NE(errors.find(".fx(8): error: programs VS and PS do not link"), std::string::npos)
        << errors;
}

TEST_F(Effects, FormatErrorsAndMissingFilesFailCreation) {
    std::string errors;
    EXPECT_EQ(loadEffect("float a = 1;\ntechnique T { pass { Lighting = true; } }\n", &errors),
              nullptr);
    EXPECT_NE(errors.find(".fx(2): error: unknown render state 'Lighting'"), std::string::npos)
        << errors;

    ID3DXEffect* effect = nullptr;
    ID3DXBuffer* buffer = nullptr;
    std::string missing = (scratch_ / "missing.fx").string();
    // For a missing file, creation fails, leaves the effect null and returns an error buffer whose
    // text includes the full path.
    EXPECT_TRUE(FAILED(D3DXCreateEffectFromFileA(device_, missing.c_str(), nullptr, nullptr, 0,
                                                 nullptr, &effect, &buffer)));
    EXPECT_EQ(effect, nullptr);
    ASSERT_NE(buffer, nullptr);
    EXPECT_NE(std::string(static_cast<const char*>(buffer->GetBufferPointer())).find(missing),
              std::string::npos);
    buffer->Release();
}

// SetTexture takes its own reference, so the test's Release leaves exactly 1.
TEST_F(Effects, EffectHoldsTheTexturesItIsGiven) {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(
        device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
        D3D_OK);
    basic_->SetTexture("tex0", texture);
    EXPECT_EQ(texture->Release(), 1u);
    basic_->SetTexture("tex0", nullptr); // releases the last reference
}

} // namespace
} // namespace gltest
