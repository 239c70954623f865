// The transport keys of edit mode move the music timer on the row grid.
#include "support/scratch_dir.h"

#include "edit/transport.h"
#include "mp3.h"
#include "platform/bass/bass.h"
#include "sync/bass_timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

// A timer that stands still unless told otherwise.
class StillTimer : public sync::Timer {
  public:
    // StillTimer keeps whatever row the transport sets and never advances it, so every expectation
    // can compare exact float rows; playing starts true, so the first PlayPause is a pause.
    void pause() override { playing = false; }
    void play() override { playing = true; }
    float getRow() override { return row; }
    void setRow(float to) override { row = to; }
    bool isPlaying() override { return playing; }
    float row = 0.0f;
    bool playing = true;
};

// The transport treats the row just under this as its last: from 1917 a shift step stops at 1919,
// and a frame at 1919.5 is pulled back to 1919.
constexpr float endRow = 1920.0f;

TEST(Transport, KeysMoveTheTimerToTheExpectedRow) {
    struct Case {
        float from;
        TransportKey key;
        bool shift;
        float to;
    };
    using K = TransportKey;
    // The cases expect plain steps of 5 rows and shift steps of 20, each snapping to the grid:
    // from 97.3, Forward lands on 100 rather than 102.3, and from 110.5, shift-Back lands on 100.
    // Moves clamp at 0 and at endRow - 1. The section cases place section starts at 320, 480 and
    // 800; from 481, just past 480, PreviousSection goes back to 320, while from 500 it stops at
    // 480.
    const std::vector<Case> cases = {
        {100.0f, K::Forward, false, 105.0f},
        {100.0f, K::Back, false, 95.0f},
        {97.3f, K::Forward, false, 100.0f},
        {97.3f, K::Back, false, 95.0f},
        {100.0f, K::Forward, true, 120.0f},
        {100.0f, K::Back, true, 80.0f},
        {110.5f, K::Back, true, 100.0f},
        {2.0f, K::Back, false, 0.0f},
        {2.0f, K::Back, true, 0.0f},
        {1917.0f, K::Forward, true, 1919.0f},
        {500.0f, K::NextSection, false, 800.0f},
        {500.0f, K::PreviousSection, false, 480.0f},
        {481.0f, K::PreviousSection, false, 320.0f},
        {0.0f, K::PreviousSection, false, 0.0f},
        {1700.0f, K::NextSection, false, 1919.0f},
        {1234.0f, K::Start, false, 0.0f},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh timer and transport, so no case sees another's state.
        StillTimer timer;
        timer.row = c.from;
        Transport transport(timer, endRow);
        transport.press(c.key, c.shift);
        EXPECT_EQ(timer.row, c.to) << "from " << c.from << " key " << static_cast<int>(c.key)
                                   << (c.shift ? " with shift" : "");
    }
}

TEST(Transport, SpacePausesAndResumesAndTheEndOfTheMusicPauses) {
    StillTimer timer;
    Transport transport(timer, endRow);
    transport.press(TransportKey::PlayPause);
    EXPECT_FALSE(timer.playing);
    EXPECT_TRUE(transport.paused());
    transport.press(TransportKey::PlayPause);
    EXPECT_TRUE(timer.playing);

    // Putting the row past the last row, 1919, makes the next frame see the music at its end. That
    // frame pauses the timer and sets the row back to 1919.
    timer.row = 1919.5f;
    transport.frame();
    EXPECT_FALSE(timer.playing) << "the show pauses instead of ending";
    EXPECT_EQ(timer.row, 1919.0f);
    transport.press(TransportKey::Start);
    EXPECT_EQ(timer.row, 0.0f);
}

TEST(Transport, LoopWrapsTheCurrentSectionUntilPressedAgain) {
    StillTimer timer;
    timer.row = 500.0f;
    Transport transport(timer, endRow);
    // Loop is pressed at row 500, inside the section from 480 to 800, so that is the span it
    // wraps.
    transport.press(TransportKey::Loop);
    ASSERT_TRUE(transport.looping());
    timer.row = 790.0f;
    transport.frame();
    EXPECT_EQ(timer.row, 790.0f);
    timer.row = 800.5f;
    transport.frame();
    // Past 800 the frame jumps back to the section's start.
    EXPECT_EQ(timer.row, 480.0f);
    transport.press(TransportKey::Loop);
    timer.row = 800.5f;
    transport.frame();
    // With looping switched off, the same row passes through untouched.
    EXPECT_EQ(timer.row, 800.5f);
}

// With the real timer on a playing stream (silent device): a paused show
// keeps its row frame after frame, and a step while paused stays paused.
TEST(Transport, PauseHoldsTheRowOfAPlayingStreamAcrossFrames) {
    ScratchDir dir;
    const std::string path = dir.file("silence.mp3");
    // Twenty seconds of mono silence at 8000 samples a second, written as a real MP3 so BASS
    // decodes a stream with a known length.
    std::vector<std::int16_t> silence(8000 * 20, 0);
    std::string error;
    ASSERT_TRUE(mp3::writeMp3(path, silence, 8000, 1, 32, &error)) << error;
    // Device 0 is BASS's no-sound device, so the stream runs without anything being heard.
    ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr));
    const HSTREAM stream = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, 0);
    ASSERT_NE(stream, 0u);
    BassTimer timer(stream, 153.0f, 5);
    // The end row is the stream's length converted to rows at the timer's own rate.
    Transport transport(timer, timer.getLengthSeconds() * timer.getRowRate());
    timer.setRow(100.0f);
    timer.play();
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    // This proves the stream really advances, so the later checks test the pause rather than a
    // stream that never moved.
    EXPECT_GT(timer.getRow(), 100.0f) << "the stream plays";

    transport.press(TransportKey::PlayPause);
    // Pressed while paused: the row is just above 100, so the shift step snaps it up to 120, and
    // the timer stays paused.
    transport.press(TransportKey::Forward, true);
    const float held = timer.getRow();
    EXPECT_NEAR(held, 120.0f, 0.01f);
    for (int frame = 0; frame < 5; ++frame) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        transport.frame();
        EXPECT_EQ(timer.getRow(), held) << "frame " << frame;
    }
    EXPECT_FALSE(timer.isPlaying());
    BASS_StreamFree(stream);
    BASS_Free();
}

} // namespace
