/*
 * Writes the show's pictures and soundtrack into one video file through FFmpeg's libraries. The
 * constructor picks the container and encoders from the extension, opens them and the temporary
 * output, and only then starts a thread running run(). add() queues BGRA pictures for that thread.
 * For each one, the thread converts it to YUV, encodes it, feeds the soundtrack up to the
 * picture's instant, and returns the buffer through spare(). queue_, spares_, closing_ and error_
 * are shared under mutex_ and changed_, while the counters are used only by the encoding thread
 * until finish() joins it and then flushes, writes the trailer and renames the file.
 */
#include "video_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace video {

namespace {

namespace fs = std::filesystem;

// The formats kindOf() recognises: extension, video and audio encoder names, default CRF, then the
// best and worst CRF on that encoder's scale.
const Kind kinds[] = {
    // x264's scale: 0 lossless, 51 worst; 20 is hard to tell from the show.
    {".mp4", "libx264", "aac", 20, 0, 51},
    // libvpx's scale: 0 best, 63 worst.
    {".webm", "libvpx-vp9", "libopus", 32, 0, 63},
};

// Turns a negative FFmpeg return code into text for an Error message.
std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The extension keeps its dot and is lowered, so "Show.MP4" gives ".mp4" to match the table; a
// name without an extension gives an empty string, which matches no kind.
std::string lowerExtension(const std::string& path) {
    std::string extension = fs::path(path).extension().string();
    for (char& c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension;
}

} // namespace

// A linear search of the two kinds; the reference returned points into the static table, so it
// stays valid for the program's life.
const Kind& kindOf(const std::string& path) {
    const std::string extension = lowerExtension(path);
    for (const Kind& kind : kinds) {
        if (extension == kind.extension) {
            return kind;
        }
    }
    throw Error("cannot tell the kind of video from '" + path +
                "': name it .mp4 (H.264 and AAC) or .webm (VP9 and Opus)");
}

void checkSize(int width, int height) {
    // 4:2:0 keeps one colour sample for every 2 x 2 pixels.
    if (width % 2 != 0 || height % 2 != 0) {
        // Each odd side is rounded up to the next even one: 1279x719 suggests 1280x720.
        const int w = width + width % 2, h = height + height % 2;
        throw Error("a video needs an even width and height, not " + std::to_string(width) + "x" +
                    std::to_string(height) + " (try " + std::to_string(w) + "x" +
                    std::to_string(h) + ")");
    }
}

// Owns every FFmpeg object of one file. The destructor also runs on a partly built set when the
// constructor fails, so each member starts null and is released only as far as it exists.
struct File::Codecs {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    SwsContext* scale = nullptr;
    SwrContext* resample = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVFrame* picture = nullptr;
    AVPacket* packet = nullptr;
    // Used when the audio encoder reports no fixed frame size.
    int frameSize = 1024;
    uint8_t** converted = nullptr; // resampler output, `convertedCapacity` samples
    int convertedCapacity = 0;

    ~Codecs() {
        if (converted) {
            // The sample buffer sits behind the first channel pointer and is freed before the
            // pointer array that holds it.
            av_freep(&converted[0]);
            av_freep(&converted);
        }
        av_packet_free(&packet);
        av_frame_free(&picture);
        if (fifo) {
            av_audio_fifo_free(fifo);
        }
        swr_free(&resample);
        sws_freeContext(scale);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (format) {
            if (format->pb) {
                avio_closep(&format->pb);
            }
            avformat_free_context(format);
        }
    }

    // Sends what the encoder has ready to the file.
    void writePackets(AVCodecContext* codec, AVStream* stream) {
        // Drains every packet the encoder has ready: EAGAIN means it wants more input and EOF
        // comes after a flush. Timestamps are rescaled because writing the header may change the
        // stream's time base away from the encoder's.
        for (;;) {
            const int result = avcodec_receive_packet(codec, packet);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
                return;
            }
            if (result < 0) {
                throw Error("encoding failed: " + errorText(result));
            }
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            const int written = av_interleaved_write_frame(format, packet);
            if (written < 0) {
                throw Error("cannot write the video: " + errorText(written));
            }
        }
    }

    // A null frame puts the encoder into draining, after which writePackets() collects its last
    // packets.
    void send(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
        const int result = avcodec_send_frame(codec, frame);
        if (result < 0) {
            throw Error("encoding failed: " + errorText(result));
        }
        writePackets(codec, stream);
    }
};

