// D3DX effects over OpenGL: the .fx description compiled into one GL
// program per pass, parameters kept on the CPU and sent to a pass's program
// when the pass begins or changes are committed, render states applied
// through the device so that Begin/End can save and restore them.
#include "d3dx_math.h"
#include "fx_parser.h"
#include "gl_device.h"

#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace d3d9::gl {

namespace {

// Maps a numeric .fx parameter type to the GLSL type that declares its uniform; a texture gets
// nullptr, so glslSource declares no uniform for it and link gives it location -1.
const char* glslType(fx::ParameterType type) {
    switch (type) {
    case fx::ParameterType::Float:
        return "float";
    case fx::ParameterType::Float2:
        return "vec2";
    case fx::ParameterType::Float3:
        return "vec3";
    case fx::ParameterType::Float4:
        return "vec4";
    case fx::ParameterType::Float4x4:
        return "mat4";
    case fx::ParameterType::Texture:
        return nullptr;
    }
    return nullptr;
}

// Combines the minifying filter with the mip filter into one GL enum; for example min Linear with
// mip Point gives GL_LINEAR_MIPMAP_NEAREST, and mip None falls through to plain GL_LINEAR or
// GL_NEAREST.
GLint minFilter(const fx::Sampler& sampler) {
    bool linear = sampler.minFilter == fx::Filter::Linear;
    switch (sampler.mipFilter) {
    case fx::Filter::Point:
        return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    case fx::Filter::Linear:
        return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    case fx::Filter::None:
        break;
    }
    return linear ? GL_LINEAR : GL_NEAREST;
}

// Wrap and any address not listed leave the switch and end at GL_REPEAT.
GLint addressMode(fx::Address address) {
    switch (address) {
    case fx::Address::Mirror:
        return GL_MIRRORED_REPEAT;
    case fx::Address::Clamp:
        return GL_CLAMP_TO_EDGE;
    case fx::Address::Border:
#ifdef __EMSCRIPTEN__
    {
        // OpenGL ES 3.0 has no border colour; no effect of the show uses it.
        static bool told = false;
        // The static flag means the warning prints once per process, however many samplers use
        // Border.
        if (!told) {
            std::fprintf(stderr, "Border addressing is not available in WebGL 2: "
                                 "clamping to the edge instead\n");
            told = true;
        }
        return GL_CLAMP_TO_EDGE;
    }
#else
        return GL_CLAMP_TO_BORDER;
#endif
    case fx::Address::Wrap:
        break;
    }
    return GL_REPEAT;
}

// Rewrites the driver's "0:12(5): error: ..." (Mesa) or "0(12) : error ..."
// so that each message names the .fx file; the line numbers are already the
// file's, thanks to the #line directives in the generated source.
std::string nameFileInLog(const std::string& log, const std::string& file, int fallbackLine) {
    // Mesa form: file index, line, then column in parentheses; for example "0:12(5): error: x"
    // becomes "file(12,5): error: x".
    static const std::regex mesa(R"(^\s*\d+:(\d+)\((\d+)\):\s*)");
    // Other drivers give only the line; for example "0(12) : error x" becomes "file(12): error x".
    static const std::regex other(R"(^\s*\d+\((\d+)\)\s*:\s*)");
    std::istringstream lines(log);
    std::string line, out;
    while (std::getline(lines, line)) {
        // Blank lines are dropped, so no empty message gets a file prefix.
        if (line.find_first_not_of(" \t\r") == std::string::npos) {
            continue;
        }
        std::smatch match;
        if (std::regex_search(line, match, mesa)) {
            out +=
                file + "(" + match[1].str() + "," + match[2].str() + "): " + match.suffix().str();
        } else if (std::regex_search(line, match, other)) {
            out += file + "(" + match[1].str() + "): " + match.suffix().str();
        } else {
            // Lines in neither form, such as a link log without a position, are tagged with the
            // caller's line (the program's or the pass's).
            out += file + "(" + std::to_string(fallbackLine) + "): " + line;
        }
        out += "\n";
    }
    return out;
}

} // namespace

