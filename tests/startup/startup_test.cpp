// The program run as a real process with no display and a silent sound
// device: its exit codes, messages and files on each way start-up can go.
#include "d3d9_api.h"
#include "mp3.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Holds one run's result: exitCode stays -1 unless the shell's status shows a normal exit, and out
// and err are the whole of the program's stdout and stderr as redirected to files.
struct Outcome {
    int exitCode = -1;
    std::string out, err;
};

// Reads a whole file into a string; a file that cannot be opened yields an empty string, as no
// characters are extracted.
std::string readFile(const fs::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Gives each test a directory of its own in the temporary directory; run starts the program there,
// so the soundtrack, the settings file and the captured output all resolve relative to it.
class StartupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("zestro_startup_") + info->name();
        std::replace(name.begin(), name.end(), '/', '_'); // parameterised tests
        // Clearing first means files left by an earlier run that ended before TearDown cannot sway
        // later checks, such as an old settings file against the fs::exists check in
        // ExitInTheDialogEndsWithZeroAndWritesNothing.
        dir = fs::temp_directory_path() / name;
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // A short soundtrack at the show's path: a second and a half of tone.
    void writeSoundtrack(double seconds = 1.5) {
        const int rate = 44100;
        std::vector<int16_t> samples;
        // Each value is pushed twice, so the default 1.5 s at 44100 Hz gives 66150 values and
        // 132300 samples in all; an amplitude of 8000 stays well inside the int16_t range.
        for (int i = 0; i < static_cast<int>(seconds * rate); ++i) {
            auto value = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440.0 * i / rate));
            samples.push_back(value);
            samples.push_back(value);
        }
        // Tests that never call this leave the soundtrack absent, which is the case
        // MissingSoundtrackIsReportedAndEndsWithZero checks.
        fs::create_directories(dir / "vellumir");
        std::string error;
        ASSERT_TRUE(mp3::writeMp3((dir / "vellumir/orvek-qar-tz2008.mp3").string(), samples, rate,
                                  2, 128, &error))
            << error;
    }

    Outcome run(const std::string& arguments, const std::string& environment = "") {
        // The command enters dir and sets the drivers for no display and silent sound. The test's
        // own assignments follow them, and env applies them in order, so
        // SDL_AUDIODRIVER=no-such-driver overrides dummy. arguments is spliced in unquoted, so the
        // shell splits it into words. timeout ends a run after 60 seconds, and stdin is empty.
        std::string command = "cd '" + dir.string() +
                              "' && env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy " +
                              environment + " timeout 60 '" + ZESTRO_EXE + "' " + arguments +
                              " >out.txt 2>err.txt < /dev/null";
        int status = std::system(command.c_str());
        Outcome outcome;
        // WEXITSTATUS keeps only the low 8 bits, so a program ending with -1 reads as 255, the
        // value the MinusOne tests expect.
        outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        outcome.out = readFile(dir / "out.txt");
        outcome.err = readFile(dir / "err.txt");
        return outcome;
    }

    fs::path dir;
};

// The flags most tests start from: a fixed 640x360 windowed mode with a multisample count of 0.
const char* const windowed = "--mode 640x360 --windowed --multisample 0";

TEST_F(StartupTest, PlaysToTheEndOfTheMusic) {
    writeSoundtrack();
    Outcome outcome = run(windowed);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_THAT(outcome.out, HasSubstr("screen = 640x360@60\nrender = 640x360\noffset = 0\n"
                                       "ratio  = 1.333333\nms = 0\n"));
    EXPECT_THAT(outcome.out, HasSubstr("loading complete\n"));
    EXPECT_THAT(outcome.err, Not(HasSubstr("*** error")));
    // The settings file holds the same five lines.
    EXPECT_EQ(readFile(dir / "lol.txt"),
              "screen = 640x360@60\nrender = 640x360\noffset = 0\nratio  = 1.333333\nms = 0\n");
    // Missing track files are each reported once, on one line.
    EXPECT_THAT(outcome.err, HasSubstr("zevevivided: s/synced_0_part.track\n"));
}

