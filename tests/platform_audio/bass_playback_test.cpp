// Playback through an SDL output device (the dummy driver consumes audio in
// real time; the disk driver also writes it to a file) and through the silent
// "no sound" device. Timing bounds here are deliberately loose and measured
// against the clock, so a loaded machine slows the tests but does not fail them.
#include "audio_fixtures.h"
#include "bass.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

using namespace audio_test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Slack for a callback that catches up on a late one; far above the device
// buffer, far below a second.
constexpr double kSlackSeconds = 0.1;
// A stream that does not finish within this has stopped moving.
constexpr auto kDeadline = 15s;

// Bytes of decoded output per second, from the library's own conversion. The timing checks
// multiply seconds by this value.
double bytesPerSecond(HSTREAM stream) {
    return static_cast<double>(BASS_ChannelSeconds2Bytes(stream, 1.0f));
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A playable stream (not a decode stream) over the cached fixture file, with prescan.
HSTREAM openPlayable(const Fixture& fixture) {
    return BASS_StreamCreateFile(FALSE, fixturePath(fixture).c_str(), 0, 0, BASS_STREAM_PRESCAN);
}

// Polls the position until the stream stops playing; fails on any step back.
QWORD playToTheEnd(HSTREAM stream) {
    const Clock::time_point start = Clock::now();
    QWORD previous = BASS_ChannelGetPosition(stream);
    // The loop ends when the stream stops playing or at kDeadline. A stuck stream then fails the
    // STOPPED check below instead of hanging the test.
    while (BASS_ChannelIsActive(stream) == BASS_ACTIVE_PLAYING &&
           Clock::now() - start < kDeadline) {
        std::this_thread::sleep_for(5ms);
        const QWORD position = BASS_ChannelGetPosition(stream);
        EXPECT_GE(position, previous) << "the position ran backwards";
        previous = position;
    }
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_STOPPED);
    // The position is read again after the stream stops, so callers can compare the final position
    // with the full length.
    return BASS_ChannelGetPosition(stream);
}

// Returns as soon as the position reaches target, or returns the position at kDeadline. Callers
// check the result themselves.
QWORD waitForPosition(HSTREAM stream, QWORD target) {
    const Clock::time_point start = Clock::now();
    QWORD position = BASS_ChannelGetPosition(stream);
    while (position < target && Clock::now() - start < kDeadline) {
        std::this_thread::sleep_for(5ms);
        position = BASS_ChannelGetPosition(stream);
    }
    return position;
}

// driver_ is a member, so it is set before SetUp calls BASS_Init and restored only after TearDown
// has freed the device. Each test therefore runs on SDL's dummy driver.
class OutputDeviceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Device 1 is the first real output device, here SDL's dummy driver.
        ASSERT_TRUE(BASS_Init(1, 44100, BASS_DEVICE_LATENCY, nullptr, nullptr))
            << "error " << BASS_ErrorGetCode();
        ASSERT_TRUE(BASS_Start());
    }
    void TearDown() override { BASS_Free(); }

    ScopedEnv driver_{"SDL_AUDIODRIVER", "dummy"};
};

} // namespace

