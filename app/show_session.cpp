/*
 * Wraps the player's start-up in one object whose caller sets the music position. The constructor
 * fixes windowed 60 Hz settings without vsync and refuses an unavailable sample count. It then
 * derives the render area and opens the window, audio, soundtrack, filters, resources, timer, sync
 * device and tracks, in that order. On any throw it frees the audio it started, releases the
 * display and rethrows. draw seeks the stream to the requested time, then draws with the timer and
 * tracks.
 */
#include "app/show_session.h"

#include "app/setup_dialog.h"
#include "app/startup.h"
#include "bass.h"
#include "post/filters.h"
#include "resources/effect_stack.h"

#include <stdexcept>
#include <string>

ShowSession::ShowSession(std::uint32_t width, std::uint32_t height,
                         D3DMULTISAMPLE_TYPE multisample) {
    // stream_ and audioStarted_ record how far audio setup got, so the handler frees only what
    // exists.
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
        // The timer is made from stream_, so the stream must be opened first.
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
    // The sync device and timer go before the stream they were made from, and the stream is freed
    // before BASS itself.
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
    // The row count passed is the song length in rows: seconds times rows per second.
    primeShow(tracks_, timer_->getRowRate(), timer_->getLengthSeconds() * timer_->getRowRate());
}

FrameChoice ShowSession::choice() const {
    return frameChoice(timer_->getRow(), tracks_);
}
