#include "audio_fixtures.h"

#include "mp3.h"

#include <gtest/gtest.h>
#include <mpg123.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <numbers>
#include <stdexcept>

namespace audio_test {
namespace {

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
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

} // namespace

const std::string& tempDir() {
    static TempDir dir;
    return dir.path;
}

std::vector<int16_t> fixtureInput(const Fixture& fixture) {
    const size_t frames = static_cast<size_t>(std::lround(fixture.seconds * fixture.rate));
    std::vector<int16_t> pcm(frames * static_cast<size_t>(fixture.channels));
    const double freqs[2] = {330.0, 555.0};
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / fixture.rate;
        for (int c = 0; c < fixture.channels; ++c) {
            // A slow swell makes every part of the file different from the others.
            const double level = 6000.0 + 4000.0 * std::sin(2.0 * std::numbers::pi * 0.7 * t);
            pcm[i * static_cast<size_t>(fixture.channels) + static_cast<size_t>(c)] =
                static_cast<int16_t>(
                    std::lround(level * std::sin(2.0 * std::numbers::pi * freqs[c] * t)));
        }
    }
    return pcm;
}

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
    return it->second;
}

Pcm decodeReference(const std::string& path) {
    Pcm pcm;
    mpg123_init(); // needed by older libmpg123 releases, harmless with newer ones
    mpg123_handle* mh = mpg123_new(nullptr, nullptr);
    if (!mh) {
        return pcm;
    }
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0.0);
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
            const int status = mpg123_read(mh, chunk.data(), chunk.size(), &done);
            const auto* samples = reinterpret_cast<const int16_t*>(chunk.data());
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