TEST_F(OutputDeviceTest, PositionAdvancesSmoothlyAndNeverBackwards) {
    const HSTREAM stream = openPlayable(kStereo44);
    ASSERT_NE(stream, 0u);
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_STOPPED);
    EXPECT_EQ(BASS_ChannelGetPosition(stream), 0u);
    const double rate = bytesPerSecond(stream);

    ASSERT_TRUE(BASS_ChannelPlay(stream, FALSE));
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PLAYING);
    const Clock::time_point start = Clock::now();
    Clock::time_point previousTime = start;
    QWORD previous = BASS_ChannelGetPosition(stream);
    std::set<QWORD> distinct;
    int fineSteps = 0;
    // A device buffer is about 12 ms; moving in steps of whole buffers would
    // never give a step under 5 ms of sound.
    const QWORD fineStep = static_cast<QWORD>(rate * 0.005);
    // Samples the position for one second of wall time, calling BASS_Update about every
    // millisecond.
    while (Clock::now() - start < 1s) {
        std::this_thread::sleep_for(1ms);
        BASS_Update();
        const Clock::time_point now = Clock::now();
        const QWORD position = BASS_ChannelGetPosition(stream);
        ASSERT_GE(position, previous) << "the position ran backwards";
        const double elapsed = std::chrono::duration<double>(now - previousTime).count();
        // A step may not exceed what the elapsed time plus kSlackSeconds could play. At 176400
        // bytes a second and 1 ms elapsed, that allows (0.001 + 0.1) * 176400, about 17816 bytes.
        EXPECT_LE(double(position - previous), (elapsed + kSlackSeconds) * rate)
            << "the position jumped ahead of the clock";
        // At 176400 bytes a second, fineStep is 882 bytes, so any step from 1 to 881 bytes counts
        // as fine.
        if (position > previous && position - previous < fineStep) {
            ++fineSteps;
        }
        distinct.insert(position);
        previous = position;
        previousTime = now;
    }
    EXPECT_GT(previous, 0u);
    EXPECT_LT(previous, BASS_ChannelGetLength(stream));
    // At least 20 distinct positions in a second, plus the fine-step count, show that the position
    // is interpolated between buffers and not just stuck or jumping.
    EXPECT_GE(distinct.size(), 20u);
    EXPECT_GE(fineSteps, 10) << "the position moves in whole buffers, not with the clock";
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PLAYING);
}

TEST_F(OutputDeviceTest, PauseHoldsThePositionAndPlayResumesFromIt) {
    const HSTREAM stream = openPlayable(kStereo44);
    ASSERT_NE(stream, 0u);
    const double rate = bytesPerSecond(stream);
    ASSERT_TRUE(BASS_ChannelPlay(stream, FALSE));
    // Lets about 0.2 s play, so the pause happens mid-stream and away from position 0.
    waitForPosition(stream, static_cast<QWORD>(rate * 0.2));

    const QWORD playing = BASS_ChannelGetPosition(stream);
    const Clock::time_point pausedAt = Clock::now();
    ASSERT_TRUE(BASS_ChannelPause(stream));
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PAUSED);
    const QWORD paused = BASS_ChannelGetPosition(stream);
    EXPECT_GE(paused, playing);
    // While pausing, the position may run on by at most what the time spent in the pause call plus
    // slack could play.
    EXPECT_LE(double(paused - playing), (secondsSince(pausedAt) + kSlackSeconds) * rate)
        << "pausing moved the position";
    // 150 ms without any movement shows that the pause really stops the position.
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(BASS_ChannelGetPosition(stream), paused);
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PAUSED);

    const Clock::time_point resumed = Clock::now();
    ASSERT_TRUE(BASS_ChannelPlay(stream, FALSE));
    const QWORD afterResume = BASS_ChannelGetPosition(stream);
    EXPECT_GE(afterResume, paused);
    EXPECT_LE(double(afterResume - paused), (secondsSince(resumed) + kSlackSeconds) * rate)
        << "resumed somewhere else";
    // Resumed playback must get past the paused point, waiting for up to 0.1 s worth of bytes
    // within kDeadline.
    EXPECT_GT(waitForPosition(stream, paused + static_cast<QWORD>(rate * 0.1)), paused);
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PLAYING);

    // Playing a playing stream changes nothing; restart goes back to the start.
    const QWORD before = BASS_ChannelGetPosition(stream);
    ASSERT_TRUE(BASS_ChannelPlay(stream, FALSE));
    EXPECT_GE(BASS_ChannelGetPosition(stream), before);
    const Clock::time_point restarted = Clock::now();
    // TRUE restarts from the beginning, so the position can be no larger than what played since
    // the call.
    ASSERT_TRUE(BASS_ChannelPlay(stream, TRUE));
    EXPECT_LE(double(BASS_ChannelGetPosition(stream)),
              (secondsSince(restarted) + kSlackSeconds) * rate);
}

