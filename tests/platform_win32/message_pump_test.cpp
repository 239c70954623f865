/*
 * Tests the SDL-backed message pump and window calls. PeekMessageA turns queued SDL events into
 * Windows messages: key downs become WM_KEYDOWN with a virtual key and the window that had the
 * key, SDL_QUIT becomes WM_QUIT, and other events yield no message. Messages from PostMessageA
 * come back in order ahead of a pending quit, and the pump honours message ranges and PM_NOREMOVE.
 * Further tests check that CreateWindowExA makes an SDL window matching its style and place, and
 * cover GetModuleHandleA and the ShowCursor counter. Every test brings video up and empties the
 * queue before and after, so no message left by one test reaches the next.
 */
#include "win32_ext.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

class MessagePumpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(win32::initVideo());
        drain();
    }
    void TearDown() override {
        drain();
        win32::quitVideo();
    }
    // Removes messages until PeekMessageA reports none left.
    static void drain() {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    // Fills both the key code and the scancode derived from it, so the pump can map from either.
    // windowId 0 names no window.
    static void pushKey(SDL_Keycode key, Uint32 type = SDL_KEYDOWN, Uint32 windowId = 0) {
        SDL_Event event{};
        event.type = type;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.windowID = windowId;
        event.key.keysym.sym = key;
        event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    // Only the type is set; {} zeroes every other field.
    static void pushEvent(Uint32 type) {
        SDL_Event event{};
        event.type = type;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
};

TEST_F(MessagePumpTest, EscapeKeyDownBecomesWmKeydownAndIsRemoved) {
    pushKey(SDLK_ESCAPE);
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_KEYDOWN);
    EXPECT_EQ(msg.wParam, VK_ESCAPE);
    // The first peek removed the message, so the queue is now empty.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

// Keypad Enter maps to the same key as Return. Letters map to their uppercase codes, F12 maps to
// VK_F1 + 11, and right shift maps to the generic VK_SHIFT.
TEST_F(MessagePumpTest, KeysMapToWindowsVirtualKeys) {
    const struct {
        SDL_Keycode key;
        WPARAM expected;
    } cases[] = {
        {SDLK_RETURN, VK_RETURN},
        {SDLK_KP_ENTER, VK_RETURN},
        {SDLK_SPACE, VK_SPACE},
        {SDLK_a, 'A'},
        {SDLK_z, 'Z'},
        {SDLK_0, '0'},
        {SDLK_9, '9'},
        {SDLK_F1, VK_F1},
        {SDLK_F12, VK_F1 + 11},
        {SDLK_LEFT, VK_LEFT},
        {SDLK_DOWN, VK_DOWN},
        {SDLK_RSHIFT, VK_SHIFT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(SDL_GetKeyName(c.key));
        pushKey(c.key);
        MSG msg{};
        ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(msg.message, WM_KEYDOWN);
        EXPECT_EQ(msg.wParam, c.expected);
    }
}

// A key release, a key with no virtual key, and two mouse events all produce no message.
TEST_F(MessagePumpTest, OtherEventsAreDropped) {
    pushKey(SDLK_ESCAPE, SDL_KEYUP);
    pushKey(SDLK_AC_BACK); // no virtual key to name it
    pushEvent(SDL_MOUSEMOTION);
    pushEvent(SDL_MOUSEBUTTONDOWN);
    MSG msg{};
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessagePumpTest, SdlQuitBecomesWmQuit) {
    pushEvent(SDL_QUIT);
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    // An SDL_QUIT carries exit code 0.
    EXPECT_EQ(msg.wParam, 0u);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessagePumpTest, PostedMessagesKeepTheirOrderAndQuitComesLast) {
    // The quit is posted first, yet it comes out after the two later messages. Its code 3 arrives
    // in wParam.
    PostQuitMessage(3);
    ASSERT_TRUE(PostMessageA(nullptr, WM_KEYDOWN, VK_SPACE, 0));
    ASSERT_TRUE(PostMessageA(nullptr, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0));
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_KEYDOWN);
    EXPECT_EQ(msg.wParam, VK_SPACE);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_COMMAND);
    EXPECT_EQ(LOWORD(msg.wParam), IDOK);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessagePumpTest, PeekWithoutRemoveLeavesTheMessage) {
    pushKey(SDLK_ESCAPE);
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, VK_ESCAPE);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessagePumpTest, RangeFilterPicksTheFirstMatchingMessage) {
    PostMessageA(nullptr, WM_COMMAND, 1, 0);
    PostMessageA(nullptr, WM_KEYDOWN, VK_SPACE, 0);
    MSG msg{};
    // A range of WM_KEYDOWN to WM_KEYDOWN skips the earlier WM_COMMAND and leaves it queued, and
    // the next unfiltered peek returns it.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_KEYDOWN);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_COMMAND);
}

