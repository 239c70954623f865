/*
 * Builds and runs the start-up settings dialog, or applies command-line presets in its place, and
 * turns either into displaySettings and qualityChoice. initDialog fills the lists from Direct3D
 * adapter queries and records which adapter mode or table row each list line stands for in
 * modeIndexByEntry and multisampleRowByLine. run reads the selections back through those maps.
 * runSetupDialog chooses between the dialog and applyPreset, then derives the letterboxed render
 * area and prints it. registerSetupDialog must run first, because the dialog box is requested by
 * the template id it registers.
 */
#include "app/setup_dialog.h"

#include "gfx/display.h"
#include "resources/error_report.h"
#include "win32_ext.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

// Adapter mode index shown on each resolution-list line, or -1 where no line exists; initDialog
// fills only the first modeEntryCount entries.
std::int32_t modeIndexByEntry[modeTableSize];
int modeEntryCount = 0;
int multisampleRowByLine[9] = {};
int multisampleLineCount = 0;
// When set, runSetupDialog applies these choices and never shows the dialog.
std::optional<SetupChoices> presetChoices;

const MultisampleRow multisampleRows[9] = {
    {D3DMULTISAMPLE_NONE, "No Multisampling"},
    {static_cast<D3DMULTISAMPLE_TYPE>(2), "2x Multisampling"},
    {static_cast<D3DMULTISAMPLE_TYPE>(4), "4x Multisampling"},
    {static_cast<D3DMULTISAMPLE_TYPE>(6), "6x Multisampling"},
    {static_cast<D3DMULTISAMPLE_TYPE>(8), "8x Multisampling"},
    {static_cast<D3DMULTISAMPLE_TYPE>(10), "10x Multisampling"},
    {static_cast<D3DMULTISAMPLE_TYPE>(12), "12x Multisampling"},
    {static_cast<D3DMULTISAMPLE_TYPE>(14), "14x Multisampling"},
    {static_cast<D3DMULTISAMPLE_TYPE>(16), "16x Multisampling"},
};

// Indexed by preselectedAspectRow, whose thresholds assume these rising ratios, and by
// SetupChoices::aspectRow.
const AspectRow aspectRows[3] = {
    {"4:3", 4.0f / 3.0f},
    {"16:10", 1.6f},
    {"16:9", 16.0f / 9.0f},
};

