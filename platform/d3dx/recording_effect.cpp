// The recording D3DX effect: it reads the .fx file for its parameters,
// techniques and passes, compiles nothing, logs every call and applies the
// passes' render-state assignments to the recording device.
#include "fx_parser.h"
#include "recording_internal.h"

#include <algorithm>
#include <filesystem>

namespace d3d9::recording {

namespace {

// Begin tests its flags for this bit; when it is set, no render states are saved at Begin and End
// has nothing to restore.
constexpr DWORD kDoNotSaveState = 0x1; // D3DXFX_DONOTSAVESTATE

// Hands the parser's message back through the creation call's errors out-parameter; each access is
// logged under the name "errors".
class ErrorBuffer final : public Resource<ID3DXBuffer> {
  public:
    ErrorBuffer(std::shared_ptr<State> state, std::string text)
        : Resource(std::move(state), "errors"), text_(std::move(text)) {}

    void* GetBufferPointer() override {
        state_->log(name() + ".GetBufferPointer()");
        return text_.data();
    }
    DWORD GetBufferSize() override {
        state_->log(name() + ".GetBufferSize()");
        // The size counts the null that std::string keeps after its text, so a caller copying
        // GetBufferSize bytes gets a terminated string: "bad\n" reports 5.
        return static_cast<DWORD>(text_.size() + 1);
    }

  private:
    std::string text_;
};

class Effect final : public Resource<ID3DXEffect> {
  public:
    // Each declared parameter starts with its default floats and no texture. Handles are parameter
    // names as C strings, so values_ is keyed by name and looked up directly.
    Effect(std::shared_ptr<State> state, std::string name, fx::Effect description)
        : Resource(std::move(state), "effect", std::move(name)),
          description_(std::move(description)) {
        for (const fx::Parameter& parameter : description_.parameters) {
            values_[parameter.name] = Value{parameter.type, parameter.defaults, nullptr};
        }
    }

    // Drops the references SetTexture took on the textures still set.
    ~Effect() override {
        for (auto& [name, value] : values_) {
            if (value.texture) {
                value.texture->release();
            }
        }
    }

    HRESULT SetFloat(D3DXHANDLE parameter, float value) override {
        return setFloats("SetFloat", parameter, &value, 1, {text::number(value)});
    }

    HRESULT SetFloatArray(D3DXHANDLE parameter, const float* values, UINT count) override {
        return setFloats("SetFloatArray", parameter, values, count,
                         {text::floats(values, count), text::number(count)});
    }

    HRESULT SetMatrix(D3DXHANDLE parameter, const D3DXMATRIX* matrix) override {
        // A D3DXMATRIX is 16 floats, row by row.
        const auto* values = reinterpret_cast<const float*>(matrix);
        return setFloats("SetMatrix", parameter, values, 16, {text::floats(values, 16)});
    }

    HRESULT SetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9* texture) override {
        Value* value = find(parameter);
        Object* object = state_->find(texture);
        // Valid with a non-null handle, a null or recorded Texture, and a parameter that is
        // undeclared or of texture type. An undeclared name passes but is logged with " ->
        // unknown" and stored nowhere.
        bool valid = parameter && (!texture || dynamic_cast<Texture*>(object)) &&
                     (!value || value->type == fx::ParameterType::Texture);
        HRESULT result =
            state_->record(this, "SetTexture", {handle(parameter), state_->name(texture)},
                           valid ? D3D_OK : D3DERR_INVALIDCALL, note(value));
        // The recorded result, not the check above, decides whether the value changes, so a
        // failure the recording reports leaves the old texture in place.
        if (FAILED(result) || !value) {
            return result;
        }
        // The new texture gains its reference before the old one is released, so setting the same
        // texture twice never lets its count reach zero between the two calls.
        if (object) {
            object->addRef(); // the effect holds the textures set on it, as D3DX does
        }
        if (value->texture) {
            value->texture->release();
        }
        value->texture = object;
        return D3D_OK;
    }

    D3DXHANDLE GetCurrentTechnique() override {
        HRESULT result = state_->record(this, "GetCurrentTechnique", {});
        // technique() is null only when the file declares no techniques, because technique_ starts
        // at 0 and SetTechnique stores only indices it found.
        if (FAILED(result) || !technique()) {
            return nullptr;
        }
        return technique()->name.c_str();
    }