TEST_F(MessagePumpTest, KeyMessageNamesTheWindowThatHadTheKey) {
    HWND window = CreateWindowExA(0, "static", "BIG", WS_POPUP | WS_VISIBLE, 0, 0, 64, 48, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    // The event names the SDL window behind the handle, and the pump must map that window back to
    // the same HWND.
    pushKey(SDLK_ESCAPE, SDL_KEYDOWN, SDL_GetWindowID(win32::sdlWindow(window)));
    MSG msg{};
    // Window creation may queue events of its own; only the key is delivered.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, window);
    EXPECT_EQ(msg.wParam, VK_ESCAPE);
    EXPECT_TRUE(DestroyWindow(window));
}

class WindowTest : public MessagePumpTest {};

// Both cases use the same place and title. The only difference is WS_VISIBLE, which decides
// whether the window is shown or hidden; both must be borderless OpenGL windows.
TEST_F(WindowTest, PopupIsABorderlessOpenGlWindowWithTheGivenPlaceAndTitle) {
    const struct {
        DWORD style;
        Uint32 present, absent;
    } cases[] = {
        {WS_POPUP | WS_VISIBLE, SDL_WINDOW_BORDERLESS | SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN,
         SDL_WINDOW_HIDDEN},
        {WS_POPUP, SDL_WINDOW_BORDERLESS | SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN, SDL_WINDOW_SHOWN},
    };
    for (const auto& c : cases) {
        HWND window = CreateWindowExA(0, "static", "BIG", c.style, 16, 8, 320, 240, nullptr,
                                      nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
        SDL_Window* sdl = win32::sdlWindow(window);
        ASSERT_NE(sdl, nullptr);
        EXPECT_STREQ(SDL_GetWindowTitle(sdl), "BIG");
        int x = 0, y = 0, w = 0, h = 0;
        SDL_GetWindowPosition(sdl, &x, &y);
        SDL_GetWindowSize(sdl, &w, &h);
        EXPECT_EQ(x, 16);
        EXPECT_EQ(y, 8);
        EXPECT_EQ(w, 320);
        EXPECT_EQ(h, 240);
        const Uint32 flags = SDL_GetWindowFlags(sdl);
        EXPECT_EQ(flags & c.present, c.present);
        EXPECT_EQ(flags & c.absent, 0u);
        EXPECT_TRUE(DestroyWindow(window));
        // The handle is gone: no stale SDL window behind it.
        EXPECT_EQ(win32::sdlWindow(window), nullptr);
        EXPECT_FALSE(DestroyWindow(window));
    }
}

TEST_F(WindowTest, ModuleHandleIsFixedAndOnlyForTheProgram) {
    // A null name gives one fixed, non-null handle for the program, and a named module gives null.
    EXPECT_NE(GetModuleHandleA(nullptr), nullptr);
    EXPECT_EQ(GetModuleHandleA(nullptr), GetModuleHandleA(nullptr));
    EXPECT_EQ(GetModuleHandleA("user32.dll"), nullptr);
}

// Windows keeps a display counter: the cursor shows while it is 0 or more.
TEST_F(WindowTest, ShowCursorCountsLikeWindows) {
    const struct {
        BOOL show;
        int counter;
        int sdlState;
    } steps[] = {
        {FALSE, -1, SDL_DISABLE}, {FALSE, -2, SDL_DISABLE}, {TRUE, -1, SDL_DISABLE},
        {TRUE, 0, SDL_ENABLE},    {TRUE, 1, SDL_ENABLE},    {FALSE, 0, SDL_ENABLE},
    };
    // ShowCursor returns the counter after its change. Starting at 0, two hides reach -2, and the
    // cursor stays hidden until two shows bring the counter back to 0. A further show and hide go
    // to 1 and back to 0, and the cursor stays visible.
    for (const auto& step : steps) {
        EXPECT_EQ(ShowCursor(step.show), step.counter);
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), step.sdlState);
    }
}

} // namespace
