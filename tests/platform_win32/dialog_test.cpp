/*
 * Tests the Win32 dialog layer in three parts. A headless dialog built from a registered template
 * must answer SendDlgItemMessageA, CheckDlgButton and EndDialog the way Windows does.
 * loadBitmapFile must accept only PNG files. The real dialog is run through DialogBoxParamA and
 * ended by key names set in ZESTRO_DIALOG_KEYS. Every fixture registers the settings template
 * first, because createHeadlessDialog and DialogBoxParamA look it up by kTemplate. The real-dialog
 * tests reach settingsProcedure only through file-level globals, which RealDialogTest::SetUp
 * resets, and the value passed to EndDialog is what DialogBoxParamA returns.
 */
#include "support/scratch_dir.h"
#include "win32_ext.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using win32::ControlKind;

// The template id, the picture's bitmap id and the ids of the controls the tests address. The
// control list below uses these same constants, so a message sent to one of them reaches the
// intended control.
constexpr int kTemplate = 9101;
constexpr int kPictureBitmap = 9001;
constexpr int kResolution = 1003;
constexpr int kFullscreen = 1001;
constexpr int kVsync = 1015;

// The layout of the show's settings dialog.
void registerSettingsTemplate() {
    // Each control entry is id, kind, text, a bitmap id, then x, y, width and height. The bitmap
    // id is nonzero only for the picture, where it names the bitmap registered below. Both group
    // boxes carry id -1, and the tests use -1 as an id that names no combo box.
    win32::registerDialogTemplate(
        kTemplate, {"vellumir_zestro",
                    180,
                    143,
                    {
                        {IDOK, ControlKind::DefaultButton, "Run", 0, 84, 121, 44, 14},
                        {IDCANCEL, ControlKind::Button, "Exit", 0, 129, 121, 44, 14},
                        {kFullscreen, ControlKind::CheckBox, "Fullscreen", 0, 89, 109, 46, 11},
                        {kVsync, ControlKind::CheckBox, "Vsync", 0, 142, 110, 31, 8},
                        {kResolution, ControlKind::ComboBox, "", 0, 85, 17, 86, 53},
                        {1017, ControlKind::ComboBox, "", 0, 85, 42, 86, 52},
                        {-1, ControlKind::GroupBox, "Resolution", 0, 81, 7, 92, 24},
                        {-1, ControlKind::GroupBox, "Multisampling", 0, 81, 32, 92, 24},
                        {-1, ControlKind::Picture, "", kPictureBitmap, 7, 7, 73, 128},
                    }});
    win32::Bitmap bitmap;
    bitmap.width = 125;
    bitmap.height = 200;
    // Three bytes per pixel with no row padding, so 125 * 200 * 3 = 75000 bytes.
    bitmap.rgb.assign(125 * 200 * 3, 0x80);
    win32::registerBitmap(kPictureBitmap, bitmap);
}

// Gives each test its own dialog from the settings template. The ASSERT in SetUp stops the test
// body when creation fails.
class HeadlessDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        registerSettingsTemplate();
        dialog = win32::createHeadlessDialog(kTemplate);
        ASSERT_NE(dialog, nullptr);
    }
    void TearDown() override { win32::destroyHeadlessDialog(dialog); }
    HWND dialog = nullptr;
};

// One message sent to the resolution combo. text travels as the LPARAM pointer and is null for
// messages that take none, and expected is the LRESULT the step must answer.
struct ComboStep {
    UINT message;
    WPARAM wParam;
    const char* text;
    LRESULT expected;
};

// steps run in order on one dialog, and items is the list the combo must hold after the last step.
struct ComboCase {
    const char* name;
    std::vector<ComboStep> steps;
    std::vector<std::string> items;
};

// gtest calls this to print a parameter in failure output, so a failing case shows its name rather
// than its raw bytes.
void PrintTo(const ComboCase& c, std::ostream* os) {
    *os << c.name;
}

// The unsigned form of -1, as Windows callers pass it to CB_SETCURSEL to clear the selection.
const WPARAM kNone = static_cast<WPARAM>(-1);

