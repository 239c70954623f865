// A track: one animated parameter of the show, keyed on the row grid.
#pragma once

#include <cstdint>
#include <map>

// How the value moves from a key to the next one. Kinds outside 0-3 come
// from hand-made or damaged files; they hold their value like Step.
enum class Interpolation : std::int32_t {
    Step = 0,
    Linear = 1,
    Cosine = 2,
    Quadratic = 3,
};

struct TrackKey {
    float value = 0.0f;
    Interpolation interpolation = Interpolation::Step;
};

class Track {
  public:
    using Keys = std::map<std::uint32_t, TrackKey>;

    // Inserts the key, or replaces value and kind of the key at that row.
    void setKey(std::uint32_t row, TrackKey key) { keys[row] = key; }

    // The value at a fractional row. An empty track is 0 everywhere; before
    // the first key it is the first key's value, at and after the last key
    // the last key's value. Rows below zero (and NaN) count as lying before
    // the first key; rows beyond the 32-bit row range as lying after the last.
    float getValue(float row) const;

    // Read-only view for tools that print or plot a track.
    const Keys& getKeys() const { return keys; }

  private:
    Keys keys;
};