// The temporary name is hidden beside the output and carries the process id: "out/show.mp4" in
// process 4242 becomes "out/.show.mp4.4242.part", so the final rename stays within one folder.
File::File(Settings settings) : settings_(std::move(settings)), codecs_(new Codecs) {
    const Kind& kind = kindOf(settings_.path);
    checkSize(settings_.width, settings_.height);
    const fs::path target(settings_.path);
    partial_ = (target.parent_path() /
                ("." + target.filename().string() + "." + std::to_string(::getpid()) + ".part"))
                   .string();
    Codecs& c = *codecs_;
    // The encoders' own chatter is not for the user; failures are reported here.
    av_log_set_level(AV_LOG_ERROR);
    try {
        // The container is guessed from the final name, since the ".part" name tells FFmpeg
        // nothing.
        const AVOutputFormat* container = av_guess_format(nullptr, settings_.path.c_str(), nullptr);
        if (!container ||
            avformat_alloc_output_context2(&c.format, container, nullptr, partial_.c_str()) < 0) {
            throw Error("FFmpeg cannot write " + std::string(kind.extension) + " files");
        }
        // Containers that want codec headers up front need the encoders told before they open.
        const bool globalHeader = (c.format->oformat->flags & AVFMT_GLOBALHEADER) != 0;

        // The picture.
        const AVCodec* videoCodec = avcodec_find_encoder_by_name(kind.videoEncoder);
        if (!videoCodec) {
            throw Error(std::string("FFmpeg has no ") + kind.videoEncoder + " encoder here");
        }
        c.video = avcodec_alloc_context3(videoCodec);
        c.video->width = settings_.width;
        c.video->height = settings_.height;
        c.video->pix_fmt = AV_PIX_FMT_YUV420P;
        // With a time base of 1/fps, a picture's pts is simply its index, which encodePicture()
        // sets from pictures_.
        c.video->time_base = AVRational{1, settings_.fps};
        c.video->framerate = AVRational{settings_.fps, 1};
        c.video->sample_aspect_ratio = AVRational{1, 1};
        c.video->gop_size = 2 * settings_.fps; // a key frame every 2 s, for seeking
        c.video->color_range = AVCOL_RANGE_MPEG;
        c.video->color_primaries = AVCOL_PRI_BT709;
        c.video->color_trc = AVCOL_TRC_BT709;
        c.video->colorspace = AVCOL_SPC_BT709;
        c.video->bit_rate = 0; // constant quality
        if (globalHeader) {
            c.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        // A negative quality means none was given, so the kind's default CRF is used.
        const int quality = settings_.quality >= 0 ? settings_.quality : kind.defaultQuality;
        AVDictionary* options = nullptr;
        av_dict_set_int(&options, "crf", quality, 0);
        if (std::strcmp(kind.videoEncoder, "libx264") == 0) {
            av_dict_set(&options, "preset", "veryfast", 0);
        } else {
            // Fast enough to keep up with the renderer; quality from the CRF.
            av_dict_set(&options, "deadline", "realtime", 0);
            av_dict_set(&options, "cpu-used", "8", 0);
            av_dict_set(&options, "row-mt", "1", 0);
        }
        // The encoder takes the options it recognises, and the dictionary is freed whether or not
        // opening succeeded.
        int result = avcodec_open2(c.video, videoCodec, &options);
        av_dict_free(&options);
        if (result < 0) {
            throw Error(std::string("cannot start the ") + kind.videoEncoder +
                        " encoder: " + errorText(result));
        }
        // The stream copies the opened encoder's parameters, including any global header it
        // produced.
        c.videoStream = avformat_new_stream(c.format, nullptr);
        avcodec_parameters_from_context(c.videoStream->codecpar, c.video);
        c.videoStream->time_base = c.video->time_base;
        c.videoStream->avg_frame_rate = c.video->framerate;

        // The sound.
        const AVCodec* audioCodec = avcodec_find_encoder_by_name(kind.audioEncoder);
        if (!audioCodec) {
            throw Error(std::string("FFmpeg has no ") + kind.audioEncoder + " encoder here");
        }
        c.audio = avcodec_alloc_context3(audioCodec);
        // The encoder's first listed sample format is used, and the resampler converts into it.
        c.audio->sample_fmt =
            audioCodec->sample_fmts ? audioCodec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
        // When the encoder lists its rates, the soundtrack's rate is kept only if it appears in
        // the list; otherwise 48000 stays and the resampler converts, so 44100 Hz sound becomes
        // 48000 for an encoder that does not list 44100.
        int rate = 48000; // Opus takes no other full-band rate
        if (audioCodec->supported_samplerates) {
            for (const int* r = audioCodec->supported_samplerates; *r; ++r) {
                if (*r == settings_.sampleRate) {
                    rate = *r;
                }
            }
        } else {
            rate = settings_.sampleRate;
        }
        c.audio->sample_rate = rate;
        av_channel_layout_default(&c.audio->ch_layout, settings_.channels);
        c.audio->bit_rate = settings_.channels == 2 ? 192000 : 96000;
        c.audio->time_base = AVRational{1, rate};
        if (globalHeader) {
            c.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        result = avcodec_open2(c.audio, audioCodec, nullptr);
        if (result < 0) {
            throw Error(std::string("cannot start the ") + kind.audioEncoder +
                        " encoder: " + errorText(result));
        }
        // Encoders that take any frame length report 0 and keep the default of 1024.
        if (c.audio->frame_size > 0) {
            c.frameSize = c.audio->frame_size;
        }
        c.audioStream = avformat_new_stream(c.format, nullptr);
        avcodec_parameters_from_context(c.audioStream->codecpar, c.audio);
        c.audioStream->time_base = c.audio->time_base;

        // The resampler reads the soundtrack as interleaved 16-bit samples at its own rate and
        // layout and writes the encoder's format, rate and layout.
        AVChannelLayout input;
        av_channel_layout_default(&input, settings_.channels);
        if (swr_alloc_set_opts2(&c.resample, &c.audio->ch_layout, c.audio->sample_fmt, rate, &input,
                                AV_SAMPLE_FMT_S16, settings_.sampleRate, 0, nullptr) < 0 ||
            swr_init(c.resample) < 0) {
            throw Error("cannot convert the soundtrack for the encoder");
        }
        c.fifo = av_audio_fifo_alloc(c.audio->sample_fmt, settings_.channels, 4 * c.frameSize);
        // The resampler's output buffer, in samples per channel, that store() converts into before
        // each write to the FIFO.
        c.convertedCapacity = 8192;
        av_samples_alloc_array_and_samples(&c.converted, nullptr, settings_.channels,
                                           c.convertedCapacity, c.audio->sample_fmt, 0);

        // RGB to BT.709 limited range, as tagged above.
        c.scale = sws_getContext(settings_.width, settings_.height, AV_PIX_FMT_BGRA,
                                 settings_.width, settings_.height, AV_PIX_FMT_YUV420P,
                                 SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
        if (!c.scale) {
            throw Error("cannot convert the pictures for the encoder");
        }
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        // The source is full-range RGB (range 1) and the target is limited range (0), both with
        // BT.709 coefficients; 1 << 16 is 1.0 in the 16.16 fixed point these contrast and
        // saturation arguments use.
        sws_setColorspaceDetails(c.scale, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
        // One picture frame is allocated here and reused for every picture.
        c.picture = av_frame_alloc();
        c.picture->format = AV_PIX_FMT_YUV420P;
        c.picture->width = settings_.width;
        c.picture->height = settings_.height;
        c.picture->color_range = AVCOL_RANGE_MPEG;
        c.picture->colorspace = AVCOL_SPC_BT709;
        c.picture->color_primaries = AVCOL_PRI_BT709;
        c.picture->color_trc = AVCOL_TRC_BT709;
        if (av_frame_get_buffer(c.picture, 0) < 0) {
            throw Error("out of memory for the pictures");
        }
        c.packet = av_packet_alloc();

        // The temporary file is opened only after both encoders are ready, so an encoder failure
        // leaves nothing on disk.
        result = avio_open(&c.format->pb, partial_.c_str(), AVIO_FLAG_WRITE);
        if (result < 0) {
            throw Error("cannot write " + settings_.path + ": " + errorText(result));
        }
        AVDictionary* muxing = nullptr;
        if (std::strcmp(kind.extension, ".mp4") == 0) {
            // The index at the front: browsers start playing before the end arrives.
            av_dict_set(&muxing, "movflags", "+faststart", 0);
        }
        // The header is written with muxer options, which the call consumes as far as it
        // recognises them.
        result = avformat_write_header(c.format, &muxing);
        av_dict_free(&muxing);
        if (result < 0) {
            throw Error("cannot write " + settings_.path + ": " + errorText(result));
        }
    } catch (...) {
        // Dropping the codecs closes the temporary file if it was opened, and the file is then
        // removed before the error propagates.
        codecs_.reset();
        std::error_code ignored;
        fs::remove(partial_, ignored);
        throw;
    }
    // The thread starts last, so run() never sees a half-built Codecs.
    thread_ = std::thread(&File::run, this);
}

// Any pictures already queued are still encoded before the join. Without a successful finish(),
// the FFmpeg objects are released before the temporary file is removed.
File::~File() {
    stopThread();
    if (!finished_) {
        codecs_.reset();
        std::error_code ignored;
        fs::remove(partial_, ignored);
    }
}

// closing_ is set under the lock so that run()'s wait cannot miss it. Because of the joinable()
// check, a second call from the destructor after finish() does nothing.
void File::stopThread() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

// With three pictures queued this blocks until run() takes one. An error recorded by the thread
// ends the wait and is rethrown here.
void File::add(std::vector<std::uint32_t>&& pixels) {
    std::unique_lock lock(mutex_);
    // A few pictures in hand keep both threads busy without piling up memory.
    changed_.wait(lock, [this] { return queue_.size() < 3 || !error_.empty(); });
    if (!error_.empty()) {
        throw Error(error_);
    }
    queue_.push_back(std::move(pixels));
    changed_.notify_all();
}

// Returns an empty vector until an encoded picture's buffer has come back.
std::vector<std::uint32_t> File::spare() {
    std::lock_guard lock(mutex_);
    if (spares_.empty()) {
        return {};
    }
    std::vector<std::uint32_t> buffer = std::move(spares_.front());
    spares_.pop_front();
    return buffer;
}

// Takes one picture under the lock and notifies, so a waiting add() can continue, then encodes
// outside the lock. On failure it records the message and clears the queue, which releases add()
// and lets finish() report the error.
void File::run() {
    for (;;) {
        std::vector<std::uint32_t> pixels;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !queue_.empty() || closing_; });
            // The queue is empty here only when closing_ is set, so every queued picture is
            // encoded before the thread returns.
            if (queue_.empty()) {
                return;
            }
            pixels = std::move(queue_.front());
            queue_.pop_front();
        }
        changed_.notify_all();
        try {
            encodePicture(pixels);
        } catch (const Error& error) {
            std::lock_guard lock(mutex_);
            error_ = error.what();
            queue_.clear();
            changed_.notify_all();
            return;
        }
        {
            std::lock_guard lock(mutex_);
            // A buffer that was encoded becomes available again through spare().
            spares_.push_back(std::move(pixels));
        }
    }
}

namespace {

// The first input sample after `pictures` pictures: the sound is cut where
// the picture is.
std::int64_t samplesFor(std::int64_t pictures, int rate, int fps) {
    // Rounded to the nearest sample: 1 picture at 144 fps and 44100 Hz gives (44100 + 72) / 144 =
    // 306, where the exact value is 306.25.
    return (pictures * rate + fps / 2) / fps;
}

} // namespace

// Checks the size, converts the packed pixels into the reused YUV frame, sends it, then feeds the
// sound up to the new picture count.
void File::encodePicture(const std::vector<std::uint32_t>& pixels) {
    Codecs& c = *codecs_;
    if (pixels.size() !=
        static_cast<std::size_t>(settings_.width) * static_cast<std::size_t>(settings_.height)) {
        throw Error("a picture of the wrong size reached the encoder");
    }
    // The encoder may still hold a reference to the previous picture's planes; in that case this
    // gives the frame planes of its own before they are overwritten.
    if (av_frame_make_writable(c.picture) < 0) {
        throw Error("out of memory for the pictures");
    }
    // On a little-endian machine, 0xAARRGGBB is laid out in memory as B, G, R, A, which is what
    // the BGRA source format expects; each row takes width * 4 bytes.
    const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(pixels.data())};
    const int stride[1] = {settings_.width * 4};
    sws_scale(c.scale, source, stride, 0, settings_.height, c.picture->data, c.picture->linesize);
    c.picture->pts = pictures_;
    c.send(c.video, c.videoStream, c.picture);
    ++pictures_;
    encodeSoundUpTo(samplesFor(pictures_, settings_.sampleRate, settings_.fps), false);
}

