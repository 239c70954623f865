// The scene effects the show ships, compiled on the OpenGL device and drawn
// with the show's own quads and particle system, as the scenes draw them.
#include "platform_gl/gl_fixture.h"

#include "fx_parser.h"
#include "geometry/grid.h"
#include "geometry/particles.h"
#include "gfx/display.h"
#include "resources/mesh.h"
#include "resources/transform.h"

#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace {

using gltest::blue;
using gltest::green;
using gltest::red;

// Builds the path from ZESTRO_SOURCE_DIR, fixed at compile time, so the shipped files are read
// from the source tree whatever the working directory.
std::string shippedPath(const std::string& relative) {
    return std::string(ZESTRO_SOURCE_DIR) + "/content/effects/" + relative;
}

using Type = fx::ParameterType;

// One parameter an effect must declare, with the type its caller sets it as.
struct Declared {
    const char* name;
    Type type;
};

// One row per shipped effect; an effect may declare more than is listed, since only the listed
// names are looked up.
struct ShippedEffect {
    const char* path;
    unsigned passes;                  // the highest pass a caller begins, plus one
    std::vector<Declared> parameters; // every name a caller sets
};

// Lets gtest show a row as its path in test names and failures instead of raw bytes.
void PrintTo(const ShippedEffect& effect, std::ostream* out) {
    *out << effect.path;
}

// texture.fx needs seven passes because FlatPass draws its passes 0 to 6, and killer.fx two for
// the depth pass 0 and lit pass 1. exprimental.fx lists no parameters, so it is only parsed,
// compiled and begun.
const ShippedEffect shippedEffects[] = {
    {"vellumir/shaders/particle.fx",
     1,
     {{"tex0", Type::Texture},
      {"matViewProjection", Type::Float4x4},
      {"matView", Type::Float4x4},
      {"FogEnd", Type::Float},
      {"alpha", Type::Float},
      {"const_rot", Type::Float},
      {"CameraPosition", Type::Float3},
      {"Light1", Type::Float3},
      {"Light2", Type::Float3},
      {"Light3", Type::Float3},
      {"Light4", Type::Float3},
      {"Light5", Type::Float3},
      {"Light6", Type::Float3}}},
    {"DefaultShaders/texture.fx",
     7,
     {{"matWorldViewProjection", Type::Float4x4},
      {"matWorld", Type::Float4x4},
      {"CameraPosition", Type::Float3},
      {"tex0", Type::Texture},
      {"alpha", Type::Float},
      {"inv", Type::Float},
      {"fade", Type::Float}}},
    {"vellumir/shaders/sky.fx",
     1,
     {{"matWorldViewProjection", Type::Float4x4}, {"tex0", Type::Texture}, {"alpha", Type::Float}}},
    {"vellumir/shaders/bumpgrid.fx",
     1,
     {{"matWorldViewProjection", Type::Float4x4},
      {"matWorld", Type::Float4x4},
      {"CameraPosition", Type::Float3},
      {"tex0", Type::Texture},
      {"alpha", Type::Float}}},
    {"vellumir/shaders/colordiffuse.fx",
     1,
     {{"matWorldViewProjection", Type::Float4x4},
      {"matWorld", Type::Float4x4},
      {"matRotation", Type::Float4x4},
      {"LightPosition", Type::Float3},
      {"color", Type::Float4}}},
    {"vellumir/shaders/exprimental.fx", 1, {}},
    {"vellumir/shaders/killer.fx",
     2,
     {{"matWorldViewProjection", Type::Float4x4},
      {"tex0", Type::Texture},
      {"LightPosition", Type::Float3},
      {"fade", Type::Float}}},
};

// Reads the files with the project's own fx parser, with no device involved.
class ShippedDescription : public ::testing::TestWithParam<ShippedEffect> {};

