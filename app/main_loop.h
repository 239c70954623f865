// The per-frame loop of the show and its track table.
#pragma once

#include "gfx/display.h"

#include "sync/bass_timer.h"
#include "sync/device.h"
#include "sync/track.h"

constexpr int showTrackCount = 23;
// The show's tracks, in the order they are requested from the sync device.
extern const char* const showTrackNames[showTrackCount];

// The steps of one frame, chosen by the track values at `row`.
void runPart(int value, float time, float row, Track* const tracks[]);
void runFilter(int value, float row, Track* const tracks[]);
void drawGradientOverlay(int overlay, float row, Track* const tracks[]);

// Everything of a frame before it is presented: the row, the sync update,
// the camera, the part, the filter and the overlay. False when the sync
// device asks for the end.
bool drawFrame(BassTimer& timer, sync::Device& syncDevice, Track* const tracks[showTrackCount]);

// Dispatches every waiting window message; true when one of them ends the
// show (the window closed or Escape pressed).
bool pumpMessages();

void runShow(BassTimer& timer, sync::Device& syncDevice, Track* const tracks[showTrackCount],
             D3D9Display& display);
void reportFrameRate(D3D9Display& display);

class AutoQuality;
// The automatic quality's judgement of one frame; re-creates the targets at
// the new size (and says so in one line) when it changes the step.
void adaptQuality(AutoQuality& autoQuality, double frameSeconds, D3D9Display& display);
extern int frameCounter;