// Builds one shader's source for one program: parameters and samplers become uniforms, then the
// shared code, then the program itself. Each part is preceded by a #line, so driver messages point
// into the .fx file. Pixel programs are used as written; vertex programs are wrapped, as below.
std::string glslSource(const fx::Effect& effect, const fx::Program& program, bool clipControl) {
    bool vertex = program.stage == fx::Stage::Vertex;
#ifdef __EMSCRIPTEN__
    // WebGL 2: the same programs as GLSL ES 3.00, at full precision.
    std::string text = "#version 300 es\nprecision highp float;\nprecision highp int;\n";
#else
    std::string text = "#version 330 core\n";
#endif
    text += vertex ? "#define FX_VERTEX 1\n" : "#define FX_PIXEL 1\n";
    // The block is bound at link time to targetBlockBinding, so the device can supply the pixel
    // offset and target size without per-program uniforms.
    if (vertex) {
        text += "layout(std140) uniform fx_Target { vec4 fx_pixelOffset; vec2 fx_TargetPixel; };\n";
    }
    // Each declaration keeps its .fx line, so a clash names the line.
    for (const auto& parameter : effect.parameters) {
        if (const char* type = glslType(parameter.type)) {
            text += "#line " + std::to_string(parameter.line) + "\nuniform " + type + " " +
                    parameter.name + ";\n";
        }
    }
    for (const auto& sampler : effect.samplers) {
        text +=
            "#line " + std::to_string(sampler.line) + "\nuniform sampler2D " + sampler.name + ";\n";
    }
    for (const auto& shared : effect.shared) {
        text += "#line " + std::to_string(shared.line) + "\n" + shared.code + "\n";
    }
    if (vertex) {
        // Renames the program's own main so that the generated main below can call it and then
        // adjust gl_Position.
        text += "#define main fx_program_main\n";
    }
    text += "#line " + std::to_string(program.line) + "\n" + program.code + "\n";
    // The offset is multiplied by w because clip coordinates are divided by w afterwards; this
    // moves the vertex by fx_pixelOffset.xy in normalised device units.
    if (vertex) {
        text += "#undef main\n"
                "void main() {\n"
                "    fx_program_main();\n"
                "    gl_Position.xy += fx_pixelOffset.xy * gl_Position.w;\n";
        // Depth example: z = 0 becomes -w and z = w stays w, so D3D's near and far planes land on
        // GL's -1 and +1 after the divide.
        if (!clipControl) {
            // No clip control: flip to put clip y = +1 on the first row
            // and map Direct3D's 0..w depth onto GL's -w..w.
            text += "    gl_Position.y = -gl_Position.y;\n"
                    "    gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;\n";
        }
        text += "}\n";
    }
    return text;
}

namespace {

// An ID3DXEffect whose parameters live on the CPU in values_ and are sent to a pass's linked
// program only when changed. Calls must come in the order Begin, BeginPass, optional
// CommitChanges, EndPass, End; the begun_ and inPass_ flags reject any other order with
// D3DERR_INVALIDCALL.
class Effect final : public RefCounted<ID3DXEffect> {
  public:
    // values_, versions_ and textures_ get one slot per parameter, in the order of fx_.parameters,
    // so one index addresses all three.
    Effect(Device* device, fx::Effect description)
        : device_(device), context_(device->context()), fx_(std::move(description)) {
        // Keeps the device alive for the effect's lifetime; the destructor releases it last.
        device_->AddRef();
        for (const auto& parameter : fx_.parameters) {
            values_.push_back(parameter.defaults);
            versions_.push_back(1);
            textures_.push_back(nullptr);
        }
    }

    ~Effect() override {
        // GL objects can only be deleted with their context current.
        context_->makeCurrent();
        for (auto& [key, pass] : linked_) {
            glDeleteProgram(pass.program);
        }
        for (auto& [name, shader] : shaders_) {
            glDeleteShader(shader);
        }
        if (!samplers_.empty()) {
            glDeleteSamplers(static_cast<GLsizei>(samplers_.size()), samplers_.data());
        }
        for (auto* texture : textures_) {
            if (texture) {
                texture->Release();
            }
        }
        if (begun_) {
            device_->usePass(nullptr, -1); // the label is this effect's name
        }
        device_->Release();
    }

