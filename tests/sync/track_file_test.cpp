// Track files: the packed little-endian records, and damaged files.
#include "support/scratch_dir.h"

#include "platform/win32/win32_ext.h"
#include "sync/track_file.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// One on-disk record is 9 bytes: a 32-bit row, the float's 32 bits, and one kind byte.
struct Record {
    std::uint32_t row;
    float value;
    std::uint8_t kind;
};

// Least significant byte first: 0x01020304 goes out as 04 03 02 01.
void putU32(std::vector<unsigned char>& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<unsigned char>(v >> shift));
    }
}

// The count is passed separately so a test can announce more or fewer records than it writes.
std::vector<unsigned char> fileBytes(std::uint32_t count, const std::vector<Record>& records) {
    std::vector<unsigned char> out;
    putU32(out, count);
    for (const Record& r : records) {
        putU32(out, r.row);
        // bit_cast writes the float's exact bits, -0.0f and NaN included.
        putU32(out, std::bit_cast<std::uint32_t>(r.value));
        out.push_back(r.kind);
    }
    return out;
}

std::vector<unsigned char> fileBytes(const std::vector<Record>& records) {
    return fileBytes(static_cast<std::uint32_t>(records.size()), records);
}

class TrackFile : public ::testing::Test {
  protected:
    void SetUp() override {
        win32::setMessageBoxSink([this](const std::string& caption, const std::string& text) {
            boxes.push_back(caption + "|" + text);
        });
    }
    void TearDown() override { win32::setMessageBoxSink(nullptr); }

    // Loads bytes through a file and checks that nothing was reported.
    Track load(const std::vector<unsigned char>& bytes) {
        const std::string path = dir.file("t.track");
        writeBytes(path, bytes);
        Track track;
        // Every load here must succeed and show no box. Damaged-file cases rely on this:
        // truncation is not reported.
        EXPECT_TRUE(loadTrackFile(track, path));
        EXPECT_TRUE(boxes.empty());
        return track;
    }

    ScratchDir dir;
    std::vector<std::string> boxes;
};

TEST_F(TrackFile, ReadsLittleEndianPackedRecords) {
    // Row 0x01020304 with value 1.5 (0x3FC00000), linear: spelled out byte by byte.
    const Track track = load({1, 0, 0, 0, 0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 0xC0, 0x3F, 0x01});
    ASSERT_EQ(track.getKeys().size(), 1u);
    const auto& [row, key] = *track.getKeys().begin();
    EXPECT_EQ(row, 0x01020304u);
    EXPECT_EQ(key.value, 1.5f);
    EXPECT_EQ(key.interpolation, Interpolation::Linear);
}

TEST_F(TrackFile, LaterRecordForARowReplacesTheEarlier) {
    // Row 40 appears twice. The later record (7, kind 0) replaces the earlier (1, kind 1), leaving
    // 2 keys.
    const Track track = load(fileBytes({{40, 1.0f, 1}, {50, 2.0f, 0}, {40, 7.0f, 0}}));
    ASSERT_EQ(track.getKeys().size(), 2u);
    EXPECT_EQ(track.getKeys().at(40).value, 7.0f);
    EXPECT_EQ(track.getKeys().at(40).interpolation, Interpolation::Step);
    // Kind 0 at row 40 holds 7 up to the key at 50. A linear blend would have given 4.5.
    EXPECT_EQ(track.getValue(45.0f), 7.0f); // held by step, not blended
}

TEST_F(TrackFile, DescendingRecordsEvaluateLikeAscending) {
    const Track ascending =
        load(fileBytes({{10, 1.0f, 1}, {20, 2.0f, 2}, {30, -3.0f, 3}, {40, 4.0f, 0}}));
    const Track descending =
        load(fileBytes({{40, 4.0f, 0}, {30, -3.0f, 3}, {20, 2.0f, 2}, {10, 1.0f, 1}}));
    // 201 rows from 0 to 50 in quarters. Comparing bits also catches differences between -0 and 0.
    for (float row = 0.0f; row <= 50.0f; row += 0.25f) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(ascending.getValue(row)),
                  std::bit_cast<std::uint32_t>(descending.getValue(row)))
            << "row " << row;
    }
}

TEST_F(TrackFile, KindByteIsSignExtended) {
    // Kind bytes read as signed: 0xFF gives -1, 0x80 gives -128, 0x7F gives 127.
    const Track track = load(fileBytes({{10, 0.0f, 0xFF}, {20, 1.0f, 0x80}, {30, 2.0f, 0x7F}}));
    EXPECT_EQ(static_cast<std::int32_t>(track.getKeys().at(10).interpolation), -1);
    EXPECT_EQ(static_cast<std::int32_t>(track.getKeys().at(20).interpolation), -128);
    EXPECT_EQ(static_cast<std::int32_t>(track.getKeys().at(30).interpolation), 127);
    // Row 15 lies after the key at 10 (value 0, kind -1), so it holds 0.
    EXPECT_EQ(track.getValue(15.0f), 0.0f); // -1 holds like step
    EXPECT_EQ(track.getValue(25.0f), 1.0f);
}

