// Renders frames of the show at chosen times into PNG files, frame-exact and
// without a display or sound card: the music position comes from a decoding
// stream that is moved to each time, so a time always gives the same picture.
#include "app/main_loop.h"
#include "app/setup_dialog.h"
#include "app/startup.h"
#include "bass.h"
#include "canvas.h"
#include "gfx/display.h"
#include "gl_readback.h"
#include "post/filters.h"
#include "resources/effect_stack.h"
#include "win32_ext.h"

#include <cmath>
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
    "Renders the show at the given times (seconds) into DIR/frame_<time>.png.\n"
    "Run it from the data directory (build/data) or give --data.\n"
    "  --at T,T,...      times in seconds\n"
    "  --every S         one frame every S seconds from --from (default 0) to --to\n"
    "                    (default the end of the music)\n"
    "  --mode WxH        picture size (default 1280x720)\n"
    "  --multisample N   multisampling of the render targets (default 0)\n"
    "  --sheet           also write DIR/sheet.png, every frame small with its time\n"
    "  --data DIR        the data directory to run in\n";

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "capture: %s\n", message.c_str());
    std::exit(2);
}

double number(const std::string& text, const char* what) {
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(value) || value < 0) {
        fail(std::string(what) + " takes a number of seconds, not '" + text + "'");
    }
    return value;
}

struct Options {
    std::string out, data;
    std::vector<double> at;
    double every = 0, from = 0, to = -1;
    std::uint32_t width = 1280, height = 720;
    D3DMULTISAMPLE_TYPE ms = D3DMULTISAMPLE_NONE;
    bool sheet = false;
};

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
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
        } else {
            fail("unknown option '" + option + "' (see --help)");
        }
    }
    if (options.out.empty()) {
        fail("--out is required (see --help)");
    }
    if (options.at.empty() && options.every == 0) {
        fail("give --at or --every (see --help)");
    }
    return options;
}

std::string frameName(double seconds) {
    char name[64];
    std::snprintf(name, sizeof name, "frame_%08.3f.png", seconds);
    return name;
}

// Every frame shrunk to a thumbnail with its time under it, six to a row.
void writeSheet(const std::string& path, const std::vector<std::vector<std::uint32_t>>& frames,
                const std::vector<double>& times, int width, int height) {
    const int columns = 6, thumbWidth = 240;
    const int thumbHeight = thumbWidth * height / width;
    const int cellHeight = thumbHeight + canvas::textHeight + 8;
    const int rows = (static_cast<int>(frames.size()) + columns - 1) / columns;
    canvas::Image sheet(columns * (thumbWidth + 4) + 4, rows * cellHeight + 4, {24, 24, 28});
    for (std::size_t n = 0; n < frames.size(); ++n) {
        int x0 = 4 + static_cast<int>(n % columns) * (thumbWidth + 4);
        int y0 = 4 + static_cast<int>(n / columns) * cellHeight;
        for (int y = 0; y < thumbHeight; ++y) {
            for (int x = 0; x < thumbWidth; ++x) {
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

} // namespace

int main(int argc, char** argv) {
    Options options = parse(argc, argv);
    if (!options.data.empty()) {
        std::filesystem::current_path(options.data);
    }
    std::filesystem::create_directories(options.out);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    win32::setMessageBoxesBlocking(false);

    D3D9Display display;
    if (!direct3D) {
        fail("no graphics device could be opened");
    }
    displaySettings.screenWidth = options.width;
    displaySettings.screenHeight = options.height;
    displaySettings.refreshRate = 60;
    displaySettings.fullscreen = false;
    displaySettings.vsync = false;
    displaySettings.ms = options.ms;
    computeRenderArea();
    if (!display.openWindow()) {
        fail("the window or the device could not be made");
    }
    if (!BASS_Init(0, 44100, 0, 0, NULL)) {
        fail("the audio library could not start");
    }
    HSTREAM stream = BASS_StreamCreateFile(FALSE, soundtrackPath, 0, 0,
                                           BASS_STREAM_PRESCAN | BASS_STREAM_DECODE);
    if (!stream) {
        fail(std::string("cannot read ") + soundtrackPath);
    }
    loadFilters();
    loadResources();

    BassTimer timer(stream, 153.0f, 5);
    std::unique_ptr<sync::Device> syncDevice(createPlayerDevice(trackBasePath, timer));
    Track* tracks[showTrackCount];
    for (int i = 0; i < showTrackCount; ++i) {
        tracks[i] = syncDevice->getTrack(showTrackNames[i]);
    }

    std::vector<double> times = options.at;
    if (options.every > 0) {
        double end = options.to >= 0 ? options.to : timer.getLengthSeconds();
        for (int n = 0; options.from + n * options.every <= end + 1e-9; ++n) {
            times.push_back(options.from + n * options.every);
        }
    }
    std::vector<std::vector<std::uint32_t>> frames;
    int width = 0, height = 0;
    for (double seconds : times) {
        BASS_ChannelSetPosition(stream,
                                BASS_ChannelSeconds2Bytes(stream, static_cast<float>(seconds)));
        drawFrame(timer, *syncDevice, tracks);
        device->Present(NULL, NULL, NULL, NULL);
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
            frames.push_back(std::move(pixels));
        }
    }
    if (options.sheet && !frames.empty()) {
        writeSheet((std::filesystem::path(options.out) / "sheet.png").string(), frames, times,
                   width, height);
    }
    syncDevice.reset();
    BASS_StreamFree(stream);
    BASS_Free();
    display.release();
    return 0;
}
