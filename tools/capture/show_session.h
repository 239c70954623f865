// The rendering of a stretch of the show into a video file.
#pragma once

#include "app/show_session.h"

#include <csignal>
#include <cstdint>
#include <memory>

#include "video_file.h"

class Progress;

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