    HRESULT SetTechnique(D3DXHANDLE name) override {
        auto found = std::find_if(
            description_.techniques.begin(), description_.techniques.end(),
            [&](const fx::Technique& technique) { return name && technique.name == name; });
        // A null name matches nothing, and switching technique between Begin and End is refused,
        // so technique() stays the one Begin checked.
        bool valid = found != description_.techniques.end() && !begun_;
        HRESULT result = state_->record(this, "SetTechnique", {handle(name)},
                                        valid ? D3D_OK : D3DERR_INVALIDCALL);
        if (SUCCEEDED(result)) {
            technique_ = static_cast<std::size_t>(found - description_.techniques.begin());
        }
        return result;
    }

    HRESULT Begin(UINT* passes, DWORD flags) override {
        HRESULT result = state_->record(this, "Begin", {text::number(flags)},
                                        technique() && !begun_ ? D3D_OK : D3DERR_INVALIDCALL);
        if (FAILED(result)) {
            return result;
        }
        begun_ = true;
        if (passes) {
            *passes = static_cast<UINT>(technique()->passes.size());
        }
        saved_.clear();
        // Each state is saved once, with its value before any pass runs, so End restores what was
        // there before Begin: passes assigning ZENABLE, then CULLMODE and ZENABLE again leave two
        // entries.
        if (!(flags & kDoNotSaveState) && state_->device) {
            // The states any pass assigns, in the order first assigned.
            for (const fx::Pass& pass : technique()->passes) {
                for (const fx::StateAssignment& assignment : pass.states) {
                    bool known = std::any_of(saved_.begin(), saved_.end(), [&](const auto& saved) {
                        return saved.first == assignment.state;
                    });
                    if (!known) {
                        saved_.emplace_back(assignment.state,
                                            state_->device->renderState(assignment.state));
                    }
                }
            }
        }
        return D3D_OK;
    }

    HRESULT BeginPass(UINT pass) override {
        // pass_ < 0 makes EndPass required before the next BeginPass; technique() is non-null here
        // since begun_ is only set once Begin found a technique.
        bool valid = begun_ && pass_ < 0 && pass < technique()->passes.size();
        HRESULT result = state_->record(this, "BeginPass", {text::number(pass)},
                                        valid ? D3D_OK : D3DERR_INVALIDCALL);
        if (FAILED(result)) {
            return result;
        }
        pass_ = static_cast<int>(pass);
        if (state_->device) {
            for (const fx::StateAssignment& assignment : technique()->passes[pass].states) {
                // The assignments go through setRenderStateFrom with the effect's name, so the
                // device can tell which effect set each state.
                state_->device->setRenderStateFrom(name(), assignment.state, assignment.value);
            }
        }
        return D3D_OK;
    }

    HRESULT CommitChanges() override {
        return state_->record(this, "CommitChanges", {}, begun_ ? D3D_OK : D3DERR_INVALIDCALL);
    }

    HRESULT EndPass() override {
        HRESULT result =
            state_->record(this, "EndPass", {}, pass_ >= 0 ? D3D_OK : D3DERR_INVALIDCALL);
        if (SUCCEEDED(result)) {
            // Only the pass index is cleared; the pass's render states stay until End restores
            // them.
            pass_ = -1;
        }
        return result;
    }

    HRESULT End() override {
        HRESULT result = state_->record(this, "End", {}, begun_ ? D3D_OK : D3DERR_INVALIDCALL);
        if (FAILED(result)) {
            return result;
        }
        begun_ = false;
        // Clears pass_ too, so an End without EndPass leaves no open pass behind.
        pass_ = -1;
        if (state_->device) {
            for (const auto& [renderState, value] : saved_) {
                // Restores in the order the states were first assigned.
                state_->device->setRenderStateFrom(name(), renderState, value);
            }
        }
        saved_.clear();
        return D3D_OK;
    }

    // An undeclared parameter gives a default EffectView; a declared one gives its floats, its
    // texture as a base texture, and true.
    EffectView view(std::string_view parameter) const {
        auto it = values_.find(parameter);
        if (it == values_.end()) {
            return {};
        }
        return EffectView{
            it->second.floats,
            it->second.texture ? dynamic_cast<IDirect3DBaseTexture9*>(it->second.texture) : nullptr,
            true};
    }

