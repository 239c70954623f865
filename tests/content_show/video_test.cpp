// The capture tool's video files, read back with FFmpeg's libraries as a
// player would: their streams and colour tags, frame counts and durations,
// pictures against the PNG frames of the same times, picture and sound in
// step, a file still playable after Ctrl+C, and one clear line for bad input.
#include "app/startup.h"
#include "golden_frames.h"
#include "mp3.h"
#include "video_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

// The process environment, passed to posix_spawn so the tool sees the same variables as the test.
extern char** environ;

namespace {

using namespace show_capture;

struct ToolRun {
    // -1 stays when the spawn fails. A death by signal is mapped as shells do, so SIGINT (2) gives
    // 130.
    int status = -1; // exit code, or 128 + signal
    std::string out, errors;
};

// Runs capture with `arguments`, no shell in between; `started` is called
// with its process id once it runs.
ToolRun runTool(const std::vector<std::string>& arguments, const fs::path& scratch,
                const std::function<void(pid_t)>& started = nullptr) {
    // stdout and stderr go to these files in the scratch folder, truncated on each run, and are
    // read back only after the tool has exited.
    const fs::path outPath = scratch / "capture_stdout.txt",
                   errPath = scratch / "capture_stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // argv[0] is the tool's path. argv holds pointers into all, so all must live until posix_spawn
    // returns.
    std::vector<std::string> all = {captureTool};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : all) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    ToolRun run;
    // If the spawn fails, run comes back with status -1 and empty output, and started is never
    // called.
    if (posix_spawn(&pid, captureTool.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return run;
    }
    posix_spawn_file_actions_destroy(&actions);
    // started runs while the tool is still alive and before waitpid, so it can watch files or send
    // signals.
    if (started) {
        started(pid);
    }
    int raw = 0;
    waitpid(pid, &raw, 0);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    run.out = readText(outPath);
    run.errors = readText(errPath);
    return run;
}

// Files left in `dir` whose names say they are unfinished.
std::vector<std::string> partialFiles(const fs::path& dir) {
    std::vector<std::string> found;
    // Only the top level of dir is listed, and only a .part extension counts.
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() == ".part") {
            found.push_back(entry.path().filename().string());
        }
    }
    return found;
}

// A container chosen by the file extension, which keeps its leading dot, and the codecs its video
// and sound streams must carry.
struct Container {
    const char* extension;
    AVCodecID video, audio;
};

std::ostream& operator<<(std::ostream& out, const Container& c) {
    // Skipping the dot gives "mp4" and "webm", which PrintToStringParamName uses as test name
    // suffixes, where a dot is not allowed.
    return out << c.extension + 1;
}

const Container containers[] = {
    {".mp4", AV_CODEC_ID_H264, AV_CODEC_ID_AAC},
    {".webm", AV_CODEC_ID_VP9, AV_CODEC_ID_OPUS},
};

class VideoExcerpt : public ::testing::TestWithParam<Container> {};

