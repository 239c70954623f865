// Streams on the "no sound" device: lengths, conversions, seeking, reading
// decoded data, and the failures a caller can meet.
#include "audio_fixtures.h"
#include "bass.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

using namespace audio_test;

namespace {

// Every test here runs on device 0, the no-sound device. open() makes decode streams by default,
// and their data is read with BASS_ChannelGetData.
class NoSoundTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr)); }
    void TearDown() override { BASS_Free(); }

    static HSTREAM open(const Fixture& fixture, DWORD flags = BASS_STREAM_DECODE) {
        return BASS_StreamCreateFile(FALSE, fixturePath(fixture).c_str(), 0, 0, flags);
    }
};

// Collects decoded bytes until BASS_ChannelGetData returns -1, the end or an error. A zero return
// also stops the loop.
std::vector<uint8_t> readAll(HSTREAM stream, DWORD chunk) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> buffer(chunk);
    for (;;) {
        const DWORD got = BASS_ChannelGetData(stream, buffer.data(), chunk);
        if (got == static_cast<DWORD>(-1)) {
            break;
        }
        out.insert(out.end(), buffer.begin(), buffer.begin() + got);
        if (got == 0) {
            break; // would loop forever
        }
    }
    return out;
}

} // namespace

TEST_F(NoSoundTest, LengthIsTheExactDecodedByteCount) {
    for (const Fixture& fixture : kAllFixtures) {
        // Each fixture is checked with and without prescan, as both a playable and a decode
        // stream. The length must match the gapless libmpg123 decode to the byte.
        for (DWORD flags : {DWORD{0}, BASS_STREAM_PRESCAN, BASS_STREAM_DECODE,
                            BASS_STREAM_DECODE | BASS_STREAM_PRESCAN}) {
            SCOPED_TRACE(std::string(fixture.name) + " flags " + std::to_string(flags));
            const HSTREAM stream = open(fixture, flags);
            ASSERT_NE(stream, 0u) << BASS_ErrorGetCode();
            EXPECT_EQ(BASS_ChannelGetLength(stream), reference(fixture).bytes());
            EXPECT_EQ(BASS_ChannelGetPosition(stream), 0u);
            // Also checks that creating the stream left no error behind.
            EXPECT_EQ(BASS_ErrorGetCode(), BASS_OK);
            EXPECT_TRUE(BASS_StreamFree(stream));
        }
    }
}

TEST_F(NoSoundTest, ReadingADecodeStreamGivesTheReferencePcm) {
    for (const Fixture& fixture : kAllFixtures) {
        SCOPED_TRACE(fixture.name);
        const Pcm& pcm = reference(fixture);
        const HSTREAM stream = open(fixture);
        ASSERT_NE(stream, 0u);
        EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PLAYING);
        // An odd chunk size: only whole frames come back.
        std::vector<uint8_t> got = readAll(stream, 4099);
        // Reading past the end leaves BASS_ERROR_ENDED as the last error and the stream stopped.
        EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ENDED);
        ASSERT_EQ(got.size(), pcm.bytes());
        // Byte-for-byte equality with the reference, so the stream must trim the same delay and
        // padding that libmpg123 trims in gapless mode.
        EXPECT_EQ(std::memcmp(got.data(), pcm.data(), got.size()), 0);
        EXPECT_EQ(BASS_ChannelGetPosition(stream), pcm.bytes());
        EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_STOPPED);
    }
}