TEST_P(ShippedDescription, DeclaresWhatItsCallersSetAndLeavesTheirStatesAlone) {
    const ShippedEffect& shipped = GetParam();
    fx::Effect effect;
    std::string error;
    ASSERT_TRUE(fx::parseFile(shippedPath(shipped.path), &effect, &error)) << error;

    for (const Declared& declared : shipped.parameters) {
        // ASSERT_NE stops the test before the dereference on the next line when a name is missing.
        const fx::Parameter* parameter = effect.findParameter(declared.name);
        ASSERT_NE(parameter, nullptr) << declared.name;
        EXPECT_EQ(parameter->type, declared.type) << declared.name;
    }
    ASSERT_FALSE(effect.techniques.empty());
    EXPECT_GE(effect.techniques[0].passes.size(), shipped.passes);

    // Every sampler must filter linearly both ways and must name a parameter that exists and is a
    // texture.
    for (const fx::Sampler& sampler : effect.samplers) {
        EXPECT_EQ(sampler.minFilter, fx::Filter::Linear) << sampler.name;
        EXPECT_EQ(sampler.magFilter, fx::Filter::Linear) << sampler.name;
        const fx::Parameter* texture = effect.findParameter(sampler.texture);
        ASSERT_NE(texture, nullptr) << sampler.name;
        EXPECT_EQ(texture->type, Type::Texture) << sampler.name;
    }
    // Blending, depth, culling and stencil are the scenes' to choose for
    // each draw; a pass may at most turn colour writes off.
    for (const fx::Pass& pass : effect.techniques[0].passes) {
        // The colour write mask is the only render state a pass may assign; renderStateName gives
        // the message a readable state name.
        for (const fx::StateAssignment& assignment : pass.states) {
            EXPECT_EQ(assignment.state, D3DRS_COLORWRITEENABLE)
                << pass.name << " sets " << fx::renderStateName(assignment.state);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, ShippedDescription, ::testing::ValuesIn(shippedEffects));

// A device, the show's global device pointing at it (the quads and the
// particle system are built on that one), and the scenes' 800 x 450 quad.
class SceneEffects : public gltest::GlDevice {
  protected:
    // Returns early when the base could not set up, since everything after needs its device.
    void SetUp() override {
        GlDevice::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // The global device must point here before the quad is generated, so that the mesh is
        // built on this device.
        device = device_;
        // With these offsets the 800 x 450 quad is centred on the origin, so orthoMatrix(800, 450)
        // stretches it over the whole target.
        GenerateGrid(quad_, 2, 2, 800.0f, 450.0f, -400.0f, -225.0f);
        ASSERT_TRUE(quad_.drawable());
        // With depth testing and culling off, a flat pass writes every pixel whatever its winding,
        // and blends land on opaque black.
        device_->SetRenderState(D3DRS_ZENABLE, FALSE);
        device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    }

    // Releases the mesh, the sprites and every effect and texture the helpers made, then clears
    // the global device, all before the base class tears its device down.
    void TearDown() override {
        quad_.release();
        sprites_.Release();
        for (IUnknown* object : owned_) {
            object->Release();
        }
        device = nullptr;
        GlDevice::TearDown();
    }

    // Any text the compiler leaves in the buffer is copied out before the buffer is released, even
    // when compiling succeeds; that is how the compile test catches warnings. Returns null on
    // failure. On success the fixture owns the effect and releases it in TearDown.
    ID3DXEffect* shipped(const std::string& relative, std::string* errors = nullptr) {
        ID3DXEffect* effect = nullptr;
        ID3DXBuffer* buffer = nullptr;
        HRESULT result =
            D3DXCreateEffectFromFileA(device_, shippedPath(relative).c_str(), nullptr, nullptr,
                                      D3DXSHADER_DEBUG, nullptr, &effect, &buffer);
        if (buffer) {
            if (errors) {
                *errors = static_cast<const char*>(buffer->GetBufferPointer());
            }
            buffer->Release();
        }
        if (FAILED(result)) {
            return nullptr;
        }
        owned_.push_back(effect);
        return effect;
    }

    // A texture of `width` x `height` texels, first row at the top.
    IDirect3DTexture9* picture(const std::vector<std::uint32_t>& texels, UINT width, UINT height) {
        // texels holds height rows of width ARGB values. The copy goes row by row because the
        // locked pitch may be wider than width × 4 bytes. A failed create is recorded by the
        // EXPECT and returns null.
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(device_->CreateTexture(width, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                         &texture, nullptr),
                  D3D_OK);
        if (!texture) {
            return nullptr;
        }
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (UINT row = 0; row < height; ++row) {
            std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + row * locked.Pitch,
                        texels.data() + row * width, width * sizeof(std::uint32_t));
        }
        texture->UnlockRect(0);
        owned_.push_back(texture);
        return texture;
    }
    // With a 1 x 1 texture, every texture coordinate samples the same colour.
    IDirect3DTexture9* solid(std::uint32_t argb) { return picture({argb}, 1, 1); }

    // One pass of `effect` around `draw`, as the scenes' begin and end do.
    template <class Draw> void inPass(ID3DXEffect* effect, UINT pass, Draw draw) {
        // Begin reports the technique's pass count. A failed ASSERT here returns only from inPass,
        // not from the calling test.
        UINT passes = 0;
        ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
        ASSERT_LT(pass, passes);
        ASSERT_EQ(effect->BeginPass(pass), D3D_OK);
        draw();
        effect->EndPass();
        effect->End();
    }

    // uploadAndDraw sends the work vertices on every call, so normals changed by setQuadNormals
    // reach the next draw.
    void drawQuad(ID3DXEffect* effect, UINT pass) {
        inPass(effect, pass, [&] { quad_.uploadAndDraw(); });
    }

    void setQuadNormals(float x, float y, float z) {
        for (std::uint32_t k = 0; k < quad_.vertexCount; ++k) {
            quad_.workVertices[k].normal = D3DXVECTOR3(x, y, z);
        }
    }

    // The result is source × source factor + destination × destination factor. With SRCALPHA /
    // INVSRCALPHA over black, a channel of 153 at alpha 0.5 lands at about 77.
    void setBlend(D3DBLEND source, D3DBLEND destination) {
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device_->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
        device_->SetRenderState(D3DRS_SRCBLEND, source);
        device_->SetRenderState(D3DRS_DESTBLEND, destination);
    }

    // Reads the pixel at (32, 32) of the read-back target, the point these tests treat as the
    // middle of the quad.
    std::uint32_t centre() { return at(backBuffer(), 32, 32); }

    // The quad under a projection that keeps depth: z = 1 lands at 0.5.
    static D3DXMATRIX flatWithDepth() {
        D3DXMATRIX m;
        // x and y scale as in orthoMatrix(800, 450), but depth spans 0 to 2 instead of 0 to
        // 100000, so depths stay far apart for the depth tests.
        D3DXMatrixOrthoLH(&m, 800.0f, 450.0f, 0.0f, 2.0f);
        return m;
    }

    Mesh quad_;
    PointSprites sprites_;
    // Every effect and texture made by shipped and picture, released in TearDown.
    std::vector<IUnknown*> owned_;
};

class ShippedEffectOnDevice : public SceneEffects,
                              public ::testing::WithParamInterface<ShippedEffect> {};

TEST_P(ShippedEffectOnDevice, CompilesAndBeginsEveryPass) {
    std::string errors;
    ID3DXEffect* effect = shipped(GetParam().path, &errors);
    ASSERT_NE(effect, nullptr) << errors;
    // The compiler text must be empty, so warnings fail the test too.
    EXPECT_EQ(errors, "");
    UINT passes = 0;
    ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
    EXPECT_GE(passes, GetParam().passes);
    // Every pass of the technique must begin, not only as many as the table requires.
    for (UINT pass = 0; pass < passes; ++pass) {
        EXPECT_EQ(effect->BeginPass(pass), D3D_OK) << pass;
        effect->EndPass();
    }
    effect->End();
}

INSTANTIATE_TEST_SUITE_P(Shipped, ShippedEffectOnDevice, ::testing::ValuesIn(shippedEffects));

// ---- Flat pictures ----

// A picture of (0.2, 0.6, 1.0) on the scenes' quad, over black.
struct FlatCase {
    const char* path;
    UINT pass;
    // Values for the effect's "alpha", "inv" and "fade" parameters.
    float alpha, inv, fade;
    bool alphaBlend; // SRCALPHA / INVSRCALPHA, else no blending
    // Expected 0-255 channels at the centre, each allowed to be off by 2.
    int r, g, b;
};

void PrintTo(const FlatCase& c, std::ostream* out) {
    *out << c.path << " pass " << c.pass << " alpha " << c.alpha << " inv " << c.inv << " fade "
         << c.fade << (c.alphaBlend ? " blended" : "");
}

const FlatCase flatCases[] = {
    // Plain: alpha only reaches the alpha channel.
    {"DefaultShaders/texture.fx", 0, 1.0f, 0, 1, false, 51, 153, 255},
    {"DefaultShaders/texture.fx", 0, 0.5f, 0, 1, true, 26, 77, 128},
    {"DefaultShaders/texture.fx", 0, 0.0f, 0, 1, true, 0, 0, 0},
    {"DefaultShaders/texture.fx", 1, 0.5f, 0, 1, false, 26, 77, 128},
    {"DefaultShaders/texture.fx", 2, 1.0f, 0, 1, false, 134, 134, 134},
    // Washed: white at alpha 0, the picture at 1.
    {"DefaultShaders/texture.fx", 3, 0.0f, 0, 1, false, 255, 255, 255},
    {"DefaultShaders/texture.fx", 3, 0.5f, 0, 1, false, 153, 204, 255},
    {"DefaultShaders/texture.fx", 3, 1.0f, 0, 1, false, 51, 153, 255},
    {"DefaultShaders/texture.fx", 3, 7.0f, 0, 1, false, 51, 153, 255},
    {"DefaultShaders/texture.fx", 4, 1.0f, 0, 1, false, 204, 102, 0},
    // Flash: "inv" turns the picture into its negative, folding it over on
    // the way and raising its contrast below 0.
    {"DefaultShaders/texture.fx", 5, 1.0f, 0, 1, false, 51, 153, 255},
    {"DefaultShaders/texture.fx", 5, 1.0f, 1, 1, false, 204, 102, 0},
    {"DefaultShaders/texture.fx", 5, 1.0f, 0.25f, 1, false, 13, 89, 191},
    {"DefaultShaders/texture.fx", 5, 1.0f, -0.5f, 1, false, 0, 179, 255},
    // Gradient: inverted by "inv", scaled by the size of "fade".
    {"DefaultShaders/texture.fx", 6, 1.0f, 1, 1, false, 204, 102, 0},
    {"DefaultShaders/texture.fx", 6, 1.0f, 0, 0.5f, false, 26, 77, 128},
    {"DefaultShaders/texture.fx", 6, 1.0f, 0, 0.5f, true, 13, 38, 64},
    {"DefaultShaders/texture.fx", 6, 1.0f, 0, -1, false, 51, 153, 255},
    {"DefaultShaders/texture.fx", 6, 1.0f, -1, -1, false, 0, 204, 255},
    {"DefaultShaders/texture.fx", 6, 1.0f, 0, 0, false, 0, 0, 0},
    // Sky: the picture, alpha times "alpha".
    {"vellumir/shaders/sky.fx", 0, 1.0f, 0, 1, false, 51, 153, 255},
    {"vellumir/shaders/sky.fx", 0, 0.5f, 0, 1, true, 26, 77, 128},
};

class FlatPass : public SceneEffects, public ::testing::WithParamInterface<FlatCase> {};

// The setters' results are not checked, so one setup serves every file whatever names it declares.
TEST_P(FlatPass, ComputesTheColourOfItsParameters) {
    const FlatCase& c = GetParam();
    ID3DXEffect* effect = shipped(c.path);
    ASSERT_NE(effect, nullptr);
    const D3DXMATRIX projection = orthoMatrix(800.0f, 450.0f);
    effect->SetMatrix("matWorldViewProjection", &projection);
    effect->SetTexture("tex0", solid(0xFF3399FF));
    effect->SetFloat("alpha", c.alpha);
    effect->SetFloat("inv", c.inv);
    effect->SetFloat("fade", c.fade);
    // Without alphaBlend, no blending is on and the pass's colour is written as it is.
    if (c.alphaBlend) {
        setBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    }
    drawQuad(effect, c.pass);
    const std::uint32_t pixel = centre();
    EXPECT_NEAR(red(pixel), c.r, 2);
    EXPECT_NEAR(green(pixel), c.g, 2);
    EXPECT_NEAR(blue(pixel), c.b, 2);
}

INSTANTIATE_TEST_SUITE_P(Pictures, FlatPass, ::testing::ValuesIn(flatCases));

struct UprightCase {
    const char* path;
    UINT pass;
};

void PrintTo(const UprightCase& c, std::ostream* out) {
    *out << c.path << " pass " << c.pass;
}

const UprightCase uprightCases[] = {
    {"DefaultShaders/texture.fx", 0}, {"DefaultShaders/texture.fx", 3},
    {"DefaultShaders/texture.fx", 5}, {"DefaultShaders/texture.fx", 6},
    {"vellumir/shaders/sky.fx", 0},
};

class UprightPicture : public SceneEffects, public ::testing::WithParamInterface<UprightCase> {};

// The grids count v up the screen; a picture's first row must still come
// out at the top.
TEST_P(UprightPicture, ShowsTheFirstRowAtTheTop) {
    ID3DXEffect* effect = shipped(GetParam().path);
    ASSERT_NE(effect, nullptr);
    const D3DXMATRIX projection = orthoMatrix(800.0f, 450.0f);
    effect->SetMatrix("matWorldViewProjection", &projection);
    // A 1 x 2 picture, red above blue. Near the top (row 3) must be red and near the bottom (row
    // 60) blue, whichever way the grid counts v.
    effect->SetTexture("tex0", picture({0xFFFF0000, 0xFF0000FF}, 1, 2));
    drawQuad(effect, GetParam().pass);
    const auto pixels = backBuffer();
    EXPECT_GT(red(at(pixels, 32, 3)), 200);
    EXPECT_LT(blue(at(pixels, 32, 3)), 50);
    EXPECT_GT(blue(at(pixels, 32, 60)), 200);
    EXPECT_LT(red(at(pixels, 32, 60)), 50);
}

INSTANTIATE_TEST_SUITE_P(Pictures, UprightPicture, ::testing::ValuesIn(uprightCases));

// ---- The boxes ("torvik") ----

class DepthPass : public SceneEffects, public ::testing::WithParamInterface<bool> {};

// The stencil composite counts faces with depth writes off and lays depth
// with them on: the depth pass must follow the caller, and never colour.
TEST_P(DepthPass, WritesDepthAsTheCallerSaysAndNoColour) {
    const bool depthWrites = GetParam();
    ID3DXEffect* effect = shipped("vellumir/shaders/killer.fx");
    ASSERT_NE(effect, nullptr);
    // Cleared to a colour no pass draws, so an untouched pixel shows 0x204060.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF204060, 1.0f, 0);
    device_->SetRenderState(D3DRS_ZENABLE, TRUE);
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    device_->SetRenderState(D3DRS_ZWRITEENABLE, depthWrites ? TRUE : FALSE);
    // Colour writes are fully on, so any colour the pass drew would show; the centre must keep the
    // clear colour.
    device_->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    const D3DXMATRIX projection = flatWithDepth();
    effect->SetMatrix("matWorldViewProjection", &projection);
    drawQuad(effect, 0);
    EXPECT_EQ(centre() & 0xFFFFFF, 0x204060u);
    DWORD colourWrites = 0;
    device_->GetRenderState(D3DRS_COLORWRITEENABLE, &colourWrites);
    EXPECT_EQ(colourWrites, 0xFu) << "the pass's own state is restored at End";

    // Behind the quad's depth of 0.5.
    device_->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    // A white full-screen fill at depth 0.75 under LESS passes only where depth is still the
    // cleared 1.0. With depth writes on, the quad's 0.5 blocks the fill and the clear colour
    // stays; with them off, the centre turns white.
    fill(basic_, fullScreen(0.75f), 1, 1, 1);
    EXPECT_EQ(centre() & 0xFFFFFF, depthWrites ? 0x204060u : 0xFFFFFFu);
}

INSTANTIATE_TEST_SUITE_P(Torvik, DepthPass, ::testing::Bool());

TEST_F(SceneEffects, LitBoxPassMeetsTheDepthPassUnderAnEqualTest) {
    ID3DXEffect* effect = shipped("vellumir/shaders/killer.fx");
    ASSERT_NE(effect, nullptr);
    // A turned quad in perspective, so depth differs at every pixel.
    D3DXMATRIX perspective;
    // A perspective over a turned quad, so depth differs from pixel to pixel and an EQUAL test
    // leaves no slack.
    D3DXMatrixPerspectiveFovLH(&perspective, 1.0f, 1.0f, 1.0f, 4000.0f);
    // Row-vector order: turn the quad, move it 500 units along z, then project.
    const D3DXMATRIX transform =
        rotationYawPitchRoll(0.5f, 0.35f, 0.2f) * translation(0.0f, 0.0f, 500.0f) * perspective;
    effect->SetMatrix("matWorldViewProjection", &transform);
    effect->SetTexture("tex0", solid(0xFFFFFFFF));
    const float light[3] = {0.0f, 0.0f, -1000.0f};
    effect->SetFloatArray("LightPosition", light, 3);
    effect->SetFloat("fade", 3.0f);
    // Normals point to -z, towards the light at z = -1000, so the lit pass draws visibly.
    setQuadNormals(0.0f, 0.0f, -1.0f);

    device_->SetRenderState(D3DRS_ZENABLE, TRUE);
    device_->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    // The lit pass alone under LESS gives the reference picture.
    drawQuad(effect, 1);
    const auto alone = backBuffer();
    // A black reference would make the comparison below pass trivially, so it must show some
    // green.
    ASSERT_GT(green(at(alone, 32, 32)), 40);

    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    // The depth pass lays depth with colour writes off.
    device_->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    drawQuad(effect, 0);
    device_->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    // The lit pass now draws only where its depth equals the depth pass's exactly. Any pixel that
    // differs from the reference is where the two passes placed the quad differently.
    device_->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_EQUAL);
    drawQuad(effect, 1);
    const auto pixels = backBuffer();
    std::size_t missed = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        missed += pixels[i] != alone[i] ? 1 : 0;
    }
    EXPECT_EQ(missed, 0u) << "pixels where the lit pass missed the depth of the depth pass";
}

