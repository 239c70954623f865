// Hot reload of the show's effect, picture and mesh files in edit mode. A
// saved file is loaded into a new object first; only when that succeeds does
// the new object take the old one's place in its collection (and the old one
// is released), so a bad file leaves the last good version in use and never
// half of one.
#pragma once

#include "edit/file_watch.h"

#include <string>
#include <vector>

class ResourceReload {
  public:
    // Watches every file of the effect, texture and mesh lists. For effects
    // it also watches the copy's source under `effectSources` (the folder
    // the data tree's effects were copied from), when given.
    explicit ResourceReload(const std::string& effectSources = std::string());

    // Reloads what was saved since the last call; the number reloaded.
    int update();
    // Reloads one file of the lists by the path it was saved at.
    bool reload(const std::string& path);

    // The last failed reload's message (the compiler's file.fx(line,col)
    // lines for effects), empty once that file loads again.
    const std::string& lastError() const { return error; }

  private:
    enum class Kind { SceneEffect, FilterEffect, Texture, Mesh };
    struct Entry {
        Kind kind;
        const char* name;
        std::string path; // the file as saved (data tree copy or its source)
    };
    void watchList(const char* const* list, Kind kind, const std::string& sources);
    bool load(const Entry& entry);

    FileWatch watch;
    std::vector<Entry> entries;
    std::string error;
    std::string errorPath;
};
