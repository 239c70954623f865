/*
 * Reloads the show's effects, pictures and meshes when their files are saved. The constructor
 * turns each list into entries and registers each path with a FileWatch; update takes the changed
 * paths, reload finds the entry with that exact path, and load dispatches on its kind to a replace
 * function. Each replace function builds the new object first and touches the global collection
 * only after that worked, freeing what the slot held. A failure keeps its text and path; the next
 * success of that same path clears both.
 */
#include "edit/resource_reload.h"

#include "d3dx_effect.h"
#include "gfx/display.h"
#include "post/filters.h"
#include "resources/effect_stack.h"
#include "resources/mesh_proxy.h"
#include "resources/texture_stack.h"
#include "win32_ext.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

// Message boxes of a loader become the reload's error text instead of
// stopping the show; whoever listened before listens again afterwards.
class CapturedBoxes {
  public:
    // The sink in place is saved before the capturing one is installed, and the destructor puts it
    // back; the lambda holds this, so copying is deleted.
    CapturedBoxes() : previous(win32::messageBoxSink()) {
        win32::setMessageBoxSink([this](const std::string& caption, const std::string& line) {
            // Boxes are joined with a newline between them and none before the first.
            text += (text.empty() ? "" : "\n") + caption + ": " + line;
        });
    }
    ~CapturedBoxes() { win32::setMessageBoxSink(previous); }
    CapturedBoxes(const CapturedBoxes&) = delete;
    CapturedBoxes& operator=(const CapturedBoxes&) = delete;
    std::string text;

  private:
    win32::MessageBoxSink previous;
};

// Compares names by their characters with strcmp, not by pointer, and returns the first match's
// position, or -1 when the stack has no such name.
template <class Stack> int indexOf(const Stack& stack, const char* name) {
    for (std::size_t i = 0; i < stack.names.size(); ++i) {
        if (std::strcmp(stack.names[i], name) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool replaceEffect(EffectStack& stack, const char* name, const std::string& path,
                   std::string& error) {
    ID3DXEffect* effect = nullptr;
    ID3DXBuffer* errors = nullptr;
    const HRESULT result = D3DXCreateEffectFromFileA(device, path.c_str(), NULL, NULL,
                                                     D3DXSHADER_DEBUG, NULL, &effect, &errors);
    if (FAILED(result) || !effect) {
        error = path + ": the effect could not be created";
        // The compiler's own text, when it gave any, replaces the generic message, with its
        // trailing line breaks trimmed.
        if (errors && errors->GetBufferPointer()) {
            error = static_cast<const char*>(errors->GetBufferPointer());
            while (!error.empty() && (error.back() == '\n' || error.back() == '\r')) {
                error.pop_back();
            }
        }
        if (errors) {
            errors->Release();
        }
        if (effect) {
            effect->Release();
        }
        return false;
    }
    if (errors) {
        errors->Release();
    }
    const int index = indexOf(stack, name);
    if (index < 0) {
        stack.append(name, effect); // it had failed at start-up
    } else {
        if (ID3DXEffect*& old = stack.resources[static_cast<std::size_t>(index)]) {
            old->Release();
        }
        stack.resources[static_cast<std::size_t>(index)] = effect;
    }
    return true;
}

bool replaceTexture(const char* name, const std::string& path, std::string& error) {
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(D3DXCreateTextureFromFileA(device, path.c_str(), &texture)) || !texture) {
        error = path + ": cannot be read as a picture";
        return false;
    }
    const int index = indexOf(textures, name);
    if (index < 0) {
        textures.append(name, texture);
    } else {
        if (IDirect3DTexture9*& old = textures.resources[static_cast<std::size_t>(index)]) {
            old->Release();
        }
        textures.resources[static_cast<std::size_t>(index)] = texture;
    }
    return true;
}

bool replaceMesh(const char* name, const std::string& path, std::string& error) {
    // Allocated on the heap because on success the mesh collection takes the pointer; every
    // failing path deletes it.
    auto* mesh = new Mesh;
    {
        // The inner scope restores the previous sink before the collection changes. Any message
        // box during the load counts as failure, even when the mesh turned out drawable.
        CapturedBoxes boxes;
        mesh->loadMeshFile(path.c_str());
        if (!boxes.text.empty() || !mesh->drawable()) {
            error = boxes.text.empty() ? path + ": holds nothing to draw" : boxes.text;
            delete mesh;
            return false;
        }
    }
    const int index = indexOf(meshes, name);
    if (index < 0) {
        meshes.append(name, mesh);
    } else {
        delete meshes.resources[static_cast<std::size_t>(index)];
        meshes.resources[static_cast<std::size_t>(index)] = mesh;
    }
    return true;
}

} // namespace

ResourceReload::ResourceReload(const std::string& effectSources) {
    watchList(sceneEffectList, Kind::SceneEffect, effectSources);
    watchList(filterEffectList, Kind::FilterEffect, effectSources);
    watchList(textureList, Kind::Texture, std::string());
    watchList(meshList, Kind::Mesh, std::string());
}

void ResourceReload::watchList(const char* const* list, Kind kind, const std::string& sources) {
    // The list holds path and name in pairs and ends at a null: {"a.fx", "a", nullptr} gives one
    // entry with path "a.fx" and name "a". A source copy that exists as a regular file gets a
    // second entry under the same name, so saving either file replaces the same slot.
    for (std::size_t i = 0; list[i] && list[i + 1]; i += 2) {
        entries.push_back({kind, list[i + 1], list[i]});
        watch.add(list[i]);
        if (!sources.empty()) {
            const std::string source = sources + "/" + list[i];
            if (std::filesystem::is_regular_file(source)) {
                entries.push_back({kind, list[i + 1], source});
                watch.add(source);
            }
        }
    }
}

int ResourceReload::update() {
    int reloaded = 0;
    for (const std::string& path : watch.changes()) {
        reloaded += reload(path) ? 1 : 0;
    }
    return reloaded;
}

// Only the first entry with exactly this path loads, and the path must match the string given to
// watch.add. A success clears the error only when it was recorded for this path, so another file's
// failure stays reported.
bool ResourceReload::reload(const std::string& path) {
    for (const Entry& entry : entries) {
        if (entry.path == path) {
            const bool loaded = load(entry);
            if (loaded && errorPath == path) {
                error.clear();
                errorPath.clear();
            }
            return loaded;
        }
    }
    return false;
}

bool ResourceReload::load(const Entry& entry) {
    std::string failure;
    bool loaded = false;
    switch (entry.kind) {
    case Kind::SceneEffect:
        loaded = replaceEffect(sceneEffects, entry.name, entry.path, failure);
        break;
    case Kind::FilterEffect:
        loaded = replaceEffect(filterEffects, entry.name, entry.path, failure);
        break;
    case Kind::Texture:
        loaded = replaceTexture(entry.name, entry.path, failure);
        break;
    case Kind::Mesh:
        loaded = replaceMesh(entry.name, entry.path, failure);
        break;
    }
    if (!loaded) {
        error = failure;
        errorPath = entry.path;
        std::fprintf(stderr, "zestro: %s (the last good version stays)\n", failure.c_str());
    }
    return loaded;
}
