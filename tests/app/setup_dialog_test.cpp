/*
 * Drives the setup dialog headlessly, sending its procedure the messages a window would and
 * reading back the combo lists, checks and captured output. A FakeAdapter supplies the modes,
 * sample counts and desktop it sees. Later tests cover the render area derived from a screen and
 * aspect choice, the five-line settings dump, command-line parsing, and runSetupDialog taking
 * preset choices and filling gaps with the dialog's defaults. The tests share globals (direct3D,
 * displaySettings, presetChoices), so each resets what it reads.
 */
#include "app/options.h"
#include "app/setup_dialog.h"
#include "gfx/display.h"
#include "support/fake_adapter.h"
#include "win32_ext.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

using ::testing::ElementsAre;

namespace {

class SetupDialogTest : public ::testing::Test {
  protected:
    // The dialog code reads the adapter through direct3D. Presets are cleared so that the dialog
    // shows its own defaults.
    void SetUp() override {
        registerSetupDialog();
        direct3D = &adapter;
        displaySettings = DisplaySettings{};
        presetChoices.reset();
        // Boxes are recorded rather than shown.
        win32::setMessageBoxSink([this](const std::string& caption, const std::string& text) {
            boxes.push_back(caption + ": " + text);
        });
    }
    void TearDown() override {
        // Only a dialog still open is destroyed; tests that destroy their own set the pointer to
        // null.
        if (dialog) {
            win32::destroyHeadlessDialog(dialog);
        }
        win32::setMessageBoxSink(nullptr);
        direct3D = nullptr;
    }

    // Opens the dialog as the window layer would, capturing what it prints.
    std::string open() {
        // WM_INITDIALOG is sent by hand, which fills the lists. Stdout is flushed before reading
        // so that buffered lines from initialisation are not lost.
        dialog = win32::createHeadlessDialog(setupDialogTemplate);
        ::testing::internal::CaptureStdout();
        setupDialogProcedure(dialog, WM_INITDIALOG, 0, 0);
        std::fflush(stdout);
        return ::testing::internal::GetCapturedStdout();
    }
    int selected(int id) {
        // Returns the selected row, or CB_ERR (-1) when none is selected.
        return static_cast<int>(SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0));
    }
    std::string press(int id) {
        ::testing::internal::CaptureStdout();
        // A button click arrives as WM_COMMAND with the control id in wParam.
        setupDialogProcedure(dialog, WM_COMMAND, static_cast<WPARAM>(id), 0);
        std::fflush(stdout);
        return ::testing::internal::GetCapturedStdout();
    }

    FakeAdapter adapter;
    HWND dialog = nullptr;
    std::vector<std::string> boxes;
};

TEST_F(SetupDialogTest, ListsModesAtLeast640WideLabelledWithAdapterIndex) {
    // Modes under 640 wide are left out. Each label carries the adapter's mode number, not the
    // row, so the labels run from 2 to 5.
    adapter.modes = {mode(320, 240),     mode(512, 384),     mode(640, 480),
                     mode(800, 600, 60), mode(800, 600, 75), mode(1024, 768)};
    std::string printed = open();
    EXPECT_THAT(win32::comboItems(dialog, idResolutionList),
                ElementsAre(" 2:  640x 480@60Hz", " 3:  800x 600@60Hz", " 4:  800x 600@75Hz",
                            " 5: 1024x 768@60Hz"));
    // One printed line per row, mapping the row to its mode number.
    EXPECT_EQ(printed, " 0 = 2 -> 2\n 1 = 3 -> 3\n 2 = 4 -> 4\n 3 = 5 -> 5\n");
    // The last 800 x 600 line is the default.
    EXPECT_EQ(selected(idResolutionList), 2);
    // Full screen and vertical sync both start checked.
    EXPECT_TRUE(IsDlgButtonChecked(dialog, idFullscreen));
    EXPECT_TRUE(IsDlgButtonChecked(dialog, idVsync));
}

TEST_F(SetupDialogTest, WithoutAn800x600ModeTheFirstLineIsSelected) {
    adapter.modes = {mode(1280, 720), mode(1920, 1080)};
    open();
    EXPECT_EQ(selected(idResolutionList), 0);
    // defaultModeIndex agrees with the row shown.
    EXPECT_EQ(defaultModeIndex(), 0);
}