TEST_F(NoSoundTest, AFileWithoutAnInfoTagDecodesLikeTheReference) {
    // Without the tag the decoder must estimate the length and keeps the
    // encoder delay; the stream must still hold every decoded sample.
    std::ifstream in(fixturePath(kStereo44), std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_GT(bytes.size(), 4u);
    // MPEG-1 layer III: 144 * bit rate / sample rate bytes, plus the padding bit.
    const auto header = reinterpret_cast<const unsigned char*>(bytes.data());
    ASSERT_EQ(header[0], 0xff);
    // In MPEG-1, bit-rate index 9 is 128 kbps and rate index 0 is 44.1 kHz. The size formula below
    // depends on both.
    ASSERT_EQ(header[2] >> 4, 9) << "expected 128 kbps";
    ASSERT_EQ((header[2] >> 2) & 3, 0) << "expected 44.1 kHz";
    // Worked example: 144 * 128000 / 44100 = 417 by integer division, or 418 with the padding bit.
    // These bytes are the Info tag frame that gets cut off.
    const size_t infoFrame = 144 * 128000 / 44100 + ((header[2] >> 1) & 1);
    const std::string path = tempDir() + "/untagged.mp3";
    std::ofstream(path, std::ios::binary)
        .write(bytes.data() + infoFrame, static_cast<std::streamsize>(bytes.size() - infoFrame));

    const Pcm pcm = decodeReference(path);
    // Without the tag, libmpg123 cannot trim the delay and padding, so its decode is longer than
    // the tagged reference. The stream must match this longer decode.
    ASSERT_GT(pcm.frames(), reference(kStereo44).frames());
    const HSTREAM stream = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, BASS_STREAM_DECODE);
    ASSERT_NE(stream, 0u);
    EXPECT_EQ(BASS_ChannelGetLength(stream), pcm.bytes());
    const std::vector<uint8_t> got = readAll(stream, 65536);
    ASSERT_EQ(got.size(), pcm.bytes());
    EXPECT_EQ(std::memcmp(got.data(), pcm.data(), got.size()), 0);
}

TEST_F(NoSoundTest, SeekIsExactAndDataFollowsFromThere) {
    // Uses only the 44.1 kHz stereo and 22.05 kHz mono fixtures.
    for (const Fixture& fixture : {kStereo44, kMono22}) {
        const Pcm& pcm = reference(fixture);
        const QWORD frame = pcm.frameBytes();
        const QWORD length = pcm.bytes();
        // Seeking to frame * 1000 + 1 lands inside a frame and must round down to frame * 1000.
        // Seeking to exactly length is allowed, and a read from there gives nothing.
        struct Case {
            QWORD seekTo;
            QWORD expected; // whole frames, rounded down
        } cases[] = {
            {frame * 1000, frame * 1000},
            {0, 0},
            {frame * 1000 + 1, frame * 1000},
            {length / 2 / frame * frame, length / 2 / frame * frame},
            {length - frame, length - frame},
            {frame * 7, frame * 7}, // backwards
            {length, length},
        };
        const HSTREAM stream = open(fixture);
        ASSERT_NE(stream, 0u);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(fixture.name) + " seek " + std::to_string(c.seekTo));
            ASSERT_TRUE(BASS_ChannelSetPosition(stream, c.seekTo));
            EXPECT_EQ(BASS_ChannelGetPosition(stream), c.expected);
            std::vector<uint8_t> buffer(8192);
            const DWORD got = BASS_ChannelGetData(stream, buffer.data(), 8192);
            // At the end, a read returns -1 with BASS_ERROR_ENDED instead of 0 bytes.
            if (c.expected == length) {
                EXPECT_EQ(got, static_cast<DWORD>(-1));
                EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ENDED);
                continue;
            }
            // A read fills all 8192 bytes unless fewer remain. From length - frame, only one frame
            // is left: 4 bytes in stereo, 2 in mono.
            ASSERT_EQ(got, std::min<QWORD>(8192, length - c.expected));
            EXPECT_EQ(std::memcmp(buffer.data(), pcm.data() + c.expected, got), 0);
            EXPECT_EQ(BASS_ChannelGetPosition(stream), c.expected + got);
        }
        // Past the end: refused, position unchanged.
        ASSERT_TRUE(BASS_ChannelSetPosition(stream, frame * 10));
        EXPECT_FALSE(BASS_ChannelSetPosition(stream, length + frame));
        EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_POSITION);
        EXPECT_EQ(BASS_ChannelGetPosition(stream), frame * 10);
    }
}

