// Frames as RGB pictures, read from and written to PNG, and the comparison
// of a rendered frame with its reference.
//
// The comparison has to survive a different llvmpipe build or CPU (other
// vector widths, other rounding at triangle edges, a particle or an edge one
// pixel over) and still catch what a broken show looks like: a wrong
// texture, a pass left out, an upside-down picture, a wrong blend. So:
//  - a pixel's distance is how far (largest channel difference) it is from
//    the closest pixel of the other frame within one pixel of it (its 3 x 3
//    neighbourhood), looked at both ways, so that an edge moved by a pixel
//    is near while a line that vanished or appeared is not;
//  - a pixel differs when its distance is above `channelTolerance`, and at
//    most `allowedFraction` of the pixels may differ: room for scattered
//    rounding, none for a region drawn otherwise;
//  - the mean distance may not exceed `allowedMeanDistance`: a change of
//    colour over the whole frame (a blend or a fade a little off) stays under
//    the per-pixel tolerance but moves the mean.
// Mesa's softpipe, a rasteriser of its own, renders the golden frames within
// 0.04 % differing pixels and a mean distance under 2; the faults tried in
// the tests differ in 2 % of the pixels or more.
#pragma once

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace golden {

struct Frame {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb; // rows top to bottom, 3 bytes a pixel

    bool empty() const { return rgb.empty(); }
    const std::uint8_t* at(int x, int y) const {
        return &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                     static_cast<std::size_t>(x)) *
                    3];
    }
    std::uint8_t* at(int x, int y) {
        return &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                     static_cast<std::size_t>(x)) *
                    3];
    }
};

// An empty frame when the file is missing or not a picture.
inline Frame readPng(const std::string& path) {
    Frame frame;
    int channels = 0;
    unsigned char* data = stbi_load(path.c_str(), &frame.width, &frame.height, &channels, 3);
    if (!data) {
        return {};
    }
    frame.rgb.assign(data, data + static_cast<std::size_t>(frame.width) *
                                      static_cast<std::size_t>(frame.height) * 3);
    stbi_image_free(data);
    return frame;
}

inline bool writePng(const std::string& path, const Frame& frame) {
    return stbi_write_png(path.c_str(), frame.width, frame.height, 3, frame.rgb.data(),
                          frame.width * 3) != 0;
}

struct Tolerance {
    int channelTolerance = 24;        // of 255
    double allowedFraction = 0.005;   // of the pixels
    double allowedMeanDistance = 3.0; // of 255, averaged over the pixels
};

struct Comparison {
    bool sameSize = false;
    long differing = 0;        // pixels without a match near them
    double fraction = 1.0;     // differing / all pixels
    double meanDistance = 255; // mean distance of a pixel to its closest match
    Frame picture;             // the reference dimmed, the differing pixels in red

    bool passes(const Tolerance& tolerance) const {
        return sameSize && fraction <= tolerance.allowedFraction &&
               meanDistance <= tolerance.allowedMeanDistance;
    }
    std::string describe() const {
        std::ostringstream text;
        if (!sameSize) {
            text << "the frames differ in size";
        } else {
            text << differing << " pixels differ (" << fraction * 100.0 << " %), mean distance "
                 << meanDistance;
        }
        return text.str();
    }
};

namespace detail {

inline int channelDistance(const std::uint8_t* a, const std::uint8_t* b) {
    return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

// How far `pixel` is from the closest pixel of `other` at (x, y) or one pixel
// around it, in the largest channel difference.
inline int distanceNear(const std::uint8_t* pixel, const Frame& other, int x, int y) {
    int best = 255;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx >= 0 && ny >= 0 && nx < other.width && ny < other.height) {
                best = std::min(best, channelDistance(pixel, other.at(nx, ny)));
            }
        }
    }
    return best;
}

} // namespace detail

inline Comparison compareFrames(const Frame& rendered, const Frame& reference,
                                const Tolerance& tolerance = {}) {
    Comparison result;
    if (rendered.empty() || rendered.width != reference.width ||
        rendered.height != reference.height) {
        return result;
    }
    result.sameSize = true;
    result.picture = reference;
    double sum = 0;
    for (int y = 0; y < reference.height; ++y) {
        for (int x = 0; x < reference.width; ++x) {
            const std::uint8_t* a = rendered.at(x, y);
            const std::uint8_t* b = reference.at(x, y);
            const int distance = std::max(detail::distanceNear(a, reference, x, y),
                                          detail::distanceNear(b, rendered, x, y));
            sum += distance;
            std::uint8_t* shown = result.picture.at(x, y);
            if (distance > tolerance.channelTolerance) {
                ++result.differing;
                shown[0] = 255;
                shown[1] = 0;
                shown[2] = 0;
            } else {
                const int grey = (b[0] + b[1] + b[2]) / 9;
                shown[0] = shown[1] = shown[2] = static_cast<std::uint8_t>(grey);
            }
        }
    }
    const double pixels = static_cast<double>(reference.width) * reference.height;
    result.fraction = static_cast<double>(result.differing) / pixels;
    result.meanDistance = sum / pixels;
    return result;
}

} // namespace golden
