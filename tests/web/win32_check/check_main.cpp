// A small program over the page's Win32 calls: a dialog laid out like the
// setup dialog whose procedure refills one list when another changes, then
// the show's window, the message queue, message boxes, and a message loop
// that never presents and prints every key until Escape. check.html drives
// it; check.py reads what it printed.
#include "win32_ext.h"
#include "win32_web.h"

#include <emscripten/html5.h>

#include <cstdio>
#include <string>

namespace {

// The resource number main passes through MAKEINTRESOURCE for both dialog runs; 99, which main
// also asks for, is never registered.
constexpr int kTemplate = 7;
// The Picture control in the template carries this number in the field that every other control
// leaves at 0, and registerBitmap stores the bitmap under the same number.
constexpr int kPicture = 70;
// Control ids that must match the template entries, since the procedure tells its controls apart
// only by these values.
constexpr int idSizes = 1003;
constexpr int idDetail = 1017;
constexpr int idFullscreen = 1001;
constexpr int idVsync = 1015;

// Registers one dialog template under kTemplate and one bitmap under kPicture with the win32
// layer; main calls this before any DialogBoxParamA asks for kTemplate. The title and one group
// box text hold <, & and quote characters, so the page's rendering of them shows whether such text
// stays plain.
void registerDialog() {
    using win32::ControlKind;
    win32::DialogTemplate dialog;
    dialog.title = "check <dialog> & form";
    dialog.width = 180;
    dialog.height = 143;
    dialog.controls = {
        {IDOK, ControlKind::DefaultButton, "Run", 0, 84, 121, 44, 14},
        {IDCANCEL, ControlKind::Button, "Exit", 0, 129, 121, 44, 14},
        {idFullscreen, ControlKind::CheckBox, "Fullscreen", 0, 89, 109, 46, 11},
        {idVsync, ControlKind::CheckBox, "Vsync", 0, 142, 110, 31, 8},
        {-1, ControlKind::GroupBox, "Resolution", 0, 81, 7, 92, 24},
        {-1, ControlKind::GroupBox, "Detail \"<i>\"", 0, 81, 32, 92, 24},
        {idSizes, ControlKind::ComboBox, "", 0, 85, 17, 86, 53},
        {idDetail, ControlKind::ComboBox, "", 0, 85, 42, 86, 52},
        {-1, ControlKind::Picture, "", kPicture, 7, 7, 73, 128},
    };
    // The template is moved into the registry, so dialog is not used after this call.
    win32::registerDialogTemplate(kTemplate, std::move(dialog));
    win32::Bitmap picture;
    picture.width = 4;
    picture.height = 2;
    // Three values per pixel: 4 × 2 = 8 pixels give the 24 values listed.
    picture.rgb = {255, 0, 0, 0, 255, 0, 0,  0,  255, 255, 255, 255,
                   0,   0, 0, 9, 9,   9, 99, 99, 99,  200, 200, 200};
    win32::registerBitmap(kPicture, std::move(picture));
}

// wParam and lParam default to 0, so most calls name only the control id and the message.
LRESULT send(HWND dialog, int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return SendDlgItemMessageA(dialog, id, message, wParam, lParam);
}

// The string's character pointer travels as lParam and is valid only while text lives.
void addItem(HWND dialog, int id, const std::string& text) {
    send(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// On WM_INITDIALOG it prints lParam, which is the last argument main gave DialogBoxParamA (41 or
// 42). It then checks Fullscreen, fills both combo boxes and selects an entry in each. It returns
// FALSE for any message other than WM_INITDIALOG and WM_COMMAND.
INT_PTR procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        std::printf("init %d\n", static_cast<int>(lParam));
        CheckDlgButton(dialog, idFullscreen, BST_CHECKED);
        // The third entry holds markup and an entity, so the page should show it as literal text.
        for (const char* size : {"640x480", "800x600", "1024x768 <b>&amp;</b>"}) {
            addItem(dialog, idSizes, size);
        }
        // Index 1 selects "800x600", which matches the single detail entry added next.
        send(dialog, idSizes, CB_SETCURSEL, 1);
        addItem(dialog, idDetail, "detail of 800x600");
        send(dialog, idDetail, CB_SETCURSEL, 0);
        return TRUE;
    }
    if (message != WM_COMMAND) {
        return FALSE;
    }
    // The control id is in the low word and the notification code is in the high word.
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (id == idSizes && code == CBN_SELCHANGE) {
        // The procedure's own change to another control must reach the page.
        const auto line = static_cast<int>(send(dialog, idSizes, CB_GETCURSEL));
        std::printf("selchange %d line %d\n", id, line);
        addItem(dialog, idDetail, "detail of line " + std::to_string(line));
        // Selects the last entry, which is the one just added. After init the detail box has one
        // entry; the first size change makes two, so CB_GETCOUNT - 1 selects index 1.
        send(dialog, idDetail, CB_SETCURSEL, send(dialog, idDetail, CB_GETCOUNT) - 1);
    } else if (code == CBN_SELCHANGE) {
        std::printf("selchange %d line %d\n", id, static_cast<int>(send(dialog, id, CB_GETCURSEL)));
    } else if (id == idFullscreen || id == idVsync) {
        std::printf("clicked %d checked %u\n", id, IsDlgButtonChecked(dialog, id));
    } else if (id == IDOK) {
        std::printf("run sizes=%d detail=%d fullscreen=%u vsync=%u\n",
                    static_cast<int>(send(dialog, idSizes, CB_GETCURSEL)),
                    static_cast<int>(send(dialog, idDetail, CB_GETCURSEL)),
                    IsDlgButtonChecked(dialog, idFullscreen), IsDlgButtonChecked(dialog, idVsync));
        EndDialog(dialog, 1);
    } else if (id == IDCANCEL) {
        EndDialog(dialog, 0);
    }
    // Every WM_COMMAND counts as handled, including ids none of the branches match.
    return TRUE;
}

// Names the three message ids the queue check expects to see; anything else prints as "other".
const char* messageName(UINT message) {
    switch (message) {
    case WM_QUIT:
        return "WM_QUIT";
    case WM_COMMAND:
        return "WM_COMMAND";
    case WM_KEYDOWN:
        return "WM_KEYDOWN";
    default:
        return "other";
    }
}

} // namespace

