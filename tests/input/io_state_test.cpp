// The keyboard and mouse state over steps: what happens between two steps shows in the next,
// keys held and let go in any order, the typed string, the mouse buttons and wheel, and virtual
// buttons pressed by the pointer.
#include <memory>
#include <string>
#include <vector>

#include "data/buffer/buffer.h"

#include "input/input_fixture.h"

namespace {

using InputState = InputFixture;

// The codes the state stores for the A and B keys. The events carry SDL scancodes instead, so the
// tests feed one kind and query the other.
constexpr int32_t kA = 65, kB = 66;

// The three flags expected of one key after a step. They are independent: a key tapped between two
// steps has pressed and released set while down is false.
struct KeyExpect {
    int32_t key;
    bool down, pressed, released;
};

// One step of a sequence. Keys left out of the list are not checked, so an empty list checks just
// the current key, where 0 stands for no key.
struct StepCase {
    std::vector<SDL_Event> events;  // fed before the step
    std::vector<KeyExpect> keys;
    int32_t currentKey;
};

struct KeyCase {
    const char* name;
    std::vector<StepCase> steps;
};

// The starting size of 64 is far below the 5640 bytes the virtual buttons save to, so the buffer
// has to be a growing one.
std::unique_ptr<IBuffer> MakeGrowBuffer() { return std::make_unique<Buffer_Standard>(64, eBuffer_Grow, 1); }

// Copies the m_used bytes written so far, not the whole capacity. The copy stays valid after the
// buffer is destroyed, which the save test relies on.
std::vector<uint8_t> BufferBytes(const IBuffer* b) { return {b->m_data, b->m_data + b->m_used}; }

// Writes the bytes and then moves the cursor back to 0, so that a stream opened on the buffer
// reads from the first byte and not from behind the last.
std::unique_ptr<IBuffer> MakeBufferFrom(const std::vector<uint8_t>& bytes) {
    auto b = MakeGrowBuffer();
    b->WriteBytes(bytes.data(), 1, static_cast<int32_t>(bytes.size()));
    b->m_cursor = 0;
    return b;
}

SDL_Event Down(SDL_Scancode sc, uint16_t mod = KMOD_NONE) { return InputFixture::Key(sc, true, false, mod); }
SDL_Event Up(SDL_Scancode sc) { return InputFixture::Key(sc, false); }
// A key-down event with the repeat flag set, as SDL sends while a key is held.
SDL_Event Repeat(SDL_Scancode sc) { return InputFixture::Key(sc, true, true); }

TEST_F(InputState, KeySequencesOverSteps) {
    const SDL_Scancode A = SDL_SCANCODE_A, B = SDL_SCANCODE_B;
    const std::vector<KeyCase> cases = {
        {"pressed and released inside one step",
         {{{Down(A), Up(A)}, {{kA, false, true, true}}, 0}, {{}, {{kA, false, false, false}}, 0}}},
        {"auto-repeat does not press again but moves the keys",
         {{{Down(A)}, {{kA, true, true, false}}, kA},
          {{Down(B), Repeat(A)}, {{kA, true, false, false}, {kB, true, true, false}}, kA},
          {{Repeat(A)}, {{kA, true, false, false}}, kA}}},
        {"keyboard_key goes A, B, A, none",
         {{{Down(A)}, {{kA, true, true, false}}, kA},
          {{Down(B)}, {{kB, true, true, false}}, kB},
          {{Up(B)}, {{kB, false, false, true}, {kA, true, false, false}}, kA},
          {{Up(A)}, {{kA, false, false, true}}, 0}}},
        {"releasing the older key keeps the newer current",
         {{{Down(A), Down(B), Up(A)}, {{kA, false, true, true}, {kB, true, true, false}}, kB}}},
        {"holding only A and letting go gives no key", {{{Down(A)}, {}, kA}, {{Up(A)}, {}, 0}}},
        {"left shift is polled as 160 beside 16",
         {{{Down(SDL_SCANCODE_LSHIFT)}, {{16, true, true, false}, {160, true, true, false}, {161, false, false, false}}, 16},
          {{}, {{160, true, false, false}}, 16},
          {{Up(SDL_SCANCODE_LSHIFT)}, {{16, false, false, true}, {160, false, false, true}}, 0}}},
        {"right shift is 161",
         {{{Down(SDL_SCANCODE_RSHIFT)}, {{161, true, true, false}, {160, false, false, false}}, 16}}},
        {"left alt gives 18 and 164, right ctrl 17 and 163",
         {{{Down(SDL_SCANCODE_LALT), Down(SDL_SCANCODE_RCTRL)},
           {{18, true, true, false}, {164, true, true, false}, {17, true, true, false}, {163, true, true, false},
            {165, false, false, false}, {162, false, false, false}},
           163}}},
        {"arrow and keypad keys keep their codes",
         {{{Down(SDL_SCANCODE_LEFT), Down(SDL_SCANCODE_KP_5), Down(SDL_SCANCODE_F12)},
           {{37, true, true, false}, {101, true, true, false}, {123, true, true, false}},
           123}}},
    };
    // The cases share one fixture, so both the input state and the window side are reset for each,
    // or a key left down by one case would show in the next.
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        IO_Init();
        SdlEvents_ResetShift();
        g_IOWindow = IOWindowState{};
        // The first step after a reset drops whatever was fed before it. This empty step uses that
        // up, so that the first events of the case count.
        Step();
        int step = 0;
        for (const StepCase& s : c.steps) {
            SCOPED_TRACE("step " + std::to_string(++step));
            // All events of a step are fed before the single Step, so their order within the step
            // matters: B down then a repeat of A leaves A current, though A is not pressed again.
            for (const SDL_Event& e : s.events) Feed(e);
            Step();
            for (const KeyExpect& k : s.keys) {
                SCOPED_TRACE("key " + std::to_string(k.key));
                EXPECT_EQ(IO_KeyDown(k.key), k.down);
                EXPECT_EQ(IO_KeyPressed(k.key), k.pressed);
                EXPECT_EQ(IO_KeyReleased(k.key), k.released);
            }
            // Releasing the current key falls back to one still held: with A and B down, letting
            // go of B gives 65 again, and letting go of A then gives 0.
            EXPECT_EQ(IO_GetCurrentKey(), s.currentKey);
        }
    }
}

