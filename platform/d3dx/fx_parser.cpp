// The .fx reader: a small hand-written scanner, because the format is a
// handful of declaration kinds and the shader code inside braces is passed
// through untouched.
#include "fx_parser.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fx {

// Maps a parameter type to the number of floats it stores; float4x4 gives 16 and a texture gives
// 0, so a texture gets an empty defaults vector. The final return handles a value outside the
// listed enumerators.
unsigned componentCount(ParameterType type) {
    switch (type) {
    case ParameterType::Float:
        return 1;
    case ParameterType::Float2:
        return 2;
    case ParameterType::Float3:
        return 3;
    case ParameterType::Float4:
        return 4;
    case ParameterType::Float4x4:
        return 16;
    case ParameterType::Texture:
        return 0;
    }
    return 0;
}

// Linear search by exact, case-sensitive name that returns the first match. The pointer points
// into `parameters`, so it is valid only until that vector next reallocates, for example on a
// later push_back.
const Parameter* Effect::findParameter(std::string_view name) const {
    for (const auto& parameter : parameters) {
        if (parameter.name == name) {
            return &parameter;
        }
    }
    return nullptr;
}

// Same search as findParameter, over `programs`. The parser uses it to catch duplicate program
// names and to resolve pass references.
const Program* Effect::findProgram(std::string_view name) const {
    for (const auto& program : programs) {
        if (program.name == name) {
            return &program;
        }
    }
    return nullptr;
}

