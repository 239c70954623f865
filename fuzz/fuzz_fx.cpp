// The .fx front end: the reader, then the GLSL text each program is compiled
// from (everything before the driver's compiler). Also holds the reader to
// what the effect runtime takes for granted about what it returns.
#include "memory_file.h"

#include "fx_parser.h"
#include "gl_device.h"

#include <string_view>

namespace {

void checkEffect(const fx::Effect& effect) {
    for (const fx::Parameter& parameter : effect.parameters) {
        fuzz::check(parameter.defaults.size() == fx::componentCount(parameter.type),
                    "a parameter holds one value per component");
        fuzz::check(!parameter.name.empty(), "a parameter has a name");
    }
    for (const fx::Sampler& sampler : effect.samplers) {
        if (!sampler.texture.empty()) {
            const fx::Parameter* texture = effect.findParameter(sampler.texture);
            fuzz::check(texture && texture->type == fx::ParameterType::Texture,
                        "a sampler reads a declared texture");
        }
    }
    for (const fx::Technique& technique : effect.techniques) {
        for (const fx::Pass& pass : technique.passes) {
            // The runtime compiles the named programs without looking again.
            const fx::Program* vertex = effect.findProgram(pass.vertexProgram);
            const fx::Program* pixel = effect.findProgram(pass.pixelProgram);
            fuzz::check(vertex && vertex->stage == fx::Stage::Vertex,
                        "a pass names a vertex program");
            fuzz::check(pixel && pixel->stage == fx::Stage::Pixel, "a pass names a pixel program");
            for (const fx::StateAssignment& assignment : pass.states) {
                fuzz::check(fx::renderStateName(assignment.state) != nullptr,
                            "a pass sets only known render states");
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    fx::Effect effect;
    std::string error;
    if (!fx::parse(source, "fuzz.fx", &effect, &error)) {
        fuzz::check(error.rfind("fuzz.fx(", 0) == 0, "an error names the file and line");
        return 0;
    }
    checkEffect(effect);
    for (const fx::Program& program : effect.programs) {
        for (bool clipControl : {false, true}) {
            const std::string text = d3d9::gl::glslSource(effect, program, clipControl);
            fuzz::check(text.rfind("#version 330 core\n", 0) == 0, "the version line comes first");
        }
    }
    return 0;
}