// Fed events collect on the window side, and the query functions answer from the state taken over
// at the last step. Game code therefore sees the same input for a whole step.
TEST_F(InputState, NothingChangesUntilTheNextStep) {
    Step();
    Feed(Down(SDL_SCANCODE_A));
    Feed(Button(SDL_BUTTON_LEFT, true, 5, 6));
    EXPECT_FALSE(IO_KeyDown(kA));
    EXPECT_FALSE(IO_MouseButtonDown(1, 0));
    EXPECT_EQ(IO_GetLastKey(), 0);
    Step();
    EXPECT_TRUE(IO_KeyDown(kA));
    EXPECT_EQ(IO_GetLastKey(), kA);
    EXPECT_TRUE(IO_MouseButtonPressed(1, 0));
}

// The map is applied as events come in: the left arrow (37) arrives as 39, and A, sent to 300,
// lies outside the 256 key codes and is dropped.
TEST_F(InputState, KeyMapRedirectsOrKillsAKey) {
    IO_KeyMapSet(37, 39);
    IO_KeyMapSet(kA, 300);
    Feed(Down(SDL_SCANCODE_LEFT));
    Feed(Down(SDL_SCANCODE_A));
    Step();
    EXPECT_TRUE(IO_KeyPressed(39));
    EXPECT_FALSE(IO_KeyDown(37));
    EXPECT_FALSE(IO_KeyDown(kA));
    // A was fed last, yet 39 is current: a dropped key does not become the current key either.
    EXPECT_EQ(IO_GetCurrentKey(), 39);
    // A code outside the table maps to itself.
    EXPECT_EQ(IO_KeyMapGet(300), 300);
    IO_KeyMapReset();
    EXPECT_EQ(IO_KeyMapGet(37), 37);
}

