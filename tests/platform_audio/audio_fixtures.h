// Shared by the audio tests: MP3 files made on the fly through the MP3 writer,
// a reference decode through libmpg123 directly, and environment overrides.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace audio_test {

struct Pcm {
    int rate = 0;
    int channels = 0;
    std::vector<int16_t> samples; // interleaved

    size_t frameBytes() const { return static_cast<size_t>(channels) * 2; }
    size_t frames() const { return channels ? samples.size() / static_cast<size_t>(channels) : 0; }
    size_t bytes() const { return samples.size() * 2; }
    const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(samples.data()); }
};

struct Fixture {
    const char* name;
    int rate;
    int channels;
    double seconds;
};

// A few seconds each: stereo at the device rate (played without conversion),
// mono at half the rate and stereo at 48 kHz (both converted for the device).
inline constexpr Fixture kStereo44{"stereo44", 44100, 2, 3.0};
inline constexpr Fixture kMono22{"mono22", 22050, 1, 2.0};
inline constexpr Fixture kStereo48{"stereo48", 48000, 2, 2.0};
inline constexpr Fixture kAllFixtures[] = {kStereo44, kMono22, kStereo48};

// The PCM each fixture is encoded from: a different tone per channel.
std::vector<int16_t> fixtureInput(const Fixture& fixture);

// The temporary folder the files live in (made once per process, removed at exit).
const std::string& tempDir();
// The MP3 file of a fixture, written on first use.
const std::string& fixturePath(const Fixture& fixture);
// The fixture decoded with libmpg123 directly, gapless, without the library under test.
const Pcm& reference(const Fixture& fixture);
Pcm decodeReference(const std::string& path);

// Made-up files, for decoders that must not trust what a file says about itself.
// The MP3 writer's bytes for a fixture: an Info tag frame, then the audio frames.
std::vector<uint8_t> encodeFixture(const Fixture& fixture);
// The size of the MPEG audio layer III frame at `offset`; 0 when none starts there.
size_t mp3FrameSize(const std::vector<uint8_t>& mp3, size_t offset);
// Rewrites the frame count the writer's Info tag announces, and the tag's checksum.
void announceFrames(std::vector<uint8_t>& mp3, uint32_t frames);
// Writes the bytes to a file in tempDir() and returns its path.
std::string writeTempFile(const std::string& name, const std::vector<uint8_t>& bytes);

// Sets (or with nullopt unsets) an environment variable for a scope.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

} // namespace audio_test
