// The Win32 calls over a browser page: the show's window is the page's canvas,
// keys come from the page's keydown events, message boxes are appended to the
// page, and a dialog is a small HTML form driven through the same dialog
// procedure as on the desktop. Waiting (the dialog, a loop that never
// presents) yields to the browser through Asyncify.
#include "win32_web.h"

#include "win32_internal.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

constexpr const char* kCanvas = "#canvas";
// The longest the program may keep the browser from running from within the
// message pump; a frame of a slow show is about this long.
constexpr double kYieldIntervalMs = 50.0;

// Windows starts the display counter at 0 when a mouse is present.
int cursorCounter = 0;

double lastYield = 0.0;
bool keyboardListening = false;
// While a dialog runs it takes the keyboard, as the desktop dialog does.
bool dialogRunning = false;

// ---------------------------------------------------------------------------
// Page side.
// The formatter would split JavaScript operators such as !== apart.
// clang-format off

EM_JS(void, jsShowEvent, (const char* name, const char* caption, const char* text), {
    if (!Module.onShowEvent) {
        return;
    }
    const detail = {};
    if (caption) {
        detail.caption = UTF8ToString(caption);
        detail.text = UTF8ToString(text);
    }
    // A failing page handler must not take the program down with it.
    try {
        Module.onShowEvent(UTF8ToString(name), detail);
    } catch (error) {
        console.error(error);
    }
});

EM_JS(void, jsMessageBox, (const char* caption, const char* text), {
    const c = UTF8ToString(caption);
    const t = UTF8ToString(text);
    console.error(c + ": " + t);
    const host = typeof document !== "undefined" ? document.getElementById("messages") : null;
    if (host) {
        // Text nodes only: a message may quote a file name or an error with markup in it.
        const box = document.createElement("div");
        box.className = "message-box";
        box.setAttribute("role", "alert");
        const captionLine = document.createElement("div");
        captionLine.className = "caption";
        captionLine.textContent = c;
        const textLine = document.createElement("div");
        textLine.className = "text";
        textLine.style.whiteSpace = "pre-wrap";
        textLine.textContent = t;
        box.appendChild(captionLine);
        box.appendChild(textLine);
        host.appendChild(box);
    }
});

EM_JS(void, jsSetCursorHidden, (const char* selector, int hidden), {
    const canvas = typeof document !== "undefined" ? document.querySelector(UTF8ToString(selector))
                                                   : null;
    if (canvas) {
        canvas.style.cursor = hidden ? "none" : "";
    }
});