// A key and a button are held first, so that a stray write from a bad index would show in the
// checks at the end. Valid are keys 0 to 255, devices 0 to 9 and buttons 1 to 3.
TEST_F(InputState, OutOfRangeIndexesReadNothingAndChangeNothing) {
    Feed(Down(SDL_SCANCODE_A));
    Feed(Button(SDL_BUTTON_LEFT, true, 0, 0));
    Step();
    for (int32_t key : {-1, 256, 100000}) {
        EXPECT_FALSE(IO_KeyDown(key));
        IO_ClearKey(key);
        IO_KeyMapSet(key, 1);
    }
    for (int32_t device : {-1, 10}) {
        EXPECT_FALSE(IO_MouseButtonDown(1, device));
        EXPECT_EQ(IO_GetMouseButton(device), 0);
        IO_SetMouseButton(device, 2);
        IO_ClearMouseDevice(device);
        EXPECT_EQ(IO_GetMouseWindowX(device), 0);
    }
    EXPECT_FALSE(IO_MouseButtonDown(0, 0));
    EXPECT_FALSE(IO_MouseButtonDown(4, 0));
    // Bad values are ignored, not clamped: the current button stays 1 and the current key stays
    // 65.
    IO_SetMouseButton(0, 4);
    IO_SetCurrentKey(256);
    EXPECT_TRUE(IO_KeyDown(kA));
    EXPECT_TRUE(IO_MouseButtonDown(1, 0));
    EXPECT_EQ(IO_GetMouseButton(0), 1);
    EXPECT_EQ(IO_GetCurrentKey(), kA);
}

TEST_F(InputState, MouseButtonsWheelAndPosition) {
    // A click inside one step shows its release only; SDL's right button is the script's 2.
    Feed(Button(SDL_BUTTON_RIGHT, true, 10, 20));
    Feed(Button(SDL_BUTTON_RIGHT, false, 10, 20));
    // Fed after the click at 10, 20, so the position taken over is the later 33, 44.
    Feed(Motion(33, 44));
    Feed(Wheel(-1));
    Step();
    EXPECT_FALSE(IO_MouseButtonPressed(2, 0));
    EXPECT_FALSE(IO_MouseButtonDown(2, 0));
    EXPECT_TRUE(IO_MouseButtonReleased(2, 0));
    // The last button outlives the release, while the current button is back to 0.
    EXPECT_EQ(IO_GetMouseLastButton(0), 2);
    EXPECT_EQ(IO_GetMouseButton(0), 0);
    EXPECT_TRUE(IO_WheelDown(0));
    EXPECT_FALSE(IO_WheelUp(0));
    EXPECT_EQ(IO_GetMouseWindowX(0), 33);
    EXPECT_EQ(IO_GetMouseWindowY(0), 44);

    // SDL numbers the middle button 2 and the right one 3; the script's numbers are the other way
    // round.
    Feed(Button(SDL_BUTTON_MIDDLE, true, 1, 1));
    Step();
    EXPECT_TRUE(IO_MouseButtonPressed(3, 0));
    EXPECT_TRUE(IO_MouseButtonDown(3, 0));
    EXPECT_FALSE(IO_WheelDown(0));  // per step
    EXPECT_EQ(IO_GetMouseButton(0), 3);
    Step();
    EXPECT_FALSE(IO_MouseButtonPressed(3, 0));
    EXPECT_TRUE(IO_MouseButtonDown(3, 0));

    // The step that follows is the real check: the button must not come back from the window side,
    // where it was still held.
    IO_ClearMouseButton(3, 0);
    Step();
    EXPECT_FALSE(IO_MouseButtonDown(3, 0));
    // Losing the window's focus lets go of everything on both sides.
    Feed(Down(SDL_SCANCODE_A));
    Feed(Button(SDL_BUTTON_LEFT, true, 1, 1));
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    Feed(focus);
    Step();
    EXPECT_FALSE(IO_KeyDown(kA));
    EXPECT_FALSE(IO_MouseButtonDown(1, 0));
    // The key press came in the same step as the focus loss, so it leaves no trace, not even as
    // the last key.
    EXPECT_EQ(IO_GetLastKey(), 0);
}

// Text arrives as UTF-8 but is edited by character: backspace takes off the "o", and the two-byte
// é before it counts as one character.
TEST_F(InputState, TypedStringWithControlCharacters) {
    Feed(Text("h\xC3\xA9llo"));
    Feed(Down(SDL_SCANCODE_BACKSPACE));  // the bridge types character 8
    Step();
    EXPECT_STREQ(IO_GetKeyboardString(), "h\xC3\xA9ll");
    EXPECT_EQ(IO_GetLastChar(), 8);
    // Other control characters change the last character only.
    Feed(Down(SDL_SCANCODE_TAB));
    Feed(Down(SDL_SCANCODE_C, KMOD_LCTRL));
    Step();
    EXPECT_STREQ(IO_GetKeyboardString(), "h\xC3\xA9ll");
    // Tab (9) and Ctrl+C (3) came in the same step, and the later one wins.
    EXPECT_EQ(IO_GetLastChar(), 3);
    Feed(Down(SDL_SCANCODE_RETURN));
    Step();
    EXPECT_EQ(IO_GetLastChar(), 13);
    // Backspace on an empty string leaves it empty.
    IO_SetKeyboardString(nullptr);
    Step();
    Feed(Down(SDL_SCANCODE_BACKSPACE));
    // Fed in the same step as the backspace and handled after it. The four bytes are one code
    // point, so the length below is 1.
    Feed(Text("\xF0\x9F\x98\x80"));
    Step();
    EXPECT_STREQ(IO_GetKeyboardString(), "\xF0\x9F\x98\x80");
    EXPECT_EQ(IO_GetLastChar(), 0x1F600);
    EXPECT_EQ(IO_GetStringLength(), 1);
}