TEST_F(SceneEffects, LitBoxPassShowsTheSkinByTheLightAndFade) {
    ID3DXEffect* effect = shipped("vellumir/shaders/killer.fx");
    ASSERT_NE(effect, nullptr);
    const D3DXMATRIX projection = flatWithDepth();
    effect->SetMatrix("matWorldViewProjection", &projection);
    effect->SetTexture("tex0", solid(0xFFCC3322));
    const float light[3] = {300.0f, 0.0f, -300.0f};
    effect->SetFloatArray("LightPosition", light, 3);
    // Sets fade and the normals, clears only the colour and returns the centre. Depth testing is
    // off from SetUp, so the depth left in the buffer plays no part.
    auto drawn = [&](float fade, float normalZ) {
        effect->SetFloat("fade", fade);
        setQuadNormals(0.0f, 0.0f, normalZ);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        drawQuad(effect, 1);
        return centre();
    };
    // Facing the light at fade 3, the skin texture must come out bright and red-dominant.
    const std::uint32_t facing = drawn(3.0f, -1.0f);
    EXPECT_GT(red(facing), 150);
    EXPECT_GT(red(facing), green(facing) + 60);
    EXPECT_GT(red(facing), blue(facing) + 60);
    // A smaller fade dims the colour but leaves it lit.
    const std::uint32_t soft = drawn(1.0f, -1.0f);
    EXPECT_LT(red(soft), red(facing) - 40);
    EXPECT_GT(red(soft), 40);
    // Normals turned away from the light darken it well below the facing case.
    const std::uint32_t away = drawn(3.0f, 1.0f);
    EXPECT_LT(red(away), red(facing) - 60);
    EXPECT_EQ(drawn(0.0f, -1.0f) & 0xFFFFFF, 0u);
}

