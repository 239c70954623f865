// Reads a video file back with FFmpeg's libraries, as a player would: its
// streams, every picture (as RGB, through the colour conversion the file is
// tagged with) and every sound sample.
#pragma once

#include "frame_image.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <string>
#include <vector>

namespace video_reader {

// Result of read: when the file cannot be opened or yields no stream information, opened stays
// false, error names the path and every other field keeps its default. The codec, colour and size
// fields come from the last video stream and the last audio stream, among the first eight, that
// have a decoder.
struct Video {
    bool opened = false;
    std::string error;
    int streams = 0;
    AVCodecID videoCodec = AV_CODEC_ID_NONE, audioCodec = AV_CODEC_ID_NONE;
    AVColorSpace colorspace = AVCOL_SPC_UNSPECIFIED;
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
    int width = 0, height = 0;
    double fps = 0;
    std::vector<golden::Frame> pictures; // decoded, in order
    // Filled for every decoded picture even when pictures are not kept, so its size is the picture
    // count that videoSeconds uses.
    std::vector<double> lightness;       // mean luma of each picture, 0-255 in Y
    double videoSeconds = 0;             // pictures / fps
    int sampleRate = 0;
    // Sample formats other than 32-bit float or signed 16-bit give a 0 for each sample, so the
    // count stays right even when the values are not.
    std::vector<float> sound; // the first channel, decoded
    double audioSeconds = 0;  // samples / rate
};

namespace detail {

// Gets the mean luma of plane 0 over width x height bytes. Only when keep is set does it then
// convert the picture, at the same size, into packed RGB24, with a conversion context made and
// freed for this one picture.
inline void convertPicture(const AVFrame* frame, Video& video, bool keep) {
    // Mean of the luma plane: what a viewer sees as brightness.
    double sum = 0;
    for (int y = 0; y < frame->height; ++y) {
        // Rows start linesize bytes apart, which may exceed the width because of padding, so only
        // the first width bytes of each row are summed. The ptrdiff_t cast keeps y x linesize out
        // of int arithmetic.
        const uint8_t* row = frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0];
        for (int x = 0; x < frame->width; ++x) {
            sum += row[x];
        }
    }
    video.lightness.push_back(sum / (static_cast<double>(frame->width) * frame->height));
    if (!keep) {
        return;
    }
    SwsContext* scale = sws_getContext(
        frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
        frame->height, AV_PIX_FMT_RGB24, SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT,
        nullptr, nullptr, nullptr);
    // Only a BT.709 tag picks BT.709 coefficients; any other tag, unspecified included, gets
    // libswscale's default BT.601 ones.
    const int space = frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
    // The source range is full when the frame is tagged JPEG range and limited otherwise. The RGB
    // side is always full range, with brightness 0 and with contrast and saturation at 1 << 16,
    // which is 1.0 in libswscale's 16.16 fixed point.
    sws_setColorspaceDetails(scale, sws_getCoefficients(space),
                             frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0,
                             sws_getCoefficients(space), 1, 0, 1 << 16, 1 << 16);
    golden::Frame picture;
    picture.width = frame->width;
    picture.height = frame->height;
    // Rows are packed with no padding: at 320 x 180 the stride is 960 bytes and the buffer 172800
    // bytes.
    picture.rgb.resize(static_cast<std::size_t>(frame->width) * frame->height * 3);
    uint8_t* out[1] = {picture.rgb.data()};
    const int stride[1] = {frame->width * 3};
    sws_scale(scale, frame->data, frame->linesize, 0, frame->height, out, stride);
    sws_freeContext(scale);
    video.pictures.push_back(std::move(picture));
}

// Drains every frame the decoder has ready, stopping at the first non-zero result (more input
// needed, end of stream or an error). Only the first channel of sound is kept. In planar formats
// data[0] holds that channel alone, so sample i is at i. In packed formats the channels
// interleave, so for stereo the first channel's sample i sits at 2i. 16-bit values are divided by
// 32768 to lie in -1 to just under 1.
inline void take(AVCodecContext* codec, AVFrame* frame, Video& video, bool isVideo,
                 bool keepPictures) {
    while (avcodec_receive_frame(codec, frame) == 0) {
        if (isVideo) {
            convertPicture(frame, video, keepPictures);
        } else {
            const auto format = static_cast<AVSampleFormat>(frame->format);
            for (int i = 0; i < frame->nb_samples; ++i) {
                float value = 0;
                if (format == AV_SAMPLE_FMT_FLTP || format == AV_SAMPLE_FMT_FLT) {
                    const auto* data = reinterpret_cast<const float*>(frame->data[0]);
                    value =
                        data[format == AV_SAMPLE_FMT_FLT ? i * frame->ch_layout.nb_channels : i];
                } else if (format == AV_SAMPLE_FMT_S16P || format == AV_SAMPLE_FMT_S16) {
                    const auto* data = reinterpret_cast<const int16_t*>(frame->data[0]);
                    value =
                        data[format == AV_SAMPLE_FMT_S16 ? i * frame->ch_layout.nb_channels : i] /
                        32768.0f;
                }
                video.sound.push_back(value);
            }
        }
        // Unreffing lets the same frame be reused by the next receive.
        av_frame_unref(frame);
    }
}

} // namespace detail