namespace {

// Compares two strings byte by byte without regard to case. Each char is cast to unsigned char
// before std::tolower, because passing a negative char value to it is undefined.
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// One row of a name-to-value table. All the tables below share this shape so that a single
// `lookup` template can search any of them.
struct NamedValue {
    const char* name;
    DWORD value;
};

// What values a render state takes by name; numbers are accepted for all.
enum class ValueKind { Bool, ZBuffer, Blend, Cull, Compare, StencilOp, BlendOp, ColorMask, Number };

// Links a Direct3D render state to its spelling in a pass and to the table its named values come
// from. stateTable is the only source for renderStateName, renderStateFromName and stateValue, so
// a pass can set only the states listed here.
struct StateInfo {
    D3DRENDERSTATETYPE state;
    const char* name;
    ValueKind kind;
};

constexpr StateInfo stateTable[] = {
    {D3DRS_ZENABLE, "ZEnable", ValueKind::ZBuffer},
    {D3DRS_ZWRITEENABLE, "ZWriteEnable", ValueKind::Bool},
    {D3DRS_SRCBLEND, "SrcBlend", ValueKind::Blend},
    {D3DRS_DESTBLEND, "DestBlend", ValueKind::Blend},
    {D3DRS_CULLMODE, "CullMode", ValueKind::Cull},
    {D3DRS_ZFUNC, "ZFunc", ValueKind::Compare},
    {D3DRS_ALPHABLENDENABLE, "AlphaBlendEnable", ValueKind::Bool},
    {D3DRS_STENCILENABLE, "StencilEnable", ValueKind::Bool},
    {D3DRS_STENCILFAIL, "StencilFail", ValueKind::StencilOp},
    {D3DRS_STENCILZFAIL, "StencilZFail", ValueKind::StencilOp},
    {D3DRS_STENCILPASS, "StencilPass", ValueKind::StencilOp},
    {D3DRS_STENCILFUNC, "StencilFunc", ValueKind::Compare},
    {D3DRS_STENCILREF, "StencilRef", ValueKind::Number},
    {D3DRS_STENCILMASK, "StencilMask", ValueKind::Number},
    {D3DRS_STENCILWRITEMASK, "StencilWriteMask", ValueKind::Number},
    {D3DRS_COLORWRITEENABLE, "ColorWriteEnable", ValueKind::ColorMask},
    {D3DRS_BLENDOP, "BlendOp", ValueKind::BlendOp},
};

constexpr NamedValue boolValues[] = {{"true", 1}, {"false", 0}};
// ZEnable has its own table because it takes Direct3D's z-buffer type values rather than plain 1
// and 0.
constexpr NamedValue zbufferValues[] = {{"true", D3DZB_TRUE}, {"false", D3DZB_FALSE}};
constexpr NamedValue blendValues[] = {
    {"Zero", D3DBLEND_ZERO},
    {"One", D3DBLEND_ONE},
    {"SrcColor", D3DBLEND_SRCCOLOR},
    {"InvSrcColor", D3DBLEND_INVSRCCOLOR},
    {"SrcAlpha", D3DBLEND_SRCALPHA},
    {"InvSrcAlpha", D3DBLEND_INVSRCALPHA},
    {"DestAlpha", D3DBLEND_DESTALPHA},
    {"InvDestAlpha", D3DBLEND_INVDESTALPHA},
    {"DestColor", D3DBLEND_DESTCOLOR},
    {"InvDestColor", D3DBLEND_INVDESTCOLOR},
    {"SrcAlphaSat", D3DBLEND_SRCALPHASAT},
};
constexpr NamedValue cullValues[] = {
    {"None", D3DCULL_NONE}, {"CW", D3DCULL_CW}, {"CCW", D3DCULL_CCW}};
constexpr NamedValue compareValues[] = {
    {"Never", D3DCMP_NEVER},
    {"Less", D3DCMP_LESS},
    {"Equal", D3DCMP_EQUAL},
    {"LessEqual", D3DCMP_LESSEQUAL},
    {"Greater", D3DCMP_GREATER},
    {"NotEqual", D3DCMP_NOTEQUAL},
    {"GreaterEqual", D3DCMP_GREATEREQUAL},
    {"Always", D3DCMP_ALWAYS},
};
constexpr NamedValue stencilOpValues[] = {
    {"Keep", D3DSTENCILOP_KEEP},       {"Zero", D3DSTENCILOP_ZERO},
    {"Replace", D3DSTENCILOP_REPLACE}, {"IncrSat", D3DSTENCILOP_INCRSAT},
    {"DecrSat", D3DSTENCILOP_DECRSAT}, {"Invert", D3DSTENCILOP_INVERT},
    {"Incr", D3DSTENCILOP_INCR},       {"Decr", D3DSTENCILOP_DECR},
};
constexpr NamedValue blendOpValues[] = {
    {"Add", D3DBLENDOP_ADD},
    {"Subtract", D3DBLENDOP_SUBTRACT},
    {"RevSubtract", D3DBLENDOP_REVSUBTRACT},
    {"Min", D3DBLENDOP_MIN},
    {"Max", D3DBLENDOP_MAX},
};
constexpr NamedValue colorMaskValues[] = {
    {"Red", D3DCOLORWRITEENABLE_RED},
    {"Green", D3DCOLORWRITEENABLE_GREEN},
    {"Blue", D3DCOLORWRITEENABLE_BLUE},
    {"Alpha", D3DCOLORWRITEENABLE_ALPHA},
};

template <std::size_t N>
bool lookup(const NamedValue (&table)[N], std::string_view name, DWORD* value) {
    for (const auto& entry : table) {
        if (equalsIgnoreCase(entry.name, name)) {
            *value = entry.value;
            return true;
        }
    }
    return false;
}

bool namedValue(ValueKind kind, std::string_view name, DWORD* value) {
    // Direct3D's own spellings (D3DBLEND_SRCALPHA, D3DCULL_NONE) name the
    // same values as the short ones.
    if (name.size() > 3 && equalsIgnoreCase(name.substr(0, 3), "D3D")) {
        auto underscore = name.find('_');
        if (underscore != std::string_view::npos) {
            name = name.substr(underscore + 1);
        }
    }
    switch (kind) {
    case ValueKind::Bool:
        return lookup(boolValues, name, value);
    case ValueKind::ZBuffer:
        return lookup(zbufferValues, name, value);
    case ValueKind::Blend:
        return lookup(blendValues, name, value);
    case ValueKind::Cull:
        return lookup(cullValues, name, value);
    case ValueKind::Compare:
        return lookup(compareValues, name, value);
    case ValueKind::StencilOp:
        return lookup(stencilOpValues, name, value);
    case ValueKind::BlendOp:
        return lookup(blendOpValues, name, value);
    case ValueKind::ColorMask:
        return lookup(colorMaskValues, name, value);
    // Number states have no names, so every identifier is rejected here; stateValue then reports
    // it, and only integers are accepted for these states.
    case ValueKind::Number:
        return false;
    }
    return false;
}

// The Filter values are stored as DWORD so the shared lookup template can be used, and sampler()
// casts them back. "Anisotropic" and "Linear" therefore give the same result.
constexpr NamedValue filterValues[] = {
    {"None", static_cast<DWORD>(Filter::None)},
    {"Point", static_cast<DWORD>(Filter::Point)},
    {"Linear", static_cast<DWORD>(Filter::Linear)},
    // Anisotropic filtering is not offered; linear is its nearest match.
    {"Anisotropic", static_cast<DWORD>(Filter::Linear)},
};
constexpr NamedValue addressValues[] = {
    {"Wrap", static_cast<DWORD>(Address::Wrap)},
    {"Mirror", static_cast<DWORD>(Address::Mirror)},
    {"Clamp", static_cast<DWORD>(Address::Clamp)},
    {"Border", static_cast<DWORD>(Address::Border)},
};

// Thrown only by Parser::fail and caught only in parse(). It carries the .fx line the message
// should name.
struct ParseFailure {
    int line;
    std::string message;
};

// Recursive-descent scanner that writes declarations straight into `*effect_` as they are read.
// `pos_` and `line_` form the cursor that every method moves forward. Any error unwinds the whole
// parse through ParseFailure.
class Parser {
  public:
    Parser(std::string_view source, Effect* effect) : source_(source), effect_(effect) {}