    int pass() const { return pass_; }

  private:
    struct Value {
        fx::ParameterType type;
        std::vector<float> floats;
        Object* texture;
    };

    // Bounds-checked so that an effect without techniques yields null rather than an out-of-range
    // element.
    const fx::Technique* technique() const {
        return technique_ < description_.techniques.size() ? &description_.techniques[technique_]
                                                           : nullptr;
    }

    Value* find(D3DXHANDLE parameter) {
        if (!parameter) {
            return nullptr;
        }
        auto it = values_.find(std::string_view(parameter));
        return it == values_.end() ? nullptr : &it->second;
    }

    // Used only for the log, where a null handle reads "null".
    static std::string handle(D3DXHANDLE handle) { return handle ? handle : "null"; }
    static std::string_view note(const Value* value) { return value ? "" : " -> unknown"; }

    // A name the effect does not declare is logged and ignored; values are
    // written from the first component on, as far as the parameter holds.
    HRESULT setFloats(const char* call, D3DXHANDLE parameter, const float* values, UINT count,
                      std::initializer_list<std::string> valueArgs) {
        Value* value = find(parameter);
        // Floats may not be written to a texture parameter; undeclared names pass and are only
        // logged.
        bool valid = parameter && values && (!value || value->type != fx::ParameterType::Texture);
        std::vector<std::string> args{handle(parameter)};
        args.insert(args.end(), valueArgs.begin(), valueArgs.end());
        HRESULT result =
            state_->record(this, call, args, valid ? D3D_OK : D3DERR_INVALIDCALL, note(value));
        if (FAILED(result) || !value) {
            return result;
        }
        // The copy is clipped to the parameter's size: 6 values into a 4-float parameter write 4,
        // and 2 values write the first 2 and keep the other 2.
        std::copy_n(values, std::min<std::size_t>(count, value->floats.size()),
                    value->floats.begin());
        return D3D_OK;
    }

    fx::Effect description_;
    std::map<std::string, Value, std::less<>> values_;
    // Indexes description_.techniques; 0 picks the first technique until SetTechnique changes it.
    std::size_t technique_ = 0;
    bool begun_ = false;
    // The pass between BeginPass and EndPass, or -1 outside one.
    int pass_ = -1;
    // Render states and their values at Begin, restored by End and cleared at each Begin and End.
    std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>> saved_;
};

} // namespace

HRESULT createRecordingEffect(const std::shared_ptr<State>& state, LPCSTR file, DWORD flags,
                              ID3DXEffect** effect, ID3DXBuffer** errors) {
    // Out-pointers are cleared first, so every failing path leaves them null.
    if (effect) {
        *effect = nullptr;
    }
    if (errors) {
        *errors = nullptr;
    }
    // As the OpenGL effects answer: a file that is missing or does not parse
    // gives D3DXERR_INVALIDDATA and the reader's message.
    fx::Effect description;
    std::string error;
    // A null file or effect pointer is an invalid call and nothing is parsed.
    HRESULT natural = D3DERR_INVALIDCALL;
    if (file && effect) {
        natural = fx::parseFile(file, &description, &error) ? D3D_OK : D3DXERR_INVALIDDATA;
    }
    // The recording may answer with a result other than the natural one; that answer is returned.
    HRESULT result = state->record(nullptr, "D3DXCreateEffectFromFileA",
                                   {file ? file : "null", text::effectFlags(flags)}, natural);
    if (FAILED(result)) {
        // A requested failure of a good file comes without an error buffer.
        if (FAILED(natural) && errors) {
            *errors = new ErrorBuffer(state, error + "\n");
        }
        return result;
    }
    *effect =
        new Effect(state, std::filesystem::path(file).stem().string(), std::move(description));
    return D3D_OK;
}

EffectView effectParameter(const Object* effect, std::string_view parameter) {
    // Any object that is not a recording effect, including null, yields an empty view.
    const auto* recording = dynamic_cast<const Effect*>(effect);
    return recording ? recording->view(parameter) : EffectView{};
}

int effectPass(const Object* effect) {
    const auto* recording = dynamic_cast<const Effect*>(effect);
    // -1 both for objects that are not recording effects and for effects outside a pass.
    return recording ? recording->pass() : -1;
}

} // namespace d3d9::recording
