// How ctest runs the tests: with no display and a silent sound device, so
// that a machine with a screen and a sound card shows and plays nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "(not set)";
}

TEST(TestEnvironment, CtestGivesOffscreenVideoAndDummyAudio) {
    // Both are set together; a program started by hand may have neither.
    if (!std::getenv("SDL_VIDEODRIVER") && !std::getenv("SDL_AUDIODRIVER")) {
        GTEST_SKIP() << "not started by ctest";
    }
    EXPECT_EQ(variable("SDL_VIDEODRIVER"), "offscreen");
    EXPECT_EQ(variable("SDL_AUDIODRIVER"), "dummy");
}

} // namespace
