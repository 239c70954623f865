// Renders frames of the show at chosen times into PNG files, or a stretch of
// it into a video file with its soundtrack, frame-exact and without a display
// or sound card: the music position comes from a decoding stream that is
// moved to each time, so a time always gives the same picture.
#include "app/main_loop.h"
#include "app/setup_dialog.h"
#include "app/startup.h"
#include "bass.h"
#include "canvas.h"
#include "gfx/display.h"
#include "gl_readback.h"
#include "post/filters.h"
#include "progress.h"
#include "resources/effect_stack.h"
#include "show_session.h"
#include "video_file.h"
#include "win32_ext.h"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const help =
    "usage: capture --out DIR (--at T[,T...] | --every S [--from T] [--to T]) [options]\n"
    "       capture --video FILE [--fps N] [--from T] [--to T] [--crf Q] [options]\n"
    "Renders the show at the given times (seconds) into DIR/frame_<time>.png, or\n"
    "the show from --from (default 0) to --to (default the end of the music) into\n"
    "a video with its soundtrack: frame n shows the time from + n / fps.\n"
    "Run it from the data directory (build/data) or give --data.\n"
    "  --at T,T,...      times in seconds\n"
    "  --every S         one frame every S seconds from --from (default 0) to --to\n"
    "                    (default the end of the music)\n"
    "  --video FILE      FILE.mp4 (H.264 and AAC) or FILE.webm (VP9 and Opus),\n"
    "                    BT.709 colours; a path relative to where capture starts\n"
    "  --fps N           video frames per second (default 60)\n"
    "  --crf Q           video quality, lower is better: 0-51 for .mp4 (default\n"
    "                    20), 0-63 for .webm (default 32)\n"
    "  --mode WxH        picture size (default 1280x720; even for a video)\n"
    "  --multisample N   multisampling of the render targets (default 0)\n"
    "  --sheet           also write DIR/sheet.png, every frame small with its time\n"
    "  --data DIR        the data directory to run in\n"
    "A video export shows its progress on standard error; Ctrl+C ends it early\n"
    "with a playable file of what was rendered (exit code 130).\n";

// Every usage, data and setup error ends here with one line on stderr and exit code 2.
[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "capture: %s\n", message.c_str());
    std::exit(2);
}

// Rejects an empty text, trailing characters ("1.5s" stops strtod at 's'), infinity, NaN and
// negatives. --fps, --crf and --multisample share it, so they cannot be negative either.
double number(const std::string& text, const char* what) {
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(value) || value < 0) {
        fail(std::string(what) + " takes a number of seconds, not '" + text + "'");
    }
    return value;
}

struct Options {
    std::string out, data, video;
    std::vector<double> at;
    // to = -1 means no --to was given, and every = 0 means no --every.
    double every = 0, from = 0, to = -1;
    // crf = -1 means no --crf was given, and that value is passed on unchanged as the video
    // quality.
    int fps = 60, crf = -1;
    std::uint32_t width = 1280, height = 720;
    D3DMULTISAMPLE_TYPE ms = D3DMULTISAMPLE_NONE;
    bool sheet = false;
};

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        // Consumes the next argument by advancing i, failing when the option is last.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                fail(option + " needs a value");
            }
            return argv[++i];
        };
        if (option == "--help") {
            std::fputs(help, stdout);
            std::exit(0);
        } else if (option == "--out") {
            options.out = value();
        } else if (option == "--data") {
            options.data = value();
        } else if (option == "--at") {
            std::stringstream list(value());
            // "1,,2" yields an empty item, which number rejects; a trailing comma adds nothing.
            for (std::string item; std::getline(list, item, ',');) {
                options.at.push_back(number(item, "--at"));
            }
        } else if (option == "--every") {
            options.every = number(value(), "--every");
            if (options.every <= 0) {
                fail("--every must be above 0");
            }
        } else if (option == "--from") {
            options.from = number(value(), "--from");
        } else if (option == "--to") {
            options.to = number(value(), "--to");
        } else if (option == "--mode") {
            std::string mode = value();
            unsigned w = 0, h = 0;
            char extra = 0;
            // %c catches text after WxH: "640x480" scans 2 fields, while "640x480p" scans 3 and
            // fails.
            if (std::sscanf(mode.c_str(), "%ux%u%c", &w, &h, &extra) != 2 || w < 16 || h < 16 ||
                w > 8192 || h > 8192) {
                fail("--mode takes WxH, not '" + mode + "'");
            }
            options.width = w;
            options.height = h;
        } else if (option == "--multisample") {
            options.ms = static_cast<D3DMULTISAMPLE_TYPE>(number(value(), "--multisample"));
        } else if (option == "--sheet") {
            options.sheet = true;
        } else if (option == "--video") {
            options.video = value();
        } else if (option == "--fps") {
            const double fps = number(value(), "--fps");
            // Fractional rates such as 29.97 are rejected.
            if (fps < 1 || fps > 240 || fps != std::floor(fps)) {
                fail("--fps takes a whole number from 1 to 240");
            }
            options.fps = static_cast<int>(fps);
        } else if (option == "--crf") {
            const double crf = number(value(), "--crf");
            if (crf != std::floor(crf)) {
                fail("--crf takes a whole number");
            }
            options.crf = static_cast<int>(crf);
        } else {
            fail("unknown option '" + option + "' (see --help)");
        }
    }
    // With --to given, --from may not lie after it. Pictures may use from == to for a single time,
    // but a video needs a stretch longer than zero.
    if (options.to >= 0 &&
        (options.from > options.to || (!options.video.empty() && options.from == options.to))) {
        std::ostringstream text;
        text << "--from " << options.from << " is not before --to " << options.to;
        fail(text.str());
    }
    if (!options.video.empty()) {
        if (!options.out.empty() || !options.at.empty() || options.every > 0 || options.sheet) {
            fail("--video goes without --out, --at, --every and --sheet");
        }
        // kindOf picks the container from the file name and gives the quality range checked below.
        // fail exits rather than throwing, so only the video calls reach the catch.
        try {
            const video::Kind& kind = video::kindOf(options.video);
            video::checkSize(static_cast<int>(options.width), static_cast<int>(options.height));
            if (options.crf >= 0 &&
                (options.crf < kind.bestQuality || options.crf > kind.worstQuality)) {
                fail("--crf for " + std::string(kind.extension) + " lies from " +
                     std::to_string(kind.bestQuality) + " to " + std::to_string(kind.worstQuality));
            }
        } catch (const video::Error& error) {
            fail(error.what());
        }
        // Named from where capture starts, not from the data directory.
        options.video = std::filesystem::absolute(options.video).string();
        return options;
    }
    if (options.out.empty()) {
        fail("--out or --video is required (see --help)");
    }
    if (options.at.empty() && options.every == 0) {
        fail("give --at or --every (see --help)");
    }
    return options;
}

