// The recorder: the log, requested failures, the object registry, and what
// tests read back.
#include "recording_internal.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace d3d9::recording {

// ---- State ----

void State::log(std::string line) {
    // onCall sees the line only after it is stored, through calls.back(), so a callback that reads
    // `calls` finds it there.
    calls.push_back(std::move(line));
    if (onCall) {
        onCall(calls.back());
    }
}

std::optional<HRESULT> State::takeFailure(std::string_view objectName, std::string_view call) {
    // A bare entry such as "Lock" matches any object's Lock. A qualified entry such as "tex1.Lock"
    // matches only the object named tex1: its length must be 4 + 1 + 4 = 9, with the dot right
    // after the name.
    for (auto it = failures.begin(); it != failures.end(); ++it) {
        bool bare = it->call == call;
        bool qualified = it->call.size() == objectName.size() + 1 + call.size() &&
                         it->call.starts_with(objectName) && it->call[objectName.size()] == '.' &&
                         it->call.ends_with(call);
        if (!bare && !qualified) {
            continue;
        }
        // A count of 0 fails every matching call, and the entry is never removed here.
        if (it->remaining == 0) {
            return it->result;
        }
        // Entry counts go down on each match and only fail when they reach 0. An entry added with
        // occurrence 3 lets the first two matching calls through and fails the third, then is
        // erased. A non-final decrement keeps scanning, so later entries can match the same call.
        if (--it->remaining == 0) {
            HRESULT result = it->result;
            failures.erase(it);
            return result;
        }
    }
    return std::nullopt;
}

HRESULT State::record(const Object* object, std::string_view call,
                      const std::vector<std::string>& args, HRESULT natural,
                      std::string_view note) {
    // The object's name is still used for failure matching when the log line leaves it out.
    std::string objectName = object ? object->name() : std::string();
    std::string line = object && object->namedInLog() ? objectName + "." : std::string();
    line += call;
    line += '(';
    bool first = true;
    for (const std::string& arg : args) {
        line += (first ? "" : ", ") + arg;
        first = false;
    }
    line += ')';
    // Every recorded call consults the failure list, so occurrence counts advance even for calls
    // whose natural result is already a failure. The note is only appended on success.
    HRESULT result = takeFailure(objectName, call).value_or(natural);
    if (FAILED(result)) {
        line += " -> FAILED " + text::result(result);
    } else {
        line += note;
    }
    log(std::move(line));
    return result;
}

Object* State::find(const IUnknown* object) const {
    auto it = objects.find(object);
    return it == objects.end() ? nullptr : it->second;
}

std::string State::name(const IUnknown* object) const {
    if (!object) {
        return "null";
    }
    const Object* found = find(object);
    return found ? found->name() : "?";
}

// ---- Object ----

Object::Object(std::shared_ptr<State> state, const IUnknown* self, std::string_view kind,
               std::string name)
    : state_(std::move(state)), self_(self), kind_(kind), name_(std::move(name)),
      serial_(++state_->created) {
    // Objects left unnamed get kind plus a per-kind count, such as texture1 then texture2. Objects
    // of kind "level" keep their empty name.
    if (name_.empty() && kind_ != "level") {
        name_ = kind_ + std::to_string(++state_->createdPerKind[kind_]);
    }
    // The registry maps the COM pointer to its recording object; find and known look objects up
    // through it.
    state_->objects[self_] = this;
}

Object::~Object() {
    // Erasing the entry makes find return null for a destroyed object, so later lookups report "?"
    // or throw.
    state_->objects.erase(self_);
}

ULONG Object::release() {
    // When the count reaches 0 the object deletes itself, which also removes it from the registry.
    // The returned value was taken before the delete.
    ULONG left = --references_;
    if (left == 0) {
        delete this;
    }
    return left;
}

std::string Object::name() const {
    return name_;
}

// ---- Recorder ----

Recorder::Recorder()
    : state_(std::make_shared<State>()), calls(state_->calls), onCall(state_->onCall),
      adapter(state_->adapter) {}

Recorder::~Recorder() = default;

// Filters by bare call name. "tex1.Lock(0, 0)" becomes "Lock": arguments are cut at the first '('
// and any prefix up to the last '.' or ':' is dropped. A line with no '(' is compared whole.
std::vector<std::string> Recorder::only(std::initializer_list<std::string_view> names) const {
    std::vector<std::string> out;
    for (const std::string& line : calls) {
        std::string_view call(line);
        call = call.substr(0, call.find('('));
        auto dot = call.find_last_of(".:");
        if (dot != std::string_view::npos) {
            call.remove_prefix(dot + 1);
        }
        if (std::find(names.begin(), names.end(), call) != names.end()) {
            out.push_back(line);
        }
    }
    return out;
}

void Recorder::failCall(std::string call, HRESULT result, int occurrence) {
    // Occurrence 0 fails every matching call until clearFailures; n of 1 or more fails only the
    // nth matching call. Entries are checked in the order they were added.
    if (occurrence < 0) {
        throw std::invalid_argument("failCall: occurrence must be 0 or more");
    }
    state_->failures.push_back({std::move(call), result, occurrence});
}

void Recorder::clearFailures() {
    state_->failures.clear();
}