    // Compiles and links every pass; on failure `errors` holds the
    // driver's messages.
    bool build(const std::string& file, std::string* errors) {
        name_ = std::filesystem::path(file).stem().string();
        context_->makeCurrent();
        // samplers_ ends up in the same order as fx_.samplers. That index is also the texture unit
        // that link assigns to the sampler uniform and that upload binds.
        for (const auto& sampler : fx_.samplers) {
            GLuint name = 0;
            glGenSamplers(1, &name);
            glSamplerParameteri(name, GL_TEXTURE_MIN_FILTER, minFilter(sampler));
            glSamplerParameteri(name, GL_TEXTURE_MAG_FILTER,
                                sampler.magFilter == fx::Filter::Linear ? GL_LINEAR : GL_NEAREST);
            glSamplerParameteri(name, GL_TEXTURE_WRAP_S, addressMode(sampler.addressU));
            glSamplerParameteri(name, GL_TEXTURE_WRAP_T, addressMode(sampler.addressV));
            samplers_.push_back(name);
        }
        bool ok = true;
        for (const auto& technique : fx_.techniques) {
            for (const auto& pass : technique.passes) {
                // link is called before the && so that every pass is compiled even after one
                // fails, and errors collects the messages of all of them.
                ok = link(file, pass, errors) && ok;
            }
        }
        return ok;
    }

    HRESULT SetFloat(D3DXHANDLE parameter, float value) override {
        return setFloats(parameter, &value, 1);
    }

    HRESULT SetFloatArray(D3DXHANDLE parameter, const float* values, UINT count) override {
        if (!values) {
            return D3DERR_INVALIDCALL;
        }
        return setFloats(parameter, values, count);
    }

    HRESULT SetMatrix(D3DXHANDLE parameter, const D3DXMATRIX* matrix) override {
        static_assert(sizeof(D3DXMATRIX) == 16 * sizeof(float));
        if (!matrix) {
            return D3DERR_INVALIDCALL;
        }
        // Row-major as D3DX stores it, sent untransposed: GLSL's column-major
        // mat4 then holds the transpose, and `M * v` computes v x M.
        return setFloats(parameter, &matrix->m[0][0], 16);
    }

    // A texture is held by reference until it is replaced or the effect is destroyed.
    HRESULT SetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9* texture) override {
        int index = find(parameter);
        if (index < 0 ||
            fx_.parameters[static_cast<std::size_t>(index)].type != fx::ParameterType::Texture) {
            return D3D_OK; // not declared here: ignored
        }
        auto& slot = textures_[static_cast<std::size_t>(index)];
        // AddRef comes before the old slot's Release, so setting the texture already in the slot
        // never drops its count to zero in between.
        if (texture) {
            texture->AddRef();
        }
        if (slot) {
            slot->Release();
        }
        slot = texture;
        return D3D_OK;
    }

    // Returns a pointer into the technique's own name string, which SetTechnique recognises by
    // address.
    D3DXHANDLE GetCurrentTechnique() override {
        if (fx_.techniques.empty()) {
            return nullptr;
        }
        return fx_.techniques[technique_].name.c_str();
    }

    HRESULT SetTechnique(D3DXHANDLE technique) override {
        if (!technique || begun_) {
            return D3DERR_INVALIDCALL;
        }
        for (std::size_t i = 0; i < fx_.techniques.size(); ++i) {
            // Accepts either the exact pointer handed out by GetCurrentTechnique or any string
            // equal to a technique's name.
            if (fx_.techniques[i].name.c_str() == technique ||
                fx_.techniques[i].name == technique) {
                technique_ = i;
                return D3D_OK;
            }
        }
        return D3DERR_INVALIDCALL;
    }

    // Saves the current value of every render state that any pass of the technique assigns, so End
    // can restore it. The set collects each state only once, even when several passes assign it.
    HRESULT Begin(UINT* passes, DWORD flags) override {
        if (begun_ || fx_.techniques.empty()) {
            return D3DERR_INVALIDCALL;
        }
        const auto& technique = fx_.techniques[technique_];
        saved_.clear();
        // With D3DXFX_DONOTSAVESTATE, saved_ stays empty and End restores nothing.
        if (!(flags & D3DXFX_DONOTSAVESTATE)) {
            std::set<D3DRENDERSTATETYPE> assigned;
            for (const auto& pass : technique.passes) {
                for (const auto& assignment : pass.states) {
                    assigned.insert(assignment.state);
                }
            }
            for (D3DRENDERSTATETYPE state : assigned) {
                DWORD value = 0;
                device_->GetRenderState(state, &value);
                saved_.emplace_back(state, value);
            }
        }
        begun_ = true;
        if (passes) {
            *passes = static_cast<UINT>(technique.passes.size());
        }
        return D3D_OK;
    }