// ---- The spheres ("colordiffuse") ----

struct DiffuseCase {
    const char* what;
    // Z of every quad normal: -1 faces the light's side, +1 faces away.
    float normalZ;
    float turn;    // about y, in "matRotation"
    float ambient; // alpha of "color"
    // Expected green at the centre, 0-255, and how far it may be off.
    int green, tolerance;
};

void PrintTo(const DiffuseCase& c, std::ostream* out) {
    *out << c.what;
}

// The light at 45 degrees to the facing normal: cos = 0.707.
const DiffuseCase diffuseCases[] = {
    {"facing the light", -1.0f, 0.0f, 0.0f, 182, 5},
    {"turned away", 1.0f, 0.0f, 0.0f, 0, 5},
    {"turned away, half ambient", 1.0f, 0.0f, 0.5f, 130, 5},
    {"turned to the light by matRotation", 1.0f, std::numbers::pi_v<float>, 0.0f, 182, 5},
};

class Diffuse : public SceneEffects, public ::testing::WithParamInterface<DiffuseCase> {};

TEST_P(Diffuse, ColoursByTheNormalTurnedToTheLight) {
    const DiffuseCase& c = GetParam();
    ID3DXEffect* effect = shipped("vellumir/shaders/colordiffuse.fx");
    ASSERT_NE(effect, nullptr);
    const D3DXMATRIX projection = flatWithDepth();
    D3DXMATRIX identity, rotation;
    D3DXMatrixIdentity(&identity);
    // matWorld stays identity, so the only turn applied to the normal comes from matRotation.
    D3DXMatrixRotationY(&rotation, c.turn);
    effect->SetMatrix("matWorldViewProjection", &projection);
    effect->SetMatrix("matWorld", &identity);
    effect->SetMatrix("matRotation", &rotation);
    // The direction from the origin to this light has cosine 999 / 1413 ≈ 0.707 against (0, 0,
    // -1), and 255 × 0.707 ≈ 180, within 5 of 182. Ambient 0.5 on the unlit side gives about 128,
    // within 5 of 130. Turning (0, 0, 1) by pi about y gives (0, 0, -1), so the turned case
    // matches the facing one.
    const float light[3] = {1000.0f, 0.0f, -999.0f};
    effect->SetFloatArray("LightPosition", light, 3);
    const float color[4] = {0.0f, 1.0f, 0.0f, c.ambient};
    effect->SetFloatArray("color", color, 4);
    setQuadNormals(0.0f, 0.0f, c.normalZ);
    drawQuad(effect, 0);
    const std::uint32_t pixel = centre();
    EXPECT_NEAR(green(pixel), c.green, c.tolerance);
    // The colour is pure green, so red and blue must stay within 2 of zero.
    EXPECT_LE(red(pixel), 2);
    EXPECT_LE(blue(pixel), 2);
}

