// The show as the player starts it, on an off-screen window, with the music
// position under the caller's control, and the rendering of a stretch of it
// into a video file.
#pragma once

#include "app/main_loop.h"
#include "gfx/display.h"

#include <csignal>
#include <cstdint>
#include <memory>

#include "video_file.h"

class Progress;

class ShowSession {
  public:
    // Opens the window and the device, the soundtrack, the filters, the
    // resources and the tracks from the working directory. Throws
    // std::runtime_error with a line for the user.
    ShowSession(std::uint32_t width, std::uint32_t height, D3DMULTISAMPLE_TYPE multisample);
    ~ShowSession();
    ShowSession(const ShowSession&) = delete;
    ShowSession& operator=(const ShowSession&) = delete;

    double lengthSeconds() const;
    // Renders and presents the frame of `seconds`.
    void render(double seconds);
    // Renders the frame of `seconds` without presenting it.
    void draw(double seconds);
    // Draws one unpresented frame of each look of the show, as the player
    // does before the music starts.
    void prime();
    // What the tracks choose for the frame last drawn.
    FrameChoice choice() const;

  private:
    D3D9Display display_;
    HSTREAM stream_ = 0;
    bool audioStarted_ = false;
    std::unique_ptr<BassTimer> timer_;
    std::unique_ptr<sync::Device> syncDevice_;
    Track* tracks_[showTrackCount] = {};
};

// Renders frame n = 0 .. total - 1 at from + n / fps. With a file, every
// picture is read back (through two pixel buffers, so the renderer never
// waits for its own picture) and handed to the file's encoding thread.
// Stops early once `stop` is set; returns the frames rendered, all of which
// reached the file. Throws video::Error when the file fails.
long renderStretch(ShowSession& show, double from, int fps, long total, video::File* file,
                   Progress* progress, const volatile std::sig_atomic_t* stop);

// The soundtrack from `from` to `to` seconds, decoded from the same file by
// the same decoder as the show's music, so that its samples line up with the
// frames' times. Throws std::runtime_error.
video::Settings soundtrackExcerpt(double from, double to);
