// The interaction family: key and mouse queries on the input state, made keys through the SDL
// bridge, the legacy joysticks over scripted devices, and the dialogs through a scripted
// provider (modal answers, cancels, the '#' rule, asynchronous requests one at a time with their
// "Dialog" events) and the headless one, which never waits.
#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "datafile/game_header.h"
#include "datafile/run_state.h"
#include "data/file/highscore.h"
#include "data/ds/ds_map.h"
#include "data/ds/ds_tables.h"
#include "data/file/platform_files.h"
#include "room/room_render.h"
#include "input/builtins_interaction.h"
#include "input/dialogs.h"
#include "platform/keyboard_platform.h"
#include "input/window_ops.h"
#include "input_fixture.h"
#include "runtime/value/value.h"
#include "support/builtin_call_fixture.h"

namespace {

// A provider whose modal answers the test queues and whose asynchronous dialogs stay on screen
// until the test answers them.
class ScriptedDialogs : public IDialogProvider {
public:
    // The constructor with defaults lets a test write {true}, {false, "ignored"} or {} and have
    // the rest filled in: accepted, with both texts empty.
    struct Answer {
        Answer(bool ok_ = true, std::string text_ = "", std::string text2_ = "")
            : ok(ok_), text(std::move(text_)), text2(std::move(text2_)) {}
        bool ok;
        std::string text, text2;
    };
    // Answers are taken from the front, one for each Question, Input, Login or PickFile call, so a
    // test must queue them in the order the builtins run. Message and ShowAsync take none.
    std::deque<Answer> answers;
    std::vector<std::string> seen;  // what each dialog showed
    std::vector<DialogRequest> shown;

    // With nothing queued the dialog counts as accepted with empty texts, so a test that queues
    // too few answers goes on instead of blocking or popping an empty deque.
    Answer Next() {
        if (answers.empty()) return {};
        Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    bool Question(const std::string& caption, const std::string& text) override {
        seen.push_back(caption + "|" + text);
        return Next().ok;
    }
    // The text is handed over even when the answer is a cancel, so a test can check that the
    // caller drops it: {false, "ignored"} must still make get_string return an empty string.
    bool Input(const std::string& caption, const std::string& prompt, const std::string& def,
               std::string* answer) override {
        seen.push_back(caption + "|" + prompt + "|" + def);
        Answer a = Next();
        *answer = a.text;
        return a.ok;
    }
    bool Login(const std::string& user, const std::string& password, std::string* u, std::string* p) override {
        seen.push_back(user + "|" + password);
        Answer a = Next();
        *u = a.text, *p = a.text2;
        return a.ok;
    }
    void Message(const std::string& caption, const std::string& text) override { seen.push_back(caption + "|" + text); }
    // The two unnamed strings are left out of the record, so `seen` proves nothing about the
    // folder and title that get_save_filename_ext is given.
    bool PickFile(bool save, const std::string& filter, const std::string& name, const std::string&,
                  const std::string&, std::string* chosen) override {
        seen.push_back(std::string(save ? "save|" : "open|") + filter + "|" + name);
        Answer a = Next();
        *chosen = a.text;
        return a.ok;
    }
    // Storing the request is the whole display. The call returns at once, and the dialog stays
    // open until the test passes its id to Dialog_Answer or Dialog_AnswerLogin. Nothing is removed
    // from `shown`, so its size counts the dialogs shown so far.
    void ShowAsync(const DialogRequest& r) override { shown.push_back(r); }
};

// The "Dialog" events as "key=value" texts in key order.
std::vector<std::map<std::string, std::string>> g_interactionEvents;

// Numbers become text through %g, so 63 reads "63" and 12.5 reads "12.5". That keeps six
// significant digits: an id of 1000000 would read "1e+06" and no longer match the std::to_string
// text the tests compare with.
std::string ValueText(const RValue& v) {
    if (const char* t = Value_StringTextOrNull(&v)) return t;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v.val);
    return buf;
}

// Stands in for the event a game would receive. The event number is stored beside the map's own
// keys under "sub", so one comparison covers both; if the map is not found, "sub" is the sole key.
void InteractionRecordEvent(int32_t sub, int32_t map) {
    std::map<std::string, std::string> keys;
    keys["sub"] = std::to_string(sub);
    CDS_Map* m = DsMap_Get(map);
    for (CDS_Map::Entry* e = m ? m->FindFirst() : nullptr; e; e = m->FindNext(&e->key))
        keys[ValueText(e->key)] = ValueText(e->value);
    g_interactionEvents.push_back(keys);
    // The hook has to destroy the map it is given, and only after the walk above, because the
    // entries belong to the map. The texts in `keys` are copies and outlive it.
    DsMap_Destroy(map);
}

std::vector<std::string> g_boxes;
int RecordBox(const char* title, const char* text) {
    g_boxes.push_back(std::string(title) + "|" + text);
    return 1;
}

// Joysticks the test sets: joystick 0 only.
bool g_stickPresent = false;
PlatformJoystickReading g_stick;
// Indexes count from 0 here while the builtins count from 1, so the tests' joystick 1 arrives as
// 0. A refused index leaves `out` untouched.
bool StickCaps(int32_t j, PlatformJoystickCaps* out) {
    if (j != 0 || !g_stickPresent) return false;
    out->name = "Test Stick";
    out->axes = 3, out->buttons = 4, out->hasPov = true;
    return true;
}
// Copies g_stick on each read, so a test changes the stick by assigning to it between two queries,
// with no step needed.
bool StickRead(int32_t j, PlatformJoystickReading* out) {
    if (j != 0 || !g_stickPresent) return false;
    *out = g_stick;
    return true;
}

// Builtins are called by name against real input state, while the dialogs, message boxes and
// joysticks are replaced by the scripted ones above. It derives from BuiltinCallFixture, so it
// repeats InputFixture's setup and borrows that class's public static Step and Feed-side handlers.
class InteractionTest : public BuiltinCallFixture {
protected:
    ScriptedDialogs dialogs;

