// The sync device of edit mode: the tracks come from the readable track text
// (the files the build compiles) and follow it while the show runs. A saved
// source is read again on the next update; a source with an error leaves the
// tracks as they were and the error on show until it is fixed. Keys edited
// in the show are written back into the text.
#pragma once

#include "edit/file_watch.h"
#include "sync/device.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class EditDevice : public sync::Device {
  public:
    // `sources` are the track text files; `showTracks` the names the show
    // uses (others in the sources are reported); `endRow` the end of the music.
    EditDevice(std::vector<std::string> sources, std::vector<std::string> showTracks,
               std::uint32_t endRow);

    // Never null; the same track for a name for the device's life, refilled
    // in place by every reload.
    Track* getTrack(const std::string& name) override;
    // Reads the sources again when one was saved. Never ends the show.
    bool update(float row) override;

    // Reads every source; all of them are applied together, or none when one
    // has an error. False on an error, which stays in lastError().
    bool reload();
    // "FILE:LINE: reason" of the last failed reload, empty once one succeeds.
    const std::string& lastError() const { return error; }
    // What a successful reload noticed but took anyway: tracks the show does
    // not use, tracks it uses that no source defines, keys past the music.
    const std::vector<std::string>& warnings() const { return notes; }
    // Counts successful reloads, so a view can tell the tracks changed.
    unsigned generation() const { return reloads; }

    // Sets (inserts or changes) the key at `row` of a track, or deletes it,
    // in the source that defines the track and in the track itself. False,
    // with lastError() saying why, when the source cannot be changed.
    bool setKey(const std::string& name, std::uint32_t row, TrackKey key);
    bool deleteKey(const std::string& name, std::uint32_t row);

    // The source that defines a track, empty when none does.
    std::string sourceOf(const std::string& name) const;
    const std::vector<std::string>& sourceFiles() const { return sources; }
    std::uint32_t musicEndRow() const { return endRow; }

  private:
    bool rewrite(const std::string& name, const std::string& text);

    std::vector<std::string> sources;
    std::vector<std::string> showTracks;
    std::uint32_t endRow;
    std::map<std::string, std::unique_ptr<Track>> tracks;
    std::map<std::string, std::string> definedIn; // track name -> source file
    std::string error;
    std::vector<std::string> notes;
    unsigned reloads = 0;
    FileWatch watch;
};

// The track text sources for `--edit` without `--tracks`: the file named by
// the data tree's edit-sources.txt ("tracks PATH" lines), found in the
// current directory; empty when there is none.
std::vector<std::string> findTrackSources();
// The folder the effect files were copied from ("effects PATH"), or empty.
std::string findEffectSources();
