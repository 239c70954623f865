// The modal dialog: a template's controls drawn with Dear ImGui in a window of
// their own, with the keyboard and notification behaviour of a Windows
// dialog box.
#include "png_decode.h"
#include "win32_internal.h"

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string_view>

namespace {

using win32::ControlKind;
using win32::detail::ControlState;
using win32::detail::Dialog;

// "MS Shell Dlg" 8 pt at 96 dpi: dialog units in pixels and the text height.
constexpr float kUnitX = 1.5f;
constexpr float kUnitY = 1.625f;
constexpr float kFontPixels = 12.0f;
// A closed drop-down list is this tall whatever height its template gives,
// which includes the dropped list.
constexpr int kComboUnits = 13;
// DejaVu Sans is wider than the Windows dialog font; a slightly tighter pitch
// keeps texts such as "12: 1024x 768@60Hz" inside their controls.
constexpr float kGlyphPitch = -0.5f;
// ImGui needs a few frames after input to settle hover states and popup sizes.
constexpr int kSettleFrames = 10;
constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Windows 10 colours of a classic dialog.
constexpr ImU32 kFace = IM_COL32(240, 240, 240, 255);
constexpr ImU32 kText = IM_COL32(0, 0, 0, 255);
constexpr ImU32 kButtonFace = IM_COL32(225, 225, 225, 255);
constexpr ImU32 kButtonBorder = IM_COL32(173, 173, 173, 255);
constexpr ImU32 kHotFace = IM_COL32(229, 241, 251, 255);
constexpr ImU32 kAccent = IM_COL32(0, 120, 215, 255);
constexpr ImU32 kPressedFace = IM_COL32(204, 228, 247, 255);
constexpr ImU32 kPressedBorder = IM_COL32(0, 84, 153, 255);
constexpr ImU32 kGroupLine = IM_COL32(220, 220, 220, 255);
constexpr ImU32 kShadow = IM_COL32(160, 160, 160, 255);
constexpr ImU32 kHighlight = IM_COL32(255, 255, 255, 255);
constexpr ImU32 kBoxBorder = IM_COL32(51, 51, 51, 255);
constexpr ImU32 kSelection = IM_COL32(204, 232, 255, 255);

struct Rect {
    float x, y, w, h;
    ImVec2 min() const { return {x, y}; }
    ImVec2 max() const { return {x + w, y + h}; }
    ImVec2 size() const { return {w, h}; }
};

// A frame of whole pixels drawn as filled strips, so it stays crisp at any scale.
void strokeFrame(ImDrawList* list, const Rect& r, ImU32 topLeft, ImU32 bottomRight, float t) {
    list->AddRectFilled({r.x, r.y}, {r.x + r.w, r.y + t}, topLeft);
    list->AddRectFilled({r.x, r.y}, {r.x + t, r.y + r.h}, topLeft);
    list->AddRectFilled({r.x, r.y + r.h - t}, {r.x + r.w, r.y + r.h}, bottomRight);
    list->AddRectFilled({r.x + r.w - t, r.y}, {r.x + r.w, r.y + r.h}, bottomRight);
}

// The key names of ZESTRO_DIALOG_KEYS; unknown names are skipped.
std::vector<SDL_Keycode> scriptedKeys() {
    std::vector<SDL_Keycode> keys;
    const char* list = std::getenv("ZESTRO_DIALOG_KEYS");
    if (list == nullptr) {
        return keys;
    }
    std::string_view rest(list);
    while (!rest.empty()) {
        // Walks the list one name at a time: "Return,Escape" yields "Return" and leaves "Escape";
        // then find gives npos, substr(0, npos) takes the whole rest, and rest becomes empty,
        // ending the loop.
        const std::size_t comma = rest.find(',');
        // Copied into a std::string because a string_view slice has no terminating null and
        // SDL_GetKeyFromName takes a C string.
        const std::string name(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        const SDL_Keycode key = SDL_GetKeyFromName(name.c_str());
        if (key != SDLK_UNKNOWN) {
            keys.push_back(key);
        }
    }
    return keys;
}

// Owns one modal dialog's SDL window, GL context, ImGui context and picture textures. It is used
// as open, then run, and its destructor closes it. It records the GL and ImGui contexts that were
// current before open, so that close can make them current again. It cannot be copied because
// close frees what it owns.
class DialogWindow {
  public:
    // dialog_ is a reference, so the Dialog must outlive this object; DialogBoxParamA deletes it
    // only after the window's scope has ended.
    DialogWindow(Dialog& dialog, DLGPROC procedure) : dialog_(dialog), procedure_(procedure) {}
    DialogWindow(const DialogWindow&) = delete;
    DialogWindow& operator=(const DialogWindow&) = delete;
    // close checks each resource on its own, so it also undoes an open that failed partway.
    ~DialogWindow() { close(); }

    bool open();
    void run();

  private:
    void close();
    void setUpImGui();
    void uploadBitmaps();
    bool pumpEvents();
    void drawFrame();
    void drawControl(ControlState& control);
    void drawButton(ControlState& control, const Rect& r);
    void drawCheckBox(ControlState& control, const Rect& r);
    void drawComboBox(ControlState& control, const Rect& r);
    void drawGroupBox(const ControlState& control, const Rect& r);
    void drawPicture(const ControlState& control, const Rect& r);
    void command(int id, WORD code);

    // Dialog units to whole pixels: at scale 2, px(10) = round(30) = 30 and py(10) = round(32.5) =
    // 33.
    float px(int units) const { return std::round(static_cast<float>(units) * kUnitX * scale_); }
    float py(int units) const { return std::round(static_cast<float>(units) * kUnitY * scale_); }
    // The width and height are taken between two rounded edges rather than as px(width), so
    // controls whose edges meet still touch. For x = 1, width = 1 at scale 1: px(2) - px(1) = 3 -
    // 2 = 1, where px(1) alone would give 2.
    Rect rectOf(const win32::ControlTemplate& c) const {
        return {px(c.x), py(c.y), px(c.x + c.width) - px(c.x), py(c.y + c.height) - py(c.y)};
    }

    Dialog& dialog_;
    DLGPROC procedure_;
    // Either 1 or 2; open decides it before the window size is computed. Fonts, style sizes and
    // line widths are all multiplied by it.
    float scale_ = 1.0f;
    // True once initVideo succeeded, so that close calls quitVideo only to match it.
    bool videoUp_ = false;
    SDL_Window* window_ = nullptr;
    SDL_GLContext gl_ = nullptr;
    SDL_Window* previousGlWindow_ = nullptr;
    SDL_GLContext previousGl_ = nullptr;
    ImGuiContext* imgui_ = nullptr;
    ImGuiContext* previousImgui_ = nullptr;
    bool backendsUp_ = false;
    // One texture per distinct bitmap id, even when several pictures share a bitmap. uploadBitmaps
    // creates them while gl_ is current, and close deletes them.
    std::map<int, GLuint> textures_;
    std::vector<SDL_Keycode> keys_;
    // Index into keys_; run presses one key per frame.
    std::size_t nextKey_ = 0;
    // Set by drawFrame and read by pumpEvents on the next frame, so Enter and Escape reach an open
    // drop-down list instead of becoming OK and Cancel.
    bool popupOpen_ = false;
};

bool DialogWindow::open() {
    // Returns false on any failure and leaves the cleanup to close.
    if (!win32::initVideo()) {
        return false;
    }
    videoUp_ = true;
    // Twice the size where the desktop has room for it: a dialog made for
    // 96 dpi is small on today's screens, and a whole factor keeps the
    // picture's pixels square.
    SDL_Rect desktop{};
    // Tested while scale_ is still 1. A 200 by 150 unit dialog is 300 by 244 pixels (py(150) =
    // round(243.75)), so it doubles only if the usable desktop is at least 900 by 732. If the
    // bounds query fails, the scale stays at 1.
    if (SDL_GetDisplayUsableBounds(0, &desktop) == 0 && desktop.w >= 3 * px(dialog_.dialog.width) &&
        desktop.h >= 3 * py(dialog_.dialog.height)) {
        scale_ = 2.0f;
    }
    // Computed after scale_ is settled, so these are the final window size.
    const int width = static_cast<int>(px(dialog_.dialog.width));
    const int height = static_cast<int>(py(dialog_.dialog.height));

    // The dialog's own context; the attributes go back to what they were so
    // the device layer finds its own settings.
    int major = 0, minor = 0, profile = 0;
    // These attributes apply to every context created later, so they are saved here and restored
    // right after this dialog's context exists.
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &major);
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, &minor);
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &profile);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    // Captured before SDL_GL_CreateContext, which makes the new context current.
    previousGlWindow_ = SDL_GL_GetCurrentWindow();
    previousGl_ = SDL_GL_GetCurrentContext();
    // Hidden until WM_INITDIALOG has filled the controls, as on Windows.
    window_ = SDL_CreateWindow(dialog_.dialog.title.c_str(), SDL_WINDOWPOS_CENTERED,
                               SDL_WINDOWPOS_CENTERED, width, height,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window_ != nullptr) {
        // Skipped if the window could not be made; gl_ then stays null and open returns false,
        // after the attributes are restored.
        gl_ = SDL_GL_CreateContext(window_);
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, profile);
    if (gl_ == nullptr) {
        return false;
    }
    // Ties the SDL window to the Dialog. The Dialog pointer itself is what the procedure receives
    // as its HWND, as command and DialogBoxParamA show.
    SDL_SetWindowData(window_, "win32.hwnd", &dialog_);
    SDL_GL_MakeCurrent(window_, gl_);
    // Asks for vsync; run also limits the frame rate by hand.
    SDL_GL_SetSwapInterval(1);
    setUpImGui();
    uploadBitmaps();
    keys_ = scriptedKeys();
    // Bitmaps and keys are set up even if the backends failed; the result still reports that
    // failure, and close frees what was made.
    return backendsUp_;
}

