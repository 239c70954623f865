/*
 * Converts tracks to and from the readable text form. parseTrackText takes the text line by line:
 * it cuts comments and a trailing CR, splits fields at blanks, and treats each line as either a
 * track header or a key; the row, value and interpolation word are each checked by a helper here.
 * formatTrackText writes one track back using formatFloat and the same interpolation words.
 * interpolationNames is the single table both directions use, and its index is the Interpolation
 * value. The __EMSCRIPTEN__ macro chooses between two sets of float conversions.
 */
#include "sync/track_text.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <system_error>

namespace {

// Index i is the Interpolation whose value is i. parseInterpolation's cast and the range checks in
// interpolationName and formatTrackText all rely on this, so the order has to follow the enum.
constexpr std::array<const char*, 4> interpolationNames = {"step", "linear", "cosine", "quadratic"};

// Why a row field is not a row, or empty when it is one.
std::string rowProblem(const std::string& text, std::uint32_t& row) {
    // A leading '-' is caught before from_chars so that "-5" gets its own message; from_chars on
    // an unsigned type would only report it as not a number.
    if (!text.empty() && text[0] == '-') {
        return "negative row '" + text + "' (rows start at 0)";
    }
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, row);
    // Out of range is reported apart from other errors: "4294967296" is all digits but does not
    // fit in 32 bits.
    if (ec == std::errc::result_out_of_range) {
        return "row '" + text + "' is beyond the largest row 4294967295";
    }
    // ptr != end catches trailing text such as "12x" or "1.5". A leading '+' also fails here,
    // because from_chars accepts none.
    if (ec != std::errc() || ptr != end) {
        return "bad row '" + text + "' (expected a whole number)";
    }
    return {};
}

// These are plain ASCII ranges, so the locale cannot change which bytes pass.
bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '-';
}

// The name as it can be shown on one line: bytes other than printable ASCII
// as \xNN.
std::string printable(const std::string& text) {
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // The backslash is escaped too, so a literal "\x7F" in a name cannot be confused with the
        // one byte it would otherwise look like.
        if (byte >= 0x20 && byte < 0x7f && c != '\\') {
            shown += c;
        } else {
            char escaped[8];
            // The byte is unsigned, so %02X prints exactly two digits and the result fits the
            // buffer with room to spare.
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        }
    }
    return shown;
}

} // namespace

bool parseInterpolation(const std::string& text, Interpolation& kind) {
    // The match is exact and case-sensitive. When nothing matches, `kind` is left untouched.
    for (std::size_t i = 0; i < interpolationNames.size(); ++i) {
        if (text == interpolationNames[i]) {
            kind = static_cast<Interpolation>(i);
            return true;
        }
    }
    return false;
}

std::vector<std::string> splitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t pos = 0;
    // Skips a run of blanks, then takes a run of non-blanks, and repeats. Only space and tab
    // separate fields, so other whitespace stays inside a field. For example, " 0\t1.5  linear"
    // gives "0", "1.5" and "linear".
    while (pos < line.size()) {
        const std::size_t start = line.find_first_not_of(" \t", pos);
        if (start == std::string::npos) {
            break;
        }
        const std::size_t end = line.find_first_of(" \t", start);
        // When the field runs to the end of the line, npos as the length takes the rest; pos then
        // becomes npos and the loop stops.
        fields.push_back(line.substr(start, end == std::string::npos ? end : end - start));
        pos = end;
    }
    return fields;
}

const char* interpolationName(Interpolation kind) {
    // The kind is checked as a signed integer, so any stored value, negative ones included, yields
    // null instead of an index past the table.
    const auto index = static_cast<std::int32_t>(kind);
    if (index < 0 || index >= static_cast<std::int32_t>(interpolationNames.size())) {
        return nullptr;
    }
    return interpolationNames[static_cast<std::size_t>(index)];
}

std::string trackNameProblem(const std::string& name) {
    if (name.empty()) {
        return "empty track name";
    }
    // Only the first bad byte is reported, with its position counted from 1. For "cam x" the
    // message names byte 0x20 at position 4.
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (!isNameCharacter(name[i])) {
            char byte[8];
            std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(name[i]));
            return "track name '" + printable(name) + "' has byte " + byte + " at position " +
                   std::to_string(i + 1) +
                   " (names hold only ASCII letters, digits, '_', '.' and '-')";
        }
    }
    return {};
}

#if defined(__EMSCRIPTEN__)
// The browser build's C++ library has no floating-point to_chars and
// from_chars: the shortest form that reads back exactly, and strtof with the
// same refusals.
std::string formatFloat(float value) {
    char buffer[64];
    // Tries 1 to 9 significant digits and keeps the first text that strtof reads back as an equal
    // float; 9 digits always suffice for a float. For example, 0.1f stops at one digit with "0.1".
    // A NaN never compares equal, so it runs to the ninth try.
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(buffer, sizeof buffer, "%.*g", digits, static_cast<double>(value));
        if (std::strtof(buffer, nullptr) == value) {
            break;
        }
    }
    return buffer;
}

