// The transport of edit mode: pause, step, jump and loop on the row grid of
// the music, all through the timer's own pause, play and setRow.
#pragma once

#include "sync/timer.h"

#include <cstdint>
#include <span>

enum class TransportKey {
    PlayPause, // Space
    Back,      // Left: one beat, with Shift one bar
    Forward,   // Right: one beat, with Shift one bar
    PreviousSection,
    NextSection,
    Start, // Home
    Loop,  // L: loop the current section until pressed again
};

constexpr std::uint32_t rowsPerBeat = 5;
constexpr std::uint32_t rowsPerBar = 20;

// The first rows of the soundtrack's sections (intro, build, drop, breakdown,
// build2, drop2, outro), as its score lays them out.
extern const std::uint32_t musicSections[7];
extern const char* const musicSectionNames[7];

class Transport {
  public:
    // `endRow`: where the music ends; the transport pauses there.
    Transport(sync::Timer& timer, float endRow,
              std::span<const std::uint32_t> sections = musicSections);

    void press(TransportKey key, bool shift = false);
    // Once per frame before drawing: wraps a loop, and pauses at the end of
    // the music instead of letting it end the show. True on the frame that
    // paused there.
    bool frame();
    // Seeks to a row (clamped to the music), as a click on the timeline does.
    void seek(float row);

    bool paused() const { return isPaused; }
    bool looping() const { return loopEnd > loopStart; }
    float loopFrom() const { return loopStart; }
    float loopTo() const { return loopEnd; }
    float lastRow() const { return endRow; }
    // The section the row lies in: its first row and the next section's.
    std::uint32_t sectionStart(float row) const;
    std::uint32_t sectionEnd(float row) const;

  private:
    void pause();
    sync::Timer& timer;
    float endRow;
    std::span<const std::uint32_t> sections;
    bool isPaused = false;
    float loopStart = 0.0f, loopEnd = 0.0f;
};