    // Applies the pass's render states, then makes its program current before upload, since
    // glUniform calls act on the current program.
    HRESULT BeginPass(UINT pass) override {
        if (!begun_ || inPass_ || pass >= fx_.techniques[technique_].passes.size()) {
            return D3DERR_INVALIDCALL;
        }
        const fx::Pass& description = fx_.techniques[technique_].passes[pass];
        for (const auto& assignment : description.states) {
            device_->SetRenderState(assignment.state, assignment.value);
        }
        // link stored an entry for every vertex and pixel pair during build. Pointers into a
        // std::map stay valid when other entries are added, so current_ can be kept.
        current_ = &linked_.at({description.vertexProgram, description.pixelProgram});
        device_->useProgram(current_->program);
        device_->usePass(name_.c_str(), static_cast<int>(pass));
        upload();
        inPass_ = true;
        return D3D_OK;
    }

    HRESULT CommitChanges() override {
        if (!inPass_) {
            return D3DERR_INVALIDCALL;
        }
        upload();
        return D3D_OK;
    }

    // Render states set by the pass stay in place until End restores the saved values.
    HRESULT EndPass() override {
        if (!inPass_) {
            return D3DERR_INVALIDCALL;
        }
        inPass_ = false;
        return D3D_OK;
    }

    HRESULT End() override {
        if (!begun_) {
            return D3DERR_INVALIDCALL;
        }
        inPass_ = false;
        begun_ = false;
        current_ = nullptr;
        device_->useProgram(0);
        device_->usePass(nullptr, -1);
        // Restores the values captured by Begin, after the program and pass label have been
        // cleared.
        for (const auto& [state, value] : saved_) {
            device_->SetRenderState(state, value);
        }
        saved_.clear();
        return D3D_OK;
    }

  private:
    // One per distinct pair of vertex and pixel programs; passes that name the same pair share it,
    // including its record of what was uploaded.
    struct Linked {
        GLuint program = 0;
        std::vector<GLint> locations;        // per parameter; -1 when unused
        std::vector<std::uint64_t> uploaded; // version last sent, per parameter
        std::vector<bool> samplerUsed;       // per sampler
    };