void DialogWindow::setUpImGui() {
    // The new context is made current at once, because GetIO and GetStyle below act on the current
    // context.
    previousImgui_ = ImGui::GetCurrentContext();
    imgui_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(imgui_);
    ImGuiIO& io = ImGui::GetIO();
    // Null file names keep ImGui from writing settings or logs to disk.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    // Tab, arrows and Space move and press as in a Windows dialog.
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    if (std::filesystem::exists(kFontFile)) {
        ImFontConfig config;
        // Spacing scales with the font: -0.5 px at scale 1, -1 px at scale 2.
        config.GlyphExtraSpacing = {kGlyphPitch * scale_, 0};
        io.Fonts->AddFontFromFileTTF(kFontFile, kFontPixels * scale_, &config);
    } else {
        ImFontConfig config;
        config.SizePixels = kFontPixels * scale_;
        io.Fonts->AddFontDefault(&config);
    }

    // Sizes are set in 96 dpi pixels and only then multiplied by ScaleAllSizes. The scrollbar's 17
    // becomes 34 at scale 2; any size set after that call would stay unscaled.
    ImGui::StyleColorsLight();
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowPadding = {0, 0};
    style.WindowBorderSize = 0;
    style.WindowRounding = 0;
    style.FrameRounding = 0;
    style.PopupRounding = 0;
    style.GrabRounding = 0;
    style.ScrollbarRounding = 0;
    style.PopupBorderSize = 1;
    style.ItemSpacing = {0, 0};
    style.ScrollbarSize = 17;
    style.ScaleAllSizes(scale_);
    ImVec4* colors = style.Colors;
    auto color = [](ImU32 c) { return ImGui::ColorConvertU32ToFloat4(c); };
    colors[ImGuiCol_WindowBg] = color(kFace);
    colors[ImGuiCol_Text] = color(kText);
    colors[ImGuiCol_PopupBg] = color(kHighlight);
    colors[ImGuiCol_Border] = color(kBoxBorder);
    colors[ImGuiCol_Header] = color(kSelection);
    colors[ImGuiCol_HeaderHovered] = color(kSelection);
    colors[ImGuiCol_HeaderActive] = color(kPressedFace);
    colors[ImGuiCol_NavHighlight] = color(kAccent);

    // If the OpenGL backend fails, the SDL backend is shut down here. backendsUp_ then says that
    // neither runs, and close shuts down both or none.
    backendsUp_ = ImGui_ImplSDL2_InitForOpenGL(window_, gl_);
    // The shader version matches the 3.3 core context that open requests.
    if (backendsUp_ && !ImGui_ImplOpenGL3_Init("#version 330 core")) {
        ImGui_ImplSDL2_Shutdown();
        backendsUp_ = false;
    }
}