namespace {

// initDialog and defaultModeIndex both skip narrower modes and stop after modeTableSize listed
// modes, so the index defaultModeIndex returns is the one on the line the list selects first.
constexpr unsigned minimumModeWidth = 640;

// The picture beside the lists comes from the data tree; without it a night
// sky over a horizon is drawn here, so the dialog never lacks one.
constexpr const char* picturePath = "vellumir/setup/picture.png";

// Draws the fallback 125x200 picture pixel by pixel into a tightly packed RGB buffer, 3 bytes per
// pixel with rows from top to bottom. It paints a vertical sky gradient, a sun centred at (62,
// 120) with radius 34 cut off at horizon row 120, and a grid floor below that row. Every channel
// stays within 0 to 255, so the byte casts never wrap.
win32::Bitmap makePicture() {
    win32::Bitmap bitmap;
    bitmap.width = 125;
    bitmap.height = 200;
    bitmap.rgb.resize(static_cast<std::size_t>(bitmap.width * bitmap.height * 3));
    for (int y = 0; y < bitmap.height; ++y) {
        for (int x = 0; x < bitmap.width; ++x) {
            // v runs from 0 on the top row to 1 on row 199, so red rises and blue falls going
            // down.
            float v = static_cast<float>(y) / static_cast<float>(bitmap.height - 1);
            float r = 20 + 120 * v * v, g = 10 + 40 * v, b = 60 + 90 * (1 - v);
            float dx = static_cast<float>(x) - 62.0f, dy = static_cast<float>(y) - 120.0f;
            float distance = std::sqrt(dx * dx + dy * dy);
            if (distance < 34.0f && y < 120) {
                // A sun setting behind the horizon, striped like an old poster.
                bool stripe = (y / 4) % 2 == 0 || y < 100;
                if (stripe) {
                    r = 250;
                    // Green shades from 120 at the sun's top (dy = -34) to about 173 just above
                    // the horizon (dy = -1), since dy / -34 falls from 1 toward 0.
                    g = 120 + 110 * (1 - dy / -34.0f) * 0.5f;
                    b = 90;
                }
            }
            if (y >= 120) {
                // A grid floor running to the horizon.
                float depth = static_cast<float>(y - 119);
                // A row becomes a horizontal line where 600 / depth lies within 1 above a multiple
                // of 12, for example depth 1 (600 = 50 x 12) and depth 50 (600 / 50 = 12). A
                // column becomes a line where |dx| x 8 / depth truncates to a multiple of 6, so
                // the vertical lines fan out from x = 62 toward the bottom.
                bool line = static_cast<int>(std::fmod(600.0f / depth, 12.0f)) == 0 ||
                            static_cast<int>(std::fabs(dx) * 8.0f / depth) % 6 == 0;
                r = line ? 240 : 30;
                g = line ? 60 : 10;
                b = line ? 200 : 50;
            }
            std::size_t at = static_cast<std::size_t>((y * bitmap.width + x) * 3);
            bitmap.rgb[at] = static_cast<std::uint8_t>(r);
            bitmap.rgb[at + 1] = static_cast<std::uint8_t>(g);
            bitmap.rgb[at + 2] = static_cast<std::uint8_t>(b);
        }
    }
    return bitmap;
}

// Uses the file if it loads at the 125x200 size asked for, and the drawn picture otherwise.
win32::Bitmap loadPicture() {
    win32::Bitmap bitmap;
    if (win32::loadBitmapFile(picturePath, 125, 200, &bitmap)) {
        return bitmap;
    }
    return makePicture();
}

LRESULT send(HWND dialog, int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return SendDlgItemMessageA(dialog, id, message, wParam, lParam);
}

// Runs on WM_INITDIALOG: resets the mode map, checks Fullscreen and Vsync, and fills the four
// lists. If the adapter reports no X8R8G8B8 modes, it returns after a message box with every list
// empty. Run then does nothing, and only Exit or closing leaves the dialog.
void initDialog(HWND dialog) {
    for (auto& entry : modeIndexByEntry) {
        entry = -1;
    }
    modeEntryCount = 0;
    CheckDlgButton(dialog, idFullscreen, BST_CHECKED);
    CheckDlgButton(dialog, idVsync, BST_CHECKED);

    UINT count = direct3D->GetAdapterModeCount(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8);
    if (count == 0) {
        MessageBoxA(NULL, "Somethings Terribly Wrong", "GetAdapterModeCount = 0", MB_OK);
        return;
    }

    int defaultLine = 0;
    for (UINT i = 0; i < count && modeEntryCount < modeTableSize; ++i) {
        D3DDISPLAYMODE mode{};
        direct3D->EnumAdapterModes(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8, i, &mode);
        if (mode.Width < minimumModeWidth) {
            continue;
        }
        modeIndexByEntry[modeEntryCount] = static_cast<std::int32_t>(i);
        std::printf(" %d = %d -> %d\n", modeEntryCount, i, modeIndexByEntry[modeEntryCount]);
        int line = modeEntryCount++;
        char label[64];
        // The label shows the adapter index i, not the line number.
        formatMessage(label, sizeof label, "%2d: %4dx%4d@%dHz", i, mode.Width, mode.Height,
                      mode.RefreshRate);
        send(dialog, idResolutionList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label));
        if (mode.Width == 800 && mode.Height == 600) {
            defaultLine = line;
        }
    }
    send(dialog, idResolutionList, CB_SETCURSEL, static_cast<WPARAM>(defaultLine));

    // Every type the driver gives is offered, the ones it lacks left out (a
    // driver may give 4 samples but not 2). 2x is preselected as before when
    // it is there with more beyond it, never a costlier type in its place.
    multisampleLineCount = 0;
    // multisampleRowByLine records the table row behind each added line, because skipped rows make
    // line and row numbers diverge.
    for (int row = 0; row < 9; ++row) {
        if (!multisampleAvailable(multisampleRows[row].type)) {
            continue;
        }
        send(dialog, idMultisampleList, CB_ADDSTRING, 0,
             reinterpret_cast<LPARAM>(multisampleRows[row].text));
        multisampleRowByLine[multisampleLineCount++] = row;
    }
    send(dialog, idMultisampleList, CB_SETCURSEL, lastSupportedMultisampleRow() >= 2 ? 1 : 0);

    for (const auto& row : aspectRows) {
        send(dialog, idAspectList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.text));
    }
    // The desktop's ratio picks the preselected aspect row; the quality list starts on its first
    // row.
    send(dialog, idAspectList, CB_SETCURSEL, static_cast<WPARAM>(preselectedAspectRow()));

    for (const auto& row : qualityRows) {
        send(dialog, idQualityList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.text));
    }
    send(dialog, idQualityList, CB_SETCURSEL, 0);
}