    void SetUp() override {
        BuiltinCallFixture::SetUp();
        CommandLine_Reset();
        Input_InstallHooks();
        Room_InstallWindowLink();
        g_IOInput = IOInputState{};
        g_IOWindow = IOWindowState{};
        SdlEvents_ResetShift();
        IO_Init();
        PlatformKeyboard_Reset();
        // The first update hands the input state to the window side, dropping what the window
        // held. Without it the first Step of a test would do that and lose the keys just pumped.
        InputFixture::Step();
        g_GameHeader = GameHeader{};
        g_GameHeader.displayName = "Test Game";
        Function_Interaction_Register();
        Dialog_Init();
        // The provider is a member of the fixture, and gtest builds a new fixture for each test,
        // so its address has to be set again every time.
        Dialog_SetProvider(&dialogs);
        DialogHooks hooks;
        hooks.raiseEvent = InteractionRecordEvent;
        Dialog_SetHooks(hooks);
        // These lists are globals that outlive the fixture; entries from an earlier test would
        // break the size and whole-list comparisons.
        g_interactionEvents.clear();
        g_boxes.clear();
        Support_SetMessageBoxHook(RecordBox);
        Support_SetCaption("Test Game");
        g_stickPresent = false;
        g_stick = PlatformJoystickReading{};
        PlatformJoysticks sticks;
        sticks.caps = StickCaps;
        sticks.read = StickRead;
        Interaction_SetJoysticks(sticks);
    }
    void TearDown() override {
        Support_SetMessageBoxHook(nullptr);
        Dialog_Shutdown();
        PlatformKeyboard_Reset();
        IO_End();
        CommandLine_Reset();
        g_WindowInputHooks = WindowInputHooks{};
        BuiltInVariables_SetInputHooks({});
        Frame_SetSeams({});
        PlatformServices_SetSeams({});
        Game_SetSaveHooks({});
        g_RunnerStartHooks.inputInit = nullptr;
        g_RunnerStartHooks.inputEnd = nullptr;
        IO_SetPlatformPolls({});
        g_GameHeader = GameHeader{};
        BuiltinCallFixture::TearDown();
    }