// Traced example, OutOfRangeClearsTheSelection: two items make the valid indices 0 and 1.
// Selecting 1 answers 1, but selecting 2 is past the end, so it answers -1 and GETCURSEL then
// reads -1; the earlier selection is lost, not kept. In Empty, even index 0 is out of range.
const ComboCase kComboCases[] = {
    {"Empty",
     {{CB_GETCOUNT, 0, nullptr, 0}, {CB_GETCURSEL, 0, nullptr, -1}, {CB_SETCURSEL, 0, nullptr, -1}},
     {}},
    {"AddReturnsTheNewIndexAndKeepsOrder",
     {{CB_ADDSTRING, 0, "b", 0},
      {CB_ADDSTRING, 0, "a", 1},
      {CB_ADDSTRING, 0, "b", 2},
      {CB_GETCOUNT, 0, nullptr, 3},
      {CB_GETCURSEL, 0, nullptr, -1}},
     {"b", "a", "b"}},
    {"SelectInRange",
     {{CB_ADDSTRING, 0, "4:3", 0},
      {CB_ADDSTRING, 0, "16:10", 1},
      {CB_SETCURSEL, 1, nullptr, 1},
      {CB_GETCURSEL, 0, nullptr, 1},
      {CB_SETCURSEL, 0, nullptr, 0},
      {CB_GETCURSEL, 0, nullptr, 0}},
     {"4:3", "16:10"}},
    {"OutOfRangeClearsTheSelection",
     {{CB_ADDSTRING, 0, "x", 0},
      {CB_ADDSTRING, 0, "y", 1},
      {CB_SETCURSEL, 1, nullptr, 1},
      {CB_SETCURSEL, 2, nullptr, -1},
      {CB_GETCURSEL, 0, nullptr, -1}},
     {"x", "y"}},
    {"MinusOneClearsTheSelection",
     {{CB_ADDSTRING, 0, "x", 0},
      {CB_SETCURSEL, 0, nullptr, 0},
      {CB_SETCURSEL, kNone, nullptr, -1},
      {CB_GETCURSEL, 0, nullptr, -1}},
     {"x"}},
    {"NullTextAddsAnEmptyLine",
     {{CB_ADDSTRING, 0, nullptr, 0}, {CB_GETCOUNT, 0, nullptr, 1}},
     {""}},
    {"UnknownMessageAnswersZero", {{WM_CLOSE, 0, nullptr, 0}}, {}},
};

class ComboBoxTest : public HeadlessDialogTest, public ::testing::WithParamInterface<ComboCase> {};

TEST_P(ComboBoxTest, StepsGiveTheWindowsResults) {
    const ComboCase& c = GetParam();
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        // Tags every failure with the step's index, since one case sends several messages.
        SCOPED_TRACE("step " + std::to_string(i));
        const ComboStep& step = c.steps[i];
        EXPECT_EQ(SendDlgItemMessageA(dialog, kResolution, step.message, step.wParam,
                                      reinterpret_cast<LPARAM>(step.text)),
                  step.expected);
    }
    // Reads the list directly rather than through messages, so a duplicate such as the second "b"
    // and the insertion order are both checked.
    EXPECT_EQ(win32::comboItems(dialog, kResolution), c.items);
}