TEST_F(SetupDialogTest, ListsAtMost200Modes) {
    // All 250 modes are at least 640 wide, so only the 200 limit cuts the list.
    for (UINT i = 0; i < 250; ++i) {
        adapter.modes.push_back(mode(640 + i, 480));
    }
    open();
    EXPECT_EQ(win32::comboItems(dialog, idResolutionList).size(), 200u);
    EXPECT_EQ(modeEntryCount, 200);
    // Nothing is filtered, so row 199 maps to mode 199.
    EXPECT_EQ(modeIndexByEntry[199], 199);
}

TEST_F(SetupDialogTest, NoModesShowsTheBoxAndLeavesTheListsEmpty) {
    // The adapter has no modes in this test.
    open();
    EXPECT_THAT(boxes, ElementsAre("GetAdapterModeCount = 0: Somethings Terribly Wrong"));
    EXPECT_TRUE(win32::comboItems(dialog, idResolutionList).empty());
    EXPECT_TRUE(win32::comboItems(dialog, idMultisampleList).empty());
    EXPECT_TRUE(win32::comboItems(dialog, idAspectList).empty());
    // Run without a mode keeps the dialog open.
    EXPECT_EQ(press(idRun), "");
    EXPECT_FALSE(win32::dialogEnded(dialog));
}