    // What the window's queue holds goes to the window's handlers, as the message pump does.
    static void Pump() {
        // Moves events only as far as the window side. The keyboard_check family sees them after
        // the next Step, so tests call Pump first and Step second.
        PlatformEvent e;
        while (PlatformEvents_Poll(&e)) MainWindow_HandleEvent(e);
    }
    static std::string Text(const char* name, const std::vector<ValueDesc>& args) {
        RValue r = Call(name, args);
        const char* t = Value_StringTextOrNull(&r);
        // The text is copied before the value is freed, since `t` points into it. The marker keeps
        // a result of the wrong type from passing as an empty string.
        std::string out = t ? t : "<not a string>";
        Value_Free(&r);
        return out;
    }
};

// The step state is written directly, so no event or step is involved. Key 1 asks for any key and
// key 0 for no key: with 65 down, 1 gives 1 and 0 gives 0, and after the reset 0 gives 1. Codes
// 256 and -1 simply read as not held.
TEST_F(InteractionTest, KeyQueriesReadTheStepState) {
    g_IOInput.keyDown[65] = 1;
    g_IOInput.keyPressed[65] = 1;
    struct Case {
        const char* name;
        double key, expected;
    };
    const Case cases[] = {
        {"keyboard_check", 65, 1},         {"keyboard_check", 66, 0},          {"keyboard_check", 1, 1},
        {"keyboard_check", 0, 0},          {"keyboard_check", 256, 0},         {"keyboard_check", -1, 0},
        {"keyboard_check_pressed", 1, 1},  {"keyboard_check_released", 0, 1}, {"keyboard_check_released", 1, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Number(c.name, {N(c.key)}), c.expected) << c.name << " " << c.key;
    g_IOInput = IOInputState{};
    EXPECT_EQ(Number("keyboard_check", {N(0)}), 1);
}

TEST_F(InteractionTest, MouseButtonQueriesAndClears) {
    g_IOInput.mouseDown[1] = 1;  // right
    struct Case {
        double button, expected;
    };
    // Builtin button numbers are one above the array index, so index 1 answers to button 2. -1
    // means any button and 0 means none; 4 is answered with 0.
    for (const Case& c : {Case{-1, 1}, Case{0, 0}, Case{1, 0}, Case{2, 1}, Case{4, 0}})
        EXPECT_EQ(Number("mouse_check_button", {N(c.button)}), c.expected) << c.button;
    // Together with the right button set above, three buttons are down, so -1 has to clear them
    // all for "any" to become 0 and "none" to become 1.
    g_IOInput.mouseDown[0] = g_IOInput.mouseDown[2] = 1;
    Call("mouse_clear", {N(-1)});
    EXPECT_EQ(Number("mouse_check_button", {N(-1)}), 0);
    EXPECT_EQ(Number("mouse_check_button", {N(0)}), 1);
}

// Two views of the keyboard are compared: keyboard_check_direct changes as soon as the key is
// made, while keyboard_check and its pressed and released forms wait for Pump and Step.
TEST_F(InteractionTest, MadeKeysArriveThroughTheBridgeAndHoldTheLiveKeyboard) {
    Call("keyboard_key_press", {N(65)});
    EXPECT_EQ(Number("keyboard_check_direct", {N(65)}), 1);
    EXPECT_EQ(Number("keyboard_check", {N(65)}), 0);  // not before the window has seen it and the step taken it
    Pump();
    InputFixture::Step();
    EXPECT_EQ(Number("keyboard_check", {N(65)}), 1);
    EXPECT_EQ(Number("keyboard_check_pressed", {N(65)}), 1);
    Call("keyboard_key_release", {N(65)});
    EXPECT_EQ(Number("keyboard_check_direct", {N(65)}), 0);
    Pump();
    InputFixture::Step();
    EXPECT_EQ(Number("keyboard_check", {N(65)}), 0);
    EXPECT_EQ(Number("keyboard_check_released", {N(65)}), 1);
    // Enter also types its control character, as the keyboard's own Enter does.
    Call("keyboard_key_press", {N(13)});
    Pump();
    InputFixture::Step();
    EXPECT_EQ(Number("keyboard_check_pressed", {N(13)}), 1);
}

TEST_F(InteractionTest, NumLockErrorsAndACallWithoutArguments) {
    // Forces a known starting state, and the Pump after it empties the queue, so the switch to on
    // below is a real change that makes its own key events.
    Call("keyboard_set_numlock", {N(0)});
    Pump();
    EXPECT_EQ(Number("keyboard_get_numlock", {}), 0);
    Call("keyboard_set_numlock", {N(1)});
    EXPECT_EQ(Number("keyboard_get_numlock", {}), 1);
    Pump();
    InputFixture::Step();
    EXPECT_EQ(Number("keyboard_check_released", {N(144)}), 1);  // the made press and release both arrived
    // Num lock goes back off and its events are pumped, so neither the state nor queued keys reach
    // a later test.
    Call("keyboard_set_numlock", {N(0)});
    Pump();
    // Registered without arguments, it reads none when given none.
    RValue r = Call("device_mouse_dbclick_enable", {});
    Value_Free(&r);
    // A second argument of 0 reports the error without failing the call: ErrorOf yields no text,
    // yet LastError holds the message without the word FATAL. With 1 the message carries it.
    EXPECT_EQ(ErrorOf([] { RValue v = Call("show_error", {S("soft"), N(0)}); Value_Free(&v); }), "");
    EXPECT_NE(LastError().find("soft"), std::string::npos);
    EXPECT_EQ(LastError().find("FATAL"), std::string::npos);
    ErrorOf([] { RValue v = Call("show_error", {S("hard"), N(1)}); Value_Free(&v); });
    EXPECT_NE(LastError().find("FATAL"), std::string::npos);
    EXPECT_NE(LastError().find("hard"), std::string::npos);
}

TEST_F(InteractionTest, HighScoreTable) {
    Call("highscore_set_strings", {S("Best"), S("---"), S("esc")});
    Call("highscore_clear", {});
    Call("highscore_add", {S("ann"), N(50)});
    // highscore_add_current takes its score from the run state. 70 is added after 50 yet must come
    // out in first place, which shows the table is sorted by value.
    g_Run.score = 70;
    Call("highscore_add_current", {});
    g_Run.score = 0;
    struct Case {
        double place;
        const char* name;
        double value;
    };
    // Places count from 1. Place 3 is an unfilled entry and shows the default name "---", while 11
    // lies past the table and gives an empty name.
    for (const Case& c : {Case{1, "DEFAULT", 70}, Case{2, "ann", 50}, Case{3, "---", 0}, Case{11, "", 0}}) {
        EXPECT_EQ(Text("highscore_name", {N(c.place)}), c.name) << c.place;
        EXPECT_EQ(Number("highscore_value", {N(c.place)}), c.value) << c.place;
    }
    // The table is shared between tests, so the default name is replaced before clearing, which
    // refills the entries with it.
    Highscore_SetDefaultName("<nobody>");
    Highscore_Clear();
}

TEST_F(InteractionTest, LegacyJoysticks) {
    EXPECT_EQ(Number("joystick_exists", {N(1)}), 0);
    // Directions use the numeric keypad's key codes, where 101 is keypad 5, the centre, and 105 is
    // keypad 9, up and right. A missing stick reads as centred.
    EXPECT_EQ(Number("joystick_direction", {N(1)}), 101);
    EXPECT_EQ(Number("joystick_pov", {N(1)}), -1);
    EXPECT_EQ(Text("joystick_name", {N(1)}), "");
    g_stickPresent = true;
    EXPECT_EQ(Number("joystick_exists", {N(1)}), 1);
    EXPECT_EQ(Number("joystick_exists", {N(2)}), 0);  // 2 is the second joystick
    // StickCaps answers for index 0 alone, so this name shows that 7 selects the first joystick,
    // although 2 does not.
    EXPECT_EQ(Text("joystick_name", {N(7)}), "Test Stick");
    EXPECT_EQ(Number("joystick_direction", {N(1)}), 101);
    EXPECT_EQ(Number("joystick_pov", {N(1)}), -1);  // centred
    // Axis 0 is fully right and axis 1 fully up. The pov is in hundredths of a degree, so 9000
    // reads as 90. Buttons 0x5 has bits 0 and 2 set, which are buttons 1 and 3.
    g_stick.axis[0] = 65535, g_stick.axis[1] = 0, g_stick.pov = 9000, g_stick.buttons = 0x5;
    EXPECT_EQ(Number("joystick_direction", {N(1)}), 105);  // up and right
    EXPECT_EQ(Number("joystick_pov", {N(1)}), 90);
    // 65535 / 32767 - 1 is slightly above 1, about 1.00003. The expected value is computed in
    // float and then widened, because the same sum in double would differ in the last digits.
    EXPECT_DOUBLE_EQ(Number("joystick_xpos", {N(1)}), double(65535.0f / 32767.0f - 1.0f));
    EXPECT_EQ(Number("joystick_ypos", {N(1)}), -1);
    EXPECT_EQ(Number("joystick_check_button", {N(1), N(3)}), 1);
    EXPECT_EQ(Number("joystick_check_button", {N(1), N(2)}), 0);
    EXPECT_EQ(Number("joystick_check_button", {N(1), N(33)}), 0);
}

TEST_F(InteractionTest, ModalDialogsAnswersCancelsAndTextForms) {
    // A fractional number is shown with two decimals, whereas the 3 passed to show_question below
    // shows as "3". In a text '#' becomes a line break and a backslash before it keeps the '#'.
    Call("show_message", {N(2.5)});
    Call("show_message", {S("one#two \\# three")});
    EXPECT_EQ(g_boxes, (std::vector<std::string>{"Test Game|2.50", "Test Game|one\ntwo # three"}));

    dialogs.answers = {{true}, {false}};
    EXPECT_EQ(Number("show_question", {N(3)}), 1);
    EXPECT_EQ(Number("show_question", {S("a#b")}), 0);

    // get_integer: the answer's leading number; cancelled, the result is what was handed in.
    dialogs.answers = {{true, "42abc"}, {false}};
    // The prompt keeps its '#' here, as the expected list below shows, while get_string's default
    // has its '#' turned into a line break.
    EXPECT_EQ(Number("get_integer", {S("How many#?"), N(7)}), 42);
    // The routine is called directly because the test needs to choose what the result holds
    // beforehand. 99 surviving the cancel shows that get_integer left it alone, neither zeroing it
    // nor storing the default 1.
    RValue handed;
    Value_InitUndefined(&handed);
    Value_SetReal(&handed, 99);
    RValue args[2];
    args[0] = Make(S("again"));
    args[1] = Make(N(1));
    int id = -1;
    ASSERT_TRUE(Code_Function_Find("get_integer", &id));
    TRoutine routine = nullptr;
    Code_Function_Get(id, nullptr, &routine, nullptr);
    routine(&handed, nullptr, nullptr, 2, args);
    EXPECT_EQ(handed.val, 99);
    for (RValue& a : args) Value_Free(&a);

    dialogs.answers = {{true, "typed"}, {false, "ignored"}};
    EXPECT_EQ(Text("get_string", {S("Name"), S("def#ault")}), "typed");
    EXPECT_EQ(Text("get_string", {S("Name"), S("x")}), "");
    // The two messages are missing from this list because show_message goes to the message box
    // hook and not to the provider.
    EXPECT_EQ(dialogs.seen, (std::vector<std::string>{"Test Game|3", "Test Game|a\nb", "Test Game|How many#?|7",
                                                      "Test Game|again|1", "Test Game|Name|def\nault",
                                                      "Test Game|Name|x"}));
}

TEST_F(InteractionTest, FilePickersAnswerTheNameOrNothing) {
    dialogs.answers = {{true, "/tmp/picked.txt"}, {false}};
    EXPECT_EQ(Text("get_open_filename", {S("Text|*.txt"), S("a.txt")}), "/tmp/picked.txt");
    EXPECT_EQ(Text("get_save_filename_ext", {S("Text|*.txt"), S("b.txt"), S("/tmp"), S("Save")}), "");
    EXPECT_EQ(dialogs.seen, (std::vector<std::string>{"open|Text|*.txt|a.txt", "save|Text|*.txt|b.txt"}));
}

// An answer is stored by id, and Dialog_Pump is then run before the test looks for the event and
// the next dialog. The pump with no answer given must raise nothing.
TEST_F(InteractionTest, AsynchronousDialogsOneAtATimeWithTheirEvents) {
    const double first = Number("show_question_async", {S("First?")});
    const double second = Number("show_question_async", {S("Second#line")});
    EXPECT_NE(first, second);
    ASSERT_EQ(dialogs.shown.size(), 1u);  // the second waits for the first
    EXPECT_EQ(dialogs.shown[0].text2, "First?");
    Dialog_Pump();
    EXPECT_TRUE(g_interactionEvents.empty());

    Dialog_Answer(int32_t(first), 0, "");
    Dialog_Pump();
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1].text2, "Second\nline");
    Dialog_Answer(int32_t(second), 1, "1");
    Dialog_Pump();
    ASSERT_EQ(g_interactionEvents.size(), 2u);
    using Keys = std::map<std::string, std::string>;
    // Even a declined question raises its event, with status 0 and value 0, so the game can tell
    // that the request is over.
    EXPECT_EQ(g_interactionEvents[0], (Keys{{"sub", "63"}, {"id", std::to_string(int(first))}, {"result", ""}, {"value", "0"},
                                 {"status", "0"}}));
    EXPECT_EQ(g_interactionEvents[1], (Keys{{"sub", "63"}, {"id", std::to_string(int(second))}, {"result", "1"}, {"value", "1"},
                                 {"status", "1"}}));
    EXPECT_EQ(Dialog_PendingCount(), 0);
}