// Two seconds of boxes through the bloom filter, 320 x 180 at 25 fps. A low
// CRF keeps the codec's own loss (4:2:0 colour aside) out of the comparison,
// which is about the times, the orientation and the colour conversion.
TEST_P(VideoExcerpt, HoldsEveryFrameAndTheSoundOfTheStretch) {
    const Container& c = GetParam();
    ScratchDir scratch(std::string("video") + c.extension);
    const fs::path file = scratch.path() / (std::string("excerpt") + c.extension);
    // From 40 s to 42 s at 25 fps: 50 pictures.
    const double from = 40, to = 42;
    const ToolRun run =
        runTool({"--data", dataDir.string(), "--video", file.string(), "--mode", "320x180", "--fps",
                 "25", "--from", "40", "--to", "42", "--crf", "10"},
                scratch.path());
    ASSERT_EQ(run.status, 0) << run.errors;
    // The tool's standard output must be just the written path and one newline.
    EXPECT_EQ(run.out, file.string() + "\n");
    // A finished run leaves no .part file behind.
    EXPECT_TRUE(partialFiles(scratch.path()).empty());

    const video_reader::Video video = video_reader::read(file.string());
    ASSERT_TRUE(video.opened) << video.error;
    EXPECT_EQ(video.streams, 2);
    EXPECT_EQ(video.videoCodec, c.video);
    EXPECT_EQ(video.audioCodec, c.audio);
    // The file must be tagged BT.709 in colour space, primaries and transfer, with limited (MPEG)
    // range.
    EXPECT_EQ(video.colorspace, AVCOL_SPC_BT709);
    EXPECT_EQ(video.primaries, AVCOL_PRI_BT709);
    EXPECT_EQ(video.transfer, AVCOL_TRC_BT709);
    EXPECT_EQ(video.range, AVCOL_RANGE_MPEG);
    EXPECT_EQ(video.width, 320);
    EXPECT_EQ(video.height, 180);
    EXPECT_DOUBLE_EQ(video.fps, 25.0);
    ASSERT_EQ(video.pictures.size(), 50u);
    const double frame = 1.0 / 25;
    // Each duration must be within one frame, 0.04 s, of the two requested seconds.
    EXPECT_NEAR(video.videoSeconds, to - from, frame);
    EXPECT_NEAR(video.audioSeconds, to - from, frame);

    // Frames across the stretch against the PNG frames of their times.
    const int checked[] = {0, 13, 31, 49};
    // Builds a comma-separated list of the checked frames' times, 40 + n / 25 with three decimals:
    // 40.000,40.520,41.240,41.960.
    std::string times;
    for (int n : checked) {
        char text[32];
        std::snprintf(text, sizeof text, "%s%.3f", times.empty() ? "" : ",", from + n * frame);
        times += text;
    }
    const fs::path pngs = scratch.path() / "png";
    // The PNGs come from a separate capture run into their own folder; frameFile gives the file
    // name for each time.
    const CaptureRun pictures = show_capture::runCapture(dataDir, pngs, times);
    ASSERT_EQ(pictures.status, 0) << pictures.errors;
    for (int n : checked) {
        SCOPED_TRACE("frame " + std::to_string(n));
        const golden::Frame expected =
            golden::readPng((pngs / frameFile(from + n * frame)).string());
        ASSERT_FALSE(expected.empty());
        const golden::Comparison comparison =
            golden::compareFrames(video.pictures[static_cast<std::size_t>(n)], expected);
        EXPECT_TRUE(comparison.passes({})) << comparison.describe();
    }
}

INSTANTIATE_TEST_SUITE_P(Containers, VideoExcerpt, ::testing::ValuesIn(containers),
                         ::testing::PrintToStringParamName());

// A tree whose soundtrack is silent but for a click at 4 s, and whose flash
// track jumps at the row of 4 s (51 at 12.75 rows a second): the boxes, black
// at no exposure, turn white.
class SyncTree {
  public:
    static constexpr double click = 4.0;
    // The copied tree gets steady tracks with 0_fade set to 0 and 2_st5 to 110. It also gets a
    // flash track of two Step keys, 0 at row 0 and 1 at row 51, so the value jumps at once rather
    // than ramping.
    SyncTree() : copy_("sync_tree") {
        TrackValues values = golden::steadyTracks();
        values["0_fade"] = 0;
        values["2_st5"] = 110;
        copy_.writeTracks(values);
        Track flash;
        flash.setKey(0, TrackKey{0, Interpolation::Step});
        flash.setKey(51, TrackKey{1, Interpolation::Step});
        writeTrackFile((copy_.root() / (std::string(trackBase) + "_0_flash.track")).string(),
                       flash);
        const int rate = 44100;
        // Six seconds of interleaved stereo at 44100 Hz, all silent: 6 x 44100 x 2 = 529200
        // samples.
        std::vector<std::int16_t> sound(static_cast<std::size_t>(6 * rate) * 2, 0);
        // 10 ms of a loud square wave.
        for (int i = 0; i < rate / 100; ++i) {
            // Writes 441 samples, and the sign flips every 20 samples. The first is at frame 4 x
            // 44100 = 176400, and both channels, at 2 x at and 2 x at + 1, get the same value.
            const auto sample = static_cast<std::int16_t>((i / 20) % 2 ? 24000 : -24000);
            const auto at = static_cast<std::size_t>(click * rate) + static_cast<std::size_t>(i);
            sound[2 * at] = sound[2 * at + 1] = sample;
        }
        const fs::path soundtrack = copy_.root() / soundtrackPath;
        // An existing soundtrack is removed before the new MP3 is written in its place.
        fs::remove(soundtrack);
        std::string error;
        EXPECT_TRUE(mp3::writeMp3(soundtrack.string(), sound, rate, 2, 192, &error)) << error;
    }
    const DataCopy& copy() const { return copy_; }