INSTANTIATE_TEST_SUITE_P(Table, ComboBoxTest, ::testing::ValuesIn(kComboCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HeadlessDialogTest, ComboFailureCompareEqualToCbErr) {
    // The combo is empty, so no item is selected. Callers compare this result either as UINT
    // against CB_ERR or as int against -1, and both views must match.
    const LRESULT result = SendDlgItemMessageA(dialog, kResolution, CB_GETCURSEL, 0, 0);
    EXPECT_EQ(static_cast<UINT>(result), CB_ERR);
    EXPECT_EQ(static_cast<int>(result), -1);
}

TEST_F(HeadlessDialogTest, ComboMessagesToOtherControlsDoNothing) {
    // A button, a check box, the shared -1 id and an id absent from the template. Each must answer
    // 0 and hold no items. The last check shows that none of the "x" strings reached the
    // resolution combo either.
    for (const int id : {IDOK, kFullscreen, -1, 4242}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(SendDlgItemMessageA(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("x")),
                  0);
        EXPECT_EQ(SendDlgItemMessageA(dialog, id, CB_GETCOUNT, 0, 0), 0);
        EXPECT_TRUE(win32::comboItems(dialog, id).empty());
    }
    EXPECT_EQ(SendDlgItemMessageA(dialog, kResolution, CB_GETCOUNT, 0, 0), 0);
}

// Checking Fullscreen must leave Vsync untouched. CheckDlgButton returns true when the id names a
// check box.
TEST_F(HeadlessDialogTest, CheckBoxesStartClearAndKeepTheirOwnState) {
    EXPECT_EQ(IsDlgButtonChecked(dialog, kFullscreen), BST_UNCHECKED);
    EXPECT_TRUE(CheckDlgButton(dialog, kFullscreen, BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(dialog, kFullscreen), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, kVsync), BST_UNCHECKED);
    EXPECT_TRUE(CheckDlgButton(dialog, kFullscreen, BST_UNCHECKED));
    EXPECT_EQ(IsDlgButtonChecked(dialog, kFullscreen), BST_UNCHECKED);
}

TEST_F(HeadlessDialogTest, OnlyCheckBoxesCanBeChecked) {
    // A combo box, a push button and an id that names no control. CheckDlgButton fails for each of
    // them and the state still reads unchecked.
    for (const int id : {kResolution, IDOK, 4242}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(CheckDlgButton(dialog, id, BST_CHECKED));
        EXPECT_EQ(IsDlgButtonChecked(dialog, id), BST_UNCHECKED);
    }
}

// The dialog does not end until EndDialog is called, and the code passed to EndDialog is kept for
// dialogResult.
TEST_F(HeadlessDialogTest, EndDialogRecordsTheResult) {
    EXPECT_FALSE(win32::dialogEnded(dialog));
    EXPECT_TRUE(EndDialog(dialog, 7));
    EXPECT_TRUE(win32::dialogEnded(dialog));
    EXPECT_EQ(win32::dialogResult(dialog), 7);
}

// Both dialogs come from one template. Adding an item, checking Vsync and ending the first dialog
// must leave the second unchanged, so state belongs to each dialog and not to its template.
TEST_F(HeadlessDialogTest, DialogsOfOneTemplateDoNotShareState) {
    HWND other = win32::createHeadlessDialog(kTemplate);
    ASSERT_NE(other, nullptr);
    SendDlgItemMessageA(dialog, kResolution, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("a"));
    CheckDlgButton(dialog, kVsync, BST_CHECKED);
    EndDialog(dialog, 1);
    EXPECT_TRUE(win32::comboItems(other, kResolution).empty());
    EXPECT_EQ(IsDlgButtonChecked(other, kVsync), BST_UNCHECKED);
    EXPECT_FALSE(win32::dialogEnded(other));
    win32::destroyHeadlessDialog(other);
}

// Uses no fixture, so it registers the template itself. 4711 is never registered. Once its dialog
// is destroyed, a handle fails the same way a null handle does.
TEST(HeadlessDialog, UnknownTemplateAndStaleHandlesFail) {
    EXPECT_EQ(win32::createHeadlessDialog(4711), nullptr);
    registerSettingsTemplate();
    HWND dialog = win32::createHeadlessDialog(kTemplate);
    ASSERT_NE(dialog, nullptr);
    win32::destroyHeadlessDialog(dialog);
    EXPECT_FALSE(EndDialog(dialog, 1));
    EXPECT_FALSE(CheckDlgButton(dialog, kVsync, BST_CHECKED));
    EXPECT_EQ(SendDlgItemMessageA(dialog, kResolution, CB_GETCOUNT, 0, 0), 0);
    EXPECT_FALSE(EndDialog(nullptr, 1));
}

// Looking up a registered id gives back its size and pixels, and an id never registered gives
// null.
TEST(Bitmaps, RegisteredBitmapIsFoundWithItsPixels) {
    win32::Bitmap bitmap;
    bitmap.width = 2;
    bitmap.height = 1;
    bitmap.rgb = {1, 2, 3, 4, 5, 6};
    win32::registerBitmap(77, bitmap);
    const win32::Bitmap* found = win32::findBitmap(77);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->width, 2);
    EXPECT_EQ(found->rgb, bitmap.rgb);
    EXPECT_EQ(win32::findBitmap(78), nullptr);
}

// The dialog's picture comes from a PNG file of exactly the picture's size;
// any other file, whatever its name says, leaves the picture to the caller.
struct PictureFile {
    // name becomes the test suffix, bytes is the file's content, and loads says whether
    // loadBitmapFile must accept it.
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool loads;
};

void PrintTo(const PictureFile& c, std::ostream* os) {
    *os << c.name;
}

