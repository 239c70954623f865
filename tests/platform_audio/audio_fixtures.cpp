/*
 * Builds the shared material for the audio tests: one temporary folder per process, sine-tone PCM
 * for each fixture, MP3 files encoded from that PCM through mp3::writeMp3, and a reference decode
 * of each file through libmpg123. Files and decodes are cached by fixture name, and each cache has
 * its own mutex, so each fixture is written and decoded once even when several threads ask for it.
 * reference() calls fixturePath() first, so a file exists before it is decoded. The byte-level
 * helpers read MP3 frame headers and patch the writer's Info tag, so tests can make files that lie
 * about their length. ScopedEnv saves one environment variable and restores it when the scope
 * ends.
 */
#include "audio_fixtures.h"

#include "mp3.h"

#include <gtest/gtest.h>
#include <mpg123.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <numbers>
#include <stdexcept>

namespace audio_test {
namespace {

// Owns a freshly made folder under the system temp path. mkdtemp replaces the trailing XXXXXX in
// place, which is why the pattern is a mutable string and path is copied back from it.
struct TempDir {
    std::string path;
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zestro-audio-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            throw std::runtime_error("cannot make a temporary folder");
        }
        path = pattern;
    }
    ~TempDir() {
        // The error_code overload reports a failed removal through `ignored` instead of throwing
        // filesystem_error, so cleanup at process exit cannot throw that error out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

} // namespace

// The function-local static makes the folder on the first call, once even across threads, and its
// destructor removes the folder and everything in it at exit. Every fixture file and file from
// writeTempFile lives here.
const std::string& tempDir() {
    static TempDir dir;
    return dir.path;
}

std::vector<int16_t> fixtureInput(const Fixture& fixture) {
    // Worked example: kStereo44 is 3.0 s at 44100 Hz, which gives 132300 frames and 264600
    // interleaved samples. lround rounds a fractional product instead of truncating it.
    const size_t frames = static_cast<size_t>(std::lround(fixture.seconds * fixture.rate));
    std::vector<int16_t> pcm(frames * static_cast<size_t>(fixture.channels));
    // Channel c plays freqs[c], and the table has two entries, so channels must be 1 or 2. In
    // stereo, left and right carry different tones.
    const double freqs[2] = {330.0, 555.0};
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / fixture.rate;
        for (int c = 0; c < fixture.channels; ++c) {
            // A slow swell makes every part of the file different from the others.
            const double level = 6000.0 + 4000.0 * std::sin(2.0 * std::numbers::pi * 0.7 * t);
            // The peak is 6000 + 4000 = 10000 times a sine of at most 1, which stays well inside
            // int16_t, so the cast cannot wrap.
            pcm[i * static_cast<size_t>(fixture.channels) + static_cast<size_t>(c)] =
                static_cast<int16_t>(
                    std::lround(level * std::sin(2.0 * std::numbers::pi * freqs[c] * t)));
        }
    }
    return pcm;
}

// Files are keyed by fixture.name alone, so two fixtures must not share a name. The lock is held
// across the encode, so a second caller waits for the first write instead of writing the same file
// again. A failed write throws before emplace, so no entry is left and the next call tries again.
const std::string& fixturePath(const Fixture& fixture) {
    static std::mutex mutex;
    static std::map<std::string, std::string> paths;
    std::lock_guard lock(mutex);
    auto it = paths.find(fixture.name);
    if (it == paths.end()) {
        const std::string path = tempDir() + "/" + fixture.name + ".mp3";
        std::string error;
        if (!mp3::writeMp3(path, fixtureInput(fixture), fixture.rate, fixture.channels, 128,
                           &error)) {
            throw std::runtime_error("cannot write fixture " + path + ": " + error);
        }
        it = paths.emplace(fixture.name, path).first;
    }
    // The returned reference stays valid after later inserts because std::map nodes do not move.
    return it->second;
}

