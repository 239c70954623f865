/*
 * Tests MessageBoxA: whether boxes block, the sink set with setMessageBoxSink, and the line
 * written to standard error. The tests expect every box to answer IDOK. A sink, once set, receives
 * the caption and text of each box in either mode, and nothing is printed. Without a sink, a
 * non-blocking box, or a blocking one with no display to show it, prints one "caption: text" line.
 * MessageBoxTest's TearDown clears the sink and restores blocking mode, because both are
 * process-wide settings that tests in this file change.
 */
#include "win32_ext.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

class MessageBoxTest : public ::testing::Test {
  protected:
    void TearDown() override {
        win32::setMessageBoxSink(nullptr);
        win32::setMessageBoxesBlocking(true);
    }
};

TEST(MessageBoxDefaults, BoxesBlockUnlessToldOtherwise) {
    // A fresh process, so earlier tests cannot have changed the mode.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(win32::messageBoxesBlocking() ? 0 : 1), ::testing::ExitedWithCode(0),
                "");
}

TEST_F(MessageBoxTest, SinkReceivesEveryBoxInEitherModeAndNothingIsPrinted) {
    std::vector<std::pair<std::string, std::string>> seen;
    // MessageBoxA takes the text before the caption, while the sink gets the caption first, so the
    // expected pairs read caption, then text.
    win32::setMessageBoxSink([&](const std::string& caption, const std::string& text) {
        seen.emplace_back(caption, text);
    });
    ::testing::internal::CaptureStderr();
    win32::setMessageBoxesBlocking(true);
    EXPECT_EQ(MessageBoxA(nullptr, "CreateDevice", "Error::D3D9Init", MB_OK), IDOK);
    win32::setMessageBoxesBlocking(false);
    EXPECT_EQ(MessageBoxA(nullptr, "CreateWindowEx()", "ERROR", MB_ICONWARNING), IDOK);
    // With a sink set, neither the blocking box nor the non-blocking one writes to standard error.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Error::D3D9Init", "CreateDevice"}, {"ERROR", "CreateWindowEx()"}};
    EXPECT_EQ(seen, expected);
}

TEST_F(MessageBoxTest, NonBlockingBoxIsOneLineOnStandardError) {
    win32::setMessageBoxesBlocking(false);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(
        MessageBoxA(nullptr, "Failed Direct3DCreate9(SDK_VERSION)", "D3D9Init", MB_ICONWARNING),
        IDOK);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "D3D9Init: Failed Direct3DCreate9(SDK_VERSION)\n");
}

TEST_F(MessageBoxTest, MissingCaptionReadsErrorAsOnWindows) {
    win32::setMessageBoxesBlocking(false);
    ::testing::internal::CaptureStderr();
    // With a null caption, the line is expected to begin with "Error".
    MessageBoxA(nullptr, "text", nullptr, MB_OK);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error: text\n");
}

// Without a display a blocking box cannot be shown; the message must still
// reach the user, whether video is up or not.
TEST_F(MessageBoxTest, BlockingBoxFallsBackToStandardErrorWithoutADisplay) {
    // The fallback is checked first with video down and then with video up. quitVideo runs only in
    // the pass that brought video up.
    for (const bool videoUp : {false, true}) {
        SCOPED_TRACE(videoUp ? "video up" : "video down");
        if (videoUp) {
            ASSERT_TRUE(win32::initVideo());
        }
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(MessageBoxA(nullptr, "CreateWindowEx()", "ERROR", MB_ICONWARNING), IDOK);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ERROR: CreateWindowEx()\n");
        if (videoUp) {
            win32::quitVideo();
        }
    }
}

} // namespace