// Zero-padded to eight characters: 2.5 gives "frame_0002.500.png", so names sort by time up to
// 9999.999 s.
std::string frameName(double seconds) {
    char name[64];
    std::snprintf(name, sizeof name, "frame_%08.3f.png", seconds);
    return name;
}

// Every frame shrunk to a thumbnail with its time under it, six to a row.
void writeSheet(const std::string& path, const std::vector<std::vector<std::uint32_t>>& frames,
                const std::vector<double>& times, int width, int height) {
    const int columns = 6, thumbWidth = 240;
    // For 1280×720 this gives thumbHeight 135 and cellHeight 135 + 14 + 8 = 157. Seven frames need
    // 2 rows in a sheet 6·244 + 4 = 1468 pixels wide.
    const int thumbHeight = thumbWidth * height / width;
    const int cellHeight = thumbHeight + canvas::textHeight + 8;
    const int rows = (static_cast<int>(frames.size()) + columns - 1) / columns;
    canvas::Image sheet(columns * (thumbWidth + 4) + 4, rows * cellHeight + 4, {24, 24, 28});
    for (std::size_t n = 0; n < frames.size(); ++n) {
        int x0 = 4 + static_cast<int>(n % columns) * (thumbWidth + 4);
        int y0 = 4 + static_cast<int>(n / columns) * cellHeight;
        for (int y = 0; y < thumbHeight; ++y) {
            for (int x = 0; x < thumbWidth; ++x) {
                // Nearest-neighbour sampling. Each pixel holds red in bits 16–23, green in 8–15
                // and blue in 0–7, as unpacked below.
                std::uint32_t p = frames[n][static_cast<std::size_t>(y * height / thumbHeight) *
                                                static_cast<std::size_t>(width) +
                                            static_cast<std::size_t>(x * width / thumbWidth)];
                sheet.set(x0 + x, y0 + y,
                          {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                           static_cast<std::uint8_t>(p)});
            }
        }
        char label[32];
        std::snprintf(label, sizeof label, "%.2f s", times[n]);
        sheet.text(x0, y0 + thumbHeight + 3, label, {230, 230, 230});
    }
    if (!sheet.writePng(path)) {
        fail("cannot write " + path);
    }
}

// The show, or one clear line and exit code 2.
std::unique_ptr<ShowSession> openShow(const Options& options) {
    try {
        return std::make_unique<ShowSession>(options.width, options.height, options.ms);
    } catch (const std::exception& error) {
        fail(error.what());
    }
}

