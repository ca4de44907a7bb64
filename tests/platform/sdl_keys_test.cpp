// The real platform's key table: the keypad acts as the cursor block while
// NumLock is off and types digits (as text, no key of ours) while it is on.
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/sdl_platform.h"

namespace qf {
namespace {

struct KeypadCase {
    SDL_Keycode sym;
    Key without_num_lock;
};

class KeypadTest : public testing::TestWithParam<KeypadCase> {};

TEST_P(KeypadTest, ActsAsTheCursorBlockOnlyWithNumLockOff) {
    const KeypadCase c = GetParam();
    char letter = 0;
    EXPECT_EQ(key_from_sdl(c.sym, KMOD_NONE, letter), c.without_num_lock);
    EXPECT_EQ(key_from_sdl(c.sym, KMOD_SHIFT, letter), c.without_num_lock);  // Shift+keypad still selects
    EXPECT_EQ(key_from_sdl(c.sym, KMOD_NUM, letter), Key::other);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeypadTest,
                         testing::Values(KeypadCase{SDLK_KP_8, Key::up}, KeypadCase{SDLK_KP_2, Key::down},
                                         KeypadCase{SDLK_KP_4, Key::left}, KeypadCase{SDLK_KP_6, Key::right},
                                         KeypadCase{SDLK_KP_7, Key::home}, KeypadCase{SDLK_KP_1, Key::end},
                                         KeypadCase{SDLK_KP_9, Key::page_up}, KeypadCase{SDLK_KP_3, Key::page_down},
                                         KeypadCase{SDLK_KP_0, Key::insert}, KeypadCase{SDLK_KP_PERIOD, Key::del},
                                         KeypadCase{SDLK_KP_5, Key::other}));

TEST(SdlKeys, CursorBlockAndKeypadEnterAreUnchangedByNumLock) {
    char letter = 0;
    for (uint16_t mod : {uint16_t{KMOD_NONE}, uint16_t{KMOD_NUM}}) {
        EXPECT_EQ(key_from_sdl(SDLK_UP, mod, letter), Key::up);
        EXPECT_EQ(key_from_sdl(SDLK_DELETE, mod, letter), Key::del);
        EXPECT_EQ(key_from_sdl(SDLK_KP_ENTER, mod, letter), Key::enter);
        EXPECT_EQ(key_from_sdl(SDLK_q, mod, letter), Key::letter);
        EXPECT_EQ(letter, 'q');
    }
}

}  // namespace
}  // namespace qf