void DialogWindow::uploadBitmaps() {
    // Skips anything that is not a picture, a missing bitmap, an id already uploaded, a bitmap
    // with no area, or pixels too short for width times height times 3 bytes (a 32 by 16 bitmap
    // needs 1536).
    for (const ControlState& control : dialog_.controls) {
        const win32::Bitmap* bitmap = win32::findBitmap(control.control.bitmapId);
        if (control.control.kind != ControlKind::Picture || bitmap == nullptr ||
            textures_.contains(control.control.bitmapId) || bitmap->width <= 0 ||
            bitmap->height <= 0 ||
            bitmap->rgb.size() < static_cast<std::size_t>(bitmap->width) * bitmap->height * 3) {
            continue;
        }
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        // Whole-factor scaling: nearest keeps every pixel of the artwork sharp.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // The rows are packed RGB with no padding; a width of 33 gives 99-byte rows, which the
        // default 4-byte alignment would misread.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, bitmap->width, bitmap->height, 0, GL_RGB,
                     GL_UNSIGNED_BYTE, bitmap->rgb.data());
        textures_[control.control.bitmapId] = texture;
    }
}

// ImGui and its backends are torn down first, while the GL context still exists; then the textures
// and the context go; then the window, and video last.
void DialogWindow::close() {
    if (imgui_ != nullptr) {
        // The shutdown calls act on the current ImGui context, so this dialog's context is
        // selected first, and the one that was current before open comes back afterwards.
        ImGui::SetCurrentContext(imgui_);
        if (backendsUp_) {
            ImGui_ImplOpenGL3_Shutdown();
            ImGui_ImplSDL2_Shutdown();
        }
        ImGui::DestroyContext(imgui_);
        ImGui::SetCurrentContext(previousImgui_);
        imgui_ = nullptr;
    }
    if (gl_ != nullptr) {
        // The textures belong to gl_, so it is made current to delete them, then released before
        // the context is deleted.
        SDL_GL_MakeCurrent(window_, gl_);
        for (const auto& [id, texture] : textures_) {
            glDeleteTextures(1, &texture);
        }
        textures_.clear();
        SDL_GL_MakeCurrent(nullptr, nullptr);
        SDL_GL_DeleteContext(gl_);
        gl_ = nullptr;
        // The earlier context is made current again only if open found one.
        if (previousGl_ != nullptr) {
            SDL_GL_MakeCurrent(previousGlWindow_, previousGl_);
        }
    }
    if (window_ != nullptr) {
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
    if (videoUp_) {
        win32::quitVideo();
        videoUp_ = false;
    }
}

// Packs the control id into the low word of wParam and the notification into the high word, for
// example IDOK with BN_CLICKED. Nothing is sent once dialog_.ended is set, so a second command in
// the same frame does not reach the procedure.
void DialogWindow::command(int id, WORD code) {
    if (!dialog_.ended) {
        procedure_(&dialog_, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), code), 0);
    }
}

