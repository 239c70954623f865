// The show as the player starts it, with the music position under the
// caller's control: for pictures and videos of given times, and the
// frame-cost bench.
#pragma once

#include "app/main_loop.h"
#include "gfx/display.h"

#include <cstdint>
#include <memory>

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
