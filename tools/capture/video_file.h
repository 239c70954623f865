// A video file of the show with its soundtrack, written with FFmpeg's
// libraries on a thread of its own: the container and codecs follow the
// file's extension (.mp4: H.264 and AAC; .webm: VP9 and Opus), the picture is
// converted to BT.709 limited-range YUV 4:2:0 and tagged so, and the sound is
// cut at the same instants as the picture.
//
// The file is written under a temporary name in the output's folder and
// renamed only when complete, so a failure never leaves a partial file under
// the output's name.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace video {

// Every failure, with one line for the user.
struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Kind {
    const char* extension;
    const char* videoEncoder;
    const char* audioEncoder;
    int defaultQuality; // the CRF when none is given
    int bestQuality, worstQuality;
};

// The kind of file for `path`'s extension; throws Error for another one.
const Kind& kindOf(const std::string& path);

// Throws Error unless a picture of this size can be encoded.
void checkSize(int width, int height);

struct Settings {
    std::string path; // the output's final name
    int width = 0, height = 0;
    int fps = 60;
    int quality = -1; // CRF; -1 for the kind's default
    // The soundtrack of the excerpt, 16-bit interleaved.
    int sampleRate = 44100, channels = 2;
    std::vector<std::int16_t> samples;
};

class File {
  public:
    // Opens the temporary file and the encoders; throws Error.
    explicit File(Settings settings);
    // Without finish(), the temporary file is removed.
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Queues one picture, top row first, 0xAARRGGBB; waits while the
    // encoder is a few pictures behind. Throws Error once encoding failed.
    void add(std::vector<std::uint32_t>&& pixels);
    // A buffer for the next picture, reused from an encoded one when there is.
    std::vector<std::uint32_t> spare();
    // Ends both streams at the pictures added so far (the sound at the same
    // instant, or at the end of the given samples when every picture of the
    // excerpt came), writes the file and gives it its name. Throws Error.
    void finish(bool complete);

    // The temporary name it is written under.
    const std::string& partialPath() const { return partial_; }
    int width() const { return settings_.width; }
    int height() const { return settings_.height; }

  private:
    struct Codecs;
    void run();
    void encodePicture(const std::vector<std::uint32_t>& pixels);
    void encodeSoundUpTo(std::int64_t sample, bool last);
    void fail(const std::string& message);
    void stopThread();

    Settings settings_;
    std::string partial_;
    std::unique_ptr<Codecs> codecs_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<std::uint32_t>> queue_, spares_;
    bool closing_ = false;
    std::string error_;
    std::int64_t pictures_ = 0;   // encoded so far
    std::int64_t samplesFed_ = 0; // input samples handed to the resampler
    std::int64_t samplesOut_ = 0; // encoder samples sent
    bool finished_ = false;
    std::thread thread_;
};

} // namespace video