void DialogWindow::run() {
    // Shown only now: DialogBoxParamA has already sent WM_INITDIALOG.
    SDL_ShowWindow(window_);
    int idleFrames = 0;
    for (int frame = 0; !dialog_.ended; ++frame) {
        const Uint64 start = SDL_GetTicks64();
        // The first key waits until frame 1, so one frame has been drawn before any input. Each
        // key's down and up events are pushed together, one key per frame.
        if (frame > 0 && nextKey_ < keys_.size()) {
            // Unattended runs press keys through the ordinary event path.
            SDL_Event key{};
            key.type = SDL_KEYDOWN;
            key.key.windowID = SDL_GetWindowID(window_);
            key.key.state = SDL_PRESSED;
            key.key.keysym.sym = keys_[nextKey_++];
            // The scan code is derived from the key code, so the event carries both, as a real key
            // press would.
            key.key.keysym.scancode = SDL_GetScancodeFromKey(key.key.keysym.sym);
            SDL_PushEvent(&key);
            key.type = SDL_KEYUP;
            key.key.state = SDL_RELEASED;
            SDL_PushEvent(&key);
        }
        // Counts frames in a row that had no event; any event starts the count again at zero.
        idleFrames = pumpEvents() ? 0 : idleFrames + 1;
        // A command or WM_CLOSE handled while pumping may have ended the dialog; no frame is then
        // drawn.
        if (dialog_.ended) {
            break;
        }
        drawFrame();
        // After more than kSettleFrames (10) idle frames, the loop blocks for up to 250 ms. With a
        // null event pointer the event that wakes it stays queued for pumpEvents.
        if (idleFrames > kSettleFrames) {
            // Nothing moves in a dialog without input: sleep until some comes.
            SDL_WaitEventTimeout(nullptr, 250);
        } else {
            // Vsync may be missing (virtual displays): cap the rate by hand too.
            const Uint64 spent = SDL_GetTicks64() - start;
            if (spent < 16) {
                SDL_Delay(static_cast<Uint32>(16 - spent));
            }
        }
    }
}

