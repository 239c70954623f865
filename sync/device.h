// The sync device: the one object through which the show obtains its tracks.
#pragma once

#include "sync/timer.h"
#include "sync/track.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zestro_sync {
namespace sync {

class Device {
  public:
    explicit Device(const std::string& basePath) : basePath(basePath) {}
    virtual ~Device() = default;

    // Never null; the track lives as long as the device.
    virtual Track* getTrack(const std::string& name) = 0;
    // Called once per frame with the current row; false ends the show.
    virtual bool update(float row) = 0;

  protected:
    std::string basePath; // prefix of every track file
};

} // namespace sync
} // namespace zestro_sync

// Plays back tracks from files: each track is read from its own file the
// first time its name is requested, and never again.
class PlayerDevice : public sync::Device {
  public:
    PlayerDevice(const std::string& basePath, sync::Timer& timer);

    Track* getTrack(const std::string& name) override;
    // Playback never ends the show by itself.
    bool update(float row) override;

    // basePath + "_" + name + ".track": the underscore joins the last path
    // component and the name, so "s/synced" and "1_cam.x" give
    // s/synced_1_cam.x.track.
    std::string trackFileName(const std::string& name) const;

    // Tracks by position, numbered in the order of their first request.
    std::size_t getTrackCount() const { return tracks.size(); }
    Track* getTrackByIndex(std::uint32_t index) const { return tracks.at(index).get(); }

  private:
    std::map<std::string, std::uint32_t> trackIndex;
    std::vector<std::unique_ptr<Track>> tracks; // in order of first request
    [[maybe_unused]] sync::Timer* timer;        // not owned; playback needs no calls on it
};

// The caller owns the device and deletes it after the main loop.
sync::Device* createPlayerDevice(const std::string& basePath, sync::Timer& timer);