// Builds the dialog's form on the first call of a run (a new `run` number)
// and afterwards brings it up to date with the controls' state, keeping the
// elements (and so the focus) where nothing changed. Returns 0 when the page
// has no place for a dialog.
EM_JS(int, jsDialogRender, (const char* json), {
    const d = JSON.parse(UTF8ToString(json));
    const host = typeof document !== "undefined" ? document.getElementById("dialog") : null;
    if (!host) {
        return 0;
    }
    let state = Module.win32Dialog;
    if (!state || state.run !== d.run) {
        if (state && state.close) {
            state.close();
        }
        state = {run : d.run, events : [], wake : null, elements : []};
        Module.win32Dialog = state;
        const push = function(event) {
            state.events.push(event);
            if (state.wake) {
                const wake = state.wake;
                state.wake = null;
                wake();
            }
        };
        const resumeAudio = function() {
            try {
                if (Module.resumeAudio) {
                    Module.resumeAudio();
                }
            } catch (error) {
                console.error(error);
            }
        };
        /* "MS Shell Dlg" 8 pt at 96 dpi, twice that where the page has room. */
        const unitX = 1.5;
        const unitY = 1.625;
        const comboUnits = 13;
        const scale = window.innerWidth >= 3 * d.width * unitX &&
                              window.innerHeight >= 3 * d.height * unitY
                          ? 2
                          : 1;
        const px = function(units) { return Math.round(units * unitX * scale); };
        const py = function(units) { return Math.round(units * unitY * scale); };
        const place = function(element, c, height) {
            element.style.position = "absolute";
            element.style.boxSizing = "border-box";
            element.style.margin = "0";
            element.style.left = px(c.x) + "px";
            element.style.top = py(c.y) + "px";
            element.style.width = (px(c.x + c.w) - px(c.x)) + "px";
            element.style.height = (height !== undefined ? height : py(c.y + c.h) - py(c.y)) + "px";
        };

        const frame = document.createElement("div");
        frame.className = "win32-dialog-window";
        frame.style.display = "inline-block";
        const title = document.createElement("div");
        title.className = "title";
        title.textContent = d.title;
        frame.appendChild(title);
        const form = document.createElement("form");
        form.className = "win32-dialog";
        form.style.position = "relative";
        form.style.width = px(d.width) + "px";
        form.style.height = py(d.height) + "px";
        form.style.font = (12 * scale) + "px sans-serif";
        form.style.background = "#f0f0f0";
        form.style.color = "#000";
        form.addEventListener("submit", function(event) { event.preventDefault(); });
        frame.appendChild(form);

        d.controls.forEach(function(c, index) {
            let element = null;
            if (c.kind === "button" || c.kind === "default") {
                element = document.createElement("button");
                element.type = "button";
                element.textContent = c.text;
                element.style.font = "inherit";
                if (c.kind === "default") {
                    element.className = "default";
                    element.style.outline = scale + "px solid #0078d7";
                }
                element.addEventListener("click", function() {
                    /* The click is the user gesture that lets audio start. */
                    if (c.kind === "default" || c.id === 1) {
                        resumeAudio();
                    }
                    push({id : c.id, code : 0, value : 0});
                });
                place(element, c);
            } else if (c.kind === "check") {
                element = document.createElement("label");
                element.style.display = "flex";
                element.style.alignItems = "center";
                element.style.whiteSpace = "nowrap";
                const box = document.createElement("input");
                box.type = "checkbox";
                box.style.margin = "0 " + (4 * scale) + "px 0 0";
                box.addEventListener("change",
                                     function() { push({id : c.id, code : 0, value : box.checked ? 1 : 0}); });
                element.appendChild(box);
                element.appendChild(document.createTextNode(c.text));
                element.input = box;
                place(element, c);
            } else if (c.kind === "combo") {
                element = document.createElement("select");
                element.style.font = "inherit";
                element.addEventListener("change", function() {
                    push({id : c.id, code : 1, value : element.selectedIndex});
                });
                /* A closed drop-down list is this tall whatever its template says. */
                place(element, c, py(c.y + comboUnits) - py(c.y));
            } else if (c.kind === "group") {
                element = document.createElement("fieldset");
                element.style.pointerEvents = "none";
                element.style.padding = "0";
                element.style.border = scale + "px solid #dcdcdc";
                if (c.text !== "") {
                    const legend = document.createElement("legend");
                    legend.textContent = c.text;
                    legend.style.padding = "0 " + (2 * scale) + "px";
                    legend.style.marginLeft = (4 * scale) + "px";
                    legend.style.lineHeight = "1";
                    element.appendChild(legend);
                }
                place(element, c);
            } else if (c.kind === "picture") {
                /* Centred and clipped by its control, with a sunken edge. */
                element = document.createElement("div");
                element.style.overflow = "hidden";
                element.style.border = scale + "px solid";
                element.style.borderColor = "#a0a0a0 #fff #fff #a0a0a0";
                element.style.display = "flex";
                element.style.alignItems = "center";
                element.style.justifyContent = "center";
                place(element, c);
            }
            if (element) {
                element.dataset.controlId = String(c.id);
                form.appendChild(element);
            }
            state.elements[index] = element;
        });

        /* Enter and Escape press the dialog's OK and Cancel, as on Windows. */
        const onKey = function(event) {
            if (event.repeat) {
                return;
            }
            if (event.key === "Escape" || event.key === "Esc") {
                event.preventDefault();
                push({id : 2, code : 0, value : 0});
            } else if (event.key === "Enter" &&
                       !(event.target && event.target.tagName === "BUTTON")) {
                /* A focused button takes Enter itself, as a click. */
                event.preventDefault();
                resumeAudio();
                push({id : 1, code : 0, value : 0});
            }
        };
        window.addEventListener("keydown", onKey);
        state.close = function() {
            window.removeEventListener("keydown", onKey);
            if (frame.parentNode) {
                frame.parentNode.removeChild(frame);
            }
        };
        state.scale = scale;
        host.appendChild(frame);
    }

    d.controls.forEach(function(c, index) {
        const element = state.elements[index];
        if (!element) {
            return;
        }
        if (c.kind === "check") {
            element.input.checked = c.checked;
        } else if (c.kind === "combo") {
            const options = element.options;
            let same = options.length === c.items.length;
            for (let i = 0; same && i < options.length; ++i) {
                same = options[i].text === c.items[i];
            }
            if (!same) {
                while (element.firstChild) {
                    element.removeChild(element.firstChild);
                }
                c.items.forEach(function(item) {
                    const option = document.createElement("option");
                    option.textContent = item;
                    element.appendChild(option);
                });
            }
            element.selectedIndex = c.selection;
        }
    });
    return 1;
});

