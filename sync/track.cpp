#include "sync/track.h"

#include <cmath>
#include <iterator>

namespace {

// The blend factor for the kinds that blend; t in [0, 1).
float blendFactor(Interpolation kind, float t) {
    switch (kind) {
    case Interpolation::Linear:
        return t;
    case Interpolation::Cosine:
        return static_cast<float>((1.0 - std::cos(static_cast<double>(t) * 3.141592653589793)) *
                                  0.5);
    case Interpolation::Quadratic:
        return static_cast<float>(std::pow(static_cast<double>(t), 2.0));
    default:
        return 0.0f;
    }
}

bool blends(Interpolation kind) {
    return kind == Interpolation::Linear || kind == Interpolation::Cosine ||
           kind == Interpolation::Quadratic;
}

} // namespace

float Track::getValue(float row) const {
    if (keys.empty()) {
        return 0.0f;
    }
    // Converting a negative, NaN or too large row to an unsigned row would be
    // undefined; such rows lie outside every interval between two keys.
    if (!(row >= 0.0f)) {
        return keys.begin()->second.value;
    }
    if (row >= 4294967296.0f) {
        return keys.rbegin()->second.value;
    }

    // Search on the floored row, blend on the exact one.
    const auto r = static_cast<std::uint32_t>(std::floor(row));
    const auto next = keys.upper_bound(r);
    if (next == keys.begin()) {
        return next->second.value;
    }
    const auto prev = std::prev(next);
    if (next == keys.end()) {
        return prev->second.value;
    }

    // The earlier key's kind governs the whole interval.
    const TrackKey& from = prev->second;
    if (!blends(from.interpolation)) {
        return from.value;
    }
    const double span = static_cast<double>(next->first) - static_cast<double>(prev->first);
    const auto t =
        static_cast<float>((static_cast<double>(row) - static_cast<double>(prev->first)) / span);
    const float f = blendFactor(from.interpolation, t);
    const float d = next->second.value - from.value;
    // The product of two floats is exact in double; the result is narrowed at the end.
    return static_cast<float>(static_cast<double>(from.value) +
                              static_cast<double>(d) * static_cast<double>(f));
}