TEST_F(InputState, TypedStringRestartsAtItsLimit) {
    std::string typed;
    for (int i = 0; i < 1023; ++i) typed += static_cast<char>('a' + i % 26);
    // An SDL text event holds 32 bytes with its terminator, so the string goes in pieces of 16;
    // the last piece has 15.
    for (size_t i = 0; i < typed.size(); i += 16) Feed(Text(typed.substr(i, 16).c_str()));
    Step();
    EXPECT_EQ(IO_GetKeyboardString(), typed);
    // The 1024th character starts the string again from the 1023rd.
    Feed(Text("Z"));
    Step();
    // Character 1022, counted from 0, is 'a' + 1022 % 26, an "i", so the string is now "iZ".
    EXPECT_EQ(IO_GetKeyboardString(), std::string(1, typed.back()) + "Z");
    EXPECT_EQ(IO_GetStringLength(), 2);

    // Set by a script: at most 1024 characters are kept, and typing goes on from there.
    const std::string long2000(2000, 'x');
    IO_SetKeyboardString(long2000.c_str());
    // Read back without a step: a string set by a script shows at once.
    EXPECT_EQ(std::string(IO_GetKeyboardString()), std::string(1024, 'x'));
    IO_SetKeyboardString("\xC3\xA9t\xC3\xA9");
    Feed(Text("!"));
    Step();
    // The new character lands behind the script's string, so setting it must reach the window side
    // as well, where typing is collected.
    EXPECT_STREQ(IO_GetKeyboardString(), "\xC3\xA9t\xC3\xA9!");
}

TEST_F(InputState, ClearEmptiesBothSides) {
    Feed(Text("abc"));
    Feed(Down(SDL_SCANCODE_A));
    Feed(Button(SDL_BUTTON_LEFT, true, 1, 1));
    Step();
    IO_Clear();
    EXPECT_STREQ(IO_GetKeyboardString(), "");
    EXPECT_FALSE(IO_KeyDown(kA));
    // If IO_Clear emptied just the game's side, this step would bring back the text, the key and
    // the button.
    Step();
    // Nothing held on the window side comes back with the next take-over.
    EXPECT_STREQ(IO_GetKeyboardString(), "");
    EXPECT_FALSE(IO_KeyDown(kA));
    EXPECT_FALSE(IO_MouseButtonDown(1, 0));
    EXPECT_EQ(IO_GetMouseLastButton(0), 0);
}

