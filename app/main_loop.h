// The per-frame loop of the show and its track table.
#pragma once

#include "gfx/display.h"

#include "sync/bass_timer.h"
#include "sync/device.h"
#include "sync/track.h"

#include <vector>

constexpr int showTrackCount = 23;
// The show's tracks, in the order they are requested from the sync device.
extern const char* const showTrackNames[showTrackCount];

// The steps of one frame, chosen by the track values at `row`.
void runPart(int value, float time, float row, Track* const tracks[]);
void runFilter(int value, float row, Track* const tracks[]);
void drawGradientOverlay(int overlay, float row, Track* const tracks[]);

// What the tracks choose at `row`: the part (0 is the green clear), the
// filter and the overlay (0 is none), each with its table's fallback.
struct FrameChoice {
    int part, filter, overlay;
};
FrameChoice frameChoice(float row, Track* const tracks[showTrackCount]);

// Everything of a frame before it is presented: the row, the sync update,
// the camera, the part, the filter and the overlay. False when the sync
// device asks for the end.
bool drawFrame(BassTimer& timer, sync::Device& syncDevice, Track* const tracks[showTrackCount]);

// The row at which the tracks first reach each look of the show (each
// combination of part, filter and overlay, and of the boxes' two optional
// pictures), from row 0 to `lastRow` in steps of one row, in show order.
std::vector<float> firstRowsOfEachLook(Track* const tracks[showTrackCount], float lastRow);

// Draws one frame of each look, without presenting it, before the music
// starts, then presents a black frame.
// Drivers build their code for each combination of shaders and states when it
// is first drawn (llvmpipe takes tens of milliseconds for each); done here,
// that work does not stall the frame that first shows a look.
void primeShow(Track* const tracks[showTrackCount], float rowRate, float lastRow);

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