// Draws a picture control's bitmap (width x height RGB bytes, top row first).
EM_JS(void, jsDialogPicture, (int index, int width, int height, const unsigned char* rgb), {
    const state = Module.win32Dialog;
    const element = state ? state.elements[index] : null;
    if (!element) {
        return;
    }
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    canvas.style.flex = "none";
    canvas.style.width = (width * state.scale) + "px";
    canvas.style.height = (height * state.scale) + "px";
    canvas.style.imageRendering = "pixelated";
    const context = canvas.getContext("2d");
    if (context) {
        const image = context.createImageData(width, height);
        for (let i = 0, n = width * height; i < n; ++i) {
            image.data[i * 4] = HEAPU8[rgb + i * 3];
            image.data[i * 4 + 1] = HEAPU8[rgb + i * 3 + 1];
            image.data[i * 4 + 2] = HEAPU8[rgb + i * 3 + 2];
            image.data[i * 4 + 3] = 255;
        }
        context.putImageData(image, 0, 0);
    }
    element.appendChild(canvas);
});

// Resolves once the user has done something in the form.
EM_ASYNC_JS(void, jsDialogWait, (), {
    const state = Module.win32Dialog;
    if (state && state.events.length === 0) {
        await new Promise(function(resolve) { state.wake = resolve; });
    }
});

// Takes the oldest event of the form: the control, the notification code and
// a value (a combo box's selection, a check box's state).
EM_JS(int, jsDialogTake, (int* id, int* code, int* value), {
    const state = Module.win32Dialog;
    if (!state || state.events.length === 0) {
        return 0;
    }
    const event = state.events.shift();
    HEAP32[id >> 2] = event.id;
    HEAP32[code >> 2] = event.code;
    HEAP32[value >> 2] = event.value;
    return 1;
});

EM_JS(void, jsDialogClose, (), {
    const state = Module.win32Dialog;
    if (state && state.close) {
        state.close();
    }
    delete Module.win32Dialog;
});

// clang-format on

// ---------------------------------------------------------------------------
// Keys.