INSTANTIATE_TEST_SUITE_P(Spheres, Diffuse, ::testing::ValuesIn(diffuseCases));

// ---- The terrain ("bumpgrid") ----

TEST_F(SceneEffects, TerrainStaysBelowHalfFadesByAlphaAndAtItsEdges) {
    ID3DXEffect* effect = shipped("vellumir/shaders/bumpgrid.fx");
    ASSERT_NE(effect, nullptr);
    const D3DXMATRIX projection = flatWithDepth();
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    effect->SetMatrix("matWorldViewProjection", &projection);
    effect->SetMatrix("matWorld", &identity);
    // The eye is straight in front and the texture white, so the result shows the shading alone.
    const float eye[3] = {0.0f, 0.0f, -1000.0f};
    effect->SetFloatArray("CameraPosition", eye, 3);
    effect->SetTexture("tex0", solid(0xFFFFFFFF));
    // The grid's normals point either way: both sides are lit.
    for (float normalZ : {-1.0f, 1.0f}) {
        // Either normal must give about half of white, 128, at the centre. Green must stay below
        // 40 at the left edge (1, 32) and near the bottom (32, 62).
        setQuadNormals(0.0f, 0.0f, normalZ);
        effect->SetFloat("alpha", 1.0f);
        drawQuad(effect, 0);
        auto pixels = backBuffer();
        // red, green and blue are the fixture's channel readers, used here as functions.
        for (auto channel : {red, green, blue}) {
            EXPECT_NEAR(channel(at(pixels, 32, 32)), 128, 2) << normalZ;
        }
        EXPECT_LT(green(at(pixels, 1, 32)), 40) << normalZ;
        EXPECT_LT(green(at(pixels, 32, 62)), 40) << normalZ;
    }
    // No blending is on, so the black at alpha 0 shows the effect itself scales colour by alpha.
    effect->SetFloat("alpha", 0.0f);
    drawQuad(effect, 0);
    EXPECT_EQ(centre() & 0xFFFFFF, 0u);
}

