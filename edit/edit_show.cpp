/*
 * Runs the show in edit mode. An EditDevice feeds the tracks from their text files, ResourceReload
 * follows the effect files, and Transport moves the music. An event hook sends keys to ImGui,
 * toggles the overlay, or queues transport presses. A present hook draws the panel and timeline
 * over each presented frame. The frame loop applies the queued presses, renders, presents and
 * measures the frame time that the next panel shows. EditState is the one struct that both hooks
 * and the loop share.
 */
#include "edit/edit_show.h"

#include "app/main_loop.h"
#include "bass.h"
#include "edit/edit_device.h"
#include "edit/resource_reload.h"
#include "edit/transport.h"
#include "gfx/render_state.h"
#include "gl_readback.h"
#include "present_hook.h"
#include "sync/track_text.h"
#include "win32_ext.h"

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <optional>

namespace {

// A transport key together with whether Shift was held when it was pressed.
struct KeyPress {
    TransportKey key;
    bool shift;
};

// What the overlay needs from the frame loop.
struct EditState {
    BassTimer* timer = nullptr;
    EditDevice* device = nullptr;
    Transport* transport = nullptr;
    ResourceReload* resources = nullptr;
    // The show's tracks in showTrackNames order, so index i is the track named showTrackNames[i].
    Track* const* tracks = nullptr;
    float frameMilliseconds = 0.0f;
    bool visible = true;
    // The panel starts with the track named "0_flash" selected.
    int selected = static_cast<int>(
        std::find_if(showTrackNames, showTrackNames + showTrackCount,
                     [](const char* name) { return std::string(name) == "0_flash"; }) -
        showTrackNames);
    float editValue = 0.0f;
    int editKind = 0;
    // The row that editValue and editKind were loaded for, or -1 to force a load on the next
    // frame.
    int editedRow = -1;
    std::string editError;
};

// Rounds to the nearest row, and anything not above zero gives 0. For example, 12.6 gives 13 and
// -0.3 gives 0.
std::uint32_t currentRow(BassTimer& timer) {
    const float row = timer.getRow();
    return row > 0.0f ? static_cast<std::uint32_t>(std::lround(row)) : 0u;
}

void drawTimeline(EditState& state, float row, float width, float height) {
    // Maps rows onto the bar's width. With endRow 1000 and a width of 800, row 250 lands 200
    // pixels from the left, and rows outside the range are pinned to an edge.
    const float endRow = state.transport->lastRow() + 1.0f;
    ImGui::SetNextWindowPos({0.0f, height - 58.0f});
    ImGui::SetNextWindowSize({width, 58.0f});
    ImGui::SetNextWindowBgAlpha(0.75f);
    ImGui::Begin("timeline", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImVec2 size = {ImGui::GetContentRegionAvail().x, 40.0f};
    // This invisible item covers the whole bar, so IsItemActive below is true while the mouse is
    // held on it.
    ImGui::InvisibleButton("##timeline", size);
    ImDrawList* list = ImGui::GetWindowDrawList();
    auto x = [&](float r) { return origin.x + size.x * std::clamp(r / endRow, 0.0f, 1.0f); };
    list->AddRectFilled(origin, {origin.x + size.x, origin.y + size.y}, IM_COL32(30, 30, 40, 255));
    if (state.transport->looping()) {
        list->AddRectFilled({x(state.transport->loopFrom()), origin.y},
                            {x(state.transport->loopTo()), origin.y + size.y},
                            IM_COL32(60, 90, 60, 255));
    }
    for (std::size_t i = 0; i < std::size(musicSections); ++i) {
        const float at = x(static_cast<float>(musicSections[i]));
        list->AddLine({at, origin.y}, {at, origin.y + size.y}, IM_COL32(200, 200, 200, 255));
        list->AddText({at + 3.0f, origin.y + 1.0f}, IM_COL32(220, 220, 220, 255),
                      musicSectionNames[i]);
    }
    // The part changes: where the part track's value changes scene.
    int lastPart = -1;
    // Track 0's keys are scanned in row order, and a marker is drawn only where its selected case
    // differs from the previous key's. lastPart starts at -1, so the first key is marked for any
    // other part.
    for (const auto& [keyRow, key] : state.tracks[0]->getKeys()) {
        const int part = selectCase(key.value, 1, 5, 0);
        if (part != lastPart) {
            const float at = x(static_cast<float>(keyRow));
            list->AddTriangleFilled({at, origin.y + size.y - 14.0f}, {at - 5.0f, origin.y + size.y},
                                    {at + 5.0f, origin.y + size.y}, IM_COL32(240, 180, 60, 255));
            list->AddText({at + 6.0f, origin.y + size.y - 15.0f}, IM_COL32(240, 180, 60, 255),
                          partName(part));
            lastPart = part;
        }
    }
    const float head = x(row);
    list->AddLine({head, origin.y}, {head, origin.y + size.y}, IM_COL32(255, 60, 60, 255), 2.0f);
    if (ImGui::IsItemActive()) {
        const float mouse = ImGui::GetIO().MousePos.x;
        // This is the inverse of x without the clamp, so dragging seeks on every frame that the
        // button is held.
        state.transport->seek((mouse - origin.x) / size.x * endRow);
    }
    ImGui::End();
}

void drawPanel(EditState& state, float row) {
    BassTimer& timer = *state.timer;
    auto value = [&](int index) { return state.tracks[index]->getValue(row); };
    ImGui::SetNextWindowPos({8.0f, 8.0f}, ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowBgAlpha(0.8f);
    ImGui::Begin("edit (Tab hides)", nullptr,
                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize);
    // Bars are counted from 0 and beats from 1, at 20 rows a bar and 5 rows a beat. For example,
    // row 47 shows as 2.2, since 47 / 20 = 2 and 47 % 20 / 5 + 1 = 2.
    const int wholeRow = static_cast<int>(std::floor(std::max(row, 0.0f)));
    ImGui::Text("time %.3f s   bar.beat %d.%d   row %.2f",
                static_cast<double>(timer.getPositionSeconds()), wholeRow / 20,
                wholeRow % 20 / 5 + 1, static_cast<double>(row));
    ImGui::Text("frame %.2f ms   %s%s", static_cast<double>(state.frameMilliseconds),
                state.transport->paused() ? "paused" : "playing",
                state.transport->looping() ? ", looping the section" : "");
    ImGui::Text("part: %s   filter: %s   overlay: %s", partName(selectCase(value(0), 1, 5, 0)),
                filterName(selectCase(value(1), 0, 6, 0)),
                overlayName(selectCase(value(6), 1, 3, 0)));

    const std::string& trackError = state.device->lastError();
    const std::string& resourceError = state.resources->lastError();
    // The cast gives all three pointers one type, so the braced list can be deduced. Each
    // non-empty error is drawn in red.
    for (const std::string* text :
         {&trackError, &resourceError, static_cast<const std::string*>(&state.editError)}) {
        if (!text->empty()) {
            ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(255, 110, 110, 255));
            ImGui::TextWrapped("%s", text->c_str());
            ImGui::PopStyleColor();
        }
    }
    for (const std::string& note : state.device->warnings()) {
        ImGui::TextWrapped("note: %s", note.c_str());
    }

    ImGui::Separator();
    if (ImGui::BeginTable("tracks", 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit)) {
        for (int i = 0; i < showTrackCount; ++i) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            if (ImGui::Selectable(showTrackNames[i], state.selected == i,
                                  ImGuiSelectableFlags_SpanAllColumns)) {
                state.selected = i;
                // Setting -1 makes the edit fields reload for the newly selected track.
                state.editedRow = -1;
            }
            ImGui::TableNextColumn();
            ImGui::Text("%-12g", static_cast<double>(value(i)));
        }
        ImGui::EndTable();
    }

    // Editing the selected track at the current row.
    const std::uint32_t at = currentRow(timer);
    const char* name = showTrackNames[state.selected];
    const Track::Keys& keys = state.tracks[state.selected]->getKeys();
    const auto key = keys.find(at);
    // The fields are loaded only when the row changes, so a value being typed survives frames
    // spent at the same row. They take the key's value and interpolation when there is a key, and
    // otherwise the track's current value with step.
    if (state.editedRow != static_cast<int>(at)) {
        state.editedRow = static_cast<int>(at);
        state.editValue = key != keys.end() ? key->second.value : value(state.selected);
        // The clamp keeps the index within the four combo entries.
        state.editKind =
            key != keys.end() ? std::clamp(static_cast<int>(key->second.interpolation), 0, 3) : 0;
    }
    ImGui::Separator();
    ImGui::Text("%s at row %u: %s", name, at, key != keys.end() ? "key" : "no key");
    ImGui::InputFloat("value", &state.editValue, 0.1f, 1.0f, "%g");
    const char* kinds[] = {"step", "linear", "cosine", "quadratic"};
    ImGui::Combo("interpolation", &state.editKind, kinds, 4);
    if (ImGui::Button(key != keys.end() ? "change key" : "insert key")) {
        state.editError.clear();
        if (!state.device->setKey(name, at,
                                  {state.editValue, static_cast<Interpolation>(state.editKind)})) {
            state.editError = state.device->lastError();
        }
    }
    // Because of the comma operator, SameLine and the delete button run only when a key exists at
    // this row.
    if (key != keys.end() && (ImGui::SameLine(), ImGui::Button("delete key"))) {
        state.editError.clear();
        if (!state.device->deleteKey(name, at)) {
            state.editError = state.device->lastError();
        }
        // Forces the fields to reload now that the key is gone.
        state.editedRow = -1;
    }
    ImGui::Text("source: %s", state.device->sourceOf(name).c_str());
    ImGui::End();
}

// Maps the transport keys and carries the Shift state along. Any other key gives nullopt and
// passes through the event hook.
std::optional<KeyPress> transportKey(const SDL_KeyboardEvent& key) {
    const bool shift = (key.keysym.mod & KMOD_SHIFT) != 0;
    switch (key.keysym.sym) {
    case SDLK_SPACE:
        return KeyPress{TransportKey::PlayPause, shift};
    case SDLK_LEFT:
        return KeyPress{TransportKey::Back, shift};
    case SDLK_RIGHT:
        return KeyPress{TransportKey::Forward, shift};
    case SDLK_PAGEUP:
        return KeyPress{TransportKey::PreviousSection, shift};
    case SDLK_PAGEDOWN:
        return KeyPress{TransportKey::NextSection, shift};
    case SDLK_HOME:
        return KeyPress{TransportKey::Start, shift};
    case SDLK_l:
        return KeyPress{TransportKey::Loop, shift};
    default:
        return std::nullopt;
    }
}

// Testing aid: ZESTRO_EDIT_KEYS presses keys in the running show, one per
// frame ("Space,Shift+Right,Tab,Escape"); "Shot" writes the window's picture
// to the PPM file named by ZESTRO_EDIT_SHOT, "Wait" lets a frame pass.
class KeyScript {
  public:
    // Splits the variable's value at commas into one step each. A trailing comma adds no empty
    // step.
    KeyScript() {
        const char* list = std::getenv("ZESTRO_EDIT_KEYS");
        std::string rest = list ? list : "";
        while (!rest.empty()) {
            const std::size_t comma = rest.find(',');
            steps.push_back(rest.substr(0, comma));
            rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
        }
    }
    // Runs one step per call. A Shift+ prefix is removed and sent as left Shift. A name SDL does
    // not know pushes nothing, so that frame passes as a Wait does.
    void step(SDL_Window* window) {
        if (next >= steps.size()) {
            return;
        }
        std::string name = steps[next++];
        if (name == "Shot") {
            shot();
            return;
        }
        if (name == "Wait") {
            return;
        }
        const bool shift = name.rfind("Shift+", 0) == 0;
        if (shift) {
            name = name.substr(6);
        }
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.sym = SDL_GetKeyFromName(name.c_str());
        event.key.keysym.mod = shift ? KMOD_LSHIFT : KMOD_NONE;
        // The event is tagged with the show's window and pushed into SDL's queue, where the event
        // hook meets it like a real press.
        event.key.windowID = window ? SDL_GetWindowID(window) : 0;
        if (event.key.keysym.sym != SDLK_UNKNOWN) {
            SDL_PushEvent(&event);
        }
    }