// Handles Run by reading every control, mapping the resolution line back to its adapter mode index
// and re-querying that mode for width, height and refresh rate. Only a complete read ends the
// dialog with 1. An out-of-range aspect falls back to 4:3, multisampling to none and quality to
// Auto.
void run(HWND dialog) {
    bool fullscreen = IsDlgButtonChecked(dialog, idFullscreen) == BST_CHECKED;
    bool vsync = IsDlgButtonChecked(dialog, idVsync) == BST_CHECKED;
    auto line = static_cast<int>(send(dialog, idResolutionList, CB_GETCURSEL));
    // Without a mode there is nothing to run: the dialog stays open.
    if (line < 0 || line >= modeEntryCount || modeIndexByEntry[line] < 0) {
        return;
    }
    std::int32_t modeIndex = modeIndexByEntry[line];
    std::printf("dismode to udse = %d   off = %d  %d\n", modeIndex, line, modeEntryCount);
    D3DDISPLAYMODE mode{};
    // If the mode query fails, the settings stay untouched and the dialog stays open.
    if (FAILED(direct3D->EnumAdapterModes(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8,
                                          static_cast<UINT>(modeIndex), &mode))) {
        return;
    }
    displaySettings.fullscreen = fullscreen;
    displaySettings.vsync = vsync;
    displaySettings.screenWidth = mode.Width;
    displaySettings.screenHeight = mode.Height;
    displaySettings.refreshRate = mode.RefreshRate;

    auto aspect = static_cast<int>(send(dialog, idAspectList, CB_GETCURSEL));
    displaySettings.ratio = aspectRows[aspect >= 0 && aspect < 3 ? aspect : 0].ratio;
    auto multisample = static_cast<int>(send(dialog, idMultisampleList, CB_GETCURSEL));
    displaySettings.ms = multisample >= 0 && multisample < multisampleLineCount
                             ? multisampleRows[multisampleRowByLine[multisample]].type
                             : D3DMULTISAMPLE_NONE;
    auto quality = static_cast<int>(send(dialog, idQualityList, CB_GETCURSEL));
    qualityChoice =
        quality >= 0 && quality < qualityRowCount ? qualityRows[quality].quality : Quality::Auto;
    EndDialog(dialog, 1);
}

// Settings from the command line, filled in where the dialog would have.
void applyPreset(const SetupChoices& choices) {
    // Starts from 800x600 at 60 Hz, which is kept when no size is given and no mode is at least
    // 640 wide.
    D3DDISPLAYMODE mode{800, 600, 60, D3DFMT_X8R8G8B8};
    if (choices.width) {
        // A given width must come with a height, which is dereferenced unchecked. The refresh rate
        // starts at 0 so the loop keeps the highest rate offered for that exact size; still 0
        // after the loop means the size is not offered, and 60 Hz is used.
        mode = {*choices.width, *choices.height, 0, D3DFMT_X8R8G8B8};
        // Take the refresh rate the display offers for that size, if any.
        UINT count = direct3D->GetAdapterModeCount(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8);
        for (UINT i = 0; i < count; ++i) {
            D3DDISPLAYMODE offered{};
            direct3D->EnumAdapterModes(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8, i, &offered);
            if (offered.Width == mode.Width && offered.Height == mode.Height &&
                offered.RefreshRate > mode.RefreshRate) {
                mode.RefreshRate = offered.RefreshRate;
            }
        }
        if (mode.RefreshRate == 0) {
            mode.RefreshRate = 60;
        }
    } else if (int index = defaultModeIndex(); index >= 0) {
        direct3D->EnumAdapterModes(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8, static_cast<UINT>(index),
                                   &mode);
    }
    // An explicit rate overrides whichever rate was found above, without checking that the display
    // offers it.
    if (choices.refreshRate) {
        mode.RefreshRate = *choices.refreshRate;
    }
    displaySettings.screenWidth = mode.Width;
    displaySettings.screenHeight = mode.Height;
    displaySettings.refreshRate = mode.RefreshRate;
    // Vsync is always on for presets, and fullscreen defaults to on, as the dialog's checkbox
    // does.
    displaySettings.fullscreen = choices.fullscreen.value_or(true);
    displaySettings.vsync = true;
    displaySettings.ratio = aspectRows[choices.aspectRow.value_or(preselectedAspectRow())].ratio;

    // An unavailable count is refused with a message listing every table type that passes
    // multisampleAvailable, in table order, for example "the graphics driver gives 0, 2, 4".
    if (choices.ms) {
        if (!multisampleAvailable(*choices.ms)) {
            std::string given;
            for (const auto& row : multisampleRows) {
                if (multisampleAvailable(row.type)) {
                    given += (given.empty() ? "" : ", ") + std::to_string(row.type);
                }
            }
            throw UnavailableChoice("--multisample " + std::to_string(*choices.ms) +
                                    " is not available here: the graphics driver gives " + given);
        }
        displaySettings.ms = *choices.ms;
    } else {
        // Same rule as the dialog's preselection: 2x when rows 0 to 2 are available, none
        // otherwise.
        int lastSupported = lastSupportedMultisampleRow();
        displaySettings.ms = multisampleRows[lastSupported >= 2 ? 1 : 0].type;
    }
    qualityChoice = choices.quality.value_or(Quality::Auto);
}

} // namespace