// The list offers what the driver gives, gaps and all; 2x is preselected
// only when it is there with more beyond it, and the line run chooses is the
// type it shows.
TEST_F(SetupDialogTest, MultisamplingListOffersEverySupportedType) {
    struct Case {
        std::vector<int> supported;
        std::vector<std::string> lines;
        int preselected;
    };
    // 2x is preselected in the first and last cases only. Where 2 is the highest type or absent,
    // the first row (no multisampling) stays selected.
    const Case cases[] = {
        {{0, 2, 4, 8},
         {"No Multisampling", "2x Multisampling", "4x Multisampling", "8x Multisampling"},
         1},
        {{0, 2}, {"No Multisampling", "2x Multisampling"}, 0},
        {{0}, {"No Multisampling"}, 0},
        // llvmpipe: 4 samples and no 2.
        {{0, 4}, {"No Multisampling", "4x Multisampling"}, 0},
        {{0, 2, 4, 6, 8, 10, 12, 14, 16},
         {"No Multisampling", "2x Multisampling", "4x Multisampling", "6x Multisampling",
          "8x Multisampling", "10x Multisampling", "12x Multisampling", "14x Multisampling",
          "16x Multisampling"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.size());
        adapter.modes = {mode(800, 600)};
        adapter.supportedSamples = c.supported;
        open();
        EXPECT_EQ(win32::comboItems(dialog, idMultisampleList), c.lines);
        EXPECT_EQ(selected(idMultisampleList), c.preselected);
        // The last line runs with the last type given.
        SendDlgItemMessageA(dialog, idMultisampleList, CB_SETCURSEL, c.lines.size() - 1, 0);
        press(idRun);
        EXPECT_EQ(static_cast<int>(displaySettings.ms), c.supported.back());
        // Each case opens a fresh dialog; the pointer is cleared so that TearDown does not destroy
        // it twice.
        win32::destroyHeadlessDialog(dialog);
        dialog = nullptr;
    }
}

TEST_F(SetupDialogTest, AspectIsPreselectedFromTheDesktopShape) {
    struct Case {
        UINT width, height;
        int row;
    };
    // 1440 x 900 and 1920 x 1200 are 16:10, and 1920 x 1080 is 16:9. Both 1024 x 768 and 1280 x
    // 1024 (5:4) land on row 0, 4:3.
    for (const Case& c : {Case{1440, 900, 1}, Case{1920, 1080, 2}, Case{1024, 768, 0},
                          Case{1280, 1024, 0}, Case{1920, 1200, 1}}) {
        SCOPED_TRACE(c.width);
        adapter.modes = {mode(800, 600)};
        adapter.desktop = mode(c.width, c.height);
        open();
        EXPECT_THAT(win32::comboItems(dialog, idAspectList), ElementsAre("4:3", "16:10", "16:9"));
        EXPECT_EQ(selected(idAspectList), c.row);
        win32::destroyHeadlessDialog(dialog);
        dialog = nullptr;
    }
}

TEST_F(SetupDialogTest, RunTakesTheSelectedChoices) {
    adapter.modes = {mode(320, 200), mode(800, 600), mode(1280, 1024, 75)};
    open();
    // 320 x 200 is under 640 wide and left out, so row 1 is 1280 x 1024 at 75 Hz.
    SendDlgItemMessageA(dialog, idResolutionList, CB_SETCURSEL, 1, 0);
    // Row 2 of the multisample list runs with 4 samples.
    SendDlgItemMessageA(dialog, idMultisampleList, CB_SETCURSEL, 2, 0);
    SendDlgItemMessageA(dialog, idAspectList, CB_SETCURSEL, 0, 0);
    CheckDlgButton(dialog, idVsync, BST_UNCHECKED);
    EXPECT_EQ(press(idRun), "dismode to udse = 2   off = 1  2\n");
    // Run ends the dialog with result 1.
    ASSERT_TRUE(win32::dialogEnded(dialog));
    EXPECT_EQ(win32::dialogResult(dialog), 1);
    EXPECT_EQ(displaySettings.screenWidth, 1280u);
    EXPECT_EQ(displaySettings.screenHeight, 1024u);
    EXPECT_EQ(displaySettings.refreshRate, 75u);
    EXPECT_TRUE(displaySettings.fullscreen);
    EXPECT_FALSE(displaySettings.vsync);
    EXPECT_EQ(displaySettings.ms, 4u);
    // Row 0 of the aspect list is 4:3, held as the float nearest 4/3.
    EXPECT_EQ(displaySettings.ratio, 1.3333334f);
}

TEST_F(SetupDialogTest, ExitEndsTheDialogWithZero) {
    adapter.modes = {mode(800, 600)};
    open();
    press(idExit);
    EXPECT_TRUE(win32::dialogEnded(dialog));
    EXPECT_EQ(win32::dialogResult(dialog), 0);
}

// The title bar's close box ends the process at once, with exit code 0 and
// nothing printed (no "hooo" as after Exit).
TEST_F(SetupDialogTest, CloseBoxEndsTheProcessWithZeroPrintingNothing) {
    // The threadsafe style re-runs the test in a child process, so the dialog is built again there
    // before the close.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    adapter.modes = {mode(800, 600)};
    open();
    // The child's stdout goes to this file, because the exit check matches only stderr.
    const std::filesystem::path printed =
        std::filesystem::temp_directory_path() / "zestro_close_box_stdout.txt";
    std::filesystem::remove(printed);
    // Exit code 3 means stdout could not be redirected, and 4 means WM_CLOSE returned. Only 0 from
    // the close box passes, with nothing on stderr.
    EXPECT_EXIT(
        {
            if (!std::freopen(printed.c_str(), "w", stdout)) {
                std::_Exit(3);
            }
            setupDialogProcedure(dialog, WM_CLOSE, 0, 0);
            std::_Exit(4); // not reached: the close box ends the process
        },
        ::testing::ExitedWithCode(0), ::testing::IsEmpty());
    // The file exists, so the child did redirect stdout, and it must be empty.
    ASSERT_TRUE(std::filesystem::exists(printed));
    std::ifstream file(printed);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str(), "");
    std::filesystem::remove(printed);
}