// Uses the same PCM and 128 kbps as fixturePath but writes to memory and skips the cache, so each
// caller gets its own bytes to alter.
std::vector<uint8_t> encodeFixture(const Fixture& fixture) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!mp3::encodeMp3(fixtureInput(fixture), fixture.rate, fixture.channels, 128, &bytes,
                        &error)) {
        throw std::runtime_error(std::string("cannot encode ") + fixture.name + ": " + error);
    }
    return bytes;
}

// Reads the four-byte MPEG audio header: eleven sync bits of all ones, then the version bits and
// the layer bits, where layer bits 01 mean layer III. A header that fails any check, or that would
// run past the buffer, gives 0, which callers treat as no frame.
size_t mp3FrameSize(const std::vector<uint8_t>& mp3, size_t offset) {
    if (offset + 4 > mp3.size() || mp3[offset] != 0xff || (mp3[offset + 1] & 0xe0) != 0xe0 ||
        ((mp3[offset + 1] >> 1) & 3) != 1) {
        return 0; // no sync word, or not layer III
    }
    const int version = (mp3[offset + 1] >> 3) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int bitrateIndex = mp3[offset + 2] >> 4;
    const int rateIndex = (mp3[offset + 2] >> 2) & 3;
    const int padding = (mp3[offset + 2] >> 1) & 1;
    static constexpr int mpeg1Kbps[] = {0,   32,  40,  48,  56,  64,  80, 96,
                                        112, 128, 160, 192, 224, 256, 320};
    static constexpr int mpeg2Kbps[] = {0,  8,  16, 24,  32,  40,  48, 56,
                                        64, 80, 96, 112, 128, 144, 160};
    static constexpr int mpeg1Rates[] = {44100, 48000, 32000};
    // Version 1 is reserved, bit-rate index 0 is free format and index 15 is invalid, and rate
    // index 3 is reserved. Each of these returns 0 before the tables are indexed.
    if (version == 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) {
        return 0;
    }
    // MPEG-2 halves the MPEG-1 sample rates and MPEG-2.5 quarters them.
    const int divisor = version == 3 ? 1 : version == 2 ? 2 : 4;
    const int rate = mpeg1Rates[rateIndex] / divisor;
    const int kbps = version == 3 ? mpeg1Kbps[bitrateIndex] : mpeg2Kbps[bitrateIndex];
    const int samplesPerFrame = version == 3 ? 1152 : 576;
    // Worked example: MPEG-1, bit-rate index 9 (128 kbps) at 44100 Hz gives 1152 / 8 = 144, then
    // 144 * 128 * 1000 / 44100 = 417 after integer division, plus 1 when the padding bit is set.
    return static_cast<size_t>(samplesPerFrame / 8 * kbps * 1000 / rate + padding);
}

// Searches for the Info or Xing marker only inside the first frame, after its four header bytes,
// so the buffer must start with the writer's tag frame.
void announceFrames(std::vector<uint8_t>& mp3, uint32_t frames) {
    const size_t frameSize = mp3FrameSize(mp3, 0);
    size_t tag = 0;
    for (size_t i = 4; i + 4 <= frameSize && tag == 0; ++i) {
        if (std::memcmp(&mp3[i], "Info", 4) == 0 || std::memcmp(&mp3[i], "Xing", 4) == 0) {
            tag = i;
        }
    }
    // Bit 0 of the last flags byte says a frame-count field follows. Without that field there is
    // nothing to rewrite.
    if (tag == 0 || (mp3[tag + 7] & 1) == 0) {
        throw std::runtime_error("the first frame has no Info tag with a frame count");
    }
    // Writes the count big-endian into the four bytes after the flags.
    for (int i = 0; i < 4; ++i) {
        mp3[tag + 8 + static_cast<size_t>(i)] = static_cast<uint8_t>(frames >> (24 - 8 * i));
    }
    // The LAME extension after the tag ends with a CRC-16 (the reflected 0x8005
    // polynomial) of every byte of the frame before it.
    const uint32_t flags = mp3[tag + 7];
    // The optional fields follow the flags in this order: frame count (4 bytes), byte count (4),
    // seek table (100) and quality (4). The LAME extension starts after whichever of them are
    // present.
    const size_t lame = tag + 8 + (flags & 1 ? 4 : 0) + (flags & 2 ? 4 : 0) +
                        (flags & 4 ? 100 : 0) + (flags & 8 ? 4 : 0);
    // The checksum sits at bytes 34 and 35 of the extension, so 36 bytes must fit inside the
    // frame.
    if (lame + 36 > frameSize || std::memcmp(&mp3[lame], "LAME", 4) != 0) {
        return; // no extension, no checksum
    }
    uint16_t crc = 0;
    // Computed after the new frame count is written, so the checksum covers the patched bytes.
    for (size_t i = 0; i < lame + 34; ++i) {
        crc ^= mp3[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = crc & 1 ? static_cast<uint16_t>((crc >> 1) ^ 0xa001) : crc >> 1;
        }
    }
    // Stored high byte first.
    mp3[lame + 34] = static_cast<uint8_t>(crc >> 8);
    mp3[lame + 35] = static_cast<uint8_t>(crc);
}

