// Reader of the .fx effect source format (docs/effect-format.md). It knows
// nothing of OpenGL: it turns the text into a plain description of the
// effect (parameters, samplers, shader code blocks, techniques and passes
// with their render-state assignments). The OpenGL effects compile the code
// it returns; the recording device only needs the names and pass counts.
#pragma once

#include "d3d9_api.h"

#include <string>
#include <string_view>
#include <vector>

namespace fx {

enum class ParameterType { Float, Float2, Float3, Float4, Float4x4, Texture };

// Number of floats a parameter of this type holds (0 for textures).
unsigned componentCount(ParameterType type);

struct Parameter {
    std::string name;
    ParameterType type = ParameterType::Float;
    // componentCount(type) values: the declared default, else zeros. A
    // float4x4 default is written row by row, as a D3DXMATRIX is stored.
    std::vector<float> defaults;
    bool hasDefault = false;
    int line = 0;
};

enum class Filter { None, Point, Linear };
enum class Address { Wrap, Mirror, Clamp, Border };

// A sampler reads one texture parameter. Unset states keep Direct3D 9's
// sampler defaults: point filtering, no mipmaps, wrap addressing.
struct Sampler {
    std::string name;
    std::string texture; // name of a texture parameter; empty if none was given
    Filter minFilter = Filter::Point;
    Filter magFilter = Filter::Point;
    Filter mipFilter = Filter::None;
    Address addressU = Address::Wrap;
    Address addressV = Address::Wrap;
    int line = 0;
};

enum class Stage { Vertex, Pixel };

// GLSL source of one program, without the parts the runtime adds (version
// line, parameter and sampler uniforms). `line` is the .fx line the first
// character of `code` stands on, so compiler messages can name .fx lines.
struct Program {
    std::string name;
    Stage stage = Stage::Vertex;
    std::string code;
    int line = 0;
};

// GLSL shared by every program (helper functions, constants), in file order.
struct SharedCode {
    std::string code;
    int line = 0;
};

struct StateAssignment {
    D3DRENDERSTATETYPE state;
    DWORD value;
    int line = 0;
};

struct Pass {
    std::string name; // may be empty
    std::string vertexProgram;
    std::string pixelProgram;
    std::vector<StateAssignment> states; // in the order written
    int line = 0;
};

struct Technique {
    std::string name; // may be empty
    std::vector<Pass> passes;
    int line = 0;
};

struct Effect {
    std::vector<Parameter> parameters;
    std::vector<Sampler> samplers;
    std::vector<SharedCode> shared;
    std::vector<Program> programs;
    std::vector<Technique> techniques;

    const Parameter* findParameter(std::string_view name) const;
    const Program* findProgram(std::string_view name) const;
};

// Parses `source`; `fileName` only names the file in error messages. On
// failure returns false and sets `error` to one line of the form
// "<file>(<line>): error: <message>".
bool parse(std::string_view source, std::string_view fileName, Effect* effect, std::string* error);

// Reads and parses a file. A missing or unreadable file is an error too.
bool parseFile(const std::string& path, Effect* effect, std::string* error);

// The render-state name (as written in a pass, e.g. "SrcBlend") for a
// state, or nullptr; and the reverse lookup, case-insensitive.
const char* renderStateName(D3DRENDERSTATETYPE state);
bool renderStateFromName(std::string_view name, D3DRENDERSTATETYPE* state);

} // namespace fx