// `sample` counts per-channel input samples and is clamped to the soundtrack's length, so picture
// times past its end add no sound.
void File::encodeSoundUpTo(std::int64_t sample, bool last) {
    Codecs& c = *codecs_;
    const int channels = settings_.channels;
    const auto total = static_cast<std::int64_t>(settings_.samples.size()) / channels;
    sample = std::min(sample, total);

    // Sends whole encoder frames from the FIFO. With partialToo, a short remainder is sent as a
    // shorter frame if the encoder accepts a small last frame, and otherwise padded with silence.
    // Timestamps count encoder samples in samplesOut_, in the encoder's 1/rate time base.
    auto sendFrames = [&](bool partialToo) {
        for (;;) {
            const int ready = av_audio_fifo_size(c.fifo);
            if (ready == 0 || (ready < c.frameSize && !partialToo)) {
                return;
            }
            AVFrame* frame = av_frame_alloc();
            frame->format = c.audio->sample_fmt;
            av_channel_layout_copy(&frame->ch_layout, &c.audio->ch_layout);
            frame->sample_rate = c.audio->sample_rate;
            frame->nb_samples = c.frameSize;
            if (av_frame_get_buffer(frame, 0) < 0) {
                av_frame_free(&frame);
                throw Error("out of memory for the sound");
            }
            const int taken = std::min(ready, c.frameSize);
            av_audio_fifo_read(c.fifo, reinterpret_cast<void**>(frame->data), taken);
            if (taken < c.frameSize) {
                if (c.audio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) {
                    frame->nb_samples = taken;
                } else {
                    av_samples_set_silence(frame->data, taken, c.frameSize - taken, channels,
                                           c.audio->sample_fmt);
                }
            }
            frame->pts = samplesOut_;
            samplesOut_ += frame->nb_samples;
            try {
                c.send(c.audio, c.audioStream, frame);
            } catch (...) {
                av_frame_free(&frame);
                throw;
            }
            av_frame_free(&frame);
        }
    };
    // Converts `count` input samples into the FIFO and returns how many came out. A null input
    // with count 0 flushes the samples the resampler still holds.
    auto store = [&](const uint8_t** input, int count) {
        const int converted =
            swr_convert(c.resample, c.converted, c.convertedCapacity, input, count);
        if (converted < 0) {
            throw Error("cannot convert the soundtrack: " + errorText(converted));
        }
        av_audio_fifo_write(c.fifo, reinterpret_cast<void**>(c.converted), converted);
        return converted;
    };

    // Feeds at most 2048 samples per pass. The input is interleaved, so with 2 channels and
    // samplesFed_ at 1000 the read starts at element 2000.
    while (samplesFed_ < sample) {
        // Little enough that the resampled count fits the buffer at any rate.
        const int count = static_cast<int>(std::min<std::int64_t>(sample - samplesFed_, 2048));
        const uint8_t* input[1] = {
            reinterpret_cast<const uint8_t*>(settings_.samples.data() + samplesFed_ * channels)};
        store(input, count);
        samplesFed_ += count;
        sendFrames(false);
    }
    // At the end, the resampler is drained, the short final frame is sent, and a null frame
    // flushes the encoder.
    if (last) {
        while (store(nullptr, 0) > 0) {
        }
        sendFrames(true);
        c.send(c.audio, c.audioStream, nullptr);
    }
}

