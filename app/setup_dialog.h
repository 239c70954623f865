// The setup dialog: the user picks the display mode, multisampling, the
// screen's physical aspect ratio, full screen and vsync; from these the
// render area (a 16:9 picture letterboxed on the screen) is derived, printed
// and written to "lol.txt".
#pragma once

#include "app/quality.h"
#include "d3d9_api.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

constexpr int setupDialogTemplate = 101;
constexpr int setupDialogPicture = 1001;
constexpr int idRun = 1;
constexpr int idExit = 2;
constexpr int idFullscreen = 1001;
constexpr int idVsync = 1015;
constexpr int idResolutionList = 1003;
constexpr int idMultisampleList = 1017;
constexpr int idAspectList = 1016;
constexpr int idQualityList = 1018;

constexpr int modeTableSize = 200;
extern std::int32_t modeIndexByEntry[modeTableSize];
extern int modeEntryCount;
// The multisampling table's row shown on each line of the dialog's list.
extern int multisampleRowByLine[9];
extern int multisampleLineCount;

struct MultisampleRow {
    D3DMULTISAMPLE_TYPE type;
    const char* text;
};
extern const MultisampleRow multisampleRows[9];

struct AspectRow {
    const char* text;
    float ratio;
};
extern const AspectRow aspectRows[3];

// Registers template 101 and picture 1001 with the window layer.
void registerSetupDialog();

INT_PTR setupDialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// True for Run, false for Exit. Throws std::runtime_error when the dialog
// cannot be shown at all.
bool runSetupDialog();
void computeRenderArea();
void dumpSettings();

// Choices given on the command line instead of the dialog. Unset fields take
// what the dialog would have preselected.
struct SetupChoices {
    std::optional<std::uint32_t> width, height, refreshRate;
    std::optional<bool> fullscreen;
    std::optional<D3DMULTISAMPLE_TYPE> ms;
    std::optional<int> aspectRow;
    std::optional<Quality> quality;
};
extern std::optional<SetupChoices> presetChoices;

// A choice given as an option that this machine cannot give, for example a
// multisample count the driver lacks: one line, as for a bad option.
struct UnavailableChoice : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Whether the adapter gives render targets (colour and depth-stencil) this
// sample count exactly.
bool multisampleAvailable(D3DMULTISAMPLE_TYPE type);

// The adapter queries the dialog's preselections are made from.
int lastSupportedMultisampleRow();
int preselectedAspectRow();
// Adapter mode index of the line the resolution list selects first, or -1.
int defaultModeIndex();
