#include "show_session.h"

#include "app/startup.h"
#include "bass.h"
#include "gl_readback.h"
#include "progress.h"
#include "video_file.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

long renderStretch(ShowSession& show, double from, int fps, long total, video::File* file,
                   Progress* progress, const volatile std::sig_atomic_t* stop) {
    std::unique_ptr<d3d9::gl::WindowReadback> readback;
    if (file) {
        readback = std::make_unique<d3d9::gl::WindowReadback>(device);
        if (readback->width() != file->width() || readback->height() != file->height()) {
            throw video::Error("the window is not the size of the video");
        }
    }
    long rendered = 0;
    for (; rendered < total && !(stop && *stop); ++rendered) {
        show.render(from + static_cast<double>(rendered) / fps);
        if (file) {
            // What comes back is the previous frame's picture: the read of
            // this one goes on while the next renders.
            std::vector<std::uint32_t> pixels = file->spare();
            if (readback->queue(pixels)) {
                file->add(std::move(pixels));
            }
        }
        if (progress) {
            progress->update(rendered + 1);
        }
    }
    if (file) {
        for (std::vector<std::uint32_t> pixels = file->spare(); readback->collect(pixels);
             pixels = file->spare()) {
            file->add(std::move(pixels));
        }
    }
    return rendered;
}

// The excerpt's soundtrack, decoded from the same file by the same decoder
// as the show's music, so that its samples line up with the frames' times.
video::Settings soundtrackExcerpt(double from, double to) {
    video::Settings settings;
    HSTREAM sound = BASS_StreamCreateFile(FALSE, soundtrackPath, 0, 0, BASS_STREAM_DECODE);
    DWORD rate = 0, channels = 0;
    if (!sound || !streamFormat(sound, &rate, &channels)) {
        BASS_StreamFree(sound);
        throw std::runtime_error(std::string("cannot read ") + soundtrackPath);
    }
    const auto first = static_cast<QWORD>(std::llround(from * rate));
    const auto last = static_cast<QWORD>(std::llround(to * rate));
    const QWORD frameBytes = 2 * channels;
    settings.sampleRate = static_cast<int>(rate);
    settings.channels = static_cast<int>(channels);
    settings.samples.resize(static_cast<std::size_t>((last - first) * channels));
    std::size_t got = 0;
    if (BASS_ChannelSetPosition(sound, first * frameBytes)) {
        const DWORD bytes = BASS_ChannelGetData(sound, settings.samples.data(),
                                                static_cast<DWORD>(settings.samples.size() * 2));
        got = bytes == static_cast<DWORD>(-1) ? 0 : bytes / 2;
    }
    // Past the last decoded sample the excerpt is silent.
    std::fill(settings.samples.begin() + static_cast<std::ptrdiff_t>(got), settings.samples.end(),
              0);
    BASS_StreamFree(sound);
    return settings;
}