// Lays out the dialog in dialog units, with the picture on the left, four labelled lists stacked
// in group boxes on the right, and the checkboxes and buttons below. Controls with id -1 are never
// addressed by the code. The picture control is bound to setupDialogPicture, which receives the
// loaded or drawn bitmap.
void registerSetupDialog() {
    using win32::ControlKind;
    win32::DialogTemplate dialog;
    dialog.title = "vellumir_zestro";
    dialog.width = 180;
    dialog.height = 143;
    dialog.controls = {
        {idRun, ControlKind::DefaultButton, "Run", 0, 84, 121, 44, 14},
        {idExit, ControlKind::Button, "Exit", 0, 129, 121, 44, 14},
        {idFullscreen, ControlKind::CheckBox, "Fullscreen", 0, 89, 109, 46, 11},
        {idVsync, ControlKind::CheckBox, "Vsync", 0, 142, 110, 31, 8},
        {-1, ControlKind::GroupBox, "Resolution", 0, 81, 7, 92, 24},
        {-1, ControlKind::GroupBox, "Multisampling", 0, 81, 32, 92, 24},
        {-1, ControlKind::GroupBox, "Aspect Ratio", 0, 81, 57, 92, 24},
        {idResolutionList, ControlKind::ComboBox, "", 0, 85, 17, 86, 53},
        {idMultisampleList, ControlKind::ComboBox, "", 0, 85, 42, 86, 52},
        {idAspectList, ControlKind::ComboBox, "", 0, 85, 67, 86, 40},
        {-1, ControlKind::GroupBox, "Quality", 0, 81, 82, 92, 24},
        {idQualityList, ControlKind::ComboBox, "", 0, 85, 92, 86, 66},
        {-1, ControlKind::Picture, "", setupDialogPicture, 7, 7, 73, 128},
    };
    win32::registerDialogTemplate(setupDialogTemplate, std::move(dialog));
    win32::registerBitmap(setupDialogPicture, loadPicture());
}

// Returns 0 for every message. Exit ends the dialog with 0, so runSetupDialog returns false. The
// close box instead ends the whole process with exit code 0, so the fall-through into default
// never runs.
INT_PTR setupDialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        initDialog(dialog);
        break;
    case WM_COMMAND:
        if (LOWORD(wParam) == idRun) {
            run(dialog);
        } else if (LOWORD(wParam) == idExit) {
            EndDialog(dialog, 0);
        }
        break;
    case WM_CLOSE:
        EndDialog(dialog, 0);
        ExitProcess(0);
    default:
        break;
    }
    return 0;
}

// On the default HAL adapter in full-screen mode (windowed FALSE), both the X8R8G8B8 colour format
// and the D24S8 depth-stencil format must accept the type; one failure makes it unavailable.
// Quality levels are not asked for.
bool multisampleAvailable(D3DMULTISAMPLE_TYPE type) {
    for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_D24S8}) {
        if (FAILED(direct3D->CheckDeviceMultiSampleType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, format,
                                                        FALSE, type, NULL))) {
            return false;
        }
    }
    return true;
}

// Counts only the unbroken run from row 0. A driver giving none, 2x, 4x and 8x but not 6x returns
// 2, because the scan stops at the first gap even though 8x works.
int lastSupportedMultisampleRow() {
    int last = 0;
    for (int row = 0; row < 9; ++row) {
        if (!multisampleAvailable(multisampleRows[row].type)) {
            break;
        }
        last = row;
    }
    return last;
}

// Compares the desktop mode's width/height strictly with the float ratios widened to double.
// 1920x1080 (1.78) gives 16:9. 1680x1050 (exactly 1.6) stays 16:10 because 1.6f widens to slightly
// above 1.6, and 1024x768 stays 4:3 for the same reason. A zero height, as when the query leaves
// the mode zeroed, gives 4:3.
int preselectedAspectRow() {
    D3DDISPLAYMODE desktop{};
    direct3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &desktop);
    if (desktop.Height == 0) {
        return 0;
    }
    double r = static_cast<double>(desktop.Width) / static_cast<double>(desktop.Height);
    int row = 0;
    if (r > static_cast<double>(4.0f / 3.0f)) {
        row = 1;
    }
    if (r > static_cast<double>(1.6f)) {
        row = 2;
    }
    return row;
}