bool parseFloat(const std::string& text, float& value) {
    const char* begin = text.c_str();
    if (*begin == '+') {
        ++begin;
    }
    // The first character after an optional '-' must start a digit, a '.', an inf or a nan. This
    // keeps out the leading blanks that strtof would skip, and the check for 'x' keeps out
    // hexadecimal forms.
    const char first = *begin == '-' ? begin[1] : *begin;
    if (!(std::isdigit(static_cast<unsigned char>(first)) || first == '.' || first == 'i' ||
          first == 'n' || first == 'I' || first == 'N') ||
        std::strpbrk(begin, "xX") != nullptr) {
        return false;
    }
    char* end = nullptr;
    value = std::strtof(begin, &end);
    // The whole text must be consumed, and at least one character must have been read.
    return end == text.c_str() + text.size() && end != begin;
}
#else
std::string formatFloat(float value) {
    char buffer[64];
    // Without a format argument, to_chars writes the shortest text that reads back to the same
    // float. If it fails, the result is empty.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, ec == std::errc() ? end : buffer);
}

bool parseFloat(const std::string& text, float& value) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars takes no '+'; accept it as people write it.
    if (begin != end && *begin == '+') {
        ++begin;
        // After a skipped '+', from_chars would still read a '-', so "+-1" is refused here.
        if (begin != end && *begin == '-') {
            return false;
        }
    }
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // Text beyond float range, such as "1e40", gives result_out_of_range and fails. Empty text
    // fails on begin != end.
    return begin != end && ec == std::errc() && ptr == end;
}
#endif

bool parseTrackText(const std::string& file, const std::string& text,
                    std::vector<TextTrack>& tracks, TextError& error) {
    // Tracks already in `tracks` from earlier files are indexed first. A duplicate name across
    // files is then reported with the file and line where the name was first defined.
    std::map<std::string, std::size_t> byName;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        byName.emplace(tracks[i].name, i);
    }
    // Maps each row to the line of its first key, so a duplicate row can name the earlier line.
    std::map<std::uint32_t, int> rowLines; // rows of the current track
    TextTrack* current = nullptr;

    std::istringstream input(text);
    std::string line;
    int lineNumber = 0;
    // Every error goes through here and carries the current line number, counted from 1.
    auto fail = [&](std::string reason) {
        error = TextError{file, lineNumber, std::move(reason)};
        return false;
    };
    while (std::getline(input, line)) {
        ++lineNumber;
        // The comment is cut before the CR is dropped, so "0 1 step # x\r" loses its CR along with
        // the comment. Blank and comment-only lines end with no fields and are skipped.
        if (const std::size_t hash = line.find('#'); hash != std::string::npos) {
            line.erase(hash);
        }
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::vector<std::string> fields = splitFields(line);
        if (fields.empty()) {
            continue;
        }

        if (fields[0] == "track") {
            if (fields.size() != 2) {
                return fail("expected 'track NAME'");
            }
            const std::string& name = fields[1];
            if (std::string problem = trackNameProblem(name); !problem.empty()) {
                return fail(problem);
            }
            if (const auto found = byName.find(name); found != byName.end()) {
                const TextTrack& first = tracks[found->second];
                return fail("track '" + name + "' is already defined at " + first.file + ":" +
                            std::to_string(first.line));
            }
            byName.emplace(name, tracks.size());
            // `current` points into the vector. It stays valid because the vector only grows at
            // the next header, which resets `current`.
            tracks.push_back(TextTrack{name, file, lineNumber, Track{}});
            current = &tracks.back();
            // Duplicate rows are checked per track, so the same row may appear again under another
            // track.
            rowLines.clear();
            continue;
        }

        if (!current) {
            return fail("key before any 'track NAME' line");
        }
        if (fields.size() != 3) {
            return fail("expected 'ROW VALUE INTERPOLATION', got " + std::to_string(fields.size()) +
                        " field(s)");
        }
        std::uint32_t row = 0;
        if (std::string problem = rowProblem(fields[0], row); !problem.empty()) {
            return fail(problem);
        }
        TrackKey key;
        if (!parseFloat(fields[1], key.value)) {
            return fail("bad value '" + fields[1] + "' (expected a 32-bit float)");
        }
        if (!parseInterpolation(fields[2], key.interpolation)) {
            return fail("unknown interpolation '" + fields[2] +
                        "' (expected step, linear, cosine or quadratic)");
        }
        // The check compares row numbers, not text, so "7" and "007" count as the same row.
        if (const auto [found, inserted] = rowLines.emplace(row, lineNumber); !inserted) {
            return fail("duplicate row " + fields[0] + " in track '" + current->name +
                        "' (first at line " + std::to_string(found->second) + ")");
        }
        current->track.setKey(row, key);
    }
    return true;
}

std::string formatTrackText(const std::string& name, const Track& track) {
    std::string text = "track " + name + "\n";
    for (const auto& [row, key] : track.getKeys()) {
        const auto kind = static_cast<std::int32_t>(key.interpolation);
        text += std::to_string(row) + " " + formatFloat(key.value) + " ";
        // A kind outside the table is written as step followed by a comment, so the text reads
        // back as step while still showing the number. For kind 9 the line ends "step  # kind 9 in
        // the file".
        if (kind >= 0 && kind < static_cast<std::int32_t>(interpolationNames.size())) {
            text += interpolationNames[static_cast<std::size_t>(kind)];
        } else {
            // The show treats unknown kinds as step; say what the file holds.
            text += "step  # kind " + std::to_string(kind) + " in the file";
        }
        text += "\n";
    }
    return text;
}
