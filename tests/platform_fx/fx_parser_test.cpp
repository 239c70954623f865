// The .fx reader on its own: what it returns for a well-formed effect and
// the file-and-line message for each kind of mistake.
#include "fx_parser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

const char* const sample = R"(// A two-pass effect.
float alpha;
float fade = 0.5;
float2 offset = {1, -2};
float3 LightPosition = float3(1, 2, 3);
float4 color = 1;
float4x4 matWorldViewProjection : WORLDVIEWPROJECTION;
texture tex0;

sampler2D image = sampler_state {
    Texture = <tex0>;
    MinFilter = Linear; MagFilter = linear; MipFilter = Point;
    AddressU = Clamp; AddressV = Mirror;
};
sampler plain = sampler_state { Texture = (tex0); };

code {
    vec4 shade(vec4 c) { return c * fade; }
}

vertexshader VS {
    in vec3 POSITION;
    void main() { gl_Position = matWorldViewProjection * vec4(POSITION, 1.0); }
}
pixelshader PS {
    out vec4 result;
    void main() { result = shade(color); } /* a } in a comment */
}

technique Main {
    pass Depth {
        VertexShader = compile vs_3_0 VS();
        PixelShader = PS;
        ZEnable = true; ZWriteEnable = TRUE; ZFunc = LessEqual;
        ColorWriteEnable = 0;
    }
    pass {
        VertexShader = VS; PixelShader = PS;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = D3DBLEND_INVDESTCOLOR;
        BlendOp = RevSubtract; CullMode = None;
        StencilEnable = true; StencilPass = IncrSat; StencilZFail = Decr; StencilFail = Keep;
        StencilFunc = NotEqual; StencilRef = 3; StencilMask = 0xff; StencilWriteMask = 255;
        ColorWriteEnable = Red | Green | Blue;
    }
}
technique Other { pass { VertexShader = VS; PixelShader = PS; } }
)";

// Every test gets a fresh Effect parsed from sample. A failed ASSERT in SetUp keeps the test body
// from running.
class Sample : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(fx::parse(sample, "sample.fx", &effect, &error)) << error;
    }
    fx::Effect effect;
};

// Parameters come back in declaration order. Without a default, a parameter holds zeros sized to
// its type (one for float, sixteen for float4x4) and hasDefault is false; a texture holds no
// values at all. A single scalar given to a float4 is spread to every component, so color = 1
// becomes {1, 1, 1, 1}.
TEST_F(Sample, ParametersHaveTheirTypesAndDefaults) {
    struct Expected {
        const char* name;
        fx::ParameterType type;
        std::vector<float> defaults;
        bool hasDefault;
        int line;
    };
    const Expected expected[] = {
        {"alpha", fx::ParameterType::Float, {0}, false, 2},
        {"fade", fx::ParameterType::Float, {0.5f}, true, 3},
        {"offset", fx::ParameterType::Float2, {1, -2}, true, 4},
        {"LightPosition", fx::ParameterType::Float3, {1, 2, 3}, true, 5},
        {"color", fx::ParameterType::Float4, {1, 1, 1, 1}, true, 6},
        {"matWorldViewProjection", fx::ParameterType::Float4x4, std::vector<float>(16, 0.0f), false,
         7},
        {"tex0", fx::ParameterType::Texture, {}, false, 8},
    };
    ASSERT_EQ(effect.parameters.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const fx::Parameter& p = effect.parameters[i];
        EXPECT_EQ(p.name, expected[i].name);
        EXPECT_EQ(p.type, expected[i].type) << p.name;
        EXPECT_EQ(p.defaults, expected[i].defaults) << p.name;
        EXPECT_EQ(p.hasDefault, expected[i].hasDefault) << p.name;
        EXPECT_EQ(p.line, expected[i].line) << p.name;
    }
    // Lookup by name is exact, so "Alpha" does not find alpha.
    EXPECT_EQ(effect.findParameter("Alpha"), nullptr); // names are case-sensitive
}

// image sets every field, and its MagFilter = linear shows that filter names match regardless of
// case. plain sets only Texture, using parentheses instead of angle brackets, so it keeps Point,
// Point, None and Wrap.
TEST_F(Sample, SamplersKeepDirect3DDefaultsForWhatIsNotSet) {
    ASSERT_EQ(effect.samplers.size(), 2u);
    const fx::Sampler& image = effect.samplers[0];
    EXPECT_EQ(image.name, "image");
    EXPECT_EQ(image.texture, "tex0");
    EXPECT_EQ(image.minFilter, fx::Filter::Linear);
    EXPECT_EQ(image.magFilter, fx::Filter::Linear);
    EXPECT_EQ(image.mipFilter, fx::Filter::Point);
    EXPECT_EQ(image.addressU, fx::Address::Clamp);
    EXPECT_EQ(image.addressV, fx::Address::Mirror);
    const fx::Sampler& plain = effect.samplers[1];
    EXPECT_EQ(plain.texture, "tex0");
    EXPECT_EQ(plain.minFilter, fx::Filter::Point);
    EXPECT_EQ(plain.magFilter, fx::Filter::Point);
    EXPECT_EQ(plain.mipFilter, fx::Filter::None);
    EXPECT_EQ(plain.addressU, fx::Address::Wrap);
    EXPECT_EQ(plain.addressV, fx::Address::Wrap);
}