TEST(RenderArea, WorkedValues) {
    struct Case {
        std::uint32_t width, height;
        bool fullscreen;
        float ratio;
        std::int32_t renderWidth, renderHeight, offset;
        float ratioAfter;
    };
    const float r43 = 4.0f / 3.0f, r1610 = 1.6f, r169 = 16.0f / 9.0f;
    // Traced full-screen row: the 4:3 screen 1024 x 768 keeps its width, with height 768 x (4/3) /
    // (16/9) = 576 and bars of (768 - 576) / 2 = 96. 1680 x 1050 gives 945 and a 52.5 offset cut
    // to 52. Windowed rows ignore the chosen ratio and use height = width x 9/16: 800 gives 450
    // with bars of 75.
    const Case cases[] = {
        {1024, 768, true, r43, 1024, 576, 96, r43},
        {1280, 1024, true, r43, 1280, 768, 128, r43},
        {1680, 1050, true, r1610, 1680, 945, 52, r1610},
        {1920, 1200, true, r1610, 1920, 1080, 60, r1610},
        {1920, 1080, true, r169, 1920, 1080, 0, r169},
        {800, 600, true, r169, 800, 600, 0, r169},
        {800, 600, false, r169, 800, 450, 75, r43},
        {1280, 1024, false, r1610, 1280, 720, 152, r43},
        // A window wider than 16:9: the picture fills the height, no bars.
        {1280, 600, false, r43, 1280, 600, 0, r43},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        displaySettings = DisplaySettings{};
        displaySettings.screenWidth = c.width;
        displaySettings.screenHeight = c.height;
        displaySettings.fullscreen = c.fullscreen;
        displaySettings.ratio = c.ratio;
        computeRenderArea();
        EXPECT_EQ(displaySettings.renderWidth, c.renderWidth);
        EXPECT_EQ(displaySettings.renderHeight, c.renderHeight);
        EXPECT_EQ(displaySettings.offset, c.offset);
        // Windowed, the ratio comes back as 4:3 whatever was chosen.
        EXPECT_EQ(displaySettings.ratio, c.ratioAfter);
    }
}

TEST(DumpSettings, PrintsAndWritesTheSameFiveLines) {
    // The dump writes lol.txt into the current folder, so the test runs from a temp folder.
    auto previous = std::filesystem::current_path();
    auto dir = std::filesystem::temp_directory_path() / "zestro_dump_test";
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    displaySettings = DisplaySettings{};
    displaySettings.screenWidth = 800;
    displaySettings.screenHeight = 600;
    displaySettings.refreshRate = 75;
    displaySettings.renderWidth = 800;
    displaySettings.renderHeight = 450;
    displaySettings.offset = 75;
    displaySettings.ratio = 4.0f / 3.0f;
    displaySettings.ms = static_cast<D3DMULTISAMPLE_TYPE>(2);
    ::testing::internal::CaptureStdout();
    dumpSettings();
    std::fflush(stdout);
    std::string printed = ::testing::internal::GetCapturedStdout();
    // Read before leaving the folder, since the path is relative.
    std::ifstream file("lol.txt");
    std::stringstream written;
    written << file.rdbuf();
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);
    // The ratio prints with six decimals, and the file must hold the same text as the console.
    EXPECT_EQ(printed, "screen = 800x600@75\nrender = 800x450\noffset = 75\n"
                       "ratio  = 1.333333\nms = 2\n");
    EXPECT_EQ(written.str(), printed);
}

// Where "lol.txt" cannot be written (here a folder holds its name) the
// settings are still printed, and nothing else happens.
TEST(DumpSettings, AnUnwritableFileLeavesOnlyThePrintedLines) {
    auto previous = std::filesystem::current_path();
    auto dir = std::filesystem::temp_directory_path() / "zestro_dump_unwritable_test";
    std::filesystem::remove_all(dir);
    // A folder named like the file makes opening it for writing fail.
    std::filesystem::create_directories(dir / "lol.txt");
    std::filesystem::current_path(dir);
    displaySettings = DisplaySettings{};
    displaySettings.screenWidth = 1280;
    displaySettings.screenHeight = 720;
    displaySettings.refreshRate = 60;
    displaySettings.renderWidth = 1280;
    displaySettings.renderHeight = 720;
    displaySettings.ratio = 16.0f / 9.0f;
    std::vector<std::string> boxes;
    win32::setMessageBoxSink([&](const std::string& caption, const std::string& text) {
        boxes.push_back(caption + ": " + text);
    });
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Stderr is captured too, to show that the failure prints nothing there.
    dumpSettings();
    std::fflush(stdout);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    const std::string errors = ::testing::internal::GetCapturedStderr();
    win32::setMessageBoxSink(nullptr);
    // Checked before the folder is removed: the dump must neither replace the folder nor write
    // into it.
    const bool stillAFolder = std::filesystem::is_directory(dir / "lol.txt");
    const bool empty = std::filesystem::is_empty(dir / "lol.txt");
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);
    // offset and ms print 0 from the default settings.
    EXPECT_EQ(printed, "screen = 1280x720@60\nrender = 1280x720\noffset = 0\n"
                       "ratio  = 1.777778\nms = 0\n");
    EXPECT_EQ(errors, "");
    EXPECT_THAT(boxes, ::testing::IsEmpty());
    EXPECT_TRUE(stillAFolder);
    EXPECT_TRUE(empty);
}