// A virtual button acting as the space key under the mouse pointer; the GUI transform is the
// identity, so window and GUI coordinates agree. The pointer is where the window last saw the
// mouse move to.
TEST_F(InputState, VirtualButtonsFollowTheTouch) {
    const int32_t slot = IO_VirtualButtonAlloc();
    ASSERT_EQ(slot, 0);
    // The entry is edited in place. Its fields run flags, slot, left, top, right, bottom, width,
    // height, two more values, key, mouse button.
    VirtualButton* b = VirtualButtons_Get(slot);
    *b = VirtualButton{VIRTUAL_BUTTON_ACTIVE, 0, 10, 10, 60, 60, 50, 50, 0, 0, 32, 0};
    struct Expect {
        bool touch;
        bool down, pressed, released;
    };
    // Unlike a real key, a virtual one is not yet down in the step that presses it: pressed comes
    // in step 1, down from step 2, and released in step 4 with down already off.
    const Expect steps[] = {
        {true, false, true, false}, {true, true, false, false}, {true, true, false, false},
        {false, false, false, true}, {false, false, false, false},
    };
    int n = 0;
    for (const Expect& e : steps) {
        SCOPED_TRACE("step " + std::to_string(++n));
        // Steps 2 and 3 feed nothing: the touch lasts for as long as the left button is held on
        // the window side.
        if (e.touch && n == 1) {
            Feed(Motion(20, 20));
            Feed(Button(SDL_BUTTON_LEFT, true, 20, 20));
        }
        if (!e.touch && n == 4) Feed(Button(SDL_BUTTON_LEFT, false, 20, 20));
        Step();
        EXPECT_EQ(IO_KeyDown(32), e.down);
        EXPECT_EQ(IO_KeyPressed(32), e.pressed);
        EXPECT_EQ(IO_KeyReleased(32), e.released);
    }

    // A button acting as the right mouse button; one in slot 40 never reacts.
    *b = VirtualButton{VIRTUAL_BUTTON_ACTIVE, 0, 10, 10, 60, 60, 50, 50, 0, 0, 0, 2};
    // This area also covers the pointer at 59, 59, so it is the slot and not the position that
    // keeps it from reacting.
    VirtualButton* far = VirtualButtons_Get(40);
    *far = VirtualButton{VIRTUAL_BUTTON_ACTIVE, 40, 0, 0, 100, 100, 100, 100, 0, 0, 'Q', 0};
    // 59 is the last coordinate inside, as the area takes 10 up to but not including 60.
    Feed(Motion(59, 59));
    Feed(Button(SDL_BUTTON_LEFT, true, 59, 59));
    Step();
    EXPECT_TRUE(IO_MouseButtonPressed(2, 0));
    EXPECT_FALSE(IO_KeyPressed('Q'));
    Step();
    EXPECT_TRUE(IO_MouseButtonDown(2, 0));
    EXPECT_FALSE(IO_KeyDown('Q'));
    // The right and bottom edges are outside.
    Feed(Button(SDL_BUTTON_LEFT, false, 59, 59));
    Feed(Motion(60, 20));
    // The left button is down again when the step runs, and y = 20 is inside, so x = 60 alone
    // makes this a release.
    Feed(Button(SDL_BUTTON_LEFT, true, 60, 20));
    Step();
    EXPECT_TRUE(IO_MouseButtonReleased(2, 0));
    EXPECT_EQ(VirtualButtons_Touched(), 0u);
}

TEST_F(InputState, VirtualButtonsSaveAndLoad) {
    VirtualButton* b = VirtualButtons_Get(IO_VirtualButtonAlloc());
    *b = VirtualButton{VIRTUAL_BUTTON_ACTIVE | VIRTUAL_BUTTON_SHOWN, 0, 1, 2, 4, 6, 3, 4, 7, 8, 32, 0};
    std::vector<uint8_t> bytes;
    {
        auto buffer = MakeGrowBuffer();
        GameSaveStream out(buffer.get());
        IO_SaveVirtualButtons(out);
        // Copied out here because the buffer is destroyed at the end of the block.
        bytes = BufferBytes(buffer.get());
    }
    // 852, the count, then 128 entries of two 16-bit and ten 32-bit fields.
    ASSERT_EQ(bytes.size(), 8u + 128u * 44u);
    EXPECT_EQ(bytes[8], 3);   // flags, low byte
    EXPECT_EQ(bytes[10], 0);  // slot 0
    // Offset 54: 8 bytes of header, one entry of 44, then 2 for the flags. Slots not in use are
    // written too, with their own number.
    EXPECT_EQ(bytes[8 + 44 + 2], 1);  // the second entry's slot

    // Wiped first, so that the values checked after loading can have come from the bytes alone.
    IO_VirtualButtonsClear();
    EXPECT_EQ(VirtualButtons_Get(0)->flags, 0);
    {
        auto buffer = MakeBufferFrom(bytes);
        GameSaveStream in(buffer.get());
        EXPECT_TRUE(IO_LoadVirtualButtons(in));
    }
    EXPECT_EQ(VirtualButtons_Get(0)->flags, VIRTUAL_BUTTON_ACTIVE | VIRTUAL_BUTTON_SHOWN);
    EXPECT_EQ(VirtualButtons_Get(0)->bottom, 6);
    EXPECT_EQ(VirtualButtons_Get(0)->key, 32);

    // 852 is 3 * 256 + 84; with its low byte zeroed the mark reads 768, and the load must report
    // failure.
    bytes[0] = 0;  // not the block's mark
    auto buffer = MakeBufferFrom(bytes);
    GameSaveStream bad(buffer.get());
    EXPECT_FALSE(IO_LoadVirtualButtons(bad));
}

}  // namespace
