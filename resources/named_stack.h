// Named collections of effects, textures and meshes. Names are stored as
// pointers (all are literals that outlive the collection); a lookup is a
// linear exact search that reports a miss.
#pragma once

#include "win32.h"

#include <cstring>
#include <vector>

template <class Resource> class NamedStack {
  public:
    NamedStack() = default;
    NamedStack(const NamedStack&) = delete;
    NamedStack& operator=(const NamedStack&) = delete;

    // The first entry of that name, or null after a "No Match" box.
    Resource* find(const char* name) const {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (std::strcmp(name, names[i]) == 0) {
                return resources[i];
            }
        }
        MessageBoxA(NULL, name, "No Match", MB_OK);
        return nullptr;
    }

    void select(const char* name) { currentName = name; }
    // Null, without a box, until something has been selected: there is no
    // name to look for or to show.
    Resource* current() const { return currentName ? find(currentName) : nullptr; }

    void append(const char* name, Resource* resource) {
        names.push_back(name);
        resources.push_back(resource);
    }
    std::size_t size() const { return names.size(); }

    std::vector<const char*> names;
    std::vector<Resource*> resources;
    const char* currentName = nullptr;
};

// Walks a list of (path, name) pairs ended by a null path. `loadOne` loads
// one pair and returns false to stop the walk; a path without a name shows
// `missingNameText` under `missingNameCaption` and stops it.
template <class LoadOne>
void walkResourceList(const char* const* list, const char* missingNameText, LoadOne loadOne,
                      const char* missingNameCaption = "Error") {
    for (std::size_t i = 0; list[i] != nullptr; i += 2) {
        if (list[i + 1] == nullptr) {
            MessageBoxA(NULL, missingNameText, missingNameCaption, MB_OK);
            return;
        }
        if (!loadOne(list[i], list[i + 1])) {
            return;
        }
    }
}