// The picture is not square, so swapping the two sides gives a PNG of another size.
constexpr int kPictureWidth = 5, kPictureHeight = 8;

std::vector<std::uint8_t> picturePixels() {
    // 5 * 8 * 3 = 120 bytes. Byte i holds i * 7 truncated to 8 bits; for example, byte 37 holds
    // 259, which wraps to 3.
    std::vector<std::uint8_t> rgb(kPictureWidth * kPictureHeight * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) {
        rgb[i] = static_cast<std::uint8_t>(i * 7);
    }
    return rgb;
}

std::vector<std::uint8_t> pngOf(int width, int height) {
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> rgb = picturePixels();
    // Keeps the buffer exactly width * height * 3 bytes for any size. For the swapped 8 x 5
    // picture it stays 120 bytes, read as rows of 24 bytes instead of 15.
    rgb.resize(static_cast<std::size_t>(width) * height * 3);
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            // The writer hands its output through this callback, and each chunk is appended, so
            // out ends with the whole file.
            auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
            bytes->insert(bytes->end(), static_cast<std::uint8_t*>(data),
                          static_cast<std::uint8_t*>(data) + size);
        },
        &out, width, height, 3, rgb.data(), width * 3);
    return out;
}

// An uncompressed true-colour TGA, top row first, of the picture's pixels.
std::vector<std::uint8_t> tgaPicture() {
    std::vector<std::uint8_t> out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    out.insert(out.end(), {kPictureWidth, 0, kPictureHeight, 0, 24, 0x20});
    std::vector<std::uint8_t> rgb = picturePixels();
    // Each RGB triple is written in reverse order, so the file carries the same pixels as the PNG
    // and only the format differs.
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        out.insert(out.end(), {rgb[i + 2], rgb[i + 1], rgb[i]});
    }
    return out;
}

// A 24-bit BMP of the picture's size, rows bottom first, padded to 4 bytes.
std::vector<std::uint8_t> bmpPicture() {
    // Each row is padded up to a multiple of 4 bytes: 5 * 3 = 15 becomes 16, and 16 * 8 rows gives
    // 128 pixel bytes.
    const int row = (kPictureWidth * 3 + 3) / 4 * 4;
    const int pixels = row * kPictureHeight;
    // Appends v low byte first, as four bytes.
    auto le32 = [](std::vector<std::uint8_t>& out, std::uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8) {
            out.push_back(static_cast<std::uint8_t>(v >> shift));
        }
    };
    std::vector<std::uint8_t> out = {'B', 'M'};
    // The size field holds 54 + 128 = 182, the same count the final resize reaches.
    le32(out, static_cast<std::uint32_t>(54 + pixels));
    le32(out, 0);
    le32(out, 54);
    le32(out, 40);
    le32(out, kPictureWidth);
    le32(out, kPictureHeight);
    out.insert(out.end(), {1, 0, 24, 0});
    le32(out, 0);
    le32(out, static_cast<std::uint32_t>(pixels));
    for (int i = 0; i < 4; ++i) {
        le32(out, 0);
    }
    // The pixel area is filled with 0x40 rather than the picture's pixels, so only the format can
    // decide the result.
    out.resize(out.size() + static_cast<std::size_t>(pixels), 0x40);
    return out;
}

class PictureFiles : public ::testing::TestWithParam<PictureFile> {
  protected:
    // A separate scratch directory per test, holding the file each case writes.
    ScratchDir scratch;
};