TEST_F(OutputDeviceTest, SeekingWhilePlayingMovesThePositionThere) {
    const HSTREAM stream = openPlayable(kStereo44);
    ASSERT_NE(stream, 0u);
    const double rate = bytesPerSecond(stream);
    ASSERT_TRUE(BASS_ChannelPlay(stream, FALSE));
    std::this_thread::sleep_for(50ms);
    // Seeks forward to 2 s, then back to 0.5 s, both inside the 3 s stereo44 fixture.
    for (float seconds : {2.0f, 0.5f}) { // forwards, then back
        SCOPED_TRACE(seconds);
        const QWORD target = BASS_ChannelSeconds2Bytes(stream, seconds);
        const Clock::time_point seeked = Clock::now();
        ASSERT_TRUE(BASS_ChannelSetPosition(stream, target));
        const QWORD position = BASS_ChannelGetPosition(stream);
        EXPECT_GE(position, target);
        // Right after the seek, the position may already be past target by what has played since,
        // within slack, but never before target.
        EXPECT_LE(double(position - target), (secondsSince(seeked) + kSlackSeconds) * rate);
        EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PLAYING);
        EXPECT_GT(waitForPosition(stream, target + static_cast<QWORD>(rate * 0.05)), target);
    }
}

TEST_F(OutputDeviceTest, EveryFormatPlaysToExactlyItsLengthAndStops) {
    for (const Fixture& fixture : kAllFixtures) {
        SCOPED_TRACE(fixture.name);
        const HSTREAM stream = openPlayable(fixture);
        ASSERT_NE(stream, 0u);
        const QWORD length = BASS_ChannelGetLength(stream);
        // Starting 0.3 s before the end keeps each fixture's run short. The final position must
        // equal the full length exactly, not fall a buffer short.
        ASSERT_TRUE(
            BASS_ChannelSetPosition(stream, length - BASS_ChannelSeconds2Bytes(stream, 0.3f)));
        ASSERT_TRUE(BASS_ChannelPlay(stream, FALSE));
        EXPECT_EQ(playToTheEnd(stream), length);

        // Played again, an ended stream starts over.
        ASSERT_TRUE(BASS_ChannelPlay(stream, FALSE));
        EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PLAYING);
        // Playing an ended stream restarts it from the beginning, so its position is well below
        // half the length.
        EXPECT_LT(BASS_ChannelGetPosition(stream), length / 2);
        EXPECT_TRUE(BASS_StreamFree(stream));
    }
}

// Not a fixture test, so an unknown SDL driver can be tried first. The failed Init must leave
// nothing for BASS_Free to release, and a second Init on a working driver must be refused with
// BASS_ERROR_ALREADY.
TEST(OutputDevice, AnUnknownDriverFailsInitCleanly) {
    {
        ScopedEnv driver("SDL_AUDIODRIVER", "no-such-audio-driver");
        EXPECT_FALSE(BASS_Init(1, 44100, BASS_DEVICE_LATENCY, nullptr, nullptr));
        EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DRIVER);
        EXPECT_FALSE(BASS_Free()); // nothing was left half open
    }
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    ASSERT_TRUE(BASS_Init(1, 44100, BASS_DEVICE_LATENCY, nullptr, nullptr));
    EXPECT_FALSE(BASS_Init(1, 44100, BASS_DEVICE_LATENCY, nullptr, nullptr));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
    EXPECT_TRUE(BASS_Free());
}