  private:
    DataCopy copy_;
};

class VideoSync : public ::testing::TestWithParam<Container> {};

TEST_P(VideoSync, TheFlashAndTheClickFallWithinOneFrame) {
    const Container& c = GetParam();
    // The tree is copied, and its tracks and soundtrack are written, before the tool runs on it.
    SyncTree tree;
    const fs::path file = tree.copy().scratch().path() / (std::string("sync") + c.extension);
    const ToolRun run = runTool({"--data", tree.copy().root().string(), "--video", file.string(),
                                 "--mode", "320x180", "--fps", "25", "--from", "3", "--to", "5"},
                                tree.copy().scratch().path());
    ASSERT_EQ(run.status, 0) << run.errors;
    // Only lightness is needed, so pictures are not converted to RGB.
    const video_reader::Video video = video_reader::read(file.string(), false);
    ASSERT_TRUE(video.opened) << video.error;
    ASSERT_EQ(video.lightness.size(), 50u);

    const auto [dark, bright] = std::minmax_element(video.lightness.begin(), video.lightness.end());
    // The darkest and brightest pictures must differ by more than 100 of 255 in mean luma.
    ASSERT_GT(*bright - *dark, 100) << "no flash to be seen";
    const double middle = (*dark + *bright) / 2;
    const auto firstBright = std::find_if(video.lightness.begin(), video.lightness.end(),
                                          [&](double l) { return l > middle; });
    // The first picture brighter than halfway between the extremes marks the flash. Its index over
    // 25 fps gives seconds from the start of the file, which is 3 s into the show, so 1.0 is
    // expected.
    const double flashAt = static_cast<double>(firstBright - video.lightness.begin()) / 25;

    const auto firstLoud = std::find_if(video.sound.begin(), video.sound.end(),
                                        [](float s) { return std::fabs(s) > 0.3f; });
    ASSERT_NE(firstLoud, video.sound.end()) << "no click to be heard";
    // clickAt is measured from the file's first decoded sample and must land within one frame of
    // the flash.
    const double clickAt = static_cast<double>(firstLoud - video.sound.begin()) / video.sampleRate;
    EXPECT_NEAR(flashAt, SyncTree::click - 3, 1.0 / 25);
    EXPECT_NEAR(clickAt, flashAt, 1.0 / 25);
}

INSTANTIATE_TEST_SUITE_P(Containers, VideoSync, ::testing::ValuesIn(containers),
                         ::testing::PrintToStringParamName());