TEST_P(PictureFiles, LoadOnlyAsPngOfThePicturesSize) {
    const PictureFile& c = GetParam();
    // Every case is written under the same .png name, so only the file's content can make a load
    // succeed or fail.
    const std::string path = scratch.write("picture.png", c.bytes);
    win32::Bitmap bitmap;
    // -1 marks the output as untouched. A refused load must leave it that way, while a successful
    // one must overwrite width, height and rgb.
    bitmap.width = -1;
    EXPECT_EQ(win32::loadBitmapFile(path.c_str(), kPictureWidth, kPictureHeight, &bitmap), c.loads);
    if (c.loads) {
        EXPECT_EQ(bitmap.width, kPictureWidth);
        EXPECT_EQ(bitmap.height, kPictureHeight);
        EXPECT_EQ(bitmap.rgb, picturePixels());
    } else {
        EXPECT_EQ(bitmap.width, -1);
        EXPECT_TRUE(bitmap.rgb.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PictureFiles,
    ::testing::Values(PictureFile{"Png", pngOf(kPictureWidth, kPictureHeight), true},
                      PictureFile{"PngOfAnotherSize", pngOf(kPictureHeight, kPictureWidth), false},
                      PictureFile{"TgaNamedPng", tgaPicture(), false},
                      PictureFile{"BmpNamedPng", bmpPicture(), false},
                      PictureFile{"Empty", {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// No file exists at this path, and the test expects width 0 afterwards.
TEST(PictureFile, MissingFileLoadsNothing) {
    win32::Bitmap bitmap;
    EXPECT_FALSE(win32::loadBitmapFile("/nonexistent/picture.png", 1, 1, &bitmap));
    EXPECT_EQ(bitmap.width, 0);
}

// The real dialog window, under SDL's offscreen driver, driven by key names
// in ZESTRO_DIALOG_KEYS as a person would press them.
struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT selection; // of the resolution list when the message came
    // The state of the Fullscreen check box when the message came.
    UINT fullscreen;
};
// settingsProcedure is a plain function, so these globals carry its record and switches to and
// from the tests. RealDialogTest::SetUp resets every one of them.
std::vector<Seen> seen;
// When true, the procedure ends the dialog with 5 while still handling WM_INITDIALOG.
bool endInInit = false;
// When false, WM_CLOSE leaves the dialog open, so a key has to end it.
bool endOnClose = true;
// The dialog's window as WM_INITDIALOG finds it: its GL context is current.
std::string windowTitle;
int windowWidth = 0;
int windowHeight = 0;

INT_PTR settingsProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // The entry is recorded before the message is handled, so it shows the controls as earlier
    // messages left them. seen[1] therefore holds what WM_INITDIALOG put there.
    seen.push_back({message, wParam, lParam,
                    SendDlgItemMessageA(dialog, kResolution, CB_GETCURSEL, 0, 0),
                    IsDlgButtonChecked(dialog, kFullscreen)});
    if (message == WM_INITDIALOG) {
        // The window's title and size are read only when a GL window is current.
        if (SDL_Window* window = SDL_GL_GetCurrentWindow()) {
            windowTitle = SDL_GetWindowTitle(window);
            SDL_GetWindowSize(window, &windowWidth, &windowHeight);
        }
        // The procedure fills the resolution list with two modes, selects index 1 and checks
        // Fullscreen. The key tests later expect exactly this state.
        for (const char* mode : {" 0:  640x 480@60Hz", " 1:  800x 600@60Hz"}) {
            SendDlgItemMessageA(dialog, kResolution, CB_ADDSTRING, 0,
                                reinterpret_cast<LPARAM>(mode));
        }
        SendDlgItemMessageA(dialog, kResolution, CB_SETCURSEL, 1, 0);
        CheckDlgButton(dialog, kFullscreen, BST_CHECKED);
        if (endInInit) {
            EndDialog(dialog, 5);
        }
    } else if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
        EndDialog(dialog, 1);
    } else if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 0);
    } else if (message == WM_CLOSE && endOnClose) {
        EndDialog(dialog, 9);
    }
    // Returns 0 for every message.
    return 0;
}

class RealDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        registerSettingsTemplate();
        seen.clear();
        endInInit = false;
        endOnClose = true;
        windowTitle.clear();
        windowWidth = windowHeight = 0;
    }
    // Removes the key list so a later test does not inherit it.
    void TearDown() override { unsetenv("ZESTRO_DIALOG_KEYS"); }
    // Should the keys fail to end the dialog, a late SDL_QUIT closes it so
    // the test fails instead of hanging.
    static INT_PTR run(LPARAM param = 0) {
        // The watchdog waits up to 60 seconds for finished. wait_for with a predicate returns
        // false only when that time runs out first, and only then is SDL_QUIT pushed.
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        std::thread watchdog([&] {
            std::unique_lock lock(mutex);
            if (!done.wait_for(lock, std::chrono::seconds(60), [&] { return finished; })) {
                SDL_Event quit{};
                quit.type = SDL_QUIT;
                SDL_PushEvent(&quit);
            }
        });
        // Blocks until the dialog ends. param arrives as WM_INITDIALOG's lParam, which the key
        // tests check as 1234.
        const INT_PTR result =
            DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(kTemplate), nullptr,
                            settingsProcedure, param);
        {
            // finished is set under the lock so the watchdog's predicate cannot miss it. join
            // comes before return because the thread refers to this frame's mutex and flag.
            std::lock_guard lock(mutex);
            finished = true;
        }
        done.notify_one();
        watchdog.join();
        return result;
    }
};