// Repeats initDialog's filter, cap and 800x600 rule without touching the dialog, so presets start
// from the same mode. It returns the last 800x600 mode listed, else the first listed, else -1 when
// no mode is at least 640 wide.
int defaultModeIndex() {
    UINT count = direct3D->GetAdapterModeCount(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8);
    int first = -1, chosen = -1, listed = 0;
    for (UINT i = 0; i < count && listed < modeTableSize; ++i) {
        D3DDISPLAYMODE mode{};
        direct3D->EnumAdapterModes(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8, i, &mode);
        if (mode.Width < minimumModeWidth) {
            continue;
        }
        ++listed;
        if (first < 0) {
            first = static_cast<int>(i);
        }
        if (mode.Width == 800 && mode.Height == 600) {
            chosen = static_cast<int>(i);
        }
    }
    return chosen >= 0 ? chosen : first;
}

// A result of -1 means the dialog could not be created, and 0 means Exit. On either successful
// path, computeRenderArea derives the render area from displaySettings before it is printed.
bool runSetupDialog() {
    if (presetChoices) {
        applyPreset(*presetChoices);
    } else {
        INT_PTR result =
            DialogBoxParamA(GetModuleHandleA(NULL), MAKEINTRESOURCE(setupDialogTemplate), NULL,
                            setupDialogProcedure, 0);
        if (result == -1) {
            throw std::runtime_error("the setup dialog could not be shown; give the settings as "
                                     "options instead (see --help)");
        }
        if (result == 0) {
            std::printf("hooo");
            return false;
        }
    }
    computeRenderArea();
    dumpSettings();
    return true;
}

// Fills renderWidth, renderHeight and offset from the screen size and ratio. A window ignores the
// chosen ratio: its height is 9/16 of the width (800 wide gives 450), and ratio is reset to 4:3.
// Full screen scales the screen height by ratio divided by the float value of 16/9; dividing by
// 1/t equals multiplying by t. For example, 1024x768 at 4:3 gives t = 0.75 and height 576, while
// 16:9 gives t = 1 and the full height.
void computeRenderArea() {
    DisplaySettings& s = displaySettings;
    if (!s.fullscreen) {
        s.renderWidth = static_cast<std::int32_t>(s.screenWidth);
        s.renderHeight = static_cast<std::int32_t>(s.screenWidth * 0.5625);
        s.ratio = 4.0f / 3.0f;
    } else {
        s.renderWidth = static_cast<std::int32_t>(s.screenWidth);
        float t = static_cast<float>(static_cast<double>(s.ratio) / 1.7777777910232544);
        s.renderHeight = static_cast<std::int32_t>(static_cast<double>(s.screenHeight) /
                                                   (1.0 / static_cast<double>(t)));
    }
    // A window wider than 16:9 would need a picture taller than the screen;
    // the picture then fills the screen's height instead of hanging off it.
    if (s.renderHeight > static_cast<std::int32_t>(s.screenHeight)) {
        s.renderHeight = static_cast<std::int32_t>(s.screenHeight);
    }
    // Half the unused height, which centres the picture vertically: 768 - 576 = 192 gives 96 rows
    // above and below. The clamp above keeps this unsigned subtraction from wrapping.
    s.offset = static_cast<std::int32_t>(
        (s.screenHeight - static_cast<std::uint32_t>(s.renderHeight)) >> 1);
}

// Prints the derived settings to standard output and writes the same lines to lol.txt in the
// working directory, overwriting it. If the file cannot be opened, only the console copy is made.
void dumpSettings() {
    const DisplaySettings& s = displaySettings;
    auto write = [&](std::FILE* out) {
        std::fprintf(out, "screen = %dx%d@%d\n", s.screenWidth, s.screenHeight, s.refreshRate);
        std::fprintf(out, "render = %dx%d\n", s.renderWidth, s.renderHeight);
        std::fprintf(out, "offset = %d\n", s.offset);
        std::fprintf(out, "ratio  = %f\n", static_cast<double>(s.ratio));
        std::fprintf(out, "ms = %d\n", static_cast<int>(s.ms));
    };
    write(stdout);
    if (std::FILE* file = std::fopen("lol.txt", "w")) {
        write(file);
        std::fclose(file);
    }
}