// std::ios::trunc overwrites any earlier file with the same name. A failed open or write leaves
// the stream in a failed state and throws.
std::string writeTempFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = tempDir() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
    return path;
}

// Returns an empty Pcm, with rate and channels 0, when the handle cannot be made or the file
// cannot be opened. Callers see such a failure only as zero frames.
Pcm decodeReference(const std::string& path) {
    Pcm pcm;
    mpg123_init(); // needed by older libmpg123 releases, harmless with newer ones
    mpg123_handle* mh = mpg123_new(nullptr, nullptr);
    if (!mh) {
        return pcm;
    }
    // Gapless mode makes libmpg123 drop the encoder delay and padding an Info tag announces. The
    // library under test is compared against this trimmed output.
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0.0);
    // Clears every output format, then allows only signed 16-bit mono or stereo at the listed
    // rates, so the decoded bytes match the int16_t samples field.
    mpg123_format_none(mh);
    for (long rate : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L}) {
        mpg123_format(mh, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    }
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_open(mh, path.c_str()) == MPG123_OK &&
        mpg123_getformat(mh, &rate, &channels, &encoding) == MPG123_OK) {
        pcm.rate = static_cast<int>(rate);
        pcm.channels = channels;
        std::vector<unsigned char> chunk(16384);
        for (;;) {
            size_t done = 0;
            // The samples are appended before the status is checked, because the last read can
            // return data along with a status other than MPG123_OK.
            const int status = mpg123_read(mh, chunk.data(), chunk.size(), &done);
            const auto* samples = reinterpret_cast<const int16_t*>(chunk.data());
            // done counts bytes, at two bytes per sample.
            pcm.samples.insert(pcm.samples.end(), samples, samples + done / 2);
            if (status != MPG123_OK) {
                break;
            }
        }
        mpg123_close(mh);
    }
    mpg123_delete(mh);
    return pcm;
}

// fixturePath runs before this mutex is taken, so encoding a file never happens under the decode
// lock. The decode itself runs under the lock, once per fixture name.
const Pcm& reference(const Fixture& fixture) {
    static std::mutex mutex;
    static std::map<std::string, Pcm> decoded;
    const std::string& path = fixturePath(fixture);
    std::lock_guard lock(mutex);
    auto it = decoded.find(fixture.name);
    if (it == decoded.end()) {
        it = decoded.emplace(fixture.name, decodeReference(path)).first;
    }
    return it->second;
}

// Saves the old value before changing it, so the destructor can restore it exactly, including
// unsetting a variable that was absent before.
ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) {
        old_ = old;
    }
    if (value) {
        setenv(name, value->c_str(), 1);
    } else {
        unsetenv(name);
    }
}

ScopedEnv::~ScopedEnv() {
    if (old_) {
        setenv(name_.c_str(), old_->c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

} // namespace audio_test