// ---- The particles ("partikkel") ----

class Particles : public SceneEffects {
  protected:
    void SetUp() override {
        SceneEffects::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        effect_ = shipped("vellumir/shaders/particle.fx");
        ASSERT_NE(effect_, nullptr);
        // A single sprite, which drawParticle rewrites before each draw.
        sprites_.Init(1);
        ASSERT_TRUE(sprites_.drawable());
        // One world unit per pixel, the camera looking along +z.
        const D3DXMATRIX viewProjection =
            scaling(2.0f / 64.0f, 2.0f / 64.0f, 0.001f) * translation(0.0f, 0.0f, 0.5f);
        D3DXMATRIX view;
        D3DXMatrixIdentity(&view);
        // Scaling x and y by 2 / 64 puts ±32 units at the clip edges, one unit per pixel on the
        // 64-pixel target read here. z × 0.001 + 0.5 keeps depth near the middle of its range.
        effect_->SetMatrix("matViewProjection", &viewProjection);
        effect_->SetMatrix("matView", &view);
        effect_->SetTexture("tex0", solid(0xFFFFFFFF));
        effect_->SetFloat("FogEnd", 35.0f);
        effect_->SetFloat("alpha", 1.0f);
        effect_->SetFloat("const_rot", 0.0f);
        placeCamera(100.0f);
        // Every light starts far off along x, so a fresh particle shows only its base brightness.
        for (int light = 1; light <= 6; ++light) {
            placeLight(light, 1e4f);
        }
        // Particles blend by alpha, so a transparent one leaves the black clear untouched.
        setBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    }