TEST(Options, ParsesDisplayChoices) {
    // With no arguments there is neither an error nor any choices.
    ParsedOptions none = parseOptions({});
    EXPECT_TRUE(none.error.empty());
    EXPECT_FALSE(none.choices);

    ParsedOptions all = parseOptions(
        {"--mode", "1920x1080@75", "--windowed", "--multisample", "4", "--aspect", "16:10"});
    ASSERT_TRUE(all.error.empty()) << all.error;
    ASSERT_TRUE(all.choices);
    EXPECT_EQ(all.choices->width, 1920u);
    EXPECT_EQ(all.choices->height, 1080u);
    EXPECT_EQ(all.choices->refreshRate, 75u);
    EXPECT_EQ(all.choices->fullscreen, false);
    EXPECT_EQ(all.choices->ms, 4u);
    // 16:10 is the second aspect row.
    EXPECT_EQ(all.choices->aspectRow, 1);
    EXPECT_TRUE(parseOptions({"--help"}).help);

    // Each is refused: a missing value, a mode without x, a zero width, an empty rate,
    // non-numbers, a sample count of 3 or -2, an unlisted aspect, an unknown option and a stray
    // argument.
    for (const auto& bad : std::vector<std::vector<std::string>>{{"--mode"},
                                                                 {"--mode", "1280"},
                                                                 {"--mode", "0x720"},
                                                                 {"--mode", "1280x720@"},
                                                                 {"--mode", "axb"},
                                                                 {"--multisample", "3"},
                                                                 {"--multisample", "-2"},
                                                                 {"--aspect", "21:9"},
                                                                 {"--fast"},
                                                                 {"extra"}}) {
        SCOPED_TRACE(bad[0]);
        EXPECT_FALSE(parseOptions(bad).error.empty());
    }
}

TEST_F(SetupDialogTest, OptionsTakeTheDialogsDefaultsForWhatTheyLeaveOut) {
    // There is only one 800 x 600 mode, so its 72 Hz becomes the rate.
    adapter.modes = {mode(640, 480), mode(800, 600, 72), mode(1920, 1080, 60)};
    adapter.desktop = mode(1920, 1080);
    adapter.supportedSamples = {0, 2, 4};
    // An empty preset leaves every choice to the dialog's defaults.
    presetChoices = SetupChoices{};
    ::testing::internal::CaptureStdout();
    auto dir = std::filesystem::temp_directory_path() / "zestro_preset_test";
    std::filesystem::create_directories(dir);
    auto previous = std::filesystem::current_path();
    // runSetupDialog writes its settings file into the current folder.
    std::filesystem::current_path(dir);
    EXPECT_TRUE(runSetupDialog());
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(displaySettings.screenWidth, 800u);
    EXPECT_EQ(displaySettings.refreshRate, 72u);
    EXPECT_TRUE(displaySettings.fullscreen);
    // 2 is supported with 4 beyond it, so 2x is the default, and the 1920 x 1080 desktop picks
    // 16:9.
    EXPECT_EQ(displaySettings.ms, 2u);
    EXPECT_EQ(displaySettings.ratio, 16.0f / 9.0f);

    // This adapter does not give 8 samples, so the preset is refused.
    presetChoices->ms = static_cast<D3DMULTISAMPLE_TYPE>(8);
    EXPECT_THROW(runSetupDialog(), std::runtime_error);
}

} // namespace