TEST_F(RealDialogTest, KeysActAsTheDefaultAndCancelButtons) {
    const struct {
        const char* keys;
        int command;
        INT_PTR result;
    } cases[] = {
        {"Escape", IDCANCEL, 0},
        {"Return", IDOK, 1},
        {"NoSuchKey,Return", IDOK, 1}, // unknown names are skipped
    };
    // Each key list must produce exactly two messages, WM_INITDIALOG and then one WM_COMMAND. The
    // list is comma separated, and an unknown name in it causes no message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        seen.clear();
        setenv("ZESTRO_DIALOG_KEYS", c.keys, 1);
        EXPECT_EQ(run(1234), c.result);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].message, WM_INITDIALOG);
        EXPECT_EQ(seen[0].lParam, 1234);
        EXPECT_EQ(seen[1].message, WM_COMMAND);
        // MAKEWPARAM puts the control id in the low word and BN_CLICKED in the high word.
        EXPECT_EQ(seen[1].wParam, MAKEWPARAM(static_cast<WORD>(c.command), BN_CLICKED));
        // The controls of the real window hold what WM_INITDIALOG put there.
        EXPECT_EQ(seen[1].selection, 1);
        EXPECT_EQ(seen[1].fullscreen, BST_CHECKED);
    }
}

// 180 x 143 dialog units of an 8 pt "MS Shell Dlg" dialog are 270 x 232.375
// pixels at 96 dpi; larger desktops get a whole multiple of that.
TEST_F(RealDialogTest, WindowHasTheTemplateTitleAndSize) {
    // Escape ends the dialog right after WM_INITDIALOG, once its size has been read.
    setenv("ZESTRO_DIALOG_KEYS", "Escape", 1);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(windowTitle, "vellumir_zestro");
    // The factor is integer division. At 96 dpi the width is 270, giving factor 1 and an expected
    // height of lround(232.375) = 232. A width of 540 gives factor 2 and a height of
    // lround(464.75) = 465.
    const int factor = windowWidth / 270;
    EXPECT_TRUE(factor == 1 || factor == 2) << windowWidth;
    EXPECT_EQ(windowWidth, 270 * factor);
    EXPECT_EQ(windowHeight, static_cast<int>(std::lround(232.375 * factor)));
}

TEST_F(RealDialogTest, CloseBoxEndsTheDialogThroughWmClose) {
    // Video is brought up first so the SDL queue exists for the event. The queued SDL_QUIT is
    // already waiting when the dialog starts, and it reaches the procedure as WM_CLOSE, which ends
    // the dialog with 9.
    ASSERT_TRUE(win32::initVideo());
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    EXPECT_EQ(run(), 9);
    win32::quitVideo();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].message, WM_CLOSE);
}

// Closing the last window brings two events at once (window close, then
// quit); a procedure that keeps its dialog open hears of it once.
TEST_F(RealDialogTest, OneCloseGivesOneWmClose) {
    // With endOnClose false, the one WM_CLOSE from the two queued SDL_QUIT events leaves the
    // dialog open. Escape then ends it through WM_COMMAND with 0, for three recorded messages.
    endOnClose = false;
    setenv("ZESTRO_DIALOG_KEYS", "Escape", 1);
    ASSERT_TRUE(win32::initVideo());
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    EXPECT_EQ(run(), 0);
    win32::quitVideo();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].message, WM_CLOSE);
    EXPECT_EQ(seen[2].message, WM_COMMAND);
}

TEST_F(RealDialogTest, EndingInWmInitDialogReturnsAtOnce) {
    // No key list is set, since ending in WM_INITDIALOG must return 5 before any input is read.
    endInInit = true;
    EXPECT_EQ(run(), 5);
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(RealDialogTest, UnknownTemplateReturnsMinusOneWithoutCallingTheProcedure) {
    // 4711 is never registered, so DialogBoxParamA gives -1 and the procedure records nothing.
    EXPECT_EQ(DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(4711), nullptr,
                              settingsProcedure, 0),
              -1);
    EXPECT_TRUE(seen.empty());
}

} // namespace