// The Windows virtual-key code of a page key event, as the desktop pump gives
// it for the same key: letters by the key's meaning on the layout, digits of
// the main row, and the named keys; 0 for keys the program cannot name.
WPARAM virtualKey(const char* key, const char* code) {
    const std::string_view k(key);
    const std::string_view c(code);
    if (k.size() == 1 && ((k[0] >= 'a' && k[0] <= 'z') || (k[0] >= 'A' && k[0] <= 'Z'))) {
        return static_cast<WPARAM>(k[0] >= 'a' ? k[0] - 'a' + 'A' : k[0]);
    }
    if (c.size() == 6 && c.substr(0, 5) == "Digit" && c[5] >= '0' && c[5] <= '9') {
        return static_cast<WPARAM>(c[5]);
    }
    // A layout without Latin letters still names the physical letter keys.
    if (c.size() == 4 && c.substr(0, 3) == "Key" && c[3] >= 'A' && c[3] <= 'Z' &&
        (k.size() != 1 || static_cast<unsigned char>(k[0]) >= 0x80)) {
        return static_cast<WPARAM>(c[3]);
    }
    if (k.size() >= 2 && k.size() <= 3 && k[0] == 'F') {
        int number = 0;
        for (char digit : k.substr(1)) {
            number = digit >= '0' && digit <= '9' ? number * 10 + (digit - '0') : -1;
            if (number < 0) {
                break;
            }
        }
        if (number >= 1 && number <= 12) {
            return VK_F1 + static_cast<WPARAM>(number - 1);
        }
    }
    struct Named {
        std::string_view name;
        WPARAM vk;
    };
    static constexpr Named named[] = {
        {"Escape", VK_ESCAPE},  {"Esc", VK_ESCAPE},  {"Enter", VK_RETURN},
        {"Backspace", VK_BACK}, {"Tab", VK_TAB},     {" ", VK_SPACE},
        {"Spacebar", VK_SPACE}, {"Shift", VK_SHIFT}, {"Control", VK_CONTROL},
        {"Alt", VK_MENU},       {"Pause", VK_PAUSE}, {"PageUp", VK_PRIOR},
        {"PageDown", VK_NEXT},  {"End", VK_END},     {"Home", VK_HOME},
        {"ArrowLeft", VK_LEFT}, {"ArrowUp", VK_UP},  {"ArrowRight", VK_RIGHT},
        {"ArrowDown", VK_DOWN}, {"Left", VK_LEFT},   {"Up", VK_UP},
        {"Right", VK_RIGHT},    {"Down", VK_DOWN},   {"Insert", VK_INSERT},
        {"Delete", VK_DELETE},  {"Del", VK_DELETE},
    };
    for (const Named& entry : named) {
        if (entry.name == k) {
            return entry.vk;
        }
    }
    return 0;
}

// Keys the page would otherwise use to scroll or move the focus.
bool pageNavigationKey(WPARAM vk) {
    switch (vk) {
    case VK_SPACE:
    case VK_TAB:
    case VK_BACK:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
        return true;
    default:
        return false;
    }
}

EM_BOOL onKeyDown(int, const EmscriptenKeyboardEvent* event, void*) {
    const WPARAM vk = virtualKey(event->key, event->code);
    if (vk == VK_ESCAPE && !event->repeat) {
        jsShowEvent("escape", nullptr, nullptr);
    }
    if (dialogRunning || vk == 0) {
        return EM_FALSE;
    }
    // Repeat count 1; bit 30 says the key was already down.
    const LPARAM flags = 1 | (event->repeat ? (LPARAM{1} << 30) : 0);
    win32::detail::postMessage(win32::detail::anyWindow(), WM_KEYDOWN, vk, flags);
    return pageNavigationKey(vk) ? EM_TRUE : EM_FALSE;
}

void listenToKeyboard() {
    if (!keyboardListening) {
        keyboardListening =
            emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE,
                                            onKeyDown) == EMSCRIPTEN_RESULT_SUCCESS;
    }
}

// ---------------------------------------------------------------------------
// Dialogs.

using win32::ControlKind;
using win32::detail::ControlState;
using win32::detail::Dialog;

void appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += ch;
        }
    }
    out += '"';
}

const char* kindName(ControlKind kind) {
    switch (kind) {
    case ControlKind::DefaultButton:
        return "default";
    case ControlKind::Button:
        return "button";
    case ControlKind::CheckBox:
        return "check";
    case ControlKind::ComboBox:
        return "combo";
    case ControlKind::GroupBox:
        return "group";
    case ControlKind::Picture:
        return "picture";
    }
    return "";
}

