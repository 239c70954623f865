/*
 * Checks the high-resolution clock and ExitProcess from win32.h. The clock test reads the
 * frequency, then reads the counter many times to confirm it never goes back, and finally checks
 * that it moves across a short sleep. The exit test runs in a death-test child that sends stdout
 * to a file before exiting, and the parent then reads that file back.
 */
#include "win32.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

TEST(ClockTest, FrequencyIsPositiveAndTheCounterNeverGoesBack) {
    LARGE_INTEGER frequency{};
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    EXPECT_GT(frequency.QuadPart, 0);

    LARGE_INTEGER previous{};
    ASSERT_TRUE(QueryPerformanceCounter(&previous));
    for (int i = 0; i < 10000; ++i) {
        LARGE_INTEGER now{};
        ASSERT_TRUE(QueryPerformanceCounter(&now));
        ASSERT_GE(now.QuadPart, previous.QuadPart);
        previous = now;
    }
    // After the loop only non-decreasing reads are proven. A 2 ms sleep makes a strictly greater
    // count required, so a counter stuck at one value fails here.
    usleep(2000);
    LARGE_INTEGER later{};
    ASSERT_TRUE(QueryPerformanceCounter(&later));
    EXPECT_GT(later.QuadPart, previous.QuadPart);
}

// The process ends at once, yet what was printed to a buffered standard
// output is not lost.
TEST(ExitProcessTest, EndsWithTheCodeAfterFlushingOutput) {
    const std::string path = ::testing::TempDir() + "exit_process_stdout.txt";
    std::remove(path.c_str());
    EXPECT_EXIT(
        {
            if (std::freopen(path.c_str(), "w", stdout) == nullptr) {
                // Code 99 differs from the expected 7, so a failed redirect fails the test and is
                // not mistaken for a clean exit.
                std::_Exit(99);
            }
            std::fputs("hooo", stdout);
            ExitProcess(7);
        },
        ::testing::ExitedWithCode(7), "");
    std::ifstream file(path);
    std::stringstream content;
    content << file.rdbuf();
    EXPECT_EQ(content.str(), "hooo");
    std::remove(path.c_str());
}

} // namespace