    // Moves only the CameraPosition parameter. matViewProjection stays fixed, so the particle
    // keeps its place on screen.
    void placeCamera(float distance) {
        const float eye[3] = {0.0f, 0.0f, -distance};
        effect_->SetFloatArray("CameraPosition", eye, 3);
    }
    // Builds the names "Light1" to "Light6" from the number; only x varies.
    void placeLight(int light, float x) {
        const float position[3] = {x, 0.0f, 0.0f};
        effect_->SetFloatArray(("Light" + std::to_string(light)).c_str(), position, 3);
    }

    // One particle at the origin, 20 units across.
    std::vector<std::uint32_t> drawParticle(float spriteAndTurn = 1.0f) {
        // Writes the one item at the origin, clears the colour, draws it through pass 0 and
        // returns the read-back pixels.
        sprites_.items[0] = {{0.0f, 0.0f, 0.0f}, {20.0f, 1.0f, spriteAndTurn}};
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        inPass(effect_, 0, [&] { sprites_.Draw(); });
        return backBuffer();
    }

    // Sum of the three channels, 0 to 765; 0 means untouched black.
    static int brightness(std::uint32_t pixel) { return red(pixel) + green(pixel) + blue(pixel); }

    ID3DXEffect* effect_ = nullptr;
};

// Unturned, 20 units across reaches 10 pixels from (32, 32). So (40, 32) and (40, 40) fall inside,
// while (45, 32) and (32, 19), 13 away, fall outside.
TEST_F(Particles, OpenIntoASquareFacingTheCameraTurnedByConstRot) {
    auto pixels = drawParticle();
    EXPECT_GT(brightness(at(pixels, 32, 32)), 30);
    EXPECT_GT(brightness(at(pixels, 40, 32)), 30);
    EXPECT_GT(brightness(at(pixels, 40, 40)), 30);
    EXPECT_EQ(brightness(at(pixels, 45, 32)), 0);
    EXPECT_EQ(brightness(at(pixels, 32, 19)), 0);

    // Turned by 1 x pi/4: a diamond reaching 14 pixels along the axes.
    effect_->SetFloat("const_rot", std::numbers::pi_v<float> / 4.0f);
    // The diamond reaches 10 × √2 ≈ 14 along the axes, so the points 13 away now fall inside. (40,
    // 40), 8 + 8 = 16 along the axes, drops outside.
    pixels = drawParticle(1.0f);
    EXPECT_GT(brightness(at(pixels, 45, 32)), 30);
    EXPECT_GT(brightness(at(pixels, 32, 19)), 30);
    EXPECT_EQ(brightness(at(pixels, 40, 40)), 0);
}