TEST_F(NoSoundTest, BytesAndSecondsConvert) {
    const HSTREAM stereo = open(kStereo44, 0); // 176400 bytes a second
    const HSTREAM mono = open(kMono22, 0);     // 44100 bytes a second
    ASSERT_NE(stereo, 0u);
    ASSERT_NE(mono, 0u);
    // stereo44 has 4-byte frames at 44100 Hz, so 4 bytes is 1/44100 s. mono22 has 2-byte frames at
    // 22050 Hz.
    struct ToSeconds {
        HSTREAM stream;
        QWORD bytes;
        float seconds;
    } toSeconds[] = {
        {stereo, 0, 0.0f},       {stereo, 176400, 1.0f},    {stereo, 88200, 0.5f},
        {stereo, 352800, 2.0f},  {stereo, 4, 1.0f / 44100}, {mono, 44100, 1.0f},
        {mono, 2, 1.0f / 22050}, {mono, 11025, 0.25f},
    };
    for (const ToSeconds& c : toSeconds) {
        SCOPED_TRACE(c.bytes);
        EXPECT_FLOAT_EQ(BASS_ChannelBytes2Seconds(c.stream, c.bytes), c.seconds);
    }
    // Every expected byte count is a whole number of frames, and negative seconds give 0.
    struct ToBytes {
        HSTREAM stream;
        float seconds;
        QWORD bytes;
    } toBytes[] = {
        {stereo, 2.0f, 352800}, // 25.5 rows at 12.75 rows a second
        {stereo, 1.0f, 176400}, {stereo, 0.5f, 88200},
        {stereo, 0.0001f, 16},  // 4.41 frames: nearest whole frame
        {stereo, 0.00009f, 16}, // 3.97 frames
        {stereo, -1.0f, 0},     {stereo, 0.0f, 0},
        {mono, 1.0f, 44100},    {mono, 0.0001f, 4}, // 2.205 frames
    };
    for (const ToBytes& c : toBytes) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(BASS_ChannelSeconds2Bytes(c.stream, c.seconds), c.bytes);
    }
    // A position read as seconds converts back to the same bytes.
    for (HSTREAM stream : {stereo, mono}) {
        const QWORD frame = stream == stereo ? 4 : 2;
        // The counts straddle whole seconds (22049, 44101) and reach 65535. The round trip goes
        // through a float and must still land on the same frame.
        for (QWORD frames : {0ull, 1ull, 999ull, 22049ull, 44101ull, 65535ull}) {
            SCOPED_TRACE(frames);
            const float seconds = BASS_ChannelBytes2Seconds(stream, frames * frame);
            EXPECT_EQ(BASS_ChannelSeconds2Bytes(stream, seconds), frames * frame);
        }
    }
}

