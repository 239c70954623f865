// Plots of tracks over a row range, written as PNG.
#pragma once

#include "sync/track.h"

#include <string>
#include <vector>

struct PlotTrack {
    std::string name;
    const Track* track;
};

struct PlotOptions {
    float fromRow = 0.0f;
    float toRow = 0.0f;
    int width = 1000;
    int height = 500;
    double rowsPerSecond = 12.75;
};

// Draws every track in its own colour with a legend, rows and seconds on the
// horizontal axis. Returns false with a reason when the file cannot be written.
bool plotTracks(const std::vector<PlotTrack>& tracks, const PlotOptions& options,
                const std::string& path, std::string& error);
