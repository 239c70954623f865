// The show in edit mode: the same frames as the audience's show, drawn from
// the track text and the effect, picture and mesh files as they are saved,
// with the transport keys and the overlay.
#pragma once

#include "gfx/display.h"
#include "sync/bass_timer.h"

#include <string>
#include <vector>

// The part, filter and overlay names the overlay shows for a track value.
const char* partName(int part);
const char* filterName(int filter);
const char* overlayName(int overlay);

// Runs until Escape or the window closes. `trackSources` empty: the sources
// the data tree in the current directory was built from.
void runEditShow(BassTimer& timer, D3D9Display& display, std::vector<std::string> trackSources);