TEST_F(NoSoundTest, FilesThatCannotBeDecodedAreRefused) {
    const std::string garbage = tempDir() + "/garbage.mp3";
    // 20000 bytes of 'x' contain no 0xff byte, so no frame sync can be found anywhere in the file.
    std::ofstream(garbage) << std::string(20000, 'x') << "this is not an MP3 file\n";
    const std::string empty = tempDir() + "/empty.mp3";
    // Opening the ofstream creates a zero-byte file.
    std::ofstream{empty};
    // The Info tag frame alone, announcing ten hours of frames it does not have.
    std::vector<uint8_t> tagOnly = encodeFixture(kStereo44);
    // Keeps only the first frame, the Info tag frame, so the file has no audio frames.
    tagOnly.resize(mp3FrameSize(tagOnly, 0));
    // 10 * 3600 * 44100 / 1152 = 1378125 frames at 1152 samples each.
    announceFrames(tagOnly, 10 * 3600 * 44100 / 1152);
    const std::string tag = writeTempFile("tag-only.mp3", tagOnly);
    // A missing file and a folder both fail at opening, with BASS_ERROR_FILEOPEN. Files that open
    // but hold no decodable audio fail with BASS_ERROR_FILEFORM.
    struct Case {
        std::string path;
        int error;
    } cases[] = {
        {tempDir() + "/missing.mp3", BASS_ERROR_FILEOPEN},
        {tempDir(), BASS_ERROR_FILEOPEN}, // a folder
        {garbage, BASS_ERROR_FILEFORM},
        {empty, BASS_ERROR_FILEFORM},
        {tag, BASS_ERROR_FILEFORM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(BASS_StreamCreateFile(FALSE, c.path.c_str(), 0, 0, 0), 0u);
        EXPECT_EQ(BASS_ErrorGetCode(), c.error);
    }
}

namespace {

// Room the tests below give a stream beyond what the process has mapped.
constexpr rlim_t kHeadroom = 32 << 20;

// In a child process of its own: limits the address space to what is mapped
// now plus kHeadroom, creates a decode stream and exits 0 when it has `length`
// bytes, or, for a length of 0, when it was refused for want of memory.
[[noreturn]] void createWithLittleMemory(const std::string& path, QWORD length) {
    // On Linux, the first field of /proc/self/statm is the total program size in pages, so mapped
    // is the current virtual size in bytes.
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t mapped = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
    // Soft and hard limits are set to the same value, so the child cannot raise its own limit
    // again.
    const rlimit limit{mapped + kHeadroom, mapped + kHeadroom};
    if (setrlimit(RLIMIT_AS, &limit) != 0) {
        // Exit code 2 tells a failed setrlimit apart from a wrong result, which exits with 1.
        std::exit(2);
    }
    const HSTREAM stream = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, BASS_STREAM_DECODE);
    const int error = BASS_ErrorGetCode();
    const QWORD got = stream ? BASS_ChannelGetLength(stream) : 0;
    // Printed to stderr, so a failing case shows what the stream reported.
    std::fprintf(stderr, "stream %u, error %d, length %llu\n", stream, error,
                 static_cast<unsigned long long>(got));
    const bool expected = length == 0 ? stream == 0 && error == BASS_ERROR_MEM : got == length;
    std::exit(expected ? 0 : 1);
}

} // namespace

TEST_F(NoSoundTest, MemoryFollowsWhatIsDecodedNotWhatIsAnnounced) {
    // A few frames whose Info tag announces hours: the stream holds the few
    // frames, and reserving the announced hours would not fit.
    constexpr Fixture kBlip{"blip", 44100, 2, 0.05};
    const std::vector<uint8_t> blip = encodeFixture(kBlip);
    struct Case {
        const char* name;
        std::string path;
        QWORD length; // 0: refused with BASS_ERROR_MEM
    };
    std::vector<Case> cases;
    for (double hours : {1.0, 3.9, 10.0, 300.0}) {
        std::vector<uint8_t> bytes = blip;
        // At 1 hour, 3600 * 44100 / 1152 = 137812.5, which the cast truncates to 137812 frames.
        announceFrames(bytes, static_cast<uint32_t>(hours * 3600 * 44100 / 1152));
        const std::string path = writeTempFile("blip-" + std::to_string(hours) + "h.mp3", bytes);
        // The expected length is what libmpg123 actually decodes, so the stream must follow the
        // frames that are present, not the count the tag announces.
        cases.push_back({"announces hours", path, decodeReference(path).bytes()});
    }
    // Checks that the blip stays small: under 2048 bytes of file and under 64 KiB decoded, far
    // below kHeadroom.
    ASSERT_LT(blip.size(), 2048u);
    ASSERT_GT(cases[0].length, 0u);
    ASSERT_LT(cases[0].length, 65536u);

    // Audio that really is longer than the memory there is: the stream is
    // refused, and running out of memory does not escape the call.
    const std::vector<uint8_t> tone = encodeFixture(kStereo44);
    const size_t tag = mp3FrameSize(tone, 0);
    std::vector<uint8_t> longTone;
    // Enough copies to decode to more than 1.5 times kHeadroom (48 MiB). With a 3 s stereo
    // reference of 529200 bytes, that is 95 + 1 = 96 copies.
    const size_t copies = kHeadroom * 3 / 2 / reference(kStereo44).bytes() + 1;
    for (size_t i = 0; i < copies; ++i) {
        // Each copy starts on a frame that needs nothing before it.
        longTone.insert(longTone.end(), tone.begin() + static_cast<ptrdiff_t>(tag), tone.end());
    }
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports AddressSanitizer through __has_feature, while GCC defines __SANITIZE_ADDRESS__,
// which the next check also tests.
#define ZESTRO_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(ZESTRO_TEST_ASAN)
    // AddressSanitizer's operator new reports running out of memory and ends
    // the process instead of throwing, so the refusal cannot be seen there.
    (void)longTone;
#else
    // An expected length of 0 means the create call must be refused with BASS_ERROR_MEM.
    cases.push_back({"decodes beyond memory", writeTempFile("long-tone.mp3", longTone), 0});
#endif

    // A fresh process: a forked one could take memory from allocator arenas
    // that earlier threads left mapped, beyond the reach of the limit.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.path);
        // Each case runs in a child process, so the address-space limit never applies to the test
        // process itself. The empty pattern accepts any stderr output.
        EXPECT_EXIT(createWithLittleMemory(c.path, c.length), ::testing::ExitedWithCode(0), "");
    }
}

