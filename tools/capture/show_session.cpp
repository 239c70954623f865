#include "show_session.h"

#include "app/setup_dialog.h"
#include "app/startup.h"
#include "bass.h"
#include "gl_readback.h"
#include "post/filters.h"
#include "progress.h"
#include "resources/effect_stack.h"
#include "video_file.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

ShowSession::ShowSession(std::uint32_t width, std::uint32_t height,
                         D3DMULTISAMPLE_TYPE multisample) {
    try {
        if (!direct3D) {
            throw std::runtime_error("no graphics device could be opened");
        }
        displaySettings.screenWidth = width;
        displaySettings.screenHeight = height;
        displaySettings.refreshRate = 60;
        displaySettings.fullscreen = false;
        displaySettings.vsync = false;
        displaySettings.ms = multisample;
        // A count the driver lacks would be silently rounded up, or refused
        // by every render texture: refused here, in one line.
        if (!multisampleAvailable(multisample)) {
            throw std::runtime_error("--multisample " + std::to_string(multisample) +
                                     " is not available here");
        }
        computeRenderArea();
        if (!display_.openWindow()) {
            throw std::runtime_error("the window or the device could not be made");
        }
        if (!BASS_Init(0, 44100, 0, 0, NULL)) {
            throw std::runtime_error("the audio library could not start");
        }
        audioStarted_ = true;
        stream_ = BASS_StreamCreateFile(FALSE, soundtrackPath, 0, 0,
                                        BASS_STREAM_PRESCAN | BASS_STREAM_DECODE);
        if (!stream_) {
            throw std::runtime_error(std::string("cannot read ") + soundtrackPath);
        }
        loadFilters();
        loadResources();
        timer_ = std::make_unique<BassTimer>(stream_, 153.0f, 5);
        syncDevice_.reset(createPlayerDevice(trackBasePath, *timer_));
        for (int i = 0; i < showTrackCount; ++i) {
            tracks_[i] = syncDevice_->getTrack(showTrackNames[i]);
        }
    } catch (...) {
        if (stream_) {
            BASS_StreamFree(stream_);
        }
        if (audioStarted_) {
            BASS_Free();
        }
        display_.release();
        throw;
    }
}

ShowSession::~ShowSession() {
    syncDevice_.reset();
    timer_.reset();
    BASS_StreamFree(stream_);
    BASS_Free();
    display_.release();
}

double ShowSession::lengthSeconds() const {
    return timer_->getLengthSeconds();
}

void ShowSession::render(double seconds) {
    draw(seconds);
    device->Present(NULL, NULL, NULL, NULL);
}

void ShowSession::draw(double seconds) {
    BASS_ChannelSetPosition(stream_,
                            BASS_ChannelSeconds2Bytes(stream_, static_cast<float>(seconds)));
    drawFrame(*timer_, *syncDevice_, tracks_);
}

void ShowSession::prime() {
    primeShow(tracks_, timer_->getRowRate(), timer_->getLengthSeconds() * timer_->getRowRate());
}

FrameChoice ShowSession::choice() const {
    return frameChoice(timer_->getRow(), tracks_);
}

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
