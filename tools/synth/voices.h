// The instruments' sound generators: one function renders one note (or
// chord, or drum hit) of a voice into a stereo buffer.
#pragma once

#include "score.h"

#include <cstdint>
#include <vector>

namespace synth {

// A value that a section moves over time: held at `initial` until the first
// segment, interpolated inside a segment, held at its end value after it.
struct Lane {
    struct Segment {
        int64_t start;
        int64_t end;
        double from;
        double to;
    };
    double initial = 0.0;
    bool exponential = false;      // frequencies move by ratios, not by differences
    std::vector<Segment> segments; // sorted, not overlapping

    double at(int64_t sample) const;
};

struct NoteVoice {
    Voice voice = Voice::Kick;
    const Settings* settings = nullptr;
    std::vector<int> notes;
    double velocity = 1.0;
    double gate = 0.0; // seconds the note is held
    uint64_t seed = 0; // for its noise
    const Lane* cutoff = nullptr;
    int64_t start = 0; // sample of the piece where it starts, for the cutoff lane
};

// How many samples the note sounds, its release included.
int64_t voiceSamples(const NoteVoice& note);

// Adds the note into left/right, at most `count` samples.
void renderVoice(const NoteVoice& note, float* left, float* right, int64_t count);

} // namespace synth
