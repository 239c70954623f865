// The player device: tracks by name, each read from its own file once.
#include "support/scratch_dir.h"

#include "platform/win32/win32_ext.h"
#include "sync/device.h"
#include "sync/track_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Counts every call; the player device is not supposed to make any.
class CountingTimer : public sync::Timer {
  public:
    // Every override bumps calls and does nothing else, so any use of the timer by the device
    // shows up as a nonzero count.
    void pause() override { ++calls; }
    void play() override { ++calls; }
    float getRow() override {
        ++calls;
        return 0.0f;
    }
    void setRow(float) override { ++calls; }
    bool isPlaying() override {
        ++calls;
        return false;
    }
    // Read by the last test after the device is destroyed, so calls made from the device's
    // destructor are counted too.
    int calls = 0;
};

// Keys go in through setKey in the given order, so a repeated row keeps the later key. ASSERT_TRUE
// in this void helper returns only from the helper, and the calling test goes on after a failed
// write.
void writeTrack(const std::string& path, std::vector<std::pair<std::uint32_t, TrackKey>> keys) {
    Track track;
    for (const auto& [row, key] : keys) {
        track.setKey(row, key);
    }
    ASSERT_TRUE(writeTrackFile(path, track));
}

// Runs in a scratch directory, as the show resolves "s/synced" against the
// current directory.
class PlayerDeviceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Saved so TearDown can return to it. The device resolves its relative base "s/synced"
        // against the directory it runs in, so the test must change into the scratch directory
        // first.
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        // "s" must exist because every track file of base "s/synced" lives in it.
        std::filesystem::create_directory("s");
        // Each box shown is recorded as "caption|text", so tests can compare boxes as plain
        // strings.
        win32::setMessageBoxSink([this](const std::string& caption, const std::string& text) {
            boxes.push_back(caption + "|" + text);
        });
        // The device is created only after the directory change and the sink, so anything it reads
        // or reports at creation already goes to the scratch directory and to boxes. reset takes
        // ownership of the returned pointer.
        device.reset(createPlayerDevice(base, timer));
    }
    void TearDown() override {
        // The device is destroyed first, while the sink and the scratch directory are still in
        // place. Then the sink is cleared so no lambda holding this fixture outlives it.
        device.reset();
        win32::setMessageBoxSink(nullptr);
        std::filesystem::current_path(previous);
    }

    // A reference dynamic_cast throws std::bad_cast if the device is not a PlayerDevice, so a
    // wrong type fails the test loudly.
    PlayerDevice& player() { return dynamic_cast<PlayerDevice&>(*device); }

    ScratchDir dir;
    std::filesystem::path previous;
    std::string base = "s/synced";
    CountingTimer timer;
    std::unique_ptr<sync::Device> device;
    std::vector<std::string> boxes;
};

TEST_F(PlayerDeviceTest, TrackFileNamesJoinBaseAndNameWithAnUnderscore) {
    // The name is base + "_" + name + ".track". Dots in the name are kept as they are, so
    // "1_cam.x" ends in ".x.track".
    EXPECT_EQ(player().trackFileName("0_part"), "s/synced_0_part.track");
    EXPECT_EQ(player().trackFileName("1_cam.x"), "s/synced_1_cam.x.track");
    EXPECT_EQ(player().trackFileName("Fade"), "s/synced_Fade.track");
}

TEST_F(PlayerDeviceTest, LoadsATrackNamedWithDots) {
    writeTrack("s/synced_1_cam.x.track", {{0, {2.0f, Interpolation::Linear}}, {10, {4.0f, {}}}});
    Track* track = device->getTrack("1_cam.x");
    ASSERT_NE(track, nullptr);
    // Linear from 2 at row 0 to 4 at row 10: row 5 is halfway, 2 + (4 - 2) * 0.5 = 3.
    EXPECT_EQ(track->getValue(5.0f), 3.0f);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(PlayerDeviceTest, SameNameGivesTheSameTrackAndReadsItsFileOnce) {
    writeTrack("s/synced_fade.track", {{0, {1.0f, Interpolation::Step}}});
    Track* first = device->getTrack("fade");
    // A changed file is not read again: the track was loaded at first request.
    writeTrack("s/synced_fade.track", {{0, {9.0f, Interpolation::Step}}});
    Track* second = device->getTrack("fade");
    EXPECT_EQ(first, second);
    // Still the value 1 from the first file. The rewrite to 9 was never read.
    EXPECT_EQ(second->getValue(3.0f), 1.0f);
    EXPECT_EQ(player().getTrackCount(), 1u);
}

TEST_F(PlayerDeviceTest, MissingFileShowsOneBoxAndGivesAUsableTrack) {
    Track* track = device->getTrack("0_part");
    ASSERT_NE(track, nullptr);
    // An empty track reads 0 at any row.
    EXPECT_EQ(track->getValue(0.0f), 0.0f);
    EXPECT_EQ(track->getValue(1234.5f), 0.0f);
    // A second request for the missing track returns the same track and shows no second box.
    EXPECT_EQ(device->getTrack("0_part"), track);
    // Caption and the full relative path, compared as given.
    EXPECT_EQ(boxes, std::vector<std::string>{"zevevivided|s/synced_0_part.track"});
}

TEST_F(PlayerDeviceTest, TracksAreNumberedInOrderOfFirstRequest) {
    writeTrack("s/synced_b.track", {{0, {2.0f, Interpolation::Step}}});
    writeTrack("s/synced_a.track", {{0, {1.0f, Interpolation::Step}}});
    Track* b = device->getTrack("b");
    Track* missing = device->getTrack("c");
    Track* a = device->getTrack("a");
    device->getTrack("b");

    // Three tracks: the repeated "b" adds none, and the missing "c" still takes a slot in request
    // order.
    ASSERT_EQ(player().getTrackCount(), 3u);
    EXPECT_EQ(player().getTrackByIndex(0), b);
    EXPECT_EQ(player().getTrackByIndex(1), missing);
    EXPECT_EQ(player().getTrackByIndex(2), a);
    // Order does not touch values.
    EXPECT_EQ(a->getValue(5.0f), 1.0f);
    EXPECT_EQ(b->getValue(5.0f), 2.0f);
    // Only the missing "c" produced a box.
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(PlayerDeviceTest, UpdateNeverEndsTheShowAndTheTimerIsLeftAlone) {
    device->getTrack("x");
    // Negative, fractional and huge rows alike get true from update.
    for (const float row : {0.0f, 100.5f, -1.0f, 1e9f}) {
        EXPECT_TRUE(device->update(row));
    }
    // Destroyed before the check, so the destructor's use of the timer is counted as well.
    device.reset();
    EXPECT_EQ(timer.calls, 0);
}

} // namespace