  private:
    // The picture is read back even without a path, and nothing is written when the path is unset
    // or cannot be opened.
    void shot() {
        const char* path = std::getenv("ZESTRO_EDIT_SHOT");
        int width = 0, height = 0;
        const std::vector<std::uint32_t> pixels = d3d9::gl::readWindow(device, &width, &height);
        std::FILE* file = path ? std::fopen(path, "wb") : nullptr;
        if (!file) {
            return;
        }
        std::fprintf(file, "P6\n%d %d\n255\n", width, height);
        // Each pixel's bits 16–23, 8–15 and 0–7 become the red, green and blue bytes of a binary
        // PPM. For example, 0xFF336699 is written as 0x33 0x66 0x99.
        for (const std::uint32_t pixel : pixels) {
            const unsigned char rgb[3] = {static_cast<unsigned char>(pixel >> 16),
                                          static_cast<unsigned char>(pixel >> 8),
                                          static_cast<unsigned char>(pixel)};
            std::fwrite(rgb, 1, 3, file);
        }
        std::fclose(file);
    }
    std::vector<std::string> steps;
    std::size_t next = 0;
};

} // namespace

void runEditShow(BassTimer& timer, D3D9Display& display, std::vector<std::string> trackSources) {
    if (trackSources.empty()) {
        trackSources = findTrackSources();
    }
    // The end row is the length times the row rate, for example 125.3 s at 10 rows a second is
    // 1253 rows. It is rounded up for the device.
    const float endRow = timer.getLengthSeconds() * timer.getRowRate();
    EditDevice syncDevice(trackSources,
                          std::vector<std::string>(showTrackNames, showTrackNames + showTrackCount),
                          static_cast<std::uint32_t>(std::ceil(endRow)));
    // The constructor has already loaded once, so a bad source is reported here and the show still
    // starts.
    if (!syncDevice.lastError().empty()) {
        std::fprintf(stderr, "zestro: %s\n", syncDevice.lastError().c_str());
    }
    // Fetched once: getTrack keeps returning the same objects, which reloads refill in place.
    Track* tracks[showTrackCount];
    for (int i = 0; i < showTrackCount; ++i) {
        tracks[i] = syncDevice.getTrack(showTrackNames[i]);
    }
    ResourceReload resources(findEffectSources());
    Transport transport(timer, endRow);
    EditState state;
    state.timer = &timer;
    state.device = &syncDevice;
    state.transport = &transport;
    state.resources = &resources;
    state.tracks = tracks;

    // The overlay's own ImGui context on the show's window and GL context.
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    SDL_GLContext context = SDL_GL_GetCurrentContext();
    ImGuiContext* previous = ImGui::GetCurrentContext();
    // The previous context is saved here and restored by Teardown, so the show's own ImGui state
    // is left as it was.
    ImGuiContext* imgui = ImGui::CreateContext();
    ImGui::SetCurrentContext(imgui);
    // No settings file is read or written.
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::StyleColorsDark();
    // Without both backends, the overlay is not drawn and events are not forwarded to ImGui, but
    // the keys still work.
    bool backends = window && context && ImGui_ImplSDL2_InitForOpenGL(window, context);
    // When the GL backend fails, the SDL backend is shut down here, because Teardown shuts the
    // pair down only when backends is true.
    if (backends && !ImGui_ImplOpenGL3_Init("#version 330 core")) {
        ImGui_ImplSDL2_Shutdown();
        backends = false;
    }
    // The hooks point into this frame: they go, with the overlay, however
    // the loop is left (an exception included).
    struct Teardown {
        ImGuiContext* imgui;
        ImGuiContext* previous;
        const bool& backends;
        ~Teardown() {
            d3d9::setPresentHook(nullptr);
            win32::setEventHook(nullptr);
            ImGui::SetCurrentContext(imgui);
            if (backends) {
                ImGui_ImplOpenGL3_Shutdown();
                ImGui_ImplSDL2_Shutdown();
            }
            ImGui::DestroyContext(imgui);
            ImGui::SetCurrentContext(previous);
        }
    } teardown{imgui, previous, backends};

    std::deque<KeyPress> pressed;
    // Returning true consumes the event. Escape and anything that is not a key press go on to the
    // loop after ImGui has seen them.
    win32::setEventHook([&](const SDL_Event& event) {
        if (backends) {
            ImGui_ImplSDL2_ProcessEvent(&event);
        }
        if (event.type != SDL_KEYDOWN || event.key.keysym.sym == SDLK_ESCAPE) {
            return false;
        }
        // While a value is being typed in the visible panel, keys go to ImGui and not to the
        // transport.
        if (state.visible && backends && ImGui::GetIO().WantCaptureKeyboard) {
            return true; // typing a value
        }
        if (event.key.keysym.sym == SDLK_TAB) {
            state.visible = !state.visible;
            return true;
        }
        // Presses are queued and applied at the top of the next loop pass, not inside the hook.
        if (const std::optional<KeyPress> key = transportKey(event.key)) {
            pressed.push_back(*key);
            return true;
        }
        return false;
    });
    d3d9::setPresentHook([&](int width, int height) {
        if (!backends) {
            return;
        }
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        // A new frame is started and rendered even when the overlay is hidden, so every NewFrame
        // is paired with a Render.
        ImGui::NewFrame();
        if (state.visible) {
            const float row = timer.getRow();
            drawPanel(state, row);
            drawTimeline(state, row, static_cast<float>(width), static_cast<float>(height));
        }
        ImGui::Render();
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    });

    KeyScript script;
    BASS_Start();
    timer.play();
    bool done = false;
    auto last = std::chrono::steady_clock::now();
    // Each pass runs the script step, the effect-file reload, the queued presses, the transport,
    // the render and present (where the overlay is drawn), the frame-rate report and the audio
    // update, in that order.
    while (!done) {
        script.step(window);
        resources.update();
        while (!pressed.empty()) {
            transport.press(pressed.front().key, pressed.front().shift);
            pressed.pop_front();
        }
        // A true result is reported with a printed note, and the loop goes on paused until Escape.
        if (transport.frame()) {
            std::printf("the music has ended: paused (Escape ends)\n");
            std::fflush(stdout);
        }
        drawFrame(timer, syncDevice, tracks);
        device->Present(NULL, NULL, NULL, NULL);
        reportFrameRate(display);
        BASS_Update();
        const auto now = std::chrono::steady_clock::now();
        // The time between two passes, which the panel shows on the next frame.
        state.frameMilliseconds = std::chrono::duration<float, std::milli>(now - last).count();
        last = now;
        if (pumpMessages()) {
            done = true;
        }
    }
}
