#include "edit/key_edit.h"

#include "sync/track_text.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace {

struct Line {
    std::string body;   // without its line ending
    std::string ending; // "\n", "\r\n" or "" for a last line without one
};

std::vector<Line> splitLines(const std::string& text) {
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t newline = text.find('\n', pos);
        Line line;
        if (newline == std::string::npos) {
            line.body = text.substr(pos);
            pos = text.size();
        } else {
            line.body = text.substr(pos, newline - pos);
            line.ending = "\n";
            pos = newline + 1;
        }
        if (!line.body.empty() && line.body.back() == '\r') {
            line.body.pop_back();
            line.ending = "\r" + line.ending;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string joinLines(const std::vector<Line>& lines) {
    std::string text;
    for (const Line& line : lines) {
        text += line.body + line.ending;
    }
    return text;
}

// The part of a line before its comment.
std::string codeOf(const std::string& body) {
    return body.substr(0, body.find('#'));
}

struct Field {
    std::size_t start, end; // columns in the line
};

std::vector<Field> fieldColumns(const std::string& body) {
    const std::string code = codeOf(body);
    std::vector<Field> fields;
    std::size_t pos = 0;
    while (pos < code.size()) {
        const std::size_t start = code.find_first_not_of(" \t", pos);
        if (start == std::string::npos) {
            break;
        }
        std::size_t end = code.find_first_of(" \t", start);
        if (end == std::string::npos) {
            end = code.size();
        }
        fields.push_back({start, end});
        pos = end;
    }
    return fields;
}

bool isHeaderOf(const std::string& body, const std::string* name) {
    const std::vector<std::string> fields = splitFields(codeOf(body));
    return fields.size() == 2 && fields[0] == "track" && (!name || fields[1] == *name);
}

std::optional<std::uint32_t> keyRow(const std::string& body) {
    const std::vector<std::string> fields = splitFields(codeOf(body));
    if (fields.size() != 3) {
        return std::nullopt;
    }
    std::uint32_t row = 0;
    const char* end = fields[0].data() + fields[0].size();
    const auto [ptr, ec] = std::from_chars(fields[0].data(), end, row);
    if (ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return row;
}

// The fields written at the columns where `layout`'s fields start (at least
// one blank apart), then whatever followed `layout`'s last field when
// `keepRest` is set: its comment stays at its column where there is room.
std::string layOut(const std::string& layout, const std::vector<std::string>& fields,
                   bool keepRest) {
    const std::vector<Field> columns = fieldColumns(layout);
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::size_t column = i < columns.size() ? columns[i].start : 0;
        if (out.size() < column) {
            out.append(column - out.size(), ' ');
        } else if (i > 0) {
            out += ' ';
        }
        out += fields[i];
    }
    if (!keepRest) {
        return out;
    }
    const std::size_t hash = layout.find('#');
    if (hash == std::string::npos) {
        return out;
    }
    if (out.size() < hash) {
        out.append(hash - out.size(), ' ');
    } else {
        out += ' ';
    }
    return out + layout.substr(hash);
}

struct TrackLines {
    std::size_t header;
    std::size_t end; // one past the track's last line (the next header or the end)
};

std::optional<TrackLines> findTrack(const std::vector<Line>& lines, const std::string& name) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (isHeaderOf(lines[i].body, &name)) {
            std::size_t end = i + 1;
            while (end < lines.size() && !isHeaderOf(lines[end].body, nullptr)) {
                ++end;
            }
            return TrackLines{i, end};
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> setKeyInText(const std::string& text, const std::string& track,
                                        std::uint32_t row, TrackKey key) {
    const char* kind = interpolationName(key.interpolation);
    // NaN and infinities have no digits the text form reads back as written.
    if (!kind || !std::isfinite(key.value)) {
        return std::nullopt;
    }
    std::vector<Line> lines = splitLines(text);
    const std::optional<TrackLines> found = findTrack(lines, track);
    if (!found) {
        return std::nullopt;
    }
    const std::vector<std::string> fields = {std::to_string(row), formatFloat(key.value), kind};

    std::optional<std::size_t> before; // the last key line of a smaller row
    std::optional<std::size_t> after;  // the first key line of a larger row
    for (std::size_t i = found->header + 1; i < found->end; ++i) {
        const std::optional<std::uint32_t> at = keyRow(lines[i].body);
        if (!at) {
            continue;
        }
        if (*at == row) {
            lines[i].body = layOut(lines[i].body, fields, true);
            return joinLines(lines);
        }
        if (*at < row) {
            before = i;
        } else if (!after) {
            after = i;
        }
    }
    // A new line goes after the key before it, else before the key after it,
    // else right under the header; it takes the columns of that neighbour.
    Line added;
    added.ending = lines[found->header].ending.empty() ? "\n" : lines[found->header].ending;
    std::size_t at = found->header + 1;
    if (before) {
        at = *before + 1;
        added.body = layOut(lines[*before].body, fields, false);
        added.ending = lines[*before].ending.empty() ? added.ending : lines[*before].ending;
        if (lines[*before].ending.empty()) {
            // The neighbour was the text's last line, without a line ending.
            lines[*before].ending = added.ending;
            added.ending.clear();
        }
    } else if (after) {
        at = *after;
        added.body = layOut(lines[*after].body, fields, false);
    } else {
        added.body = layOut("", fields, false);
        if (lines[found->header].ending.empty()) {
            lines[found->header].ending = "\n";
            added.ending.clear();
        }
    }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), added);
    return joinLines(lines);
}

std::optional<std::string> deleteKeyInText(const std::string& text, const std::string& track,
                                           std::uint32_t row) {
    std::vector<Line> lines = splitLines(text);
    const std::optional<TrackLines> found = findTrack(lines, track);
    if (!found) {
        return std::nullopt;
    }
    for (std::size_t i = found->header + 1; i < found->end; ++i) {
        if (keyRow(lines[i].body) == row) {
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
            return joinLines(lines);
        }
    }
    return std::nullopt;
}
