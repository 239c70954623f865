// The readable text form of tracks. One file may hold many tracks:
//
//   # comments run from '#' to the end of the line
//   track 0_part
//   0    0    step
//   128  1.5  linear      # row, value, interpolation
//
// Rows are unsigned 32-bit integers, values 32-bit floats, interpolations
// step, linear, cosine or quadratic. Values are printed in their shortest
// form that reads back to the same bits; "nan", "inf" and "-inf" stand for
// the values that have no digits (a NaN reads back as a NaN of the same sign,
// its payload is not kept).
//
// Track names hold ASCII letters, digits, '_', '.' and '-' only: a name is
// part of a file name (BASE_NAME.track, so no separators, nothing a file
// system or a shell treats specially), fields are split at blanks and '#'
// starts a comment, and every name of the show ("0_part", "1_cam.x",
// "2_st1", ...) is made of these. Within them the form reads back exactly
// what it writes.
#pragma once

#include "sync/track.h"

#include <string>
#include <vector>

struct TextTrack {
    std::string name;
    std::string file; // where it was defined, for messages
    int line = 0;
    Track track;
};

struct TextError {
    std::string file;
    int line = 0;
    std::string reason;

    std::string message() const { return file + ":" + std::to_string(line) + ": " + reason; }
};

// Parses `text` (read from `file`) and appends its tracks to `tracks`.
// Track names must be unique across everything parsed into `tracks`.
// Returns false at the first error, which is stored in `error`.
bool parseTrackText(const std::string& file, const std::string& text,
                    std::vector<TextTrack>& tracks, TextError& error);

// Why `name` cannot be a track name, or empty when it can.
std::string trackNameProblem(const std::string& name);

// The text form of one track: its header line, then its keys in row order.
// `name` must pass trackNameProblem for the text to read back.
std::string formatTrackText(const std::string& name, const Track& track);

// The interpolation's word in the text form, or null for kinds outside 0-3.
const char* interpolationName(Interpolation kind);
bool parseInterpolation(const std::string& text, Interpolation& kind);

// The blank-separated fields of a line whose comment has been removed.
std::vector<std::string> splitFields(const std::string& line);

// Shortest decimal form of a float that reads back to the same bits.
std::string formatFloat(float value);

// A whole-string float in decimal form; false for anything else or for a
// value too large for a float.
bool parseFloat(const std::string& text, float& value);