TEST_F(InteractionTest, AsynchronousInputLoginAndMessageMaps) {
    using Keys = std::map<std::string, std::string>;
    const int input = int(Number("get_string_async", {S("Age"), N(30)}));
    // "result" keeps the whole text while "value" is its leading number, 12.5.
    Dialog_Answer(input, 1, "12.5kg");
    Dialog_Pump();
    const int login = int(Number("get_login_async", {S("bob"), S("pw")}));
    EXPECT_EQ(dialogs.shown.back().text1, "bob");
    // An accepted login has status 4 rather than 1, carries no "result" or "value", and keeps the
    // '#' in the password.
    Dialog_AnswerLogin(login, true, "ann", "p#ss");
    Dialog_Pump();
    const int cancelled = int(Number("get_login_async", {S(""), S("")}));
    // The texts given with a cancel must not reach the game: "x" and "y" come out as empty
    // strings.
    Dialog_AnswerLogin(cancelled, false, "x", "y");
    Dialog_Pump();
    const int message = int(Number("show_message_async", {S("Hi")}));
    Dialog_Answer(message, 1, "OK");
    Dialog_Pump();
    ASSERT_EQ(g_interactionEvents.size(), 4u);
    EXPECT_EQ(g_interactionEvents[0], (Keys{{"sub", "63"}, {"id", std::to_string(input)}, {"result", "12.5kg"}, {"value", "12.5"},
                                 {"status", "1"}}));
    EXPECT_EQ(g_interactionEvents[1], (Keys{{"sub", "63"}, {"id", std::to_string(login)}, {"username", "ann"},
                                 {"password", "p#ss"}, {"status", "4"}}));
    EXPECT_EQ(g_interactionEvents[2], (Keys{{"sub", "63"}, {"id", std::to_string(cancelled)}, {"username", ""}, {"password", ""},
                                 {"status", "0"}}));
    EXPECT_EQ(g_interactionEvents[3], (Keys{{"sub", "63"}, {"id", std::to_string(message)}, {"status", "1"}}));
    // An answer for a request that is not pending changes nothing.
    Dialog_Answer(12345, 1, "late");
    Dialog_Pump();
    EXPECT_EQ(g_interactionEvents.size(), 4u);
}