TEST_F(StartupTest, MissingSoundtrackIsReportedAndEndsWithZero) {
    Outcome outcome = run(windowed);
    EXPECT_EQ(outcome.exitCode, 0);
    // Compared whole, so any further line on stderr fails the test.
    EXPECT_EQ(outcome.err, "fucked stream: error\n");
    EXPECT_THAT(outcome.out, Not(HasSubstr("loading complete")));
}

TEST_F(StartupTest, NoSoundDeviceEndsWithMinusOne) {
    writeSoundtrack();
    // The unknown audio driver name overrides the dummy one set in run.
    Outcome outcome = run(windowed, "SDL_AUDIODRIVER=no-such-driver");
    EXPECT_EQ(outcome.exitCode, 255);
    EXPECT_THAT(outcome.out, HasSubstr("auda2\n"));
    EXPECT_THAT(outcome.out, Not(HasSubstr("loading complete")));
    EXPECT_EQ(outcome.err, "*** error: failed to init bass\n");
}

TEST_F(StartupTest, ExitInTheDialogEndsWithZeroAndWritesNothing) {
    writeSoundtrack();
    // With no arguments the program takes its dialog path, here answered with Escape through
    // ZESTRO_DIALOG_KEYS; leaving that way must write no settings file.
    Outcome outcome = run("", "ZESTRO_DIALOG_KEYS=Escape");
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_THAT(outcome.out, HasSubstr("hooo"));
    EXPECT_FALSE(fs::exists(dir / "lol.txt"));
}

TEST_F(StartupTest, BadOptionsAreRefusedWithOneLine) {
    // Each line must fail with exit code 2, exactly one newline on stderr, a mention of --help and
    // nothing on stdout; --help itself ends with 0 and prints the usage.
    for (const char* arguments :
         {"--mode 12", "--speed 3", "--multisample 5", "--tracks a.tracks", "--edit --tracks"}) {
        SCOPED_TRACE(arguments);
        Outcome outcome = run(arguments);
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1);
        EXPECT_THAT(outcome.err, HasSubstr("--help"));
        EXPECT_TRUE(outcome.out.empty());
    }
    Outcome help = run("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_THAT(help.out, HasSubstr("--mode WxH[@Hz]"));
}

// Edit mode: at the end of the music the show pauses instead of ending, and
// only Escape ends it; track sources it cannot use are reported once while
// the show runs on.
// What the graphics driver lacks is refused as a bad option is: one line
// naming what it gives, exit code 2, before anything is opened.
TEST_F(StartupTest, ChoicesTheDriverCannotGiveAreRefusedWithOneLine) {
    std::vector<std::string> arguments = {"--mode 640x360 --windowed --quality best",
                                          "--mode 640x360 --windowed --quality"};
    // Finds the smallest even sample count from 2 to 16 that the OpenGL adapter cannot give for
    // the colour or the depth format. For example, with counts up to 8 supported, count 10 fails
    // and --multisample 10 is added. If every count passes, no multisample line is tested.
    IDirect3D9* adapter = d3d9::createOpenGL();
    ASSERT_NE(adapter, nullptr);
    int lacking = 0;
    for (int count = 2; count <= 16 && lacking == 0; count += 2) {
        for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_D24S8}) {
            if (FAILED(adapter->CheckDeviceMultiSampleType(
                    D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, format, TRUE,
                    static_cast<D3DMULTISAMPLE_TYPE>(count), nullptr))) {
                lacking = count;
            }
        }
    }
    adapter->Release();
    if (lacking != 0) {
        arguments.push_back("--mode 640x360 --windowed --multisample " + std::to_string(lacking));
    }
    writeSoundtrack();
    for (const std::string& line : arguments) {
        SCOPED_TRACE(line);
        Outcome outcome = run(line);
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
        EXPECT_THAT(outcome.err, HasSubstr("--help"));
        EXPECT_THAT(outcome.out, Not(HasSubstr("loading complete")));
        // A refused choice must come before the settings file is written.
        EXPECT_FALSE(fs::exists(dir / "lol.txt"));
    }
    if (lacking != 0) {
        // The multisample line is run once more to check what its message says.
        EXPECT_THAT(run(arguments.back()).err, HasSubstr("the graphics driver gives 0"));
    }
}