// Returns whether any event came.
bool DialogWindow::pumpEvents() {
    bool closeRequested = false;
    bool any = false;
    SDL_Event event;
    // Drains the whole queue. Each event goes to ImGui first, so the next frame sees the clicks
    // and key states.
    while (SDL_PollEvent(&event) != 0) {
        any = true;
        ImGui_ImplSDL2_ProcessEvent(&event);
        if (event.type == SDL_QUIT) {
            closeRequested = true;
        } else if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE &&
                   event.window.windowID == SDL_GetWindowID(window_)) {
            closeRequested = true;
        } else if (event.type == SDL_KEYDOWN && event.key.repeat == 0 && !popupOpen_) {
            // An open drop-down list takes Enter and Escape for itself.
            const SDL_Keycode key = event.key.keysym.sym;
            if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
                command(IDOK, BN_CLICKED);
            } else if (key == SDLK_ESCAPE) {
                command(IDCANCEL, BN_CLICKED);
            }
        }
    }
    // Closing the last window brings both events; the procedure hears one.
    if (closeRequested && !dialog_.ended) {
        // Sent at most once per pump, after the queue is drained.
        procedure_(&dialog_, WM_CLOSE, 0, 0);
    }
    return any;
}

void DialogWindow::drawFrame() {
    // A message box shown by the procedure may have moved the current context.
    SDL_GL_MakeCurrent(window_, gl_);
    // The ImGui context may have moved as well, so this dialog's context is selected again.
    ImGui::SetCurrentContext(imgui_);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    const ImGuiIO& io = ImGui::GetIO();
    // One undecorated window fills the display. Each control sets its own cursor position, in
    // pixels measured from this window's origin.
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("##dialog", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
    for (std::size_t i = 0; i < dialog_.controls.size(); ++i) {
        // The index gives each control its own ID scope, so that several buttons, all labelled
        // "button", do not clash.
        ImGui::PushID(static_cast<int>(i));
        drawControl(dialog_.controls[i]);
        ImGui::PopID();
    }
    // Asked before End, for any popup at any level. pumpEvents reads the answer on the next frame.
    popupOpen_ = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
    ImGui::End();
    ImGui::Render();

    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window_, &width, &height);
    // The viewport uses the drawable's size in pixels, which SDL reports separately from the
    // window size.
    glViewport(0, 0, width, height);
    const ImVec4 face = ImGui::ColorConvertU32ToFloat4(kFace);
    glClearColor(face.x, face.y, face.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    SDL_GL_SwapWindow(window_);
}

void DialogWindow::drawControl(ControlState& control) {
    const Rect r = rectOf(control.control);
    switch (control.control.kind) {
    case ControlKind::DefaultButton:
    case ControlKind::Button:
        drawButton(control, r);
        break;
    case ControlKind::CheckBox:
        drawCheckBox(control, r);
        break;
    case ControlKind::ComboBox:
        drawComboBox(control, r);
        break;
    case ControlKind::GroupBox:
        drawGroupBox(control, r);
        break;
    case ControlKind::Picture:
        drawPicture(control, r);
        break;
    }
}

void DialogWindow::drawButton(ControlState& control, const Rect& r) {
    ImGui::SetCursorPos(r.min());
    // The invisible button gives hit-testing and keyboard navigation, and the look is drawn by
    // hand over it. It reports a click once, when the press ends over the button.
    const bool clicked = ImGui::InvisibleButton("button", r.size());
    const bool held = ImGui::IsItemActive();
    const bool hot = ImGui::IsItemHovered();
    const bool isDefault = control.control.kind == ControlKind::DefaultButton;
    ImDrawList* list = ImGui::GetWindowDrawList();
    // A press beats hover for the face. The border is dark while pressed, and the accent while
    // hovered or on the default button.
    const ImU32 face = held ? kPressedFace : hot ? kHotFace : kButtonFace;
    const ImU32 border = held ? kPressedBorder : (hot || isDefault) ? kAccent : kButtonBorder;
    list->AddRectFilled(r.min(), r.max(), face);
    strokeFrame(list, r, border, border, scale_);
    if (isDefault) {
        // The default button's second, inner ring.
        const Rect inner{r.x + scale_, r.y + scale_, r.w - 2 * scale_, r.h - 2 * scale_};
        strokeFrame(list, inner, border, border, scale_);
    }
    const ImVec2 text = ImGui::CalcTextSize(control.control.text.c_str());
    // Centred and rounded to whole pixels: a 150-pixel button with 41-pixel text starts the text
    // at round(54.5) = 55.
    list->AddText({std::round(r.x + (r.w - text.x) / 2), std::round(r.y + (r.h - text.y) / 2)},
                  kText, control.control.text.c_str());
    if (clicked) {
        // The command follows the drawing, so this frame's draw list is complete before the
        // procedure runs.
        command(control.control.id, BN_CLICKED);
    }
}

void DialogWindow::drawCheckBox(ControlState& control, const Rect& r) {
    ImGui::SetCursorPos(r.min());
    const bool clicked = ImGui::InvisibleButton("check", r.size());
    const bool held = ImGui::IsItemActive();
    const bool hot = ImGui::IsItemHovered();
    ImDrawList* list = ImGui::GetWindowDrawList();
    // The square is as tall as the font, 12 px at scale 1 or 24 at scale 2, and is centred
    // vertically in the control.
    const float box = std::round(kFontPixels * scale_);
    const Rect square{r.x, std::round(r.y + (r.h - box) / 2), box, box};
    list->AddRectFilled(square.min(), square.max(), held ? kPressedFace : kHighlight);
    strokeFrame(list, square, hot ? kAccent : kBoxBorder, hot ? kAccent : kBoxBorder, scale_);
    if (control.checked) {
        // The mark is inset by 3 scaled pixels on each side, so at scale 1 it is 12 - 6 = 6 px
        // across.
        const float inset = 3 * scale_;
        ImGui::RenderCheckMark(list, {square.x + inset, square.y + inset}, kBoxBorder,
                               box - 2 * inset);
    }
    const ImVec2 text = ImGui::CalcTextSize(control.control.text.c_str());
    list->AddText({square.x + box + 4 * scale_, std::round(r.y + (r.h - text.y) / 2)}, kText,
                  control.control.text.c_str());
    if (clicked) {
        // An automatic check box flips itself, then tells its dialog.
        control.checked = !control.checked;
        command(control.control.id, BN_CLICKED);
    }
}

void DialogWindow::drawComboBox(ControlState& control, const Rect& r) {
    // Drawn by hand rather than with ImGui's combo for the Windows look: a
    // narrow arrow box with a chevron, and a list dropped right below.
    const float height = py(control.control.y + kComboUnits) - py(control.control.y);
    const Rect box{r.x, r.y, r.w, height};
    ImGui::SetCursorPos(box.min());
    if (ImGui::InvisibleButton("combo", box.size())) {
        ImGui::OpenPopup("list");
    }
    // The box stays highlighted while its list is open.
    const bool hot = ImGui::IsItemHovered() || ImGui::IsPopupOpen("list");
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(box.min(), box.max(), hot ? kHotFace : kButtonFace);
    strokeFrame(list, box, hot ? kAccent : kButtonBorder, hot ? kAccent : kButtonBorder, scale_);

    const int count = static_cast<int>(control.items.size());
    const float arrow = 17 * scale_;
    // A selection outside the list, such as -1, leaves the box empty.
    if (control.selection >= 0 && control.selection < count) {
        const char* text = control.items[control.selection].c_str();
        const ImVec2 size = ImGui::CalcTextSize(text);
        const ImVec2 at{box.x + 4 * scale_, std::round(box.y + (height - size.y) / 2)};
        // The text is clipped at the arrow area, 17 scaled pixels wide, so long items never run
        // under the chevron.
        list->PushClipRect(box.min(), {box.x + box.w - arrow, box.y + box.h}, true);
        list->AddText(at, kText, text);
        list->PopClipRect();
    }
    const ImVec2 mid{std::round(box.x + box.w - arrow / 2), std::round(box.y + height / 2)};
    const float half = 3.5f * scale_;
    // A downward V centred in the arrow area, 7 scaled pixels wide and 3.5 tall.
    const ImVec2 chevron[] = {{mid.x - half, mid.y - half / 2},
                              {mid.x, mid.y + half / 2},
                              {mid.x + half, mid.y - half / 2}};
    list->AddPolyline(chevron, 3, kBoxBorder, ImDrawFlags_None, scale_);

    // The list stays inside the dialog's window, which is all ImGui can draw on.
    const ImVec2 origin = ImGui::GetWindowPos();
    // The room below the box, down to the display's bottom less 2 scaled pixels. The list's height
    // may also grow to the box's own height, which it does when that room is smaller. Its width is
    // fixed to the box's width.
    const float below = ImGui::GetIO().DisplaySize.y - (box.y + height) - 2 * scale_;
    // These next-window settings are made every frame but take effect only when BeginPopup opens
    // the list. They are screen positions, so the window's origin is added.
    ImGui::SetNextWindowPos({origin.x + box.x, origin.y + box.y + height});
    ImGui::SetNextWindowSizeConstraints({box.w, 0}, {box.w, std::max(below, height)});
    // Pushed whether or not the list is open, and popped as a pair after it.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {scale_, scale_});
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 2 * scale_});
    if (ImGui::BeginPopup("list")) {
        for (int i = 0; i < count; ++i) {
            const bool selected = i == control.selection;
            ImGui::PushID(i);
            ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 3 * scale_);
            // Clicking the item already chosen just closes the list; CBN_SELCHANGE is sent only
            // when the selection changes.
            if (ImGui::Selectable(control.items[i].c_str(), selected) && !selected) {
                control.selection = i;
                command(control.control.id, CBN_SELCHANGE);
            }
            // On the list's first frame the chosen item takes the keyboard focus and is scrolled
            // into view.
            if (selected && ImGui::IsWindowAppearing()) {
                ImGui::SetItemDefaultFocus();
                ImGui::SetScrollHereY();
            }
            ImGui::PopID();
        }
        ImGui::EndPopup();
    }
    ImGui::PopStyleVar(2);
}