// Renders the --at times first, then appends the --every times, writing one PNG per time and
// printing each path.
int writePictures(const Options& options) {
    std::filesystem::create_directories(options.out);
    std::unique_ptr<ShowSession> show = openShow(options);
    std::vector<double> times = options.at;
    if (options.every > 0) {
        double end = options.to >= 0 ? options.to : show->lengthSeconds();
        // The 1e-9 slack keeps the last time: from 0 every 0.1 to 0.3 gives 3·0.1 =
        // 0.30000000000000004, which is still included.
        for (int n = 0; options.from + n * options.every <= end + 1e-9; ++n) {
            times.push_back(options.from + n * options.every);
        }
    }
    std::vector<std::vector<std::uint32_t>> frames;
    int width = 0, height = 0;
    for (double seconds : times) {
        show->render(seconds);
        // readWindow reports the frame size through width and height; writeSheet uses the values
        // from the last frame.
        std::vector<std::uint32_t> pixels = d3d9::gl::readWindow(device, &width, &height);
        canvas::Image image(width, height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                std::uint32_t p = pixels[static_cast<std::size_t>(y * width + x)];
                image.set(x, y,
                          {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                           static_cast<std::uint8_t>(p)});
            }
        }
        std::string path = (std::filesystem::path(options.out) / frameName(seconds)).string();
        if (!image.writePng(path)) {
            fail("cannot write " + path);
        }
        std::printf("%s\n", path.c_str());
        if (options.sheet) {
            // Keeps every frame in memory only when a sheet is wanted.
            frames.push_back(std::move(pixels));
        }
    }
    if (options.sheet && !frames.empty()) {
        writeSheet((std::filesystem::path(options.out) / "sheet.png").string(), frames, times,
                   width, height);
    }
    return 0;
}

// Set by the SIGINT handler; renderStretch reads it through the pointer it is given.
volatile std::sig_atomic_t interrupted = 0;

void onInterrupt(int) {
    interrupted = 1;
}

int writeVideo(const Options& options) {
    std::unique_ptr<ShowSession> show = openShow(options);
    const double length = show->lengthSeconds();
    const double to = options.to >= 0 ? options.to : length;
    // The end may overshoot the music's length only by 1e-6 s.
    if (to > length + 1e-6) {
        std::ostringstream text;
        text << "--to " << to << " is past the end of the music (" << length << " s)";
        fail(text.str());
    }
    if (options.from >= to) {
        std::ostringstream text;
        text << "--from " << options.from << " is not before the end at " << to << " s";
        fail(text.str());
    }
    // From 0 to 10 at 60 fps gives 600 frames, the last at 599/60 s. A stretch of 0.01 s gives
    // floor(0.6) = 0 frames and fails below.
    const long total = static_cast<long>(std::floor((to - options.from) * options.fps + 1e-6));
    if (total < 1) {
        fail("the stretch from --from to --to is shorter than one frame");
    }
    video::Settings settings;
    try {
        // The excerpt supplies the soundtrack part of the settings; the picture fields are filled
        // in after it.
        settings = soundtrackExcerpt(options.from, to);
    } catch (const std::exception& error) {
        fail(error.what());
    }
    settings.path = options.video;
    settings.width = static_cast<int>(options.width);
    settings.height = static_cast<int>(options.height);
    settings.fps = options.fps;
    settings.quality = options.crf;

    std::string error;
    long rendered = 0;
    try {
        video::File file(std::move(settings));
        // The handler is installed only once the file is open, so Ctrl+C before this point still
        // ends the program the default way.
        struct sigaction action = {};
        action.sa_handler = onInterrupt;
        sigaction(SIGINT, &action, nullptr);
        Progress progress(total);
        rendered =
            renderStretch(*show, options.from, options.fps, total, &file, &progress, &interrupted);
        progress.end(rendered);
        // Passes whether every frame was rendered.
        file.finish(rendered == total);
        std::printf("%s\n", options.video.c_str());
    } catch (const video::Error& failure) {
        error = failure.what();
    }
    // The error is reported after the file object has gone out of scope.
    if (!error.empty()) {
        std::fprintf(stderr, "capture: %s\n", error.c_str());
        return 2;
    }
    if (rendered < total) {
        std::fprintf(stderr,
                     "capture: stopped by Ctrl+C after %ld of %ld frames; %s holds the first "
                     "%.2f s\n",
                     rendered, total, options.video.c_str(),
                     static_cast<double>(rendered) / options.fps);
        // 130 is the usual exit code for a program ended by SIGINT (128 + 2).
        return 130;
    }
    return 0;
}

} // namespace

// Parses first, so a relative --video path is resolved against the starting directory, then moves
// into --data. It checks that the soundtrack exists, makes message boxes non-blocking, then writes
// either pictures or a video.
int main(int argc, char** argv) {
    Options options = parse(argc, argv);
    if (!options.data.empty()) {
        std::error_code failed;
        std::filesystem::current_path(options.data, failed);
        if (failed) {
            fail("cannot run in the data directory '" + options.data + "': " + failed.message());
        }
    }
    if (!std::filesystem::exists(soundtrackPath)) {
        fail(std::string("no data tree here: ") + soundtrackPath +
             " is missing (run from build/data or give --data)");
    }
    // The last argument 0 keeps any SDL_VIDEODRIVER value already in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    win32::setMessageBoxesBlocking(false);
    return options.video.empty() ? writePictures(options) : writeVideo(options);
}
