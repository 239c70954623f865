/*
 * Keeps sync tracks in step with track text files. The constructor registers each source with the
 * file watch and loads them all. update reloads when the watch reports a change. reload parses
 * every source before it touches a track, so a source with an error leaves the previous tracks in
 * place. setKey and deleteKey edit the defining source's text, replace the file through a
 * temporary copy, and reload at once. Tracks live behind unique_ptr in a map, so the pointers
 * getTrack hands out stay valid across reloads.
 */
#include "edit/edit_device.h"

#include "edit/key_edit.h"
#include "sync/track_text.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace {

// Reads the whole file as bytes. It is false when the file cannot be opened or the stream goes
// bad; the fail and eof bits set by reaching the end do not count as errors.
bool readFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Written beside the file and renamed over it, so that neither a reader (the
// watch, the build) nor a crash ever sees half a file.
bool replaceFile(const std::string& path, const std::string& text) {
    // Whenever a write fails, the temporary copy is removed and the original file is left
    // unchanged.
    const std::string temporary = path + ".saving";
    {
        // The stream is scoped so that it is closed before the rename.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out || !(out << text) || !out.flush()) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

// Collects the rest of each "KIND PATH" line in edit-sources.txt. For example, "tracks
// sync/show.txt" gives "sync/show.txt", while a bare "tracks " is skipped. When the file is
// missing, nothing is read and the list is empty.
std::vector<std::string> readSourceList(const char* kind) {
    std::vector<std::string> found;
    std::ifstream in("edit-sources.txt");
    std::string line;
    const std::string prefix = std::string(kind) + " ";
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) == 0 && line.size() > prefix.size()) {
            found.push_back(line.substr(prefix.size()));
        }
    }
    return found;
}

} // namespace

EditDevice::EditDevice(std::vector<std::string> sources, std::vector<std::string> showTracks,
                       std::uint32_t endRow)
    : sync::Device(std::string()), sources(std::move(sources)), showTracks(std::move(showTracks)),
      endRow(endRow) {
    // A source that cannot be watched still loads now; only later saves to it go unseen.
    for (const std::string& source : this->sources) {
        if (!watch.add(source)) {
            notes.push_back(source + ": cannot be watched; changes need a restart");
        }
    }
    reload();
}

Track* EditDevice::getTrack(const std::string& name) {
    // operator[] inserts a null entry for a new name, and the object made here is then returned
    // for that name from now on.
    auto& track = tracks[name];
    if (!track) {
        track = std::make_unique<Track>();
    }
    return track.get();
}

// The row is ignored, and the result is always true, so a failed reload only prints and keeps the
// old tracks.
bool EditDevice::update(float) {
    if (!watch.changes().empty()) {
        if (!reload()) {
            std::fprintf(stderr, "zestro: %s (the last good tracks stay)\n", error.c_str());
        }
    }
    return true;
}

bool EditDevice::reload() {
    if (sources.empty()) {
        error = "no track sources (run from the build's data folder, or give --tracks FILE...)";
        return false;
    }
    // Tracks from all sources collect here first; an early return leaves every track object
    // untouched.
    std::vector<TextTrack> parsed;
    for (const std::string& source : sources) {
        std::string text;
        if (!readFile(source, text)) {
            error = source + ":0: cannot be read";
            return false;
        }
        TextError failure;
        if (!parseTrackText(source, text, parsed, failure)) {
            error = failure.message();
            return false;
        }
    }

    // Everything read: now the tracks change, all together.
    std::vector<std::string> noticed;
    // used holds the names the show asks for; defined and where hold the names the sources give.
    // When two sources define one name, the later one wins in both where and the track.
    const std::set<std::string> used(showTracks.begin(), showTracks.end());
    std::set<std::string> defined;
    std::map<std::string, std::string> where;
    for (TextTrack& text : parsed) {
        defined.insert(text.name);
        where[text.name] = text.file;
        const std::string place = text.file + ":" + std::to_string(text.line) + ": ";
        if (used.find(text.name) == used.end()) {
            noticed.push_back(place + "track '" + text.name + "' is not used by the show");
        }
        const Track::Keys& keys = text.track.getKeys();
        // The last key is compared with the music's end row. For example, with endRow 1200 a key
        // at row 1250 is noted.
        if (!keys.empty() && keys.rbegin()->first > endRow) {
            noticed.push_back(place + "track '" + text.name + "' has a key at row " +
                              std::to_string(keys.rbegin()->first) +
                              ", past the end of the music (row " + std::to_string(endRow) + ")");
        }
        *getTrack(text.name) = std::move(text.track);
    }
    // A show track that no source defines is emptied and noted, and the show keeps reading it.
    for (const std::string& name : showTracks) {
        if (defined.find(name) == defined.end()) {
            noticed.push_back("track '" + name + "' is used by the show but no source defines it");
            *getTrack(name) = Track();
        }
    }
    // A name missing from the new text, such as a deleted track, is cleared so that its old keys
    // stop applying.
    for (auto& [name, track] : tracks) {
        if (defined.find(name) == defined.end()) {
            *track = Track();
        }
    }
    definedIn = std::move(where);
    // Notes are printed only when they differ from the last set, so saving the same file again
    // does not repeat them.
    if (noticed != notes) {
        for (const std::string& note : noticed) {
            std::fprintf(stderr, "zestro: %s\n", note.c_str());
        }
    }
    notes = std::move(noticed);
    error.clear();
    ++reloads;
    return true;
}

// It is empty for a name that the last successful reload did not define.
std::string EditDevice::sourceOf(const std::string& name) const {
    const auto found = definedIn.find(name);
    return found == definedIn.end() ? std::string() : found->second;
}

bool EditDevice::rewrite(const std::string& source, const std::string& text) {
    if (!replaceFile(source, text)) {
        error = source + ":0: cannot be written";
        return false;
    }
    // The watch reports the rename on the next update and reads it once more;
    // reading now shows the change on this very frame.
    return reload();
}

// The source is read fresh from disk. setKeyInText returns nothing when the key cannot be placed
// in that text.
bool EditDevice::setKey(const std::string& name, std::uint32_t row, TrackKey key) {
    const std::string source = sourceOf(name);
    std::string text;
    if (source.empty() || !readFile(source, text)) {
        error = "track '" + name + "' has no source to write to";
        return false;
    }
    const std::optional<std::string> changed = setKeyInText(text, name, row, key);
    if (!changed) {
        error = source + ":0: the key of '" + name + "' at row " + std::to_string(row) +
                " cannot be written there";
        return false;
    }
    return rewrite(source, *changed);
}

bool EditDevice::deleteKey(const std::string& name, std::uint32_t row) {
    const std::string source = sourceOf(name);
    std::string text;
    if (source.empty() || !readFile(source, text)) {
        error = "track '" + name + "' has no source to write to";
        return false;
    }
    const std::optional<std::string> changed = deleteKeyInText(text, name, row);
    // It returns false without changing the error text.
    if (!changed) {
        return false; // no key there: nothing to do
    }
    return rewrite(source, *changed);
}

std::vector<std::string> findTrackSources() {
    return readSourceList("tracks");
}

// Only the first "effects" line counts.
std::string findEffectSources() {
    const std::vector<std::string> found = readSourceList("effects");
    return found.empty() ? std::string() : found.front();
}
