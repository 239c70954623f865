// Key edits made in the running show, written into the readable track text
// so that it stays the one source of truth: only the line of the key
// concerned changes (or is inserted or removed); comments, blank lines and
// the column layout of the other lines stay as they are.
#pragma once

#include "sync/track.h"

#include <cstdint>
#include <optional>
#include <string>

// The text with the key of `track` at `row` set to `key`: the key's line
// rewritten in its own columns, keeping its comment, or a new line placed in
// row order and laid out like its neighbour. Nothing when the text defines
// no track of that name or the value cannot be written so it reads back.
std::optional<std::string> setKeyInText(const std::string& text, const std::string& track,
                                        std::uint32_t row, TrackKey key);

// The text without the line of the key of `track` at `row`; nothing when
// there is no such key.
std::optional<std::string> deleteKeyInText(const std::string& text, const std::string& track,
                                           std::uint32_t row);
