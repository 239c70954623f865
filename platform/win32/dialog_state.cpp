// Dialog resources and the state of dialog controls, shared by the real
// dialog window and the headless dialogs of tests.
#include "png_decode.h"
#include "win32_internal.h"

#include <algorithm>

#include <map>

namespace {

std::map<int, win32::DialogTemplate> templates;
std::map<int, win32::Bitmap> bitmaps;

using win32::detail::ControlState;
using win32::detail::Dialog;

// Gives back the control only when the handle is a live dialog, the id exists and the kind
// matches. A wrong kind is treated the same as a missing control, so every caller fails the same
// way in both cases.
ControlState* controlOfKind(HWND dialog, int id, win32::ControlKind kind) {
    Dialog* d = win32::detail::asDialog(dialog);
    if (d == nullptr) {
        return nullptr;
    }
    ControlState* control = win32::detail::findControl(*d, id);
    return control != nullptr && control->control.kind == kind ? control : nullptr;
}

// The count is taken before the switch, so CB_ADDSTRING returns the new item's index: with two
// items, the added one is index 2. A null string is stored as an empty item. Unhandled messages
// answer 0.
LRESULT comboMessage(ControlState& combo, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto count = static_cast<LRESULT>(combo.items.size());
    switch (message) {
    case CB_ADDSTRING: {
        const char* text = reinterpret_cast<const char*>(lParam);
        combo.items.emplace_back(text != nullptr ? text : "");
        return count;
    }
    case CB_SETCURSEL: {
        // An index out of range, -1 included, clears the selection and
        // reports CB_ERR, as on Windows.
        const auto index = static_cast<LRESULT>(wParam);
        if (index < 0 || index >= count) {
            combo.selection = -1;
            return -1;
        }
        combo.selection = static_cast<int>(index);
        return index;
    }
    case CB_GETCURSEL:
        return combo.selection;
    case CB_GETCOUNT:
        return count;
    default:
        return 0;
    }
}

} // namespace

namespace win32 {

// Replaces any template with the same id. newDialog copies the template, so dialogs made earlier
// keep their old controls.
void registerDialogTemplate(int id, DialogTemplate dialog) {
    templates[id] = std::move(dialog);
}

void registerBitmap(int id, Bitmap bitmap) {
    bitmaps[id] = std::move(bitmap);
}

// The pointer refers into the map. Registering the same id again move-assigns into that element,
// so the pointer stays valid but now sees the new pixels.
const Bitmap* findBitmap(int id) {
    const auto it = bitmaps.find(id);
    return it != bitmaps.end() ? &it->second : nullptr;
}

HWND createHeadlessDialog(int templateId) {
    return detail::newDialog(templateId);
}

// Unregisters before deleting, so a later call with this stale handle fails in asDialog instead of
// touching freed memory. Window handles are ignored here.
void destroyHeadlessDialog(HWND dialog) {
    Dialog* d = detail::asDialog(dialog);
    if (d != nullptr) {
        detail::unregisterHandle(d);
        delete d;
    }
}

bool dialogEnded(HWND dialog) {
    const Dialog* d = detail::asDialog(dialog);
    return d != nullptr && d->ended;
}

// An unknown handle also yields 0, so check dialogEnded to tell that case from a real result of 0.
INT_PTR dialogResult(HWND dialog) {
    const Dialog* d = detail::asDialog(dialog);
    return d != nullptr ? d->result : 0;
}

std::vector<std::string> comboItems(HWND dialog, int id) {
    const ControlState* combo = controlOfKind(dialog, id, ControlKind::ComboBox);
    // Returns a copy of the items; a missing control or one that is not a combo box gives an empty
    // list.
    return combo != nullptr ? combo->items : std::vector<std::string>{};
}

namespace detail {

// Each control starts with no items, selection -1 and unchecked, in template order. The dialog is
// registered so asDialog accepts it, and the caller frees it with destroyHeadlessDialog.
Dialog* newDialog(int templateId) {
    const auto it = templates.find(templateId);
    if (it == templates.end()) {
        return nullptr;
    }
    auto* dialog = new Dialog;
    dialog->dialog = it->second;
    for (const ControlTemplate& control : dialog->dialog.controls) {
        dialog->controls.push_back(ControlState{control, {}, -1, false});
    }
    registerHandle(dialog);
    return dialog;
}

// Linear search; with duplicate ids the first control in template order wins.
ControlState* findControl(Dialog& dialog, int id) {
    for (ControlState& control : dialog.controls) {
        if (control.control.id == id) {
            return &control;
        }
    }
    return nullptr;
}

} // namespace detail
} // namespace win32

// Only records the end and the result; the caller's loop watches ended and stops.
BOOL EndDialog(HWND dialog, INT_PTR result) {
    Dialog* d = win32::detail::asDialog(dialog);
    if (d == nullptr) {
        return FALSE;
    }
    d->ended = true;
    d->result = result;
    return TRUE;
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    // Windows answers 0 when the control does not exist or ignores the message.
    ControlState* combo = controlOfKind(dialog, id, win32::ControlKind::ComboBox);
    return combo != nullptr ? comboMessage(*combo, message, wParam, lParam) : 0;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    ControlState* box = controlOfKind(dialog, id, win32::ControlKind::CheckBox);
    if (box == nullptr) {
        return FALSE;
    }
    // Any value other than BST_CHECKED unchecks the box, BST_UNCHECKED and 2 alike.
    box->checked = check == BST_CHECKED;
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    const ControlState* box = controlOfKind(dialog, id, win32::ControlKind::CheckBox);
    return box != nullptr && box->checked ? BST_CHECKED : BST_UNCHECKED;
}

// The decoder gets the larger of width and height. Its output is then rejected unless it matches
// both sizes exactly. Every failing path returns before `bitmap` is written.
bool win32::loadBitmapFile(const char* path, int width, int height, Bitmap* bitmap) {
    if (width <= 0 || height <= 0) {
        return false;
    }
    d3dx::PngImage image;
    if (d3dx::decodePngFile(path, static_cast<std::uint32_t>(std::max(width, height)), &image) !=
            d3dx::PngError::None ||
        image.width != static_cast<std::uint32_t>(width) ||
        image.height != static_cast<std::uint32_t>(height)) {
        return false;
    }
    bitmap->width = width;
    bitmap->height = height;
    // Multiplied in size_t so large sizes cannot overflow int: a 4 x 2 picture takes 24 bytes.
    bitmap->rgb.resize(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t pixel = 0; pixel < bitmap->rgb.size() / 3; ++pixel) {
        // Drops alpha by copying the first three of every four bytes: pixel 1 reads rgba[4..6]
        // into rgb[3..5].
        std::copy_n(&image.rgba[pixel * 4], 3, &bitmap->rgb[pixel * 3]);
    }
    return true;
}