    // Each top-level declaration begins with a keyword. The keyword chooses a handler, and the
    // handler consumes everything up to the end of its declaration, including the closing '}' or
    // ';'.
    void run() {
        for (;;) {
            skipSpace();
            if (atEnd()) {
                break;
            }
            // Taken after skipSpace, so the line is the one the keyword is on. Errors that concern
            // the whole declaration report this line.
            int line = line_;
            std::string word = identifier("a declaration");
            if (equalsIgnoreCase(word, "technique")) {
                technique(line);
            } else if (equalsIgnoreCase(word, "sampler") || equalsIgnoreCase(word, "sampler2D")) {
                sampler(line);
            } else if (equalsIgnoreCase(word, "vertexshader")) {
                program(Stage::Vertex, line);
            } else if (equalsIgnoreCase(word, "pixelshader")) {
                program(Stage::Pixel, line);
            } else if (equalsIgnoreCase(word, "code")) {
                // A "code { ... }" block is kept raw and appended to `shared` in file order.
                skipSpace();
                expect('{');
                SharedCode shared;
                shared.code = rawBlock(&shared.line);
                effect_->shared.push_back(std::move(shared));
            } else {
                ParameterType type;
                // Any other word must be a type keyword; otherwise the declaration is an error.
                if (!parameterType(word, &type)) {
                    fail(line, "unknown declaration '" + word + "'");
                }
                parameter(type, line);
            }
        }
    }

  private:
    // Always throws. Being [[noreturn]] lets callers such as rawBlock end on a call to fail
    // without a return statement.
    [[noreturn]] void fail(int line, std::string message) {
        throw ParseFailure{line, std::move(message)};
    }

    bool atEnd() const { return pos_ >= source_.size(); }
    char peek() const { return atEnd() ? '\0' : source_[pos_]; }

    // Precondition: the cursor is not at the end, since this reads `source_[pos_]`. Counting each
    // '\n' here keeps `line_` equal to the 1-based line of `pos_`.
    void advance() {
        if (source_[pos_] == '\n') {
            ++line_;
        }
        ++pos_;
    }

    void skipSpace() {
        while (!atEnd()) {
            char c = peek();
            if (std::isspace(static_cast<unsigned char>(c))) {
                advance();
            } else if (source_.substr(pos_, 2) == "//") {
                while (!atEnd() && peek() != '\n') {
                    advance();
                }
            } else if (source_.substr(pos_, 2) == "/*") {
                int start = line_;
                advance();
                advance();
                while (!atEnd() && source_.substr(pos_, 2) != "*/") {
                    advance();
                }
                if (atEnd()) {
                    fail(start, "unterminated comment");
                }
                advance();
                advance();
            } else {
                break;
            }
        }
    }

    // Consumes `c` only if it is the next significant character. At the end of input, peek()
    // returns '\0', so the result is false for any printable `c`.
    bool accept(char c) {
        skipSpace();
        if (peek() == c) {
            advance();
            return true;
        }
        return false;
    }