TEST_F(Particles, FadeWithAlphaAndWithDistanceTowardsFogEnd) {
    struct Case {
        float alpha, fogEnd, distance;
        bool visible;
    };
    // At distance 100, FogEnd 35 shows the particle and 5 hides it. At 400, FogEnd 35 hides it and
    // 100 shows it.
    const Case cases[] = {
        {1.0f, 35.0f, 100.0f, true},  {0.0f, 35.0f, 100.0f, false}, {1.0f, 5.0f, 100.0f, false},
        {1.0f, 35.0f, 400.0f, false}, {1.0f, 100.0f, 400.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "alpha " << c.alpha << " FogEnd " << c.fogEnd
                                          << " distance " << c.distance);
        effect_->SetFloat("alpha", c.alpha);
        effect_->SetFloat("FogEnd", c.fogEnd);
        placeCamera(c.distance);
        const int seen = brightness(at(drawParticle(), 32, 32));
        // Hidden means exactly black, not merely dim.
        if (c.visible) {
            EXPECT_GT(seen, 30);
        } else {
            EXPECT_EQ(seen, 0);
        }
    }
}

TEST_F(Particles, TakeTheirColourFromEachOfTheSixLights) {
    // The base brightness, with every light far away.
    const int ambient = brightness(at(drawParticle(), 32, 32));
    EXPECT_GT(ambient, 0);
    for (int light = 1; light <= 6; ++light) {
        SCOPED_TRACE(light);
        // Moving one light to x = 0 must add more than 150 brightness. Putting it back afterwards
        // keeps each light tested on its own.
        placeLight(light, 0.0f);
        EXPECT_GT(brightness(at(drawParticle(), 32, 32)), ambient + 150);
        placeLight(light, 1e4f);
    }
}

} // namespace