TEST_F(TrackFile, EmptyFilesGiveEmptyTracks) {
    EXPECT_TRUE(load({}).getKeys().empty());           // not even a count
    EXPECT_TRUE(load({0, 0, 0, 0}).getKeys().empty()); // a count of 0
    EXPECT_EQ(load({0, 0, 0, 0}).getValue(12.0f), 0.0f);
}

struct Damaged {
    std::string what;
    std::vector<unsigned char> bytes;
    std::vector<std::uint32_t> rowsKept;
};

std::vector<unsigned char> withoutLast(std::vector<unsigned char> bytes, std::size_t n) {
    // n must not exceed the size, or the unsigned subtraction wraps.
    bytes.resize(bytes.size() - n);
    return bytes;
}

TEST_F(TrackFile, DamagedFilesKeepTheCompleteKeys) {
    const std::vector<Record> three = {{10, 1.0f, 1}, {20, 2.0f, 1}, {30, 3.0f, 0}};
    // Three records take 4 + 3 * 9 = 31 bytes. Dropping 7 leaves 2 bytes of the third record's
    // row, so only rows 10 and 20 survive. "count smaller than the records" stops after 2 records
    // even though 3 follow.
    const std::vector<Damaged> cases = {
        {"count cut short", {3, 0}, {}},
        {"last record cut in its row", withoutLast(fileBytes(three), 7), {10, 20}},
        {"last record missing its kind", withoutLast(fileBytes(three), 1), {10, 20}},
        {"records missing altogether", fileBytes(5, three), {10, 20, 30}},
        {"huge count in a tiny file", fileBytes(0xFFFFFFFFu, {{10, 1.0f, 1}}), {10}},
        {"huge count, nothing after it", {0xFF, 0xFF, 0xFF, 0xFF}, {}},
        {"count smaller than the records", fileBytes(2, three), {10, 20}},
    };
    for (const Damaged& c : cases) {
        // Labels any failure with the case's description.
        SCOPED_TRACE(c.what);
        const Track track = load(c.bytes);
        std::vector<std::uint32_t> rows;
        for (const auto& [row, key] : track.getKeys()) {
            rows.push_back(row);
        }
        EXPECT_EQ(rows, c.rowsKept);
    }
}

TEST_F(TrackFile, ReadReportsWhatTheFileAnnouncedAndHeld) {
    const std::string path = dir.file("t.track");
    // The count announces 4294967295 records, but the file holds 2.
    writeBytes(path, fileBytes(0xFFFFFFFFu, {{10, 1.0f, 1}, {11, 2.0f, 1}}));
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    Track track;
    const TrackFileReadResult result = readTrackKeys(file, track);
    std::fclose(file);
    // promised is the announced count and read is the number of complete records found, so callers
    // can tell a short file from a full one.
    EXPECT_EQ(result.promised, 0xFFFFFFFFu);
    EXPECT_EQ(result.read, 2u);
}

TEST_F(TrackFile, MissingFileShowsOneBoxWithThePath) {
    const std::string path = dir.file("s_synced_0_part.track");
    Track track;
    EXPECT_FALSE(loadTrackFile(track, path));
    // One box, with the same caption the player device uses, and the path exactly as passed.
    EXPECT_EQ(boxes, std::vector<std::string>{"zevevivided|" + path});
    EXPECT_TRUE(track.getKeys().empty());
    EXPECT_EQ(track.getValue(100.0f), 0.0f);
}

TEST_F(TrackFile, WrittenFilesReadBackToTheBit) {
    Track written;
    written.setKey(0, {-0.0f, Interpolation::Cosine});
    written.setKey(7, {0.1f, Interpolation::Quadratic});
    // The largest row, the smallest positive denormal, and a kind outside the named ones must all
    // survive.
    written.setKey(4294967295u, {1e-45f, static_cast<Interpolation>(-1)});
    const std::string path = dir.file("w.track");
    ASSERT_TRUE(writeTrackFile(path, written));
    // The 4-byte count plus 9 bytes for each of 3 keys: 31 bytes.
    EXPECT_EQ(std::filesystem::file_size(path), 4u + 9u * 3u);

    Track read;
    ASSERT_TRUE(loadTrackFile(read, path));
    ASSERT_EQ(read.getKeys().size(), 3u);
    for (const auto& [row, key] : written.getKeys()) {
        const TrackKey& back = read.getKeys().at(row);
        // Compared as bits so -0.0f is not taken for 0.0f.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(back.value),
                  std::bit_cast<std::uint32_t>(key.value));
        EXPECT_EQ(back.interpolation, key.interpolation);
    }
}

} // namespace
