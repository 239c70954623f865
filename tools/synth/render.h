// Renders a score to 16-bit stereo PCM at 44.1 kHz: every note through its
// instrument's voice, the instrument buses through chorus, ducking and the
// sends, a ping-pong delay and a reverb, then the master: its gain ramps,
// loudness set to the score's target, a soft clipper and a peak limiter that
// keeps every sample at or under the ceiling.
#pragma once

#include "score.h"

#include <cstdint>
#include <vector>

namespace synth {

struct RenderOptions {
    int firstBar = 0; // 0-based bar of the piece where the render starts
    int bars = -1;    // how many bars; -1 renders to the end, with the tail
};

struct Levels {
    double peakDb = -200.0; // highest absolute sample, dBFS
    double rmsDb = -200.0;  // over the whole signal, dBFS
};

struct RenderReport {
    int64_t frames = 0;
    double makeUpDb = 0.0;   // gain that brought the mix to the loudness target
    double limitingDb = 0.0; // deepest gain reduction of the limiter (<= 0)
    int notes = 0;
    // Each instrument's dry RMS over the render, after the make-up gain, dBFS.
    std::vector<double> instrumentRmsDb;
};

// Interleaved left/right samples.
std::vector<int16_t> renderScore(const Score& score, const RenderOptions& options,
                                 RenderReport* report = nullptr);

Levels measureLevels(const std::vector<int16_t>& interleaved);

// Levels of each section of a full render, in the order of the score.
std::vector<Levels> measureSections(const Score& score, const std::vector<int16_t>& interleaved);

} // namespace synth
