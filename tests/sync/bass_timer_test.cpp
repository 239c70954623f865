// The music timer over a real stream of the audio library, without a sound
// card: decode streams for exact positions, a silent device for play/pause.
#include "support/scratch_dir.h"

#include "mp3.h"
#include "platform/bass/bass.h"
#include "sync/bass_timer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// 8 kHz mono: 16000 bytes per second, so whole and half seconds are whole
// byte counts and convert to seconds exactly.
constexpr int rate = 8000;
constexpr QWORD bytesPerSecond = rate * 2;
constexpr int seconds = 12;

TEST(BassTimerRowRate, IsBeatsPerSecondTimesRowsPerBeat) {
    EXPECT_EQ(BassTimer(0, 153.0f, 5).getRowRate(), 12.75f);
    EXPECT_EQ(BassTimer(0, 120.0f, 4).getRowRate(), 8.0f);
    EXPECT_EQ(BassTimer(0, 140.0f, 3).getRowRate(), static_cast<float>(140.0 / 60.0 * 3.0));
}

class BassTimerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Device 0 is "no sound": streams decode, and a played one advances
        // with the clock.
        ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr)) << BASS_ErrorGetCode();
        std::vector<std::int16_t> silence(static_cast<std::size_t>(rate) * seconds, 0);
        std::string error;
        ASSERT_TRUE(mp3::writeMp3(mp3Path, silence, rate, 1, 32, &error)) << error;
    }
    void TearDown() override { BASS_Free(); }

    HSTREAM open(DWORD flags) {
        const HSTREAM stream = BASS_StreamCreateFile(FALSE, mp3Path.c_str(), 0, 0, flags);
        EXPECT_NE(stream, 0u) << BASS_ErrorGetCode();
        return stream;
    }

    ScratchDir dir;
    std::string mp3Path = dir.file("silence.mp3");
};

TEST_F(BassTimerTest, RowsFollowThePositionWithTheirFraction) {
    const HSTREAM stream = open(BASS_STREAM_DECODE);
    BassTimer timer(stream, 153.0f, 5);

    EXPECT_EQ(timer.getRow(), 0.0f); // nothing played yet

    ASSERT_TRUE(BASS_ChannelSetPosition(stream, 1 * bytesPerSecond));
    EXPECT_EQ(timer.getRow(), 12.75f);

    ASSERT_TRUE(BASS_ChannelSetPosition(stream, 10 * bytesPerSecond));
    EXPECT_EQ(timer.getRow(), 127.5f);
    EXPECT_EQ(timer.getPositionSeconds(), 10.0f);
    EXPECT_EQ(timer.getLengthSeconds(), static_cast<float>(seconds));

    BASS_StreamFree(stream);
}

TEST_F(BassTimerTest, SetRowSeeksToTheRowsTime) {
    const HSTREAM stream = open(BASS_STREAM_DECODE);
    BassTimer timer(stream, 153.0f, 5);

    timer.setRow(25.5f);
    EXPECT_EQ(BASS_ChannelGetPosition(stream), 2 * bytesPerSecond);
    EXPECT_EQ(BASS_ChannelGetPosition(stream), BASS_ChannelSeconds2Bytes(stream, 2.0f));
    EXPECT_EQ(timer.getRow(), 25.5f);

    BASS_StreamFree(stream);
}

TEST_F(BassTimerTest, PlayResumesAfterPauseAndOnlyPlayingCounts) {
    const HSTREAM stream = open(0);
    auto timer = std::make_unique<BassTimer>(stream, 153.0f, 5);

    EXPECT_FALSE(timer->isPlaying()); // stopped
    timer->play();
    EXPECT_TRUE(timer->isPlaying());
    timer->pause();
    EXPECT_FALSE(timer->isPlaying()); // paused
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PAUSED);

    // A paused stream holds its position exactly.
    timer->setRow(25.5f);
    EXPECT_EQ(timer->getRow(), 25.5f);

    // Resuming carries on from there; a restart would go back to 0.
    timer->play();
    EXPECT_TRUE(timer->isPlaying());
    EXPECT_GE(timer->getRow(), 25.5f);
    timer->pause();

    // The timer does not own the stream.
    timer.reset();
    EXPECT_EQ(BASS_ChannelGetLength(stream), seconds * bytesPerSecond);
    EXPECT_TRUE(BASS_StreamFree(stream));
}

} // namespace