    void expect(char c) {
        skipSpace();
        if (peek() != c) {
            fail(line_, std::string("expected '") + c + "'" + found());
        }
        advance();
    }

    // Suffix for error messages, for example "expected ';' before '}'" or "expected ';' at the end
    // of the file".
    std::string found() const {
        if (atEnd()) {
            return " at the end of the file";
        }
        return std::string(" before '") + peek() + "'";
    }

    bool identifierStart(char c) const {
        return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
    }

    // Reads a letter or underscore followed by letters, digits and underscores. `what` names the
    // expected item in the error message.
    std::string identifier(const char* what) {
        skipSpace();
        if (!identifierStart(peek())) {
            fail(line_, std::string("expected ") + what + found());
        }
        std::size_t start = pos_;
        while (!atEnd() && (std::isalnum(static_cast<unsigned char>(peek())) || peek() == '_')) {
            advance();
        }
        return std::string(source_.substr(start, pos_ - start));
    }

    // Optional name before a '{' (techniques and passes may be unnamed).
    std::string optionalName() {
        // If the next character cannot start an identifier, such as '{', the result is an empty
        // name and nothing is consumed.
        skipSpace();
        return identifierStart(peek()) ? identifier("a name") : std::string();
    }

    // Collects a loose token: an optional sign, then letters, digits and dots, plus a sign only
    // right after 'e' or 'E'. For example, "-1.5e-3f" is read whole. strtof must then consume the
    // entire token, so "1.5.2", "abc" or a lone "-" fails with the text it found.
    float number() {
        skipSpace();
        std::size_t start = pos_;
        if (peek() == '-' || peek() == '+') {
            advance();
        }
        while (!atEnd() && (std::isalnum(static_cast<unsigned char>(peek())) || peek() == '.' ||
                            ((peek() == '-' || peek() == '+') &&
                             (source_[pos_ - 1] == 'e' || source_[pos_ - 1] == 'E')))) {
            advance();
        }
        std::string text(source_.substr(start, pos_ - start));
        // A trailing f or F suffix is removed. Tokens containing x are left alone, because in a
        // hex float such as "0x1F" the F is a digit.
        if (!text.empty() && (text.back() == 'f' || text.back() == 'F') &&
            text.find_first_of("xX") == std::string::npos) {
            text.pop_back();
        }
        char* end = nullptr;
        float value = std::strtof(text.c_str(), &end);
        if (text.empty() || end != text.c_str() + text.size()) {
            fail(line_, "expected a number" + (text.empty() ? found() : ", found '" + text + "'"));
        }
        return value;
    }

    // Reads a run of letters and digits and parses it with base 0, so "0x10" gives 16, "010" gives
    // 8 and "16" gives 16. No sign is accepted. The unsigned long result is narrowed to DWORD.
    DWORD integer() {
        skipSpace();
        std::size_t start = pos_;
        while (!atEnd() && std::isalnum(static_cast<unsigned char>(peek()))) {
            advance();
        }
        std::string text(source_.substr(start, pos_ - start));
        char* end = nullptr;
        unsigned long value = std::strtoul(text.c_str(), &end, 0);
        if (text.empty() || end != text.c_str() + text.size()) {
            fail(line_, "expected a number" + (text.empty() ? found() : ", found '" + text + "'"));
        }
        return static_cast<DWORD>(value);
    }

    // The text between a '{' already read and its matching '}'.
    std::string rawBlock(int* firstLine) {
        // Called just after a '{' has been consumed. It returns the text up to the matching '}'
        // and leaves the cursor after that brace. `*firstLine` is the line of the first character
        // of the returned text, which Program::line relies on. Braces inside comments do not
        // change the depth, but the comments stay in the returned text.
        int start = line_;
        *firstLine = line_;
        std::size_t begin = pos_;
        int depth = 1;
        while (!atEnd()) {
            if (source_.substr(pos_, 2) == "//") {
                while (!atEnd() && peek() != '\n') {
                    advance();
                }
                continue;
            }
            if (source_.substr(pos_, 2) == "/*") {
                advance();
                advance();
                while (!atEnd() && source_.substr(pos_, 2) != "*/") {
                    advance();
                }
                if (!atEnd()) {
                    advance();
                    advance();
                }
                continue;
            }
            char c = peek();
            // Nesting example: "{ if (a) { b; } }" takes depth from 1 to 2 and back to 1, and
            // returns only at the last brace.
            if (c == '{') {
                ++depth;
            } else if (c == '}' && --depth == 0) {
                std::string code(source_.substr(begin, pos_ - begin));
                advance();
                return code;
            }
            advance();
        }
        fail(start, "unterminated code block");
    }

