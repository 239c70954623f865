// Progress of a long export on standard error: a bar updated in place on a
// terminal, a plain line every few seconds otherwise (a log, a pipe).
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <unistd.h>

class Progress {
  public:
    explicit Progress(long total, std::FILE* out = stderr)
        : out_(out), total_(total), terminal_(::isatty(::fileno(out)) != 0), start_(Clock::now()),
          shown_(start_) {}

    // After `done` frames; shows at most ten times a second on a terminal,
    // every five seconds elsewhere.
    void update(long done) {
        const auto now = Clock::now();
        const double sinceShown = seconds(now - shown_);
        // The last state is left to end().
        if (done >= total_ || sinceShown < (terminal_ ? 0.1 : 5.0)) {
            return;
        }
        shown_ = now;
        show(done, now, false);
    }

    // The last state, and a line end after the bar.
    void end(long done) { show(done, Clock::now(), true); }

    double elapsed() const { return seconds(Clock::now() - start_); }

  private:
    using Clock = std::chrono::steady_clock;
    static double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

    static std::string clock(double s) {
        const long whole = static_cast<long>(s + 0.5);
        char text[32];
        if (whole >= 3600) {
            std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60,
                          whole % 60);
        } else {
            std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
        }
        return text;
    }

    void show(long done, Clock::time_point now, bool last) {
        const double elapsed = seconds(now - start_);
        const double fps = elapsed > 0 ? static_cast<double>(done) / elapsed : 0;
        const std::string eta =
            fps > 0 ? clock(static_cast<double>(total_ - done) / fps) : std::string("?");
        const int width = 30;
        const int filled = total_ > 0 ? static_cast<int>(width * done / total_) : width;
        std::string bar(static_cast<std::size_t>(filled), '#');
        bar.resize(width, '.');
        const int percent = total_ > 0 ? static_cast<int>(100 * done / total_) : 100;
        if (terminal_) {
            std::fprintf(out_, "\r[%s] %ld/%ld frames %3d%%  %.1f fps  elapsed %s  ETA %s\033[K%s",
                         bar.c_str(), done, total_, percent, fps, clock(elapsed).c_str(),
                         eta.c_str(), last ? "\n" : "");
        } else {
            std::fprintf(out_, "capture: %ld/%ld frames (%d%%), %.1f fps, elapsed %s, ETA %s\n",
                         done, total_, percent, fps, clock(elapsed).c_str(), eta.c_str());
        }
        std::fflush(out_);
    }

    std::FILE* out_;
    long total_;
    bool terminal_;
    Clock::time_point start_, shown_;
};