namespace {

Object& known(const State& state, const IUnknown* object, const char* what) {
    Object* found = state.find(object);
    // Throws both for pointers that were never recorded and for objects already destroyed.
    if (!found) {
        throw std::invalid_argument(std::string(what) + ": not a live recording object");
    }
    return *found;
}

// Several effects can share a name; the one created first, with the lowest serial, is chosen. The
// search covers every object still registered, whatever its reference count.
Object* effectNamed(const State& state, std::string_view name) {
    Object* first = nullptr;
    for (const auto& [self, object] : state.objects) {
        if (object->kind() == "effect" && object->name() == name &&
            (!first || object->serial() < first->serial())) {
            first = object;
        }
    }
    if (!first) {
        throw std::invalid_argument("no live effect named " + std::string(name));
    }
    return first;
}

} // namespace

void Recorder::setName(const IUnknown* object, std::string name) {
    known(*state_, object, "setName").rename(std::move(name));
}

std::string Recorder::nameOf(const IUnknown* object) const {
    return state_->name(object);
}

ULONG Recorder::references(const IUnknown* object) const {
    const Object* found = state_->find(object);
    return found ? found->references() : 0;
}

std::vector<std::string> Recorder::liveObjects() const {
    std::vector<const Object*> live;
    for (const auto& [self, object] : state_->objects) {
        // Registered objects whose count is already 0 are left out. The rest are listed in
        // creation order.
        if (object->references() > 0) {
            live.push_back(object);
        }
    }
    std::sort(live.begin(), live.end(),
              [](const Object* a, const Object* b) { return a->serial() < b->serial(); });
    std::vector<std::string> names;
    for (const Object* object : live) {
        names.push_back(object->name());
    }
    return names;
}

DWORD Recorder::renderState(D3DRENDERSTATETYPE state) const {
    // Without a device the value comes from defaultRenderStates(false), and a state missing from
    // that table reads as 0.
    if (state_->device) {
        return state_->device->renderState(state);
    }
    auto defaults = defaultRenderStates(false);
    auto it = defaults.find(state);
    return it == defaults.end() ? 0 : it->second;
}

IDirect3DSurface9* Recorder::renderTarget() const {
    return state_->device ? state_->device->renderTarget() : nullptr;
}

IDirect3DSurface9* Recorder::depthStencilSurface() const {
    return state_->device ? state_->device->depthStencil() : nullptr;
}

IDirect3DSurface9* Recorder::backBuffer() const {
    return state_->device ? state_->device->backBuffer() : nullptr;
}

StreamSource Recorder::streamSource(UINT stream) const {
    return state_->device ? state_->device->streamSource(stream) : StreamSource{};
}

IDirect3DVertexDeclaration9* Recorder::vertexDeclaration() const {
    return state_->device ? state_->device->declaration() : nullptr;
}

IDirect3DIndexBuffer9* Recorder::indices() const {
    return state_->device ? state_->device->indices() : nullptr;
}

Viewport Recorder::viewport() const {
    return state_->device ? state_->device->viewport() : Viewport{};
}

bool Recorder::inScene() const {
    return state_->device && state_->device->inScene();
}

std::optional<D3DPRESENT_PARAMETERS> Recorder::presentParameters() const {
    return state_->presentParameters;
}

std::vector<std::uint8_t> Recorder::bufferBytes(const IUnknown* buffer) const {
    Object& object = known(*state_, buffer, "bufferBytes");
    // Only vertex and index buffers have bytes here; any other recorded object throws.
    if (auto* vb = dynamic_cast<VertexBuffer*>(&object)) {
        return vb->bytes();
    }
    if (auto* ib = dynamic_cast<IndexBuffer*>(&object)) {
        return ib->bytes();
    }
    throw std::invalid_argument("bufferBytes: " + object.name() + " is not a buffer");
}

std::vector<std::uint8_t> Recorder::textureBytes(const IUnknown* texture, UINT level) const {
    auto* found = dynamic_cast<Texture*>(&known(*state_, texture, "textureBytes"));
    // Asking for a level at or past levelCount throws, as does passing a non-texture.
    if (!found || level >= found->levelCount()) {
        throw std::invalid_argument("textureBytes: not a texture level");
    }
    return found->bytes(level);
}

std::vector<D3DVERTEXELEMENT9> Recorder::declarationElements(const IUnknown* declaration) const {
    auto* found = dynamic_cast<Declaration*>(&known(*state_, declaration, "declarationElements"));
    if (!found) {
        throw std::invalid_argument("declarationElements: not a vertex declaration");
    }
    return found->elements;
}

ID3DXEffect* Recorder::effect(std::string_view name) const {
    return dynamic_cast<ID3DXEffect*>(effectNamed(*state_, name));
}

std::vector<float> Recorder::effectFloats(std::string_view effect,
                                          std::string_view parameter) const {
    return effectParameter(effectNamed(*state_, effect), parameter).floats;
}

float Recorder::effectFloat(std::string_view effect, std::string_view parameter) const {
    std::vector<float> values = effectFloats(effect, parameter);
    // A parameter that holds no floats reads as NaN rather than throwing.
    return values.empty() ? std::nanf("") : values.front();
}

IDirect3DBaseTexture9* Recorder::effectTexture(std::string_view effect,
                                               std::string_view parameter) const {
    return effectParameter(effectNamed(*state_, effect), parameter).texture;
}

int Recorder::effectPass(std::string_view effect) const {
    return recording::effectPass(effectNamed(*state_, effect));
}

} // namespace d3d9::recording