TEST_F(Sample, CodeBlocksKeepTheirTextAndLines) {
    ASSERT_EQ(effect.shared.size(), 1u);
    EXPECT_NE(effect.shared[0].code.find("vec4 shade(vec4 c)"), std::string::npos);
    EXPECT_EQ(effect.shared[0].line, 17); // the line of the opening brace
    ASSERT_EQ(effect.programs.size(), 2u);
    const fx::Program* vs = effect.findProgram("VS");
    ASSERT_NE(vs, nullptr);
    EXPECT_EQ(vs->stage, fx::Stage::Vertex);
    EXPECT_EQ(vs->line, 21);
    const fx::Program* ps = effect.findProgram("PS");
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(ps->stage, fx::Stage::Pixel);
    // The brace inside the comment does not end the block.
    EXPECT_NE(ps->code.find("/* a } in a comment */"), std::string::npos);
    // A block's text runs up to and includes the newline before its closing brace.
    EXPECT_EQ(ps->code.back(), '\n');
}

// Techniques and passes keep their file order, and each pass keeps its states in the order
// written, with value names turned into Direct3D constants. The same word maps differently per
// state: true becomes D3DZB_TRUE for ZEnable, while TRUE becomes 1 for ZWriteEnable.
TEST_F(Sample, TechniquesListPassesWithTheirStatesInOrder) {
    ASSERT_EQ(effect.techniques.size(), 2u);
    EXPECT_EQ(effect.techniques[0].name, "Main");
    EXPECT_EQ(effect.techniques[1].name, "Other");
    ASSERT_EQ(effect.techniques[0].passes.size(), 2u);
    const fx::Pass& depth = effect.techniques[0].passes[0];
    EXPECT_EQ(depth.name, "Depth");
    EXPECT_EQ(depth.vertexProgram, "VS");
    EXPECT_EQ(depth.pixelProgram, "PS");
    std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>> states;
    for (const auto& s : depth.states) {
        states.emplace_back(s.state, s.value);
    }
    EXPECT_EQ(states,
              (std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>>{{D3DRS_ZENABLE, D3DZB_TRUE},
                                                                 {D3DRS_ZWRITEENABLE, 1},
                                                                 {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
                                                                 {D3DRS_COLORWRITEENABLE, 0}}));

    states.clear();
    for (const auto& s : effect.techniques[0].passes[1].states) {
        states.emplace_back(s.state, s.value);
    }
    // Several spellings land on plain values here. The prefixed D3DBLEND_INVDESTCOLOR is accepted,
    // Red | Green | Blue ORs three flags into 0x7, and both 0xff and 255 parse to 255.
    EXPECT_EQ(states, (std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>>{
                          {D3DRS_ALPHABLENDENABLE, 1},
                          {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
                          {D3DRS_DESTBLEND, D3DBLEND_INVDESTCOLOR},
                          {D3DRS_BLENDOP, D3DBLENDOP_REVSUBTRACT},
                          {D3DRS_CULLMODE, D3DCULL_NONE},
                          {D3DRS_STENCILENABLE, 1},
                          {D3DRS_STENCILPASS, D3DSTENCILOP_INCRSAT},
                          {D3DRS_STENCILZFAIL, D3DSTENCILOP_DECR},
                          {D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP},
                          {D3DRS_STENCILFUNC, D3DCMP_NOTEQUAL},
                          {D3DRS_STENCILREF, 3},
                          {D3DRS_STENCILMASK, 0xFF},
                          {D3DRS_STENCILWRITEMASK, 255},
                          {D3DRS_COLORWRITEENABLE, 0x7}}));
    // A pass written without a name gets an empty one.
    EXPECT_EQ(effect.techniques[0].passes[1].name, "");
}

// Name lookup ignores case and accepts the D3DRS_ prefix, while renderStateName returns the
// mixed-case spelling. Lighting is not one of the known states.
TEST(FxParser, StateNamesRoundTrip) {
    D3DRENDERSTATETYPE state{};
    ASSERT_TRUE(fx::renderStateFromName("srcblend", &state));
    EXPECT_EQ(state, D3DRS_SRCBLEND);
    EXPECT_STREQ(fx::renderStateName(D3DRS_STENCILZFAIL), "StencilZFail");
    ASSERT_TRUE(fx::renderStateFromName("D3DRS_CULLMODE", &state));
    EXPECT_EQ(state, D3DRS_CULLMODE);
    EXPECT_FALSE(fx::renderStateFromName("Lighting", &state));
}

// A file holding only parameters still parses, leaving the technique list empty.
TEST(FxParser, AnEffectMayHaveNoTechnique) {
    fx::Effect effect;
    std::string error;
    EXPECT_TRUE(fx::parse("float a;\n", "empty.fx", &effect, &error)) << error;
    EXPECT_TRUE(effect.techniques.empty());
}

// One case: a source text and the exact error line expected from it.
struct Mistake {
    const char* source;
    const char* message; // the whole line, file and line number included
};

class Mistakes : public ::testing::TestWithParam<Mistake> {};

// The effect starts with one parameter already in it. If a failing parse wrote anything, the count
// would change, so this checks that output is only written on success.
TEST_P(Mistakes, AreReportedWithFileAndLine) {
    fx::Effect effect;
    effect.parameters.push_back({});
    std::string error;
    EXPECT_FALSE(fx::parse(GetParam().source, "bad.fx", &effect, &error));
    EXPECT_EQ(error, GetParam().message);
    EXPECT_EQ(effect.parameters.size(), 1u) << "the output is untouched on failure";
}

// The smallest vertex and pixel programs a pass can name, reused to build the file in the last
// test.
const char* const programs = "vertexshader VS { }\npixelshader PS { }\n";

INSTANTIATE_TEST_SUITE_P(
    Kinds, Mistakes,
    ::testing::Values(
        Mistake{"float a;\nfloat5 b;\n", "bad.fx(2): error: unknown declaration 'float5'"},
        Mistake{"float a;\nfloat a;\n", "bad.fx(2): error: 'a' is already declared"},
        Mistake{"float3 v = {1, 2};\n", "bad.fx(1): error: 'v' needs 3 value(s), found 2"},
        Mistake{"float a = x;\n", "bad.fx(1): error: 'x' does not make a value of this type"},
        Mistake{"float a = 1\nfloat b;\n", "bad.fx(2): error: expected ';' before 'f'"},
        Mistake{"texture t = 1;\n", "bad.fx(1): error: a texture parameter takes no default"},
        Mistake{"sampler s = sampler_state { Texture = <t>; };\n",
                "bad.fx(1): error: 't' is not a declared texture"},
        Mistake{"texture t;\nsampler s = sampler_state {\n MinFilter = Cubic; };\n",
                "bad.fx(3): error: unknown filter 'Cubic'"},
        Mistake{"texture t;\nsampler s = sampler_state { BorderColor = 0; };\n",
                "bad.fx(2): error: unknown sampler state 'BorderColor'"},
        Mistake{"vertexshader VS {\n void main() {\n", "bad.fx(1): error: unterminated code block"},
        Mistake{"/* open\n\n", "bad.fx(1): error: unterminated comment"},
        Mistake{"vertexshader VS { }\nvertexshader VS { }\n",
                "bad.fx(2): error: program 'VS' is already declared"},
        Mistake{"vertexshader VS { }\npixelshader PS { }\ntechnique T {\n pass {\n  "
                "VertexShader = VS; PixelShader = PS;\n  Lighting = false;\n }\n}\n",
                "bad.fx(6): error: unknown render state 'Lighting'"},
        Mistake{"vertexshader VS { }\npixelshader PS { }\ntechnique T { pass {\n"
                "VertexShader = VS; PixelShader = PS; SrcBlend = Never; } }\n",
                "bad.fx(4): error: 'Never' is not a value of SrcBlend"},
        Mistake{"vertexshader VS { }\npixelshader PS { }\ntechnique T { pass {\n"
                "VertexShader = VS; PixelShader = Missing; } }\n",
                "bad.fx(4): error: no program named 'Missing'"},
        Mistake{"vertexshader VS { }\npixelshader PS { }\ntechnique T { pass {\n"
                "VertexShader = PS; PixelShader = PS; } }\n",
                "bad.fx(4): error: 'PS' is not a vertex program"},
        Mistake{"vertexshader VS { }\npixelshader PS { }\ntechnique T {\n pass P {\n"
                "VertexShader = VS; } }\n",
                "bad.fx(4): error: a pass needs both a VertexShader and a PixelShader"},
        Mistake{"technique T { state = 1; }\n", "bad.fx(1): error: expected 'pass', found 'state'"},
        Mistake{"technique T { pass {\n", "bad.fx(2): error: expected a state name at the end of "
                                          "the file"}));

// Writes a small effect to the temp folder, parses it, deletes the file and parses again. The
// missing file is reported as its path followed by ": error: cannot open the file", with no line
// number in parentheses.
TEST(FxParser, ReadsFilesAndNamesMissingOnes) {
    auto path = std::filesystem::temp_directory_path() / "zestro-fx-parser-test.fx";
    {
        std::ofstream file(path);
        file << programs << "technique T { pass { VertexShader = VS; PixelShader = PS; } }\n";
    }
    fx::Effect effect;
    std::string error;
    EXPECT_TRUE(fx::parseFile(path.string(), &effect, &error)) << error;
    EXPECT_EQ(effect.techniques.size(), 1u);
    std::filesystem::remove(path);
    EXPECT_FALSE(fx::parseFile(path.string(), &effect, &error));
    EXPECT_EQ(error, path.string() + ": error: cannot open the file");
}

} // namespace