    // Type keywords are matched without regard to case. "float1" is an alias of float, "matrix" of
    // float4x4, and "texture2D" of texture.
    static bool parameterType(std::string_view word, ParameterType* type) {
        static constexpr std::pair<const char*, ParameterType> types[] = {
            {"float", ParameterType::Float},       {"float1", ParameterType::Float},
            {"float2", ParameterType::Float2},     {"float3", ParameterType::Float3},
            {"float4", ParameterType::Float4},     {"float4x4", ParameterType::Float4x4},
            {"matrix", ParameterType::Float4x4},   {"texture", ParameterType::Texture},
            {"texture2D", ParameterType::Texture},
        };
        for (const auto& [name, value] : types) {
            if (equalsIgnoreCase(word, name)) {
                *type = value;
                return true;
            }
        }
        return false;
    }

    // Parameters and samplers share one name space. Program names are checked separately in
    // program(), and technique names are not checked at all.
    void checkNewName(const std::string& name, int line) {
        if (effect_->findParameter(name)) {
            fail(line, "'" + name + "' is already declared");
        }
        for (const auto& sampler : effect_->samplers) {
            if (sampler.name == name) {
                fail(line, "'" + name + "' is already declared");
            }
        }
    }

    // Grammar: type name [: semantic] [= default] ;. Defaults start as componentCount zeros, so a
    // parameter without "=" still holds the right number of values.
    void parameter(ParameterType type, int line) {
        Parameter parameter;
        parameter.type = type;
        parameter.line = line;
        parameter.name = identifier("a parameter name");
        checkNewName(parameter.name, line);
        // An HLSL-style semantic ("float4x4 m : WORLDVIEWPROJECTION;") means
        // nothing here and is skipped.
        if (accept(':')) {
            // The semantic is read only to pass over it and is then discarded.
            identifier("a semantic");
        }
        unsigned count = componentCount(type);
        parameter.defaults.assign(count, 0.0f);
        if (accept('=')) {
            if (type == ParameterType::Texture) {
                fail(line_, "a texture parameter takes no default");
            }
            std::vector<float> values;
            // Needed so the identifierStart(peek()) test below looks at the first significant
            // character.
            skipSpace();
            if (accept('{')) {
                if (!accept('}')) {
                    do {
                        values.push_back(number());
                    } while (accept(','));
                    expect('}');
                }
            } else if (identifierStart(peek())) {
                // Constructor form: float3(1, 2, 3).
                std::string constructor = identifier("a value");
                ParameterType constructed;
                // The constructor must name the same type, or an alias of it. "matrix(...)"
                // therefore works for a float4x4, while "float4(...)" fails for a float3.
                if (!parameterType(constructor, &constructed) || constructed != type) {
                    fail(line_, "'" + constructor + "' does not make a value of this type");
                }
                expect('(');
                do {
                    values.push_back(number());
                } while (accept(','));
                expect(')');
            } else {
                values.push_back(number());
            }
            // A single value is allowed for any multi-component type. "float3 c = 0.5;" becomes
            // {0.5, 0.5, 0.5}, and "float4x4 m = {1};" becomes 16 ones. "{}" gives zero values and
            // fails for every type that can have a default.
            if (values.size() != count && !(count > 1 && values.size() == 1)) {
                fail(line_, "'" + parameter.name + "' needs " + std::to_string(count) +
                                " value(s), found " + std::to_string(values.size()));
            }
            if (values.size() == 1) {
                parameter.defaults.assign(count, values[0]);
            } else {
                parameter.defaults = values;
            }
            parameter.hasDefault = true;
        }
        expect(';');
        effect_->parameters.push_back(std::move(parameter));
    }

