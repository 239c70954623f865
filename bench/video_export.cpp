// Export speed: a 5-second stretch of the show at 1280 x 720 and 60 fps,
// rendered as the video export renders it but without encoding, then the
// same frames into an MP4 file with their sound (read-back, conversion and
// encoding on the encoder's thread), in one run. Prints both times and their
// ratio. Usage: bench_video_export [FROM_SECONDS] (default 40: the boxes
// through the bloom filter).
#include "app/startup.h"
#include "show_session.h"
#include "video_file.h"
#include "win32_ext.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    const double from = argc > 1 ? std::atof(argv[1]) : 40.0;
    const double seconds = 5;
    const int fps = 60;
    const long frames = static_cast<long>(seconds * fps);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    win32::setMessageBoxesBlocking(false);
    std::filesystem::current_path(ZESTRO_DATA_DIR);
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("zestro_bench_" + std::to_string(::getpid()) + ".mp4"))
                                 .string();
    using Clock = std::chrono::steady_clock;
    auto since = [](Clock::time_point start) {
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    try {
        ShowSession show(1280, 720, D3DMULTISAMPLE_NONE);
        // The first frame compiles what the stretch needs; neither run pays for it.
        show.render(from);

        const auto renderStart = Clock::now();
        renderStretch(show, from, fps, frames, nullptr, nullptr, nullptr);
        const double renderOnly = since(renderStart);

        video::Settings settings = soundtrackExcerpt(from, from + seconds);
        settings.path = file;
        settings.width = 1280;
        settings.height = 720;
        settings.fps = fps;
        const auto exportStart = Clock::now();
        {
            video::File video(std::move(settings));
            renderStretch(show, from, fps, frames, &video, nullptr, nullptr);
            video.finish(true);
        }
        const double withEncoding = since(exportStart);
        std::filesystem::remove(file);

        std::printf("%ld frames at 1280x720 from %.1f s\n", frames, from);
        std::printf("render only      %7.2f s  %6.1f fps\n", renderOnly,
                    static_cast<double>(frames) / renderOnly);
        std::printf("render + encode  %7.2f s  %6.1f fps\n", withEncoding,
                    static_cast<double>(frames) / withEncoding);
        std::printf("ratio            %7.2f\n", withEncoding / renderOnly);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_video_export: %s\n", error.what());
        std::filesystem::remove(file);
        return 1;
    }
    return 0;
}