namespace {

// Plays `fixture` from `fromSeconds` on SDL's disk driver for about half a
// second and returns what reached the device (16-bit stereo, 44.1 kHz).
std::vector<int16_t> recordOutput(const Fixture& fixture, float fromSeconds) {
    // Each fixture gets its own raw output file in tempDir.
    const std::string file = tempDir() + "/" + fixture.name + "-output.raw";
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv output("SDL_DISKAUDIOFILE", file);
    if (!BASS_Init(1, 44100, BASS_DEVICE_LATENCY, nullptr, nullptr)) {
        ADD_FAILURE() << "the disk driver did not open: " << BASS_ErrorGetCode();
        return {};
    }
    const HSTREAM stream = openPlayable(fixture);
    EXPECT_NE(stream, 0u);
    const QWORD from = BASS_ChannelSeconds2Bytes(stream, fromSeconds);
    EXPECT_TRUE(BASS_ChannelSetPosition(stream, from));
    EXPECT_TRUE(BASS_ChannelPlay(stream, FALSE));
    // Waits until half a second past the seek point has been played. BASS_Free then closes the
    // device before the file is read back.
    waitForPosition(stream, from + BASS_ChannelSeconds2Bytes(stream, 0.5f));
    BASS_Free();

    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    // An odd trailing byte is dropped.
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

} // namespace

TEST(OutputDevice, TheDeviceReceivesTheDecodedSamples) {
    // Same rate and channels as the device: the samples arrive untouched.
    const Pcm& pcm = reference(kStereo44);
    const std::vector<int16_t> out = recordOutput(kStereo44, 1.0f);
    // Index of the sample at 1.0 s in the reference: 44100 frames of two samples each.
    const size_t from = 44100 * 2;
    const size_t probe = 128;
    size_t start = 0;
    // Slides one stereo frame (two samples) at a time until 128 samples match the reference at 1
    // s. This skips whatever the device received before the stream's audio arrived.
    while (start + probe <= out.size() &&
           std::memcmp(&out[start], &pcm.samples[from], probe * 2) != 0) {
        start += 2;
    }
    ASSERT_LE(start + probe, out.size()) << "the stream's samples never reached the device";
    // Everything before the match must be zero, so before the stream's audio the device got only
    // silence.
    for (size_t i = 0; i < start; ++i) {
        ASSERT_EQ(out[i], 0) << "only silence before the stream starts";
    }
    // Compares up to 0.3 s (44100 * 2 * 3 / 10 = 26460 samples) and requires that at least 0.1 s
    // (8820 samples) arrived.
    const size_t compared = std::min(out.size() - start, size_t{44100 * 2 * 3 / 10});
    EXPECT_GE(compared, size_t{44100 * 2 / 10});
    EXPECT_EQ(std::memcmp(&out[start], &pcm.samples[from], compared * 2), 0);

    // Mono at another rate: converted, the same on both sides, and not silent.
    const std::vector<int16_t> mono = recordOutput(kMono22, 0.5f);
    size_t loud = 0;
    // Mono converted for the stereo device must put the same value in both channels of each frame.
    // Requiring more than 4410 left samples above 1000 in magnitude (0.1 s) rules out a silent
    // conversion.
    for (size_t i = 0; i + 1 < mono.size(); i += 2) {
        ASSERT_EQ(mono[i], mono[i + 1]) << "frame " << i / 2;
        loud += std::abs(int(mono[i])) > 1000;
    }
    EXPECT_GT(loud, size_t{44100 / 10});
}

TEST(NoSoundDevice, PlayedStreamsAdvanceWithTheClock) {
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-audio-driver"); // proves nothing is opened
    // Device 0 is the no-sound device, so no SDL driver is opened, yet playing streams still
    // advance with the clock.
    ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr));
    const HSTREAM stream = openPlayable(kMono22);
    ASSERT_NE(stream, 0u);
    const double rate = bytesPerSecond(stream);
    ASSERT_TRUE(BASS_ChannelPlay(stream, FALSE));
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PLAYING);
    EXPECT_GT(waitForPosition(stream, static_cast<QWORD>(rate * 0.1)), 0u);

    ASSERT_TRUE(BASS_ChannelPause(stream));
    const QWORD paused = BASS_ChannelGetPosition(stream);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(BASS_ChannelGetPosition(stream), paused);

    const QWORD length = BASS_ChannelGetLength(stream);
    // Jumps to 0.2 s before the end, so playToTheEnd runs briefly and must still stop exactly at
    // the length.
    ASSERT_TRUE(BASS_ChannelSetPosition(stream, length - BASS_ChannelSeconds2Bytes(stream, 0.2f)));
    ASSERT_TRUE(BASS_ChannelPlay(stream, FALSE));
    EXPECT_EQ(playToTheEnd(stream), length);
    EXPECT_TRUE(BASS_Free());
}
