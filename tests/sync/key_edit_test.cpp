// Key edits from the running show written into the readable track text:
// exactly the line concerned changes, in its own layout.
#include "edit/key_edit.h"
#include "sync/track_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

// The columns are aligned, and both tracks have a key at row 0, so an edit has to find the right
// track and not just the right row.
const std::string fixture = "# the choreography\n"
                            "track 0_part\n"
                            "0     5           step    # intro\n"
                            "160   3           step    # second half\n"
                            "\n"
                            "# flashes on the drop\n"
                            "track 0_flash\n"
                            "0     0           step\n"
                            "480   1           linear  # crash\n"
                            "490   0           step\n";

struct EditCase {
    const char* what;
    const char* track;
    std::uint32_t row;
    // An empty key means the case deletes the key at row instead of setting it.
    std::optional<TrackKey> key; // none: delete
    std::string after;
};

// Replaces the first occurrence of from, and fails the test if from is not in the text.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

TEST(KeyEdit, ChangesOnlyTheLinesConcerned) {
    // The widths come from the line being edited: 6 columns for the row, 12 for the value and 8
    // for the interpolation. "0.1234567" fills 9 of the 12, while "quadratic" is longer than 8, so
    // the comment follows after one space. An Interpolation built with {} is written as "step".
    const std::vector<EditCase> cases = {
        {"change keeps columns and comment", "0_part", 0, TrackKey{2.5f, Interpolation::Linear},
         replaced(fixture, "0     5           step    # intro",
                  "0     2.5         linear  # intro")},
        {"the same row in another track stays", "0_flash", 0, TrackKey{0.25f, {}},
         replaced(fixture, "0     0           step\n", "0     0.25        step\n")},
        {"insert between keys, laid out like the key before", "0_flash", 485,
         TrackKey{0.5f, Interpolation::Cosine},
         replaced(fixture, "490   0", "485   0.5         cosine\n490   0")},
        {"insert after the last key of a track", "0_part", 320, TrackKey{2.0f, {}},
         replaced(fixture, "# second half\n", "# second half\n320   2           step\n")},
        {"insert at the end of the text", "0_flash", 1000, TrackKey{-1.0f, {}},
         fixture + "1000  -1          step\n"},
        {"a long value pushes the next field on", "0_part", 160,
         TrackKey{0.1234567f, Interpolation::Quadratic},
         replaced(fixture, "160   3           step    # second half",
                  "160   0.1234567   quadratic # second half")},
        {"delete removes the line and its comment", "0_flash", 480, std::nullopt,
         replaced(fixture, "480   1           linear  # crash\n", "")},
    };
    for (const EditCase& c : cases) {
        // A case with a key calls setKeyInText, and a case without one calls deleteKeyInText.
        const std::optional<std::string> after = c.key
                                                     ? setKeyInText(fixture, c.track, c.row, *c.key)
                                                     : deleteKeyInText(fixture, c.track, c.row);
        ASSERT_TRUE(after) << c.what;
        EXPECT_EQ(*after, c.after) << c.what;
        // The compiler's parser reads the result.
        std::vector<TextTrack> tracks;
        TextError error;
        // Each edited text must also pass the compiler's own parser, not just match the expected
        // string.
        EXPECT_TRUE(parseTrackText("f", *after, tracks, error)) << c.what << error.message();
    }
}

TEST(KeyEdit, KeepsLineEndingsAndHandlesEdgesOfTheText) {
    struct Case {
        const char* what;
        std::string before;
        std::uint32_t row;
        std::string after;
    };
    // A file without a final newline gets a newline before the added line, and the added line has
    // none either. A key before the first key copies that key's layout: "  10  1" becomes "  5
    // 7".
    const std::vector<Case> cases = {
        {"CRLF lines stay CRLF", "track a\r\n0 1 step\r\n", 5,
         "track a\r\n0 1 step\r\n5 7 step\r\n"},
        {"no final newline", "track a\n0 1 step", 5, "track a\n0 1 step\n5 7 step"},
        {"a track without keys", "track a\ntrack b\n0 1 step\n", 5,
         "track a\n5 7 step\ntrack b\n0 1 step\n"},
        {"before the first key", "track a\n  10  1  step\n", 5,
         "track a\n  5   7  step\n  10  1  step\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(setKeyInText(c.before, "a", c.row, TrackKey{7.0f, {}}), c.after) << c.what;
    }
}

TEST(KeyEdit, RefusesWhatCannotBeWritten) {
    // An unknown track and a delete at a row with no key are both refused.
    EXPECT_FALSE(setKeyInText(fixture, "0_fade", 0, TrackKey{1.0f, {}})) << "no such track";
    EXPECT_FALSE(deleteKeyInText(fixture, "0_part", 7)) << "no key at that row";
    // 9 is outside the named interpolations, and an infinite value is refused as well.
    EXPECT_FALSE(setKeyInText(fixture, "0_part", 0, TrackKey{1.0f, static_cast<Interpolation>(9)}));
    EXPECT_FALSE(
        setKeyInText(fixture, "0_part", 0, TrackKey{std::numeric_limits<float>::infinity(), {}}));
    // A comment that names a track is no header.
    EXPECT_FALSE(setKeyInText("# track x\n", "x", 0, TrackKey{1.0f, {}}));
}

} // namespace
