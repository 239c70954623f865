// Runs the capture tool over the generated data tree, or over a copy of it
// whose tracks hold fixed values so that a frame depends on nothing but the
// time and those values.
#pragma once

#include "app/main_loop.h"
#include "frame_image.h"
#include "sync/track.h"
#include "sync/track_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace show_capture {

namespace fs = std::filesystem;

const fs::path dataDir = ZESTRO_DATA_DIR;
const std::string captureTool = ZESTRO_CAPTURE;
// The track files the show reads are "<base>_<name>.track".
constexpr const char* trackBase = "s/synced";

// The file name capture gives the frame of `seconds`.
inline std::string frameFile(double seconds) {
    char name[64];
    std::snprintf(name, sizeof name, "frame_%08.3f.png", seconds);
    return name;
}

inline std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

// A directory of its own, removed afterwards; files kept on purpose go
// beside it, where they outlive it.
class ScratchDir {
  public:
    explicit ScratchDir(const std::string& label) {
        std::string name = "zestro_golden_" + std::to_string(::getpid()) + "_" + label;
        for (char& c : name) {
            if (c == '/' || c == ' ') {
                c = '_';
            }
        }
        dir_ = fs::temp_directory_path() / name;
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    ~ScratchDir() {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const fs::path& path() const { return dir_; }
    // A path next to the directory, named after it.
    fs::path beside(const std::string& suffix) const {
        return dir_.parent_path() / (dir_.filename().string() + suffix);
    }

  private:
    fs::path dir_;
};

struct CaptureRun {
    int status = -1;    // exit status, -1 when the tool did not exit normally
    std::string errors; // everything it wrote on standard error
    fs::path frame;     // the PNG it wrote
};

// Renders one frame at `seconds` from `data` into `out` at 320 x 180 without
// multisampling (small and quick; the scenes look the same at any size, bar
// the quads that are sized by the render area).
inline CaptureRun runCapture(const fs::path& data, const fs::path& out,
                             const std::string& seconds) {
    fs::create_directories(out);
    const fs::path listing = out / "stdout.txt", errors = out / "stderr.txt";
    const std::string command = quoted(captureTool) + " --data " + quoted(data.string()) +
                                " --out " + quoted(out.string()) + " --at " + seconds +
                                " --mode 320x180 --multisample 0 >" + quoted(listing.string()) +
                                " 2>" + quoted(errors.string());
    const int raw = std::system(command.c_str());
    CaptureRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.errors = readText(errors);
    std::istringstream lines(readText(listing));
    std::string first;
    std::getline(lines, first);
    run.frame = first;
    return run;
}

// The value of every track of the show; a copy of the data tree is given
// one constant key per track from these.
using TrackValues = std::map<std::string, float>;

// A copy of the generated tree in a scratch directory: its folders made anew,
// its files links to the originals, so that single files can be swapped or
// rewritten without touching the tree; its track files written from fixed
// values instead of the choreography. Whatever else lies in the tree (the
// "lol.txt" a played show leaves at its top, stray files) is linked too.
class DataCopy {
  public:
    explicit DataCopy(const std::string& label, const fs::path& source = dataDir)
        : scratch_(label) {
        root_ = scratch_.path() / "data";
        // Made before the walk: its order is the file system's, and a file
        // at the top may come before any folder. Paths are taken as they
        // stand, so a tree of links copies as well as one of files.
        fs::create_directories(root_);
        for (auto entry = fs::recursive_directory_iterator(source);
             entry != fs::recursive_directory_iterator(); ++entry) {
            const fs::path relative = entry->path().lexically_relative(source);
            if (relative == "s") {
                entry.disable_recursion_pending();
                continue;
            }
            if (entry->is_directory()) {
                fs::create_directories(root_ / relative);
            } else {
                fs::create_symlink(entry->path(), root_ / relative);
            }
        }
        fs::create_directories(root_ / "s");
    }

    const fs::path& root() const { return root_; }
    const ScratchDir& scratch() const { return scratch_; }

    // Every track of the show, one key at row 0; a track missing from
    // `values` is an error in the test.
    void writeTracks(const TrackValues& values) const {
        for (const char* name : showTrackNames) {
            const auto value = values.find(name);
            ASSERT_NE(value, values.end()) << "no value for track " << name;
            Track track;
            track.setKey(0, TrackKey{value->second, Interpolation::Step});
            const fs::path path = root_ / (std::string(trackBase) + "_" + name + ".track");
            ASSERT_TRUE(writeTrackFile(path.string(), track)) << path;
        }
    }

    // The file at `relative` becomes the tree's file at `replacement`.
    void replaceWith(const std::string& relative, const std::string& replacement) const {
        fs::remove(root_ / relative);
        fs::create_symlink(dataDir / replacement, root_ / relative);
    }

    // The file at `relative` becomes a file of its own holding `text`.
    void rewrite(const std::string& relative, const std::string& text) const {
        fs::remove(root_ / relative);
        std::ofstream(root_ / relative, std::ios::binary) << text;
    }

    // Renders one frame; an empty frame (after a failure has been recorded)
    // when the tool fails.
    golden::Frame render(const std::string& seconds) const {
        const CaptureRun run = runCapture(root_, scratch_.path() / "out", seconds);
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.errors, "") << "the show reported problems while loading";
        return golden::readPng(run.frame.string());
    }

  private:
    ScratchDir scratch_;
    fs::path root_;
};

} // namespace show_capture