    // Grammar: sampler name = sampler_state { State = value; ... } with an optional trailing ';'.
    // The texture parameter must be declared earlier in the file, because it is looked up at this
    // point. If a state is assigned twice, the last assignment wins.
    void sampler(int line) {
        Sampler sampler;
        sampler.line = line;
        sampler.name = identifier("a sampler name");
        checkNewName(sampler.name, line);
        expect('=');
        std::string keyword = identifier("sampler_state");
        if (!equalsIgnoreCase(keyword, "sampler_state")) {
            fail(line_, "expected sampler_state, found '" + keyword + "'");
        }
        expect('{');
        while (!accept('}')) {
            int stateLine = line_;
            std::string state = identifier("a sampler state");
            expect('=');
            if (equalsIgnoreCase(state, "Texture")) {
                // '<' must close with '>' and '(' with ')'. '\0' means the texture name was
                // written without brackets.
                char close = accept('<') ? '>' : accept('(') ? ')' : '\0';
                sampler.texture = identifier("a texture name");
                if (close) {
                    expect(close);
                }
                const Parameter* texture = effect_->findParameter(sampler.texture);
                if (!texture || texture->type != ParameterType::Texture) {
                    fail(stateLine, "'" + sampler.texture + "' is not a declared texture");
                }
            } else {
                bool filter = equalsIgnoreCase(state, "MinFilter") ||
                              equalsIgnoreCase(state, "MagFilter") ||
                              equalsIgnoreCase(state, "MipFilter");
                bool address =
                    equalsIgnoreCase(state, "AddressU") || equalsIgnoreCase(state, "AddressV");
                if (!filter && !address) {
                    fail(stateLine, "unknown sampler state '" + state + "'");
                }
                std::string value = identifier("a value");
                DWORD code = 0;
                if (filter) {
                    // "Anisotropic" is found here too, and is stored as Filter::Linear.
                    if (!lookup(filterValues, value, &code)) {
                        fail(stateLine, "unknown filter '" + value + "'");
                    }
                    Filter f = static_cast<Filter>(code);
                    if (equalsIgnoreCase(state, "MinFilter")) {
                        sampler.minFilter = f;
                    } else if (equalsIgnoreCase(state, "MagFilter")) {
                        sampler.magFilter = f;
                    } else {
                        sampler.mipFilter = f;
                    }
                } else {
                    if (!lookup(addressValues, value, &code)) {
                        fail(stateLine, "unknown address mode '" + value + "'");
                    }
                    (equalsIgnoreCase(state, "AddressU") ? sampler.addressU : sampler.addressV) =
                        static_cast<Address>(code);
                }
            }
            expect(';');
        }
        accept(';');
        effect_->samplers.push_back(std::move(sampler));
    }

    // A program name must be unique across both stages. A program must be declared before any pass
    // that names it, because programReference resolves names while parsing.
    void program(Stage stage, int line) {
        Program program;
        program.stage = stage;
        program.name = identifier("a program name");
        if (effect_->findProgram(program.name)) {
            fail(line, "program '" + program.name + "' is already declared");
        }
        expect('{');
        // rawBlock sets `program.line` to the line where the code text begins.
        program.code = rawBlock(&program.line);
        effect_->programs.push_back(std::move(program));
    }

    // The name is optional. Passes are read until '}', so "technique { }" is accepted with no
    // passes. The trailing ';' is optional.
    void technique(int line) {
        Technique technique;
        technique.line = line;
        technique.name = optionalName();
        expect('{');
        while (!accept('}')) {
            int passLine = line_;
            std::string word = identifier("'pass'");
            if (!equalsIgnoreCase(word, "pass")) {
                fail(passLine, "expected 'pass', found '" + word + "'");
            }
            technique.passes.push_back(pass(passLine));
        }
        accept(';');
        effect_->techniques.push_back(std::move(technique));
    }

    // "VS", or Direct3D's "compile vs_3_0 VS()".
    std::string programReference(Stage stage, int line) {
        // In the "compile" form the profile is read but not kept, and the argument list must be
        // empty "()".
        std::string name = identifier("a program name");
        if (equalsIgnoreCase(name, "compile")) {
            identifier("a profile");
            name = identifier("a program name");
            expect('(');
            expect(')');
        }
        const Program* program = effect_->findProgram(name);
        if (!program) {
            fail(line, "no program named '" + name + "'");
        }
        if (program->stage != stage) {
            fail(line, "'" + name + "' is not a " + (stage == Stage::Vertex ? "vertex" : "pixel") +
                           " program");
        }
        return name;
    }