void DialogWindow::drawGroupBox(const ControlState& control, const Rect& r) {
    ImDrawList* list = ImGui::GetWindowDrawList();
    const char* caption = control.control.text.c_str();
    const ImVec2 text = ImGui::CalcTextSize(caption);
    // The frame's top edge runs through the middle of the caption.
    const float top = std::round(r.y + text.y / 2);
    strokeFrame(list, {r.x, top, r.w, r.y + r.h - top}, kGroupLine, kGroupLine, scale_);
    // With no caption the line stays whole.
    if (*caption != '\0') {
        const float left = r.x + 6 * scale_;
        // A face-coloured patch, 2 scaled pixels wider on each side than the caption, hides the
        // line behind it.
        list->AddRectFilled({left, r.y}, {left + text.x + 4 * scale_, r.y + text.y}, kFace);
        list->AddText({left + 2 * scale_, r.y}, kText, caption);
    }
}

void DialogWindow::drawPicture(const ControlState& control, const Rect& r) {
    ImDrawList* list = ImGui::GetWindowDrawList();
    const auto texture = textures_.find(control.control.bitmapId);
    // A picture whose bitmap was not uploaded draws only its frame.
    if (texture != textures_.end()) {
        // Centred and, like SS_CENTERIMAGE, clipped by the control when larger.
        const win32::Bitmap& bitmap = *win32::findBitmap(control.control.bitmapId);
        const float w = static_cast<float>(bitmap.width) * scale_;
        const float h = static_cast<float>(bitmap.height) * scale_;
        // The offsets go negative when the image is larger than the control; the clip below then
        // crops it evenly.
        const ImVec2 at{std::round(r.x + (r.w - w) / 2), std::round(r.y + (r.h - h) / 2)};
        // The clip lies one scaled pixel inside the control, so the image never covers the sunken
        // frame drawn after it.
        list->PushClipRect({r.x + scale_, r.y + scale_}, {r.x + r.w - scale_, r.y + r.h - scale_},
                           true);
        list->AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture->second)),
                       at, {at.x + w, at.y + h});
        list->PopClipRect();
    }
    // A sunken frame: shadow on the top and left, highlight on the bottom and right.
    strokeFrame(list, r, kShadow, kHighlight, scale_);
}

} // namespace