// Decodes the whole file; `keepPictures` false keeps only each picture's
// lightness.
inline Video read(const std::string& path, bool keepPictures = true) {
    Video video;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        video.error = "cannot open " + path;
        return video;
    }
    if (avformat_find_stream_info(format, nullptr) < 0) {
        video.error = "no stream information in " + path;
        avformat_close_input(&format);
        return video;
    }
    video.opened = true;
    video.streams = static_cast<int>(format->nb_streams);
    // Decoders exist only for the first eight streams. A stream past them, or one without a
    // decoder, keeps a null slot, and its packets are skipped below.
    AVCodecContext* codecs[8] = {};
    for (unsigned i = 0; i < format->nb_streams && i < 8; ++i) {
        const AVCodecParameters* parameters = format->streams[i]->codecpar;
        const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
        if (!decoder) {
            continue;
        }
        codecs[i] = avcodec_alloc_context3(decoder);
        avcodec_parameters_to_context(codecs[i], parameters);
        avcodec_open2(codecs[i], decoder, nullptr);
        if (parameters->codec_type == AVMEDIA_TYPE_VIDEO) {
            video.videoCodec = parameters->codec_id;
            video.colorspace = parameters->color_space;
            video.primaries = parameters->color_primaries;
            video.transfer = parameters->color_trc;
            video.range = parameters->color_range;
            video.width = parameters->width;
            video.height = parameters->height;
            // avg_frame_rate as a double, e.g. 25/1 gives 25.0; with several video streams the
            // last one's values win.
            video.fps = av_q2d(format->streams[i]->avg_frame_rate);
        } else if (parameters->codec_type == AVMEDIA_TYPE_AUDIO) {
            video.audioCodec = parameters->codec_id;
            video.sampleRate = parameters->sample_rate;
        }
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    while (av_read_frame(format, packet) >= 0) {
        const auto index = static_cast<unsigned>(packet->stream_index);
        // A packet the decoder will not take is dropped and reading goes on.
        if (index < 8 && codecs[index] && avcodec_send_packet(codecs[index], packet) >= 0) {
            detail::take(codecs[index], frame, video,
                         codecs[index]->codec_type == AVMEDIA_TYPE_VIDEO, keepPictures);
        }
        av_packet_unref(packet);
    }
    // Sending a null packet puts each decoder into draining, so take collects the frames still
    // held back inside it; without this the last pictures and samples of the file would be
    // missing.
    for (unsigned i = 0; i < format->nb_streams && i < 8; ++i) {
        if (codecs[i]) {
            avcodec_send_packet(codecs[i], nullptr);
            detail::take(codecs[i], frame, video, codecs[i]->codec_type == AVMEDIA_TYPE_VIDEO,
                         keepPictures);
            avcodec_free_context(&codecs[i]);
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avformat_close_input(&format);
    // Durations come from counts: 50 pictures at 25 fps give 2.0 s, and 88200 samples at 44100 Hz
    // give 2.0 s. lightness is counted rather than pictures, so the value holds when pictures are
    // not kept.
    video.videoSeconds =
        video.fps > 0 ? static_cast<double>(video.lightness.size()) / video.fps : 0;
    video.audioSeconds =
        video.sampleRate > 0 ? static_cast<double>(video.sound.size()) / video.sampleRate : 0;
    return video;
}

} // namespace video_reader
