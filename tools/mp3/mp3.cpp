/*
 * Turns interleaved 16-bit PCM into constant-bit-rate MP3 bytes through libmp3lame and can write
 * them to a file. encodeMp3 checks its arguments, sets the encoder to the input rate with no
 * resampling, feeds it chunks of at most chunkFrames frames, flushes it, and last copies the Info
 * tag over the first frame the encoder reserved. writeMp3 only adds the file step. Each failure
 * returns false and, when an error string is given, puts the reason in it.
 */
#include "mp3.h"

#include <lame/lame.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace mp3 {
namespace {

void setError(std::string* error, const std::string& text) {
    if (error) {
        *error = text;
    }
}

// Lets unique_ptr call lame_close on every return once the encoder exists.
struct LameDeleter {
    void operator()(lame_global_flags* flags) const { lame_close(flags); }
};

// Frames handed to the encoder per call; bounds the output buffer.
constexpr int chunkFrames = 1152 * 32;

} // namespace

bool isSupportedRate(int rate) {
    static constexpr int rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    return std::find(std::begin(rates), std::end(rates), rate) != std::end(rates);
}

bool encodeMp3(const std::vector<int16_t>& interleaved, int rate, int channels, int bitrateKbps,
               std::vector<uint8_t>* out, std::string* error) {
    if (!out) {
        setError(error, "no output buffer");
        return false;
    }
    // Cleared before the checks, so a rejected call leaves out empty.
    out->clear();
    if (channels != 1 && channels != 2) {
        setError(error, "channels must be 1 or 2, got " + std::to_string(channels));
        return false;
    }
    if (!isSupportedRate(rate)) {
        setError(error, "sample rate " + std::to_string(rate) + " Hz cannot be stored in an MP3");
        return false;
    }
    if (bitrateKbps < 8 || bitrateKbps > 320) {
        setError(error, "bit rate must be 8 to 320 kbps, got " + std::to_string(bitrateKbps));
        return false;
    }
    // The vector must hold whole frames: 5 samples with 2 channels are rejected.
    if (interleaved.size() % static_cast<size_t>(channels) != 0) {
        setError(error, "sample count is not a whole number of frames");
        return false;
    }

    std::unique_ptr<lame_global_flags, LameDeleter> lame(lame_init());
    if (!lame) {
        setError(error, "the MP3 encoder could not be created");
        return false;
    }
    lame_global_flags* gf = lame.get();
    lame_set_num_channels(gf, channels);
    lame_set_in_samplerate(gf, rate);
    lame_set_out_samplerate(gf, rate); // never resample: the decoded rate is the input rate
    lame_set_mode(gf, channels == 1 ? MONO : JOINT_STEREO);
    lame_set_VBR(gf, vbr_off);
    lame_set_brate(gf, bitrateKbps);
    lame_set_quality(gf, 3);
    // The Info tag carries the encoder delay and padding for gapless decoding.
    lame_set_bWriteVbrTag(gf, 1);
    lame_set_write_id3tag_automatic(gf, 0);
    // The setters above take effect here, so this must follow all of them and come before the
    // first encode call.
    if (lame_init_params(gf) < 0) {
        setError(error, "the MP3 encoder rejected the settings (" + std::to_string(rate) + " Hz, " +
                            std::to_string(bitrateKbps) + " kbps)");
        return false;
    }

    const size_t frames = interleaved.size() / static_cast<size_t>(channels);
    // Sized for one chunk's worst-case output, 1.25 times the frames plus 7200: 36864 frames give
    // 53280 bytes; the flush and the tag reuse it.
    std::vector<unsigned char> buffer(chunkFrames * 5 / 4 + 7200);
    std::vector<int16_t> mono;
    // kbps times 125 is bytes per second, times frames over rate seconds; one second at 128 kbps
    // reserves 16000 plus 8192 bytes.
    out->reserve(frames * static_cast<size_t>(bitrateKbps) * 125 / static_cast<size_t>(rate) +
                 8192);
    for (size_t done = 0; done < frames;) {
        // At most chunkFrames, so it fits an int: 100000 frames go in as 36864, 36864 and 26272.
        const int count = static_cast<int>(std::min<size_t>(chunkFrames, frames - done));
        const int16_t* data = interleaved.data() + done * static_cast<size_t>(channels);
        int written;
        // The interleaved call takes a non-const pointer, hence the const_cast; mono passes one
        // pointer for both channels.
        if (channels == 2) {
            written =
                lame_encode_buffer_interleaved(gf, const_cast<int16_t*>(data), count, buffer.data(),
                                               static_cast<int>(buffer.size()));
        } else {
            // The right channel is ignored for mono.
            written = lame_encode_buffer(gf, data, data, count, buffer.data(),
                                         static_cast<int>(buffer.size()));
        }
        if (written < 0) {
            setError(error, "the MP3 encoder failed (code " + std::to_string(written) + ")");
            return false;
        }
        out->insert(out->end(), buffer.begin(), buffer.begin() + written);
        done += static_cast<size_t>(count);
    }
    // Emits the frames still held in the encoder; this comes before reading the tag, whose totals
    // need the whole stream.
    const int flushed = lame_encode_flush(gf, buffer.data(), static_cast<int>(buffer.size()));
    if (flushed < 0) {
        setError(error, "the MP3 encoder failed to flush (code " + std::to_string(flushed) + ")");
        return false;
    }
    out->insert(out->end(), buffer.begin(), buffer.begin() + flushed);

    // The encoder reserved the first frame for the tag; now that the totals are
    // known, fill it in.
    const size_t tagSize = lame_get_lametag_frame(gf, buffer.data(), buffer.size());
    if (tagSize == 0 || tagSize > out->size()) {
        setError(error, "the MP3 encoder gave no Info tag");
        return false;
    }
    // Overwrites the start of out, which begins with the reserved frame since the automatic ID3
    // tag is off.
    std::copy(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(tagSize), out->begin());
    return true;
}

bool writeMp3(const std::string& path, const std::vector<int16_t>& interleaved, int rate,
              int channels, int bitrateKbps, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!encodeMp3(interleaved, rate, channels, bitrateKbps, &bytes, error)) {
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        setError(error, "cannot create " + path);
        return false;
    }
    const bool wrote = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose runs even after a short write and is checked too, since buffered bytes may only fail
    // to reach the file on close.
    const bool closed = std::fclose(file) == 0;
    if (!wrote || !closed) {
        setError(error, "cannot write " + path);
        return false;
    }
    return true;
}

} // namespace mp3