// Returns -1 for a null procedure, a template named by string, an unknown number, or a window that
// fails to open. Otherwise it returns the dialog's result.
INT_PTR DialogBoxParamA(HINSTANCE, LPCSTR templateName, HWND, DLGPROC procedure, LPARAM initParam) {
    // Only numbered templates exist (MAKEINTRESOURCE).
    const auto name = reinterpret_cast<std::uintptr_t>(templateName);
    // Values above 0xFFFF are pointers to strings, not MAKEINTRESOURCE numbers.
    if (procedure == nullptr || name > 0xFFFF) {
        return -1;
    }
    Dialog* dialog = win32::detail::newDialog(static_cast<int>(name));
    if (dialog == nullptr) {
        return -1;
    }
    INT_PTR result = -1;
    {
        DialogWindow window(*dialog, procedure);
        if (window.open()) {
            // Sent while the window is still hidden, with initParam as lParam.
            procedure(dialog, WM_INITDIALOG, 0, initParam);
            // A procedure may end the dialog before it is ever shown.
            if (!dialog->ended) {
                window.run();
            }
            // Read even when the procedure ended the dialog during WM_INITDIALOG.
            result = dialog->result;
        }
    }
    // The handle is unregistered before deletion, so it no longer leads to freed memory.
    win32::detail::unregisterHandle(dialog);
    delete dialog;
    return result;
}