// Stops the encoding thread first, so every queued picture is written before the streams are
// closed. A failure the thread recorded is rethrown before anything is flushed.
void File::finish(bool complete) {
    stopThread();
    {
        std::lock_guard lock(mutex_);
        if (!error_.empty()) {
            throw Error(error_);
        }
    }
    Codecs& c = *codecs_;
    const std::int64_t total =
        static_cast<std::int64_t>(settings_.samples.size()) / settings_.channels;
    // A complete excerpt keeps the whole soundtrack; a stopped one cuts the sound at the last
    // picture's instant.
    encodeSoundUpTo(complete ? total : samplesFor(pictures_, settings_.sampleRate, settings_.fps),
                    true);
    c.send(c.video, c.videoStream, nullptr);
    int result = av_write_trailer(c.format);
    if (result < 0) {
        throw Error("cannot finish " + settings_.path + ": " + errorText(result));
    }
    // avio_closep() nulls the pointer, so the Codecs destructor does not close the file a second
    // time.
    result = avio_closep(&c.format->pb);
    if (result < 0) {
        throw Error("cannot finish " + settings_.path + ": " + errorText(result));
    }
    std::error_code failed;
    // If the rename fails, finished_ stays false and the destructor removes the temporary file.
    fs::rename(partial_, settings_.path, failed);
    if (failed) {
        throw Error("cannot name the video " + settings_.path + ": " + failed.message());
    }
    finished_ = true;
}

} // namespace video
