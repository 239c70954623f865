// Track files: one binary file per track, little-endian, packed:
//   u32 N, then N records of { u32 row, f32 value, i8 interpolation kind }.
// No magic, no version: a complete file is 4 + 9 * N bytes. Records may come
// in any row order; a row given twice keeps the later record.
#pragma once

#include "sync/track.h"

#include <cstdint>
#include <cstdio>
#include <string>

constexpr std::size_t trackFileHeaderSize = 4;
constexpr std::size_t trackFileRecordSize = 9;

struct TrackFileReadResult {
    std::uint32_t promised = 0; // the count in the file (0 when not even that is there)
    std::uint32_t read = 0;     // complete records stored into the track
};

// Reads records from an open file into the track until the count is reached
// or the data ends; a partial last record is dropped. Never sizes anything
// by the count, so a damaged count cannot make it allocate or spin.
TrackFileReadResult readTrackKeys(std::FILE* file, Track& track);

// Fills the track from the file at `path`. A file that cannot be opened
// shows a message box with the path and leaves the track empty (false).
bool loadTrackFile(Track& track, const std::string& path);

// Writes the track's keys in row order; false when the file cannot be written.
bool writeTrackFile(const std::string& path, const Track& track);