TEST_F(NoSoundTest, StreamsLongerThanTheDecodedLimitAreRefused) {
    // The decoded length must fit within the limit: a limit equal to it or 4 bytes larger is
    // accepted. A limit one stereo frame (4 bytes) smaller, or 1 byte, is refused with
    // BASS_ERROR_MEM.
    const QWORD length = reference(kStereo44).bytes();
    struct Case {
        QWORD limit;
        bool accepted;
    } cases[] = {{length, true}, {length + 4, true}, {length - 4, false}, {1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        setDecodedByteLimit(c.limit);
        const HSTREAM stream = open(kStereo44);
        // Reset right after the create call, before any assertion can end the test, so the limit
        // does not carry into later cases.
        setDecodedByteLimit(0);
        if (c.accepted) {
            ASSERT_NE(stream, 0u) << BASS_ErrorGetCode();
            EXPECT_EQ(BASS_ChannelGetLength(stream), length);
            BASS_StreamFree(stream);
        } else {
            EXPECT_EQ(stream, 0u);
            EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_MEM);
        }
    }
}

TEST_F(NoSoundTest, ReadsOfLessThanAFrameCopyNothing) {
    const HSTREAM stream = open(kStereo44);
    ASSERT_NE(stream, 0u);
    // Three bytes is less than one 4-byte stereo frame.
    uint8_t buffer[3] = {7, 7, 7};
    struct Case {
        void* buffer;
        DWORD length;
    } cases[] = {{nullptr, 0}, {buffer, 0}, {buffer, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(BASS_ChannelGetData(stream, c.buffer, c.length), 0u);
        EXPECT_EQ(BASS_ErrorGetCode(), BASS_OK);
        EXPECT_EQ(BASS_ChannelGetPosition(stream), 0u);
    }
    // The buffer is unchanged, so nothing was written to it.
    EXPECT_EQ(buffer[0], 7);
}

TEST_F(NoSoundTest, BadHandlesAreRefused) {
    const HSTREAM freed = open(kStereo44);
    ASSERT_NE(freed, 0u);
    ASSERT_TRUE(BASS_StreamFree(freed));
    // Calls that return a QWORD signal failure with all bits set.
    const QWORD none = static_cast<QWORD>(-1);
    // Tries the zero handle, two made-up values and a handle that has already been freed.
    for (HSTREAM bad : {HSTREAM{0}, HSTREAM{1}, freed, HSTREAM{0xdeadbeef}}) {
        SCOPED_TRACE(bad);
        uint8_t buffer[16];
        // Each refused call must set BASS_ERROR_HANDLE. The label names the call in any failure
        // message.
        const auto refused = [](const char* call) {
            EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE) << call;
        };
        EXPECT_EQ(BASS_ChannelGetPosition(bad), none);
        refused("GetPosition");
        EXPECT_EQ(BASS_ChannelGetLength(bad), none);
        refused("GetLength");
        EXPECT_FALSE(BASS_ChannelSetPosition(bad, 0));
        refused("SetPosition");
        EXPECT_FALSE(BASS_ChannelPlay(bad, FALSE));
        refused("Play");
        EXPECT_FALSE(BASS_ChannelPause(bad));
        refused("Pause");
        EXPECT_EQ(BASS_ChannelIsActive(bad), BASS_ACTIVE_STOPPED);
        refused("IsActive");
        // Bytes2Seconds signals failure with a negative value.
        EXPECT_LT(BASS_ChannelBytes2Seconds(bad, 100), 0.0f);
        refused("Bytes2Seconds");
        EXPECT_EQ(BASS_ChannelSeconds2Bytes(bad, 1.0f), none);
        refused("Seconds2Bytes");
        EXPECT_EQ(BASS_ChannelGetData(bad, buffer, sizeof buffer), static_cast<DWORD>(-1));
        refused("GetData");
        EXPECT_FALSE(BASS_StreamFree(bad));
        refused("StreamFree");
    }
}

