// The real platform's message box window (SDL's dummy video driver): it
// ends on Enter, Escape or a quit request, drops input meant for the window
// under it and hands that window's own events and the quit back afterwards.
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/sdl_platform.h"
#include "toolkit/message_box.h"

namespace qf {
namespace {

void push_key(SDL_Keycode sym, Uint8 repeat = 0) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.repeat = repeat;
    SDL_PushEvent(&e);
}

void push_owner_input() {
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.button = SDL_BUTTON_LEFT;
    click.button.x = 20;
    click.button.y = 20;
    SDL_PushEvent(&click);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.text[0] = 'x';
    SDL_PushEvent(&text);
}

void push_owner_focus_lost(SDL_Window* owner) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    e.window.windowID = SDL_GetWindowID(owner);
    SDL_PushEvent(&e);
}

// The platform's one window (window ids count up over the whole run).
SDL_Window* program_window() {
    for (Uint32 id = 1; id < 1000; ++id)
        if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
    return nullptr;
}

std::vector<EventKind> events_after(SdlPlatform& platform) {
    std::vector<EventKind> kinds;
    PlatformEvent e;
    // SDL may end one round of polls early (at its marker of the events
    // present when it last looked); a few rounds take in everything.
    for (int round = 0; round < 3; ++round)
        while (platform.poll_event(e)) kinds.push_back(e.kind);
    return kinds;
}

bool has(const std::vector<EventKind>& kinds, EventKind kind) {
    for (EventKind k : kinds)
        if (k == kind) return true;
    return false;
}

struct BoxCase {
    const char* name;
    SDL_Keycode ending_key;  // 0: a quit request ends the box
};

class SdlBoxTest : public testing::TestWithParam<BoxCase> {};

TEST_P(SdlBoxTest, EndsAndHandsBackOnlyTheWindowsOwnEvents) {
    SdlPlatform platform;
    ASSERT_TRUE(platform.create_window("Quillfield", 0, 0, 640, 480));
    platform.show_normal();
    events_after(platform);
    SDL_Window* owner = program_window();
    ASSERT_NE(owner, nullptr);
    // A held Enter that repeats does not close the box.
    push_key(SDLK_RETURN, 1);
    push_owner_input();
    push_owner_focus_lost(owner);
    if (GetParam().ending_key != 0) {
        push_key(GetParam().ending_key);
    } else {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }
    platform.message_box("Caption", "Text", BoxIcon::error,
                         draw_message_box(platform, "Caption", "Text", BoxIcon::error));
    const std::vector<EventKind> after = events_after(platform);
    EXPECT_TRUE(has(after, EventKind::focus_lost));
    EXPECT_FALSE(has(after, EventKind::mouse_down));
    EXPECT_FALSE(has(after, EventKind::text));
    EXPECT_FALSE(has(after, EventKind::key_down));
    EXPECT_EQ(has(after, EventKind::close), GetParam().ending_key == 0);
}

INSTANTIATE_TEST_SUITE_P(Endings, SdlBoxTest,
                         testing::Values(BoxCase{"Enter", SDLK_RETURN}, BoxCase{"KeypadEnter", SDLK_KP_ENTER},
                                         BoxCase{"Escape", SDLK_ESCAPE}, BoxCase{"Quit", 0}),
                         [](const testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qf