// The template and the controls' state for the page.
std::string describe(const Dialog& dialog, int run) {
    std::string out = "{\"run\":" + std::to_string(run) + ",\"title\":";
    appendJsonString(out, dialog.dialog.title);
    out += ",\"width\":" + std::to_string(dialog.dialog.width) +
           ",\"height\":" + std::to_string(dialog.dialog.height) + ",\"controls\":[";
    for (std::size_t i = 0; i < dialog.controls.size(); ++i) {
        const ControlState& control = dialog.controls[i];
        const win32::ControlTemplate& t = control.control;
        out += i == 0 ? "{" : ",{";
        out += "\"kind\":\"" + std::string(kindName(t.kind)) + "\",\"id\":" + std::to_string(t.id) +
               ",\"x\":" + std::to_string(t.x) + ",\"y\":" + std::to_string(t.y) +
               ",\"w\":" + std::to_string(t.width) + ",\"h\":" + std::to_string(t.height) +
               ",\"text\":";
        appendJsonString(out, t.text);
        out += ",\"checked\":" + std::string(control.checked ? "true" : "false") +
               ",\"selection\":" + std::to_string(control.selection) + ",\"items\":[";
        for (std::size_t item = 0; item < control.items.size(); ++item) {
            if (item > 0) {
                out += ',';
            }
            appendJsonString(out, control.items[item]);
        }
        out += "]}";
    }
    out += "]}";
    return out;
}

void drawPictures(const Dialog& dialog) {
    for (std::size_t i = 0; i < dialog.controls.size(); ++i) {
        const win32::ControlTemplate& t = dialog.controls[i].control;
        const win32::Bitmap* bitmap = win32::findBitmap(t.bitmapId);
        if (t.kind != ControlKind::Picture || bitmap == nullptr || bitmap->width <= 0 ||
            bitmap->height <= 0 ||
            bitmap->rgb.size() < static_cast<std::size_t>(bitmap->width) * bitmap->height * 3) {
            continue;
        }
        jsDialogPicture(static_cast<int>(i), bitmap->width, bitmap->height, bitmap->rgb.data());
    }
}

// One user action in the form, given to the procedure as the desktop dialog
// gives it: a combo box's new selection is set, then CBN_SELCHANGE; a check
// box's new state is set, then BN_CLICKED; a button is BN_CLICKED alone.
void deliver(Dialog& dialog, DLGPROC procedure, int id, int code, int value) {
    ControlState* control = win32::detail::findControl(dialog, id);
    if (control != nullptr && control->control.kind == ControlKind::ComboBox) {
        if (code != CBN_SELCHANGE || value == control->selection) {
            return;
        }
        const bool inList = value >= 0 && static_cast<std::size_t>(value) < control->items.size();
        control->selection = inList ? value : -1;
    } else if (control != nullptr && control->control.kind == ControlKind::CheckBox) {
        control->checked = value != 0;
    }
    procedure(&dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), static_cast<WORD>(code)), 0);
}

} // namespace

// ---------------------------------------------------------------------------
// Handles, windows and the cursor.

namespace win32 {

bool initVideo() {
    return true;
}
void quitVideo() {}

const char* canvasSelector(HWND window) {
    return detail::asWindow(window) != nullptr ? kCanvas : nullptr;
}

void noteYielded() {
    lastYield = emscripten_get_now();
}

// The page's keys reach the program through the message pump only.
void setEventHook(EventHook) {}

} // namespace win32

HWND CreateWindowExA(DWORD, LPCSTR, LPCSTR, DWORD, int, int, int width, int height, HWND, HMENU,
                     HINSTANCE, LPVOID) {
    // The drawing buffer is the window's size; the page's style sheet scales
    // the element to the page.
    if (width <= 0 || height <= 0 ||
        emscripten_set_canvas_element_size(kCanvas, width, height) != EMSCRIPTEN_RESULT_SUCCESS) {
        return nullptr;
    }
    listenToKeyboard();
    jsSetCursorHidden(kCanvas, cursorCounter < 0);
    auto* window = new win32::detail::Window;
    win32::detail::registerHandle(window);
    return window;
}