TEST_F(StartupTest, EditModePausesAtTheEndAndEndsOnEscape) {
    writeSoundtrack();
    // The track file defines only 0_part, so the show's use of 0_flash must be reported as having
    // no source.
    std::ofstream(dir / "show.tracks") << "track 0_part\n0 0 step\n";
    // Key list for ZESTRO_EDIT_KEYS: two Shift+Right, then twenty Wait, then a final Escape added
    // in the run call, 23 keys in all.
    std::string keys = "ZESTRO_EDIT_KEYS=Shift+Right,Shift+Right";
    for (int frame = 0; frame < 20; ++frame) {
        keys += ",Wait";
    }
    Outcome outcome = run(std::string(windowed) + " --edit --tracks show.tracks", keys + ",Escape");
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_THAT(outcome.out, HasSubstr("the music has ended: paused (Escape ends)\n"));
    EXPECT_THAT(outcome.err, HasSubstr("track '0_flash' is used by the show but no source"));
}

TEST_F(StartupTest, EditModeWithAMissingTrackSourceSaysSoOnceAndRuns) {
    writeSoundtrack();
    Outcome outcome = run(std::string(windowed) + " --edit --tracks gone.tracks",
                          "ZESTRO_EDIT_KEYS=Wait,Wait,Escape");
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_THAT(outcome.out, HasSubstr("loading complete"));
    const std::string message = "gone.tracks:0: cannot be read";
    // The second search starts one past the first match, so any repeat of the message fails the
    // test.
    const auto first = outcome.err.find(message);
    EXPECT_NE(first, std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.find(message, first + 1), std::string::npos) << outcome.err;
}

// step is passed as ZESTRO_INJECT_FAULT; loaded says whether "loading complete" must reach stdout
// before the fault.
struct InjectedFault {
    const char* step;
    bool loaded; // the fault comes after loading
};

void PrintTo(const InjectedFault& fault, std::ostream* out) {
    *out << fault.step;
}

class InjectedFaultTest : public StartupTest,
                          public ::testing::WithParamInterface<InjectedFault> {};

// Running out of memory is reported and ends with -1 wherever it happens; the
// audio device, still open on these paths, must not bring the exit down.
TEST_P(InjectedFaultTest, IsReportedAndEndsWithMinusOne) {
    writeSoundtrack();
    const InjectedFault& fault = GetParam();
    // All 20 runs must end with 255; ASSERT_EQ ends the test at the first that does not.
    for (int attempt = 0; attempt < 20; ++attempt) {
        SCOPED_TRACE("run " + std::to_string(attempt));
        Outcome outcome = run(windowed, std::string("ZESTRO_INJECT_FAULT=") + fault.step);
        ASSERT_EQ(outcome.exitCode, 255) << outcome.err;
        EXPECT_THAT(outcome.err, HasSubstr("*** error: std::bad_alloc\n"));
        // Passes only when the presence of "loading complete" matches fault.loaded.
        EXPECT_EQ(outcome.out.find("loading complete") != std::string::npos, fault.loaded);
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, InjectedFaultTest,
                         ::testing::Values(InjectedFault{"loading", false},
                                           InjectedFault{"sync-device", true},
                                           InjectedFault{"playing", true}),
                         [](const ::testing::TestParamInfo<InjectedFault>& info) {
                             // gtest parameter names may hold only letters, digits and
                             // underscores, so '-' is removed: "sync-device" becomes "syncdevice".
                             std::string name = info.param.step;
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

} // namespace