TEST_F(NoSoundTest, DecodeAndPlayableStreamsRefuseEachOthersCalls) {
    const HSTREAM decode = open(kStereo44);
    const HSTREAM playable = open(kStereo44, 0);
    ASSERT_NE(decode, 0u);
    ASSERT_NE(playable, 0u);
    // A decode stream cannot be played (BASS_ERROR_DECODE), and a playable stream cannot be read
    // directly (BASS_ERROR_NOTAVAIL).
    EXPECT_FALSE(BASS_ChannelPlay(decode, FALSE));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DECODE);
    uint8_t buffer[64];
    EXPECT_EQ(BASS_ChannelGetData(playable, buffer, sizeof buffer), static_cast<DWORD>(-1));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOTAVAIL);
    EXPECT_FALSE(BASS_ChannelPause(playable)); // never played
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOPLAY);
    EXPECT_EQ(BASS_ChannelIsActive(playable), BASS_ACTIVE_STOPPED);
}

// Not a fixture test, so calls can be made before any Init. Each must fail with BASS_ERROR_INIT,
// and device 7 is refused with BASS_ERROR_DEVICE.
TEST(Lifecycle, InitFreeAndTheOrderOfCalls) {
    const std::string path = fixturePath(kStereo44);
    EXPECT_EQ(BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, 0), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
    EXPECT_FALSE(BASS_Free());
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
    // BASS_Start also fails before Init.
    EXPECT_FALSE(BASS_Start());
    EXPECT_FALSE(BASS_Init(7, 44100, 0, nullptr, nullptr));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DEVICE);

    ASSERT_TRUE(BASS_Init(0, 44100, BASS_DEVICE_LATENCY, nullptr, nullptr));
    // A second Init, even with different flags, is refused while the first one is active.
    EXPECT_FALSE(BASS_Init(0, 44100, 0, nullptr, nullptr));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
    const HSTREAM stream = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, 0);
    ASSERT_NE(stream, 0u);
    EXPECT_TRUE(BASS_Start());
    EXPECT_TRUE(BASS_Update());
    EXPECT_TRUE(BASS_Free());

    // BASS_Free took the streams with it; a new start is clean.
    ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr));
    // The new Init does not bring the old handle back.
    EXPECT_EQ(BASS_ChannelGetLength(stream), static_cast<QWORD>(-1));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    EXPECT_TRUE(BASS_Free());
}