BOOL DestroyWindow(HWND handle) {
    win32::detail::Window* window = win32::detail::asWindow(handle);
    if (window == nullptr) {
        return FALSE;
    }
    win32::detail::unregisterHandle(window);
    delete window;
    // The canvas stays on the page; a cursor hidden over it would outlive the window.
    jsSetCursorHidden(kCanvas, 0);
    return TRUE;
}

int ShowCursor(BOOL show) {
    cursorCounter += show ? 1 : -1;
    if (win32::detail::anyWindow() != nullptr) {
        jsSetCursorHidden(kCanvas, cursorCounter < 0);
    }
    return cursorCounter;
}

// ---------------------------------------------------------------------------
// The message pump: the page's keys, and the browser's turn.

DWORD win32::detail::messageTime() {
    return static_cast<DWORD>(static_cast<std::int64_t>(emscripten_get_now()));
}

void win32::detail::pumpEvents() {
    listenToKeyboard();
    // Keys arrive only while the browser runs; a loop that polls without
    // ever presenting would otherwise freeze the page and never see one.
    if (emscripten_get_now() - lastYield > kYieldIntervalMs) {
        emscripten_sleep(0);
        win32::noteYielded();
    }
}

// ---------------------------------------------------------------------------
// Message boxes.

// A page never blocks on a box: the text goes to the page and the console.
void win32::detail::showMessageBox(HWND, const char* caption, const char* text, UINT) {
    jsMessageBox(caption, text);
    jsShowEvent("messagebox", caption, text);
}

// ---------------------------------------------------------------------------
// The process.

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    if (count == nullptr) {
        return FALSE;
    }
    // Microseconds of the page's monotonic clock.
    count->QuadPart = static_cast<std::int64_t>(emscripten_get_now() * 1000.0);
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (frequency == nullptr) {
        return FALSE;
    }
    frequency->QuadPart = 1000000;
    return TRUE;
}

void ExitProcess(UINT code) {
    // A line not yet ended sits in the runtime's buffer until flushed.
    win32::detail::flushOutput();
    emscripten_force_exit(static_cast<int>(code));
}

// ---------------------------------------------------------------------------
// The modal dialog.

INT_PTR DialogBoxParamA(HINSTANCE, LPCSTR templateName, HWND, DLGPROC procedure, LPARAM initParam) {
    // Only numbered templates exist (MAKEINTRESOURCE); the page has room
    // for one form at a time.
    const auto name = reinterpret_cast<std::uintptr_t>(templateName);
    if (procedure == nullptr || name > 0xFFFF || dialogRunning) {
        return -1;
    }
    Dialog* dialog = win32::detail::newDialog(static_cast<int>(name));
    if (dialog == nullptr) {
        return -1;
    }
    static int runs = 0;
    const int run = ++runs;
    INT_PTR result = -1;
    // The form is built before WM_INITDIALOG, empty, as the desktop dialog's
    // window is made before it: without a place for it nothing else happens.
    if (jsDialogRender(describe(*dialog, run).c_str()) != 0) {
        dialogRunning = true;
        listenToKeyboard();
        drawPictures(*dialog);
        procedure(dialog, WM_INITDIALOG, 0, initParam);
        while (!dialog->ended) {
            // A page that took the form's place away can never answer.
            if (jsDialogRender(describe(*dialog, run).c_str()) == 0) {
                break;
            }
            jsDialogWait();
            win32::noteYielded();
            int id = 0, code = 0, value = 0;
            while (!dialog->ended && jsDialogTake(&id, &code, &value) != 0) {
                deliver(*dialog, procedure, id, code, value);
            }
        }
        dialogRunning = false;
        result = dialog->ended ? dialog->result : -1;
    }
    jsDialogClose();
    win32::detail::unregisterHandle(dialog);
    delete dialog;
    return result;
}
