#include "edit/transport.h"

#include <algorithm>
#include <cmath>

const std::uint32_t musicSections[7] = {0, 320, 480, 800, 1120, 1280, 1600};
const char* const musicSectionNames[7] = {"intro",  "build", "drop", "breakdown",
                                          "build2", "drop2", "outro"};

namespace {

// A little before the end: the stream stops at its very end, and a stopped
// stream would restart from the beginning when played.
constexpr float endMarginRows = 1.0f;

} // namespace

Transport::Transport(sync::Timer& timer, float endRow, std::span<const std::uint32_t> sections)
    : timer(timer), endRow(std::max(0.0f, endRow - endMarginRows)), sections(sections) {}

std::uint32_t Transport::sectionStart(float row) const {
    std::uint32_t start = 0;
    for (std::uint32_t first : sections) {
        if (static_cast<float>(first) <= row) {
            start = first;
        }
    }
    return start;
}

std::uint32_t Transport::sectionEnd(float row) const {
    for (std::uint32_t first : sections) {
        if (static_cast<float>(first) > row) {
            return first;
        }
    }
    return static_cast<std::uint32_t>(std::ceil(endRow));
}

void Transport::seek(float row) {
    if (!(row >= 0.0f)) {
        row = 0.0f;
    }
    timer.setRow(std::min(row, endRow));
}

void Transport::pause() {
    timer.pause();
    isPaused = true;
}

void Transport::press(TransportKey key, bool shift) {
    // Steps land on the beat grid, so repeated steps stay on beats.
    const float row = timer.getRow();
    const float step = static_cast<float>(shift ? rowsPerBar : rowsPerBeat);
    switch (key) {
    case TransportKey::PlayPause:
        if (isPaused) {
            isPaused = false;
            timer.play();
        } else {
            pause();
        }
        break;
    case TransportKey::Back:
        seek((std::ceil(row / step) - 1.0f) * step);
        break;
    case TransportKey::Forward:
        seek((std::floor(row / step) + 1.0f) * step);
        break;
    case TransportKey::PreviousSection: {
        // Within a beat of a section's start counts as at it, so that
        // pressing twice goes back two sections.
        const std::uint32_t start = sectionStart(row);
        const float within = row - static_cast<float>(start);
        seek(static_cast<float>(within < static_cast<float>(rowsPerBeat) && start > 0
                                    ? sectionStart(static_cast<float>(start) - 1.0f)
                                    : start));
        break;
    }
    case TransportKey::NextSection:
        seek(static_cast<float>(sectionEnd(row)));
        break;
    case TransportKey::Start:
        seek(0.0f);
        break;
    case TransportKey::Loop:
        if (looping()) {
            loopStart = loopEnd = 0.0f;
        } else {
            loopStart = static_cast<float>(sectionStart(row));
            loopEnd = std::min(static_cast<float>(sectionEnd(row)), endRow);
        }
        break;
    }
}

bool Transport::frame() {
    const float row = timer.getRow();
    if (looping() && row >= loopEnd) {
        timer.setRow(loopStart);
        return false;
    }
    // The stream's position is kept in whole sample frames, so a seek to the
    // end may read back a hair before it.
    if (!isPaused && row >= endRow - 0.01f) {
        pause();
        timer.setRow(endRow);
        return true;
    }
    return false;
}
