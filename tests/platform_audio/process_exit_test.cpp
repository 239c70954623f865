// Process exit with the output device still open: a program that returns from
// main without BASS_Free must end cleanly, whatever the audio thread is doing.
#include "audio_fixtures.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <string>
#include <vector>

extern char** environ;

using namespace audio_test;

namespace {

// Runs exit_while_playing with SDL's dummy driver and describes how it ended.
std::string runProgram(const std::vector<std::string>& arguments) {
    std::vector<std::string> strings{EXIT_WHILE_PLAYING};
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& s : strings) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return "not started";
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) {
        return std::string("killed by ") + strsignal(WTERMSIG(status));
    }
    return "exit " + std::to_string(WEXITSTATUS(status));
}

struct ExitCase {
    const char* name;
    std::vector<std::string> options;
    int runs;
};

void PrintTo(const ExitCase& c, std::ostream* out) {
    *out << c.name;
}

class ExitWhilePlaying : public ::testing::TestWithParam<ExitCase> {};

} // namespace

TEST_P(ExitWhilePlaying, EndsCleanly) {
    const ExitCase& c = GetParam();
    std::vector<std::string> arguments = c.options;
    // One stream played as it is, two through the rate converter.
    for (const Fixture& fixture : kAllFixtures) {
        arguments.push_back(fixturePath(fixture));
    }
    for (int run = 0; run < c.runs; ++run) {
        ASSERT_EQ(runProgram(arguments), "exit 0") << "run " << run;
    }
}

INSTANTIATE_TEST_SUITE_P(
    ProcessExit, ExitWhilePlaying,
    ::testing::Values(
        // Just returns from main: the device is still feeding three streams.
        ExitCase{"Returns", {}, 30},
        // Other objects are released for a while after the audio library's state.
        ExitCase{"SlowRelease", {"--slow-exit"}, 10},
        // No audio device is left open once the library's state is gone.
        ExitCase{"DeviceClosed", {"--check-closed"}, 3}),
    [](const ::testing::TestParamInfo<ExitCase>& info) { return info.param.name; });