    // Assignments are read until '}'. Render states are kept in the order written, and a repeated
    // state appears more than once. A repeated VertexShader or PixelShader keeps the last name.
    // Both programs must be present when the pass closes.
    Pass pass(int line) {
        Pass pass;
        pass.line = line;
        pass.name = optionalName();
        expect('{');
        while (!accept('}')) {
            int stateLine = line_;
            std::string state = identifier("a state name");
            expect('=');
            if (equalsIgnoreCase(state, "VertexShader")) {
                pass.vertexProgram = programReference(Stage::Vertex, stateLine);
            } else if (equalsIgnoreCase(state, "PixelShader")) {
                pass.pixelProgram = programReference(Stage::Pixel, stateLine);
            } else {
                D3DRENDERSTATETYPE type;
                if (!renderStateFromName(state, &type)) {
                    fail(stateLine, "unknown render state '" + state + "'");
                }
                pass.states.push_back({type, stateValue(type, stateLine), stateLine});
            }
            expect(';');
        }
        if (pass.vertexProgram.empty() || pass.pixelProgram.empty()) {
            fail(line, "a pass needs both a VertexShader and a PixelShader");
        }
        return pass;
    }

    // The value kind comes from stateTable and is Number for a state not listed there. Parts
    // joined by '|' are ORed together for every kind, not only for ColorWriteEnable. For example,
    // "StencilRef = 0x10 | 1" gives 17. Named and numeric parts can be mixed within one value.
    DWORD stateValue(D3DRENDERSTATETYPE state, int line) {
        ValueKind kind = ValueKind::Number;
        for (const auto& info : stateTable) {
            if (info.state == state) {
                kind = info.kind;
            }
        }
        DWORD value = 0;
        do {
            skipSpace();
            if (identifierStart(peek())) {
                std::string name = identifier("a value");
                DWORD part = 0;
                if (!namedValue(kind, name, &part)) {
                    fail(line, "'" + name + "' is not a value of " + renderStateName(state));
                }
                value |= part;
            } else {
                value |= integer();
            }
        } while (accept('|'));
        return value;
    }

    // A view of the text being parsed. The text must outlive the Parser, but every string stored
    // in the Effect is copied out of it.
    std::string_view source_;
    Effect* effect_;
    // `pos_` is the byte offset of the next unread character, and `line_` is the 1-based line that
    // character is on.
    std::size_t pos_ = 0;
    int line_ = 1;
};

} // namespace

// Linear search of stateTable. Returns nullptr for any state not listed there.
const char* renderStateName(D3DRENDERSTATETYPE state) {
    for (const auto& info : stateTable) {
        if (info.state == state) {
            return info.name;
        }
    }
    return nullptr;
}

bool renderStateFromName(std::string_view name, D3DRENDERSTATETYPE* state) {
    // An optional "D3DRS_" prefix is dropped. For example, "D3DRS_SRCBLEND" matches "SrcBlend". A
    // name that is exactly "D3DRS_" is not shortened to an empty string.
    if (name.size() > 6 && equalsIgnoreCase(name.substr(0, 6), "D3DRS_")) {
        name = name.substr(6);
    }
    for (const auto& info : stateTable) {
        if (equalsIgnoreCase(info.name, name)) {
            *state = info.state;
            return true;
        }
    }
    return false;
}

// Parses into a local Effect and moves it into `*effect` only on success, so a failed parse leaves
// `*effect` unchanged. `error` may be null. A message looks like "a.fx(12): error: expected ';'
// before '}'". Only ParseFailure is caught; any other exception propagates to the caller.
bool parse(std::string_view source, std::string_view fileName, Effect* effect, std::string* error) {
    Effect result;
    try {
        Parser(source, &result).run();
    } catch (const ParseFailure& failure) {
        if (error) {
            *error = std::string(fileName) + "(" + std::to_string(failure.line) +
                     "): error: " + failure.message;
        }
        return false;
    }
    *effect = std::move(result);
    return true;
}

bool parseFile(const std::string& path, Effect* effect, std::string* error) {
    // Binary mode reads the bytes as they are. A '\r' before a newline is then skipped as
    // whitespace.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        if (error) {
            *error = path + ": error: cannot open the file";
        }
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    // The temporary string from text.str() lives until parse returns. That is enough, because the
    // parser copies every piece of text it keeps.
    return parse(text.str(), path, effect, error);
}

} // namespace fx