int main() {
    registerDialog();
    std::printf("unknown template %d\n",
                static_cast<int>(DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(99),
                                                 nullptr, procedure, 0)));
    // Left with Escape by the page, then worked and left with Enter.
    std::printf("first dialog %d\n", static_cast<int>(DialogBoxParamA(GetModuleHandleA(nullptr),
                                                                      MAKEINTRESOURCE(kTemplate),
                                                                      nullptr, procedure, 41)));
    // The second run passes 42, so its init line can be told apart from the first run's 41.
    const INT_PTR result = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(kTemplate),
                                           nullptr, procedure, 42);
    std::printf("dialog result %d\n", static_cast<int>(result));

    // A visible 320×200 popup of the "static" class; the canvas size read next is printed beside
    // it for check.py.
    HWND window = CreateWindowExA(0, "static", "BIG", WS_POPUP | WS_VISIBLE, 0, 0, 320, 200,
                                  nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    int width = 0, height = 0;
    emscripten_get_canvas_element_size("#canvas", &width, &height);
    std::printf("window %s canvas %dx%d other %s\n", window != nullptr ? "made" : "missing", width,
                height, win32::canvasSelector(window));
    // The selector for a null handle is printed as "null" or "set".
    std::printf("selector of a non-window %s\n",
                win32::canvasSelector(nullptr) == nullptr ? "null" : "set");
    // ShowCursor returns the display counter after this decrement.
    std::printf("cursor counter %d\n", ShowCursor(FALSE));

    // WM_QUIT comes after every other message, and the range filter holds.
    PostQuitMessage(5);
    PostMessageA(window, WM_COMMAND, 7, 0);
    MSG message{};
    // Only WM_KEYDOWN is allowed through, and no key message has been posted, so the WM_COMMAND
    // and the quit message must stay queued.
    std::printf("keys only %d\n",
                PeekMessageA(&message, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
    // Drains the queue. WM_COMMAND prints wParam 7, and WM_QUIT prints the exit code 5 that
    // PostQuitMessage puts in wParam.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        std::printf("message %s %d\n", messageName(message.message),
                    static_cast<int>(message.wParam));
    }

    // Prints the counter frequency and checks that a second counter read is not below the first.
    LARGE_INTEGER frequency{}, first{}, second{};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&first);
    QueryPerformanceCounter(&second);
    std::printf("frequency %lld monotonic %d\n", static_cast<long long>(frequency.QuadPart),
                second.QuadPart >= first.QuadPart ? 1 : 0);

    // Uses the default message box path; the text holds markup and a newline.
    MessageBoxA(nullptr, "text <b>not bold</b> & more\nsecond line", "Check caption", MB_OK);
    int sunk = 0;
    win32::setMessageBoxSink([&](const std::string&, const std::string&) { ++sunk; });
    MessageBoxA(nullptr, "to the sink", "Sink", MB_OK);
    win32::setMessageBoxSink(nullptr);
    std::printf("sunk %d\n", sunk);

    // The loop never presents: keys reach it only if the pump yields.
    std::printf("ready for keys\n");
    // The loop below never returns until Escape, so the line must be flushed for check.py to see
    // it first.
    std::fflush(stdout);
    for (bool done = false; !done;) {
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
            if (message.message == WM_KEYDOWN) {
                // Bit 30 of lParam is the previous key state, which is 1 for an auto-repeat. The
                // last field shows whether the key was addressed to the popup window.
                std::printf("key 0x%02x repeat %d window %d\n", static_cast<int>(message.wParam),
                            static_cast<int>((message.lParam >> 30) & 1),
                            message.hwnd == window ? 1 : 0);
                // Once Escape arrives, done stays true, but the inner loop still drains and prints
                // the rest of the queued messages.
                done = done || message.wParam == VK_ESCAPE;
            }
        }
    }
    const BOOL destroyed = DestroyWindow(window);
    // The second DestroyWindow targets a handle already destroyed.
    std::printf("destroy %d again %d\n", destroyed, DestroyWindow(window));
    // This line has no newline and is not flushed, so it is still pending when ExitProcess(3) ends
    // the program.
    std::printf("unfinished line");
    ExitProcess(3);
}