TEST_F(InteractionTest, HeadlessDialogsNeverWait) {
    // A null provider selects the headless one, which answers by itself: questions with yes, text
    // and number inputs with their default, file pickers with no name.
    Dialog_SetProvider(nullptr);
    EXPECT_EQ(Number("show_question", {S("Really?")}), 1);
    EXPECT_EQ(Text("get_string", {S("Name"), S("Player#1")}), "Player\n1");
    EXPECT_EQ(Text("get_open_filename", {S(""), S("")}), "");
    const int a = int(Number("show_question_async", {S("One")}));
    const int b = int(Number("get_integer_async", {S("Two"), N(5)}));
    // One pump delivers both events in request order, although requests are shown one at a time,
    // because no answer has to be waited for.
    Dialog_Pump();
    ASSERT_EQ(g_interactionEvents.size(), 2u);
    EXPECT_EQ(g_interactionEvents[0]["id"], std::to_string(a));
    EXPECT_EQ(g_interactionEvents[1]["id"], std::to_string(b));
    EXPECT_EQ(g_interactionEvents[1]["value"], "5");
}

TEST(DialogLeadingNumber, ReadsOnlyADecimalPrefix) {
    struct Case {
        const char* text;
        double value;
    };
    // "0x1A" stops at the x and "inf" has no digits, so both give 0 where strtod would give 26 and
    // infinity. An exponent without digits is dropped, so "1e" is 1, and "+.e3" has no digit
    // before its exponent, so it is 0.
    const Case cases[] = {{"42abc", 42}, {"  -3.5e2x", -350}, {".5", 0.5}, {"7.", 7}, {"abc", 0}, {"", 0},
                          {"0x1A", 0},   {"inf", 0},          {"1e", 1},   {"-", 0}, {"+.e3", 0}};
    for (const Case& c : cases) EXPECT_EQ(Dialog_LeadingNumber(c.text), c.value) << c.text;
}

}  // namespace