    // Linear search by exact name; the first match wins and a null handle gives -1.
    int find(D3DXHANDLE name) const {
        if (!name) {
            return -1;
        }
        for (std::size_t i = 0; i < fx_.parameters.size(); ++i) {
            if (fx_.parameters[i].name == name) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    HRESULT setFloats(D3DXHANDLE parameter, const float* values, UINT count) {
        int index = find(parameter);
        if (index < 0) {
            return D3D_OK; // not declared here: ignored
        }
        auto& value = values_[static_cast<std::size_t>(index)];
        if (value.empty()) {
            return D3DERR_INVALIDCALL; // a texture
        }
        // Extra values are dropped and missing ones keep their old contents. For example, count 16
        // into a Float4 copies 4, and count 2 changes only x and y.
        std::size_t n = std::min<std::size_t>(count, value.size());
        std::copy(values, values + n, value.begin());
        // Each write takes a new, larger version, so every Linked whose uploaded version differs
        // will resend it.
        versions_[static_cast<std::size_t>(index)] = ++clock_;
        return D3D_OK;
    }

    // Sends to the current pass's program each active parameter whose version differs from the one
    // that program last received. Because uploaded is kept per Linked, a parameter set while
    // another pass was active still reaches this program the next time it is used.
    void upload() {
        Linked& pass = *current_;
        for (std::size_t i = 0; i < fx_.parameters.size(); ++i) {
            if (pass.locations[i] < 0 || pass.uploaded[i] == versions_[i]) {
                continue;
            }
            // The version is recorded before the call, so a parameter is sent once per change and
            // per program.
            pass.uploaded[i] = versions_[i];
            const float* v = values_[i].data();
            GLint location = pass.locations[i];
            switch (fx_.parameters[i].type) {
            case fx::ParameterType::Float:
                glUniform1fv(location, 1, v);
                break;
            case fx::ParameterType::Float2:
                glUniform2fv(location, 1, v);
                break;
            case fx::ParameterType::Float3:
                glUniform3fv(location, 1, v);
                break;
            case fx::ParameterType::Float4:
                glUniform4fv(location, 1, v);
                break;
            case fx::ParameterType::Float4x4:
                // GL_FALSE keeps the row-major floats as they are; see SetMatrix for how the
                // shader's product reads.
                glUniformMatrix4fv(location, 1, GL_FALSE, v);
                break;
            case fx::ParameterType::Texture:
                break;
            }
        }
        // Texture bindings carry no version and are rebound on each upload. A sampler whose
        // texture parameter is unset, or is not a Texture, gets texture 0.
        for (std::size_t unit = 0; unit < fx_.samplers.size(); ++unit) {
            if (!pass.samplerUsed[unit]) {
                continue;
            }
            GLuint name = 0;
            int texture = find(fx_.samplers[unit].texture.c_str());
            if (texture >= 0) {
                if (auto* bound =
                        dynamic_cast<Texture*>(textures_[static_cast<std::size_t>(texture)])) {
                    name = bound->name();
                }
            }
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
            glBindTexture(GL_TEXTURE_2D, name);
            glBindSampler(static_cast<GLuint>(unit), samplers_[unit]);
        }
    }

    // Compiles one named program, once per name: later passes that use it get the cached shader. A
    // failed compile is cached as 0, so its errors are reported only once.
    GLuint shader(const std::string& file, const std::string& name, std::string* errors) {
        auto found = shaders_.find(name);
        if (found != shaders_.end()) {
            return found->second;
        }
        const fx::Program* program = fx_.findProgram(name);
        GLuint shader = glCreateShader(program->stage == fx::Stage::Vertex ? GL_VERTEX_SHADER
                                                                           : GL_FRAGMENT_SHADER);
        std::string text = glslSource(fx_, *program, context_->clipControl);
        const char* pointer = text.c_str();
        glShaderSource(shader, 1, &pointer, nullptr);
        glCompileShader(shader);
        GLint status = GL_FALSE;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
        if (status != GL_TRUE) {
            GLint length = 0;
            glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
            // At least one byte, so data() is writable even when the driver reports an empty log.
            std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
            glGetShaderInfoLog(shader, length, nullptr, log.data());
            // Trims the buffer back to the text before the first NUL written by the driver.
            log.resize(std::strlen(log.c_str()));
            *errors += nameFileInLog(log, file, program->line);
            glDeleteShader(shader);
            shader = 0;
        }
        shaders_[name] = shader;
        return shader;
    }

    // Links a pass's pair of programs once and returns whether a usable program exists. A failed
    // pair is stored with program 0, so later passes that use it fail without relinking.
    bool link(const std::string& file, const fx::Pass& pass, std::string* errors) {
        auto key = std::make_pair(pass.vertexProgram, pass.pixelProgram);
        if (linked_.count(key)) {
            return linked_[key].program != 0;
        }
        // Both shaders are requested before either is checked, so the errors of both programs are
        // collected.
        GLuint vertex = shader(file, pass.vertexProgram, errors);
        GLuint pixel = shader(file, pass.pixelProgram, errors);
        Linked linked;
        if (vertex && pixel) {
            GLuint program = glCreateProgram();
            glAttachShader(program, vertex);
            glAttachShader(program, pixel);
            // Vertex program inputs named by their declaration usage.
            const auto& slots = attributeSlots();
            for (std::size_t i = 0; i < slots.size(); ++i) {
                std::string name = slots[i].name;
                glBindAttribLocation(program, static_cast<GLuint>(i),
                                     (name + std::to_string(slots[i].usageIndex)).c_str());
                // For usage index 0 the bare name is also bound. For a slot named N, the shader
                // may declare its input as "N0" or as "N".
                if (slots[i].usageIndex == 0) {
                    glBindAttribLocation(program, static_cast<GLuint>(i), name.c_str());
                }
            }
            // Attribute locations bound above take effect only at link time, so they must come
            // first.
            glLinkProgram(program);
            GLint status = GL_FALSE;
            glGetProgramiv(program, GL_LINK_STATUS, &status);
            if (status != GL_TRUE) {
                GLint length = 0;
                glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
                std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
                glGetProgramInfoLog(program, length, nullptr, log.data());
                log.resize(std::strlen(log.c_str()));
                *errors += file + "(" + std::to_string(pass.line) + "): error: programs " +
                           pass.vertexProgram + " and " + pass.pixelProgram + " do not link:\n" +
                           nameFileInLog(log, file, pass.line);
                glDeleteProgram(program);
            } else {
                linked.program = program;
                GLuint block = glGetUniformBlockIndex(program, "fx_Target");
                if (block != GL_INVALID_INDEX) {
                    glUniformBlockBinding(program, block, targetBlockBinding);
                }
                // Sampler units are set with glUniform1i, which needs the program current; program
                // 0 is restored afterwards.
                device_->useProgram(program);
                for (const auto& parameter : fx_.parameters) {
                    // glGetUniformLocation gives -1 for uniforms the linker dropped, so upload
                    // skips those too.
                    linked.locations.push_back(
                        glslType(parameter.type)
                            ? glGetUniformLocation(program, parameter.name.c_str())
                            : -1);
                }
                // Zero never matches a version, since versions start at 1, so the first upload
                // sends every active parameter, defaults included.
                linked.uploaded.assign(fx_.parameters.size(), 0);
                for (std::size_t unit = 0; unit < fx_.samplers.size(); ++unit) {
                    GLint location = glGetUniformLocation(program, fx_.samplers[unit].name.c_str());
                    linked.samplerUsed.push_back(location >= 0);
                    if (location >= 0) {
                        glUniform1i(location, static_cast<GLint>(unit));
                    }
                }
                device_->useProgram(0);
            }
        }
        linked_[key] = std::move(linked);
        return linked_[key].program != 0;
    }

    Device* device_;
    ContextPtr context_;
    fx::Effect fx_;
    // One float vector per parameter, sized by its defaults; setFloats treats an empty one as a
    // texture.
    std::vector<std::vector<float>> values_;
    std::vector<std::uint64_t> versions_;
    // The newest version handed out; only setFloats advances it.
    std::uint64_t clock_ = 1;
    std::vector<IDirect3DBaseTexture9*> textures_;
    std::vector<GLuint> samplers_;
    // Compiled shaders by program name; 0 marks one that failed to compile.
    std::map<std::string, GLuint> shaders_;
    std::map<std::pair<std::string, std::string>, Linked> linked_;
    std::string name_; // the file's, for profiling labels
    std::size_t technique_ = 0;
    bool begun_ = false;
    bool inPass_ = false;
    // Points into linked_ while a technique is begun; End clears it.
    Linked* current_ = nullptr;
    // State and value pairs captured by Begin, restored in set order by End.
    std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>> saved_;
};

// The size counts the terminating NUL, so the buffer can be read as a C string.
ID3DXBuffer* textBuffer(const std::string& text) {
    return d3dx::createBuffer(text.c_str(), static_cast<DWORD>(text.size() + 1));
}

} // namespace

// Parses the .fx file, then compiles and links every pass. Parse errors give D3DXERR_INVALIDDATA
// and link or compile errors give E_FAIL; in both cases the text goes to errors when it is
// requested. *effect is written only on success.
HRESULT Device::createEffectFromFile(LPCSTR file, DWORD, ID3DXEffect** effect,
                                     ID3DXBuffer** errors) {
    fx::Effect description;
    std::string message;
    if (!fx::parseFile(file, &description, &message)) {
        if (errors) {
            *errors = textBuffer(message + "\n");
        }
        return D3DXERR_INVALIDDATA;
    }
    auto* created = new Effect(this, std::move(description));
    // On failure the effect is released instead of returned; its destructor deletes any programs,
    // shaders and samplers made so far.
    if (!created->build(file, &message)) {
        created->Release();
        if (errors) {
            *errors = textBuffer(message);
        }
        return E_FAIL;
    }
    *effect = created;
    return D3D_OK;
}

} // namespace d3d9::gl
