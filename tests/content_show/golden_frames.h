// The golden frames: which frames, how the tracks are held to get them, and
// their reference pictures in golden/ beside this file.
#pragma once

#include "frame_image.h"
#include "show_capture.h"

#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace golden {

namespace fs = std::filesystem;

const fs::path referenceDir = fs::path(ZESTRO_SOURCE_DIR) / "tests" / "content_show" / "golden";

// One moment of the music for every golden frame: the scenes animate with the
// soundtrack's position, and at 12.15 s the credits show "orvek", 0.05 s
// from either change of picture.
constexpr const char* frameTime = "12.15";

// Every track at a value that gives a steady, well-lit picture: the track
// camera (as radius, height, angle) on the boxes, full exposure, the ripple
// gentle, logo, picture and overlays off, the copy filter.
inline show_capture::TrackValues steadyTracks() {
    return {
        {"0_part", 1},   {"0_filter", 0},   {"0_fp", 0},         {"0_fp2", 0},
        {"0_fade", 3},   {"0_flash", 0},    {"0_gradient", 0},   {"1_cam.x", 200},
        {"1_cam.y", 50}, {"1_cam.z", 0.7f}, {"1_cam.fov", 1.1f}, {"1_cam.rot", 1},
        {"1_view.x", 0}, {"1_view.y", 50},  {"1_view.z", 0},     {"2_st1", 10},
        {"2_st2", 10},   {"2_st3", 6},      {"2_st4", 0.03f},    {"2_st5", 110},
        {"2_st6", 110},  {"2_st7", 0.5f},   {"3_smile", 0},
    };
}

struct GoldenCase {
    const char* name;                  // also the reference's file name, without ".png"
    show_capture::TrackValues changes; // over steadyTracks()
};

const std::vector<GoldenCase> goldenCases = {
    // The composite of the two boxes, seen from the track camera through the
    // ripple grid, with the logo over it.
    {"boxes", {{"0_part", 1}, {"2_st2", 12.5f}, {"1_cam.z", 2.3f}, {"2_st5", 1}}},
    // The terrain, textured with the composite, under a spinning box and the
    // gradient wash on the sky-blue clear.
    {"bump_grid", {{"0_part", 2}, {"2_st1", 20}}},
    // Both boxes above the bright band of the gradient sky, the particle
    // stream flowing through, fully opaque.
    {"particles",
     {{"0_part", 3},
      {"0_flash", 1},
      {"1_cam.x", 130},
      {"1_cam.y", -30},
      {"1_cam.z", 0.8f},
      {"1_cam.fov", 1.0f},
      {"1_view.y", 40}}},
    // The credits picture at 0.6 over the turning sphere.
    {"credits", {{"0_part", 4}, {"3_smile", 0.6f}}},
    // The sky plane from below, its blue rim at the top, the lit sphere added.
    {"lit_sphere",
     {{"0_part", 5},
      {"1_cam.x", 0},
      {"1_cam.y", -150},
      {"1_cam.z", 0},
      {"1_cam.fov", 1.3f},
      {"1_view.x", 1000},
      {"1_view.y", 1200},
      {"1_view.z", 0.5f}}},
    // The first frame through the glow filter, then the gradient overlay
    // and the blue vignette.
    {"boxes_glow_overlay1",
     {{"0_part", 1},
      {"2_st2", 12.5f},
      {"1_cam.z", 2.3f},
      {"2_st5", 1},
      {"0_filter", 3},
      {"0_fp", 0.6f},
      {"0_gradient", 1}}},
};

// Test names and failure messages show the frame by its name.
inline void PrintTo(const GoldenCase& c, std::ostream* out) {
    *out << c.name;
}

inline const GoldenCase& goldenCase(const std::string& name) {
    for (const GoldenCase& c : goldenCases) {
        if (name == c.name) {
            return c;
        }
    }
    throw std::invalid_argument("no golden frame " + name);
}

inline fs::path referencePath(const std::string& name) {
    return referenceDir / (name + ".png");
}

inline show_capture::TrackValues tracksOf(const GoldenCase& c,
                                          const show_capture::TrackValues& more = {}) {
    show_capture::TrackValues values = steadyTracks();
    for (const auto& [track, value] : c.changes) {
        values[track] = value;
    }
    for (const auto& [track, value] : more) {
        values[track] = value;
    }
    return values;
}

} // namespace golden