// 20 s to 80 s at 25 fps is 1500 frames, which is the total the tool must report.
TEST(VideoInterrupted, CtrlCLeavesAPlayableFileOfWhatWasRendered) {
    ScratchDir scratch("video_interrupted");
    const fs::path file = scratch.path() / "stopped.mp4";
    // A minute: far more than the test waits for.
    const ToolRun run = runTool({"--data", dataDir.string(), "--video", file.string(), "--mode",
                                 "320x180", "--fps", "25", "--from", "20", "--to", "80"},
                                scratch.path(), [&](pid_t pid) {
                                    // Until the encoder has opened its file, then a moment of
                                    // frames.
                                    const auto deadline =
                                        std::chrono::steady_clock::now() + std::chrono::seconds(60);
                                    // Polls every 20 ms for a .part file, giving up after 60 s,
                                    // then lets the tool render for 1.5 s before sending SIGINT.
                                    while (partialFiles(scratch.path()).empty() &&
                                           std::chrono::steady_clock::now() < deadline) {
                                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                    }
                                    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                                    kill(pid, SIGINT);
                                });
    // runTool reports 130 both for death by SIGINT and for an exit code of 130.
    ASSERT_EQ(run.status, 130) << run.errors;
    EXPECT_NE(run.errors.find("stopped by Ctrl+C after"), std::string::npos) << run.errors;
    // The interrupted file must no longer carry the .part name.
    EXPECT_TRUE(partialFiles(scratch.path()).empty());

    long frames = 0, total = 0;
    const std::size_t said = run.errors.find("stopped by Ctrl+C after ");
    ASSERT_NE(said, std::string::npos);
    // Reads the two numbers from "after N of M"; both must parse.
    ASSERT_EQ(std::sscanf(run.errors.c_str() + said, "stopped by Ctrl+C after %ld of %ld", &frames,
                          &total),
              2);
    EXPECT_EQ(total, 1500);
    EXPECT_GT(frames, 0);
    const video_reader::Video video = video_reader::read(file.string(), false);
    ASSERT_TRUE(video.opened) << video.error;
    EXPECT_EQ(video.streams, 2);
    // Every frame the tool says it rendered must be in the file, and the sound must end within one
    // frame of the pictures.
    EXPECT_EQ(static_cast<long>(video.lightness.size()), frames);
    EXPECT_NEAR(video.audioSeconds, static_cast<double>(frames) / 25, 1.0 / 25);
}

TEST(VideoBadInput, OneClearLineNoFileAndAFailingExit) {
    ScratchDir scratch("video_bad_input");
    const std::string dir = scratch.path().string();
    // An empty folder and a plain file, for the cases of a data directory without a tree and of an
    // output path under a file.
    fs::create_directories(scratch.path() / "empty");
    std::ofstream(scratch.path() / "a_file") << "not a folder";
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string output; // must not exist afterwards
        std::string said;   // part of the one line
    };
    const std::string data = dataDir.string();
    const Case cases[] = {
        {"unknown extension",
         {"--data", data, "--video", dir + "/show.avi"},
         "show.avi",
         "name it .mp4 (H.264 and AAC) or .webm"},
        {"odd size",
         {"--data", data, "--video", dir + "/show.mp4", "--mode", "321x180"},
         "show.mp4",
         "even width and height, not 321x180 (try 322x180)"},
        {"--from after --to",
         {"--data", data, "--video", dir + "/show.mp4", "--from", "12", "--to", "10"},
         "show.mp4",
         "--from 12 is not before --to 10"},
        {"--to past the end",
         {"--data", data, "--video", dir + "/show.webm", "--from", "1", "--to", "9999"},
         "show.webm",
         "past the end of the music"},
        {"quality out of range",
         {"--data", data, "--video", dir + "/show.webm", "--crf", "64"},
         "show.webm",
         "--crf for .webm lies from 0 to 63"},
        {"no fps",
         {"--data", data, "--video", dir + "/show.mp4", "--fps", "0"},
         "show.mp4",
         "--fps takes a whole number from 1 to 240"},
        {"unwritable path",
         {"--data", data, "--video", dir + "/a_file/show.mp4", "--mode", "320x180", "--to", "1"},
         "a_file/show.mp4",
         "cannot write " + dir + "/a_file/show.mp4"},
        {"missing data directory",
         {"--data", dir + "/nothing", "--video", dir + "/show.mp4"},
         "show.mp4",
         "cannot run in the data directory"},
        {"no data tree",
         {"--data", dir + "/empty", "--video", dir + "/show.mp4"},
         "show.mp4",
         "no data tree here"},
    };
    // Each case must exit with code 2 and print exactly one line on standard error, starting
    // "capture: " and containing the case's text. It must also leave neither its output file nor a
    // .part file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun run = runTool(c.arguments, scratch.path());
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
        // rfind from position 0 is a prefix test.
        EXPECT_EQ(run.errors.rfind("capture: ", 0), 0u) << run.errors;
        EXPECT_NE(run.errors.find(c.said), std::string::npos) << run.errors;
        EXPECT_FALSE(fs::exists(scratch.path() / c.output));
        EXPECT_TRUE(partialFiles(scratch.path()).empty());
    }
}

} // namespace
