#include "sync/device.h"

#include "sync/track_file.h"

PlayerDevice::PlayerDevice(const std::string& basePath, sync::Timer& timer)
    : sync::Device(basePath), timer(&timer) {}

Track* PlayerDevice::getTrack(const std::string& name) {
    if (const auto found = trackIndex.find(name); found != trackIndex.end()) {
        return tracks[found->second].get();
    }
    trackIndex.emplace(name, static_cast<std::uint32_t>(tracks.size()));
    Track* track = tracks.emplace_back(std::make_unique<Track>()).get();
    // A missing file has been reported by the loader; the track stays
    // registered and empty, so the show runs on with this parameter at 0.
    loadTrackFile(*track, trackFileName(name));
    return track;
}

bool PlayerDevice::update(float) {
    return true;
}

std::string PlayerDevice::trackFileName(const std::string& name) const {
    return basePath + "_" + name + ".track";
}

sync::Device* createPlayerDevice(const std::string& basePath, sync::Timer& timer) {
    return new PlayerDevice(basePath, timer);
}
