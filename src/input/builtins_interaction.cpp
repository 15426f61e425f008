// builtins_interaction.cpp - the interaction family's built-ins and their registration.
#include "input/builtins_interaction.h"

#include <cstdio>
#include <string>
#include <tuple>
#include <utility>

#include "datafile/game_header.h"
#include "platform/platform_window.h"
#include "datafile/run_state.h"
#include "input/main_window.h"
#include "data/builtins/builtin_table.h"
#include "data/file/highscore.h"
#include "data/file/platform_files.h"
#include "draw/text/text.h"
#include "input/dialogs.h"
#include "input/io_state.h"
#include "platform/keyboard_platform.h"
#include "input/touch/gesture.h"
#include "input/window_ops.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"
#include "runtime/support/seam_registry.h"
#include "runtime/support/support.h"
#include "runtime/support/timing.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"
#include "runtime/value/value_text.h"

namespace {

// Shared signature of the built-ins below. Arguments arrive in args, the answer goes into result,
// and the two instance pointers are unnamed because no body uses them. The unused marks let a body
// ignore the rest, and a template line may stand in front of the macro.
#define BUILTIN(name) \
    void name([[maybe_unused]] RValue* result, CInstance*, CInstance*, [[maybe_unused]] int argc, \
              [[maybe_unused]] RValue* args)

// Pause handed to Timing_Sleep between two message pumps in the wait loops. A larger value makes a
// wait notice its key or button later, a smaller one wakes the thread more often.
constexpr int32_t WAIT_SLEEP_US = 50000;

// Hooks a debugger may install. Each of them can be empty, so the code here tests a hook before
// calling it.
Seam<InteractionDebuggerHooks> g_interactionDebugger{"Interaction_SetDebuggerHooks"};

// Stored by the splash and display settings; nothing else reads them.
struct SplashSettings {
    std::string caption;
    // fullscreen and main have two writers: their own splash_set built-ins and SetShowFlags, which
    // the show_image, show_video and show_text built-ins call. The last writer wins.
    bool fullscreen = false, border = true, adapt = false, top = false, main = true, cursor = true;
    bool interrupt = false, stopKey = true, stopMouse = true;
    int32_t width = 0, height = 0;
    int32_t colour = 0;
    double scale = 1;
};
SplashSettings g_splash;
// The high-score display's settings; nothing else reads them.
struct HighscoreDisplay {
    int32_t background = 0, border = 1;
    // Three slots. highscore_set_colors fills all of them, while highscore_show_ext writes only
    // the first two and leaves the third as it was.
    int32_t colours[3] = {};
    std::string font = "Times New Roman";
    int32_t fontSize = 0;
    std::string caption = "Top Ten Players", escape = "press <Escape> to close";
};
HighscoreDisplay g_highscore;
bool g_doubleClick = false;
PlatformJoysticks g_joysticks;
// Kept apart from the table itself because a table that has been set may still lack its read or
// caps function, so an empty member cannot mean "not fetched yet".
bool g_joysticksSet = false;

// ----- texts -----

// A value's text form with the legacy '#' rule applied.
std::string TextForm(const RValue* v) {
    // Value_AppendText allocates the block and reports it through the pointer. It must go back
    // through MM_FREE, so the text is copied into a std::string first. A block that stays null
    // means there is no text and gives an empty string.
    int32_t position = 0, capacity = 0;
    char* block = nullptr;
    Value_AppendText(&position, &block, &capacity, v);
    if (!block) return "";
    // Rewrites the block in place, so it has to run before the copy into out.
    Text_HashToNewline(block);
    std::string out = block;
    MM_FREE(block);
    return out;
}

std::string Caption() { return Window_GetCaption(); }

void ProcessMessages() { Runner_ProcessMessages(); }

// ----- key and mouse queries -----

template <bool (*State)(int32_t)>
bool KeyQuery(int32_t key) {
    // The unsigned cast turns a negative key into a huge number, so the single comparison below
    // rejects keys under zero as well as keys at or past IO_KEYS. Key -1, for instance, becomes
    // 4294967295.
    const uint32_t k = static_cast<uint32_t>(key);
    if (k >= uint32_t(IO_KEYS)) return false;
    // Key 0 asks "is no key in this state" and key 1 asks "is any key in this state". Both scan
    // the slots from 0 and stop at the first hit; with one key held, 0 answers false and 1 answers
    // true.
    if (k == 0 || k == 1) {
        bool any = false;
        for (int32_t i = 0; i < IO_KEYS && !any; ++i) any = State(i);
        return k == 0 ? !any : any;
    }
    return State(int32_t(k));
}

// Mouse counterpart of KeyQuery with other special numbers: -1 means any button and 0 means none,
// while real buttons run from 1 to IO_BUTTONS. State is one of the per-button tests for down,
// pressed or released.
template <bool (*State)(int32_t, int32_t)>
bool ButtonQuery(int32_t button, int32_t device) {
    if (button == -1 || button == 0) {
        bool any = false;
        for (int32_t b = 1; b <= IO_BUTTONS; ++b) any = any || State(b, device);
        return button == -1 ? any : !any;
    }
    // Keeps State from being asked about a button outside its range; such a button simply counts
    // as not in the state.
    if (button < 1 || button > IO_BUTTONS) return false;
    return State(button, device);
}

// ----- joysticks -----

const PlatformJoysticks& Joysticks() {
    // The system's table is fetched on first use and then kept. If Interaction_SetJoysticks ran
    // earlier, the flag is already set and the system is not asked.
    if (!g_joysticksSet) {
        g_joysticks = PlatformJoystick_System();
        g_joysticksSet = true;
    }
    return g_joysticks;
}

// Joystick 2 is the second; every other argument the first.
int32_t JoystickArg(const RValue* args) { return JXGI32(args, 0) == 2 ? 1 : 0; }

// False covers both a table without a read function and a read that failed. The caller may look at
// out only after true, since nothing here fills it otherwise.
bool ReadJoystick(int32_t j, PlatformJoystickReading* out) {
    const PlatformJoysticks& js = Joysticks();
    return js.read && js.read(j, out);
}

bool JoystickCaps(int32_t j, PlatformJoystickCaps* out) {
    const PlatformJoysticks& js = Joysticks();
    return js.caps && js.caps(j, out);
}

// ----- keyboard and mouse built-ins -----

BUILTIN(F_KeyboardCheck) { Value_SetReal(result, IO_KeyboardCheck(JXGI32(args, 0)) ? 1 : 0); }
// Goes through KeyQuery, so keys 0 and 1 keep their "none" and "any" meaning for presses too.
BUILTIN(F_KeyboardCheckPressed) { Value_SetReal(result, KeyQuery<IO_KeyPressed>(JXGI32(args, 0)) ? 1 : 0); }
BUILTIN(F_KeyboardCheckReleased) { Value_SetReal(result, KeyQuery<IO_KeyReleased>(JXGI32(args, 0)) ? 1 : 0); }
// Asks the platform directly instead of going through KeyQuery, so 0 and 1 are handed on as
// ordinary key numbers.
BUILTIN(F_KeyboardCheckDirect) { Value_SetReal(result, PlatformKeyboard_KeyHeld(JXGI32(args, 0)) ? 1 : 0); }
BUILTIN(F_KeyboardGetNumlock) { Value_SetReal(result, PlatformKeyboard_NumLock() ? 1 : 0); }
BUILTIN(F_KeyboardSetNumlock) {
    const bool want = JXGB(args, 0);
    // The setter is called only when the current state differs from the wanted one.
    if (want != PlatformKeyboard_NumLock()) PlatformKeyboard_SetNumLock(want);
}
BUILTIN(F_KeyboardKeyPress) { PlatformKeyboard_MakeKey(JXGI32(args, 0), true); }
BUILTIN(F_KeyboardKeyRelease) { PlatformKeyboard_MakeKey(JXGI32(args, 0), false); }
// For names that must exist so that a game calling them still runs. The result is left as the
// caller prepared it.
BUILTIN(F_Nothing) {}

BUILTIN(F_KeyboardWait) {
    // Both records of the last key are emptied before the first pump, otherwise a key pressed
    // before the call would end the wait at once. The loop itself watches g_IOWindow.lastKey.
    IO_SetLastKey(0);
    g_IOWindow.lastKey = 0;
    ProcessMessages();
    // Without a display no key can ever come: the wait would never end.
    while (g_IOWindow.lastKey == 0 && PlatformVideo_IsOpen()) {
        // The pump follows the sleep so that the loop condition tests fresh input; without the
        // sleep the loop would keep a processor core busy.
        Timing_Sleep(WAIT_SLEEP_US);
        ProcessMessages();
    }
}

BUILTIN(F_MouseWait) {
    // Same scheme as the keyboard wait: forget the last button, pump once so an already queued
    // click ends the wait without a sleep, then sleep and pump until a button arrives or the
    // display closes.
    g_IOWindow.mouseLastButton = 0;
    IO_SetMouseLastButton(0, 0);
    ProcessMessages();
    while (g_IOWindow.mouseLastButton == 0 && PlatformVideo_IsOpen()) {
        Timing_Sleep(WAIT_SLEEP_US);
        ProcessMessages();
    }
}

// The mouse built-ins always ask about device 0; the game's argument selects only the button.
BUILTIN(F_MouseCheckButton) { Value_SetReal(result, IO_MouseCheckButton(JXGI32(args, 0), 0) ? 1 : 0); }
BUILTIN(F_MouseCheckButtonPressed) { Value_SetReal(result, IO_MouseCheckButtonPressed(JXGI32(args, 0), 0) ? 1 : 0); }
BUILTIN(F_MouseCheckButtonReleased) {
    Value_SetReal(result, IO_MouseCheckButtonReleased(JXGI32(args, 0), 0) ? 1 : 0);
}
BUILTIN(F_MouseWheelUp) { Value_SetReal(result, IO_WheelUp(0) ? 1 : 0); }
BUILTIN(F_MouseWheelDown) { Value_SetReal(result, IO_WheelDown(0) ? 1 : 0); }

BUILTIN(F_KeyboardClear) {
    // Pending messages are taken in before the key is cleared. In the other order a press still in
    // the queue would be recorded after the clear and survive it.
    ProcessMessages();
    IO_ClearKey(JXGI32(args, 0));
}
BUILTIN(F_MouseClear) {
    ProcessMessages();
    const int32_t button = JXGI32(args, 0);
    // -1 stands for every button, as it does in ButtonQuery, and is spread out here over buttons 1
    // to IO_BUTTONS.
    if (button == -1)
        for (int32_t b = 1; b <= IO_BUTTONS; ++b) IO_ClearMouseButton(b, 0);
    else
        IO_ClearMouseButton(button, 0);
}
BUILTIN(F_IoClear) {
    ProcessMessages();
    IO_Clear();
}
BUILTIN(F_IoHandle) { ProcessMessages(); }
BUILTIN(F_KeyboardGetMap) { Value_SetReal(result, IO_KeyMapGet(JXGI32(args, 0))); }
// The braces of the tuple fix the evaluation order: argument 0 is read before argument 1. Written
// as a plain call, C++ would leave that order open, and with it which bad argument is reported
// first.
BUILTIN(F_KeyboardSetMap) { std::apply(IO_KeyMapSet, std::tuple{JXGI32(args, 0), JXGI32(args, 1)}); }
BUILTIN(F_KeyboardUnsetMap) { IO_KeyMapReset(); }
// Registered without arguments: a call without one stores false.
BUILTIN(F_DeviceMouseDbclickEnable) { g_doubleClick = argc > 0 && JXGB(args, 0); }

// ----- legacy joysticks -----

BUILTIN(F_JoystickExists) {
    PlatformJoystickReading r;
    Value_SetReal(result, ReadJoystick(JoystickArg(args), &r) ? 1 : 0);
}
BUILTIN(F_JoystickName) {
    PlatformJoystickCaps caps;
    Value_SetString(result, JoystickCaps(JoystickArg(args), &caps) ? caps.name.c_str() : "");
}
BUILTIN(F_JoystickAxes) {
    PlatformJoystickCaps caps;
    Value_SetReal(result, JoystickCaps(JoystickArg(args), &caps) ? caps.axes : 0);
}
BUILTIN(F_JoystickButtons) {
    PlatformJoystickCaps caps;
    Value_SetReal(result, JoystickCaps(JoystickArg(args), &caps) ? caps.buttons : 0);
}
BUILTIN(F_JoystickHasPov) {
    PlatformJoystickCaps caps;
    Value_SetReal(result, JoystickCaps(JoystickArg(args), &caps) && caps.hasPov ? 1 : 0);
}
BUILTIN(F_JoystickCheckButton) {
    PlatformJoystickReading r;
    const int32_t which = JoystickArg(args);
    const int32_t b = JXGI32(args, 1);
    // Buttons count from 1 but bits from 0, so button 3 is tested by shifting right by 2. The
    // range test stands before the shift because a shift by a negative or too large count is
    // undefined.
    const bool down = ReadJoystick(which, &r) && b >= 1 && b <= 32 && (r.buttons >> (b - 1)) & 1u;
    Value_SetReal(result, down ? 1 : 0);
}
// One function per axis; the registration table picks the index, 0 for joystick_xpos up to 5 for
// joystick_vpos. A failed read gives 0, the same as a centred stick.
template <int Axis>
BUILTIN(F_JoystickAxis) {
    PlatformJoystickReading r;
    if (!ReadJoystick(JoystickArg(args), &r)) {
        Value_SetReal(result, 0);
        return;
    }
    // Maps the unsigned raw value to about -1 to 1: 0 gives -1, 32767 gives 0 and 65534 gives 1.
    // The top value 65535 lands a hair above 1.
    Value_SetReal(result, float(r.axis[Axis]) / 32767.0f - 1.0f);
}
BUILTIN(F_JoystickPov) {
    PlatformJoystickReading r;
    // The reading is in hundredths of a degree, so 9000 becomes 90. Anything above 360 degrees,
    // such as a raw 65535, counts as "not pushed" and gives -1, as does a failed read. Exactly 360
    // is passed on.
    if (!ReadJoystick(JoystickArg(args), &r) || r.pov / 100.0 > 360) {
        Value_SetReal(result, -1);
        return;
    }
    Value_SetReal(result, r.pov / 100.0);
}
BUILTIN(F_JoystickDirection) { Value_SetReal(result, Joystick_Direction(JoystickArg(args))); }

// ----- messages, questions and input -----

// A modal call: with a debugger connected, its event log is told and its thread serves the
// connection while the dialog blocks the main thread.
template <typename Fn>
void ModalCall(Fn&& call) {
    // With no connected hook, or one that answers false, the call runs bare and the other hooks
    // are not touched.
    const InteractionDebuggerHooks& d = g_interactionDebugger;
    if (!d.connected || !d.connected()) {
        call();
        return;
    }
    if (d.logEvent) d.logEvent("Show modal dialog");
    // The thread has to be started before the call, because the call does not return until the
    // dialog is closed; it is stopped right afterwards.
    if (d.startThread) d.startThread();
    call();
    if (d.stopThread) d.stopThread();
}

BUILTIN(F_ShowMessage) {
    // The text is made before ModalCall, so a failing conversion happens before the debugger's
    // thread is started.
    const std::string text = TextForm(&args[0]);
    ModalCall([&] { ShowMessageBox(text.c_str()); });
    // Drops the input state left from the time of the dialog, so the key or click that closed it
    // is not taken for input to the game. The other dialog built-ins that clear do it for the same
    // reason.
    IO_Clear();
}
BUILTIN(F_ShowQuestion) {
    const std::string text = TextForm(&args[0]);
    bool yes = false;
    // The lambda writes the answer into the local yes, since ModalCall itself returns nothing.
    ModalCall([&] { yes = QuestionDialog(Caption(), text); });
    Value_SetReal(result, yes ? 1 : 0);
    IO_Clear();
}
BUILTIN(F_ShowMessageAsync) {
    // Does not go through ModalCall. The result is the number DialogAsync_Message returns, not an
    // answer from the user.
    Value_SetReal(result, DialogAsync_Message(Caption(), TextForm(&args[0])));
    IO_Clear();
}
BUILTIN(F_ShowQuestionAsync) {
    Value_SetReal(result, DialogAsync_Question(Caption(), TextForm(&args[0])));
    IO_Clear();
}
BUILTIN(F_GetInteger) {
    std::string answer;
    // Reading the arguments in separate statements fixes their order. The prompt is taken as it
    // is, while the default goes through TextForm, so a number becomes text and the '#' rule
    // applies to it.
    const char* arg0 = JXGS(args, 0);
    const auto arg1 = TextForm(&args[1]);
    // If the query returns false, nothing is stored and the result stays as the caller prepared
    // it. F_GetString differs here and stores an empty string.
    if (InputQuery(Caption(), arg0, arg1, &answer))
        Value_SetReal(result, Dialog_LeadingNumber(answer.c_str()));
    IO_Clear();
}
BUILTIN(F_GetString) {
    std::string answer;
    const char* arg0 = JXGS(args, 0);
    const auto arg1 = TextForm(&args[1]);
    Value_SetString(result, InputQuery(Caption(), arg0, arg1, &answer) ? answer.c_str() : "");
    IO_Clear();
}
BUILTIN(F_GetInputAsync) {
    const std::string prompt = JXGS(args, 0);
    Value_SetReal(result, DialogAsync_InputQuery(Caption(), prompt, TextForm(&args[1])));
}
BUILTIN(F_GetLoginAsync) {
    const std::string user = JXGS(args, 0);
    const std::string password = JXGS(args, 1);
    Value_SetReal(result, DialogAsync_Login(user, password));
}
BUILTIN(F_ShowError) {
    // The text is copied into a string before the second argument is read, so it does not depend
    // on how long the pointer from JXGS stays valid.
    const std::string text = JXGS(args, 0);
    Error_Report(text.c_str(), JXGB(args, 1));
    // Logged once the report has returned, and without asking whether a debugger is connected;
    // only the hook itself must be present.
    if (g_interactionDebugger.logEvent) g_interactionDebugger.logEvent("Show error");
}

// filter, name[, folder, title]
template <bool Save, bool Ext>
BUILTIN(F_GetFilename) {
    const std::string filter = JXGS(args, 0);
    const std::string name = JXGS(args, 1);
    // The short forms are registered with two arguments, so args[2] and args[3] may be read only
    // when Ext is true. Otherwise folder and title are empty.
    const std::string folder = Ext ? JXGS(args, 2) : "";
    const std::string title = Ext ? JXGS(args, 3) : "";
    std::string chosen;
    const bool ok = Save ? FileDialog_Save(filter, name, folder, title, &chosen)
                         : FileDialog_Open(filter, name, folder, title, &chosen);
    // A dialog that returns false gives an empty string, which is how the game recognises a
    // cancelled choice.
    Value_SetString(result, ok ? chosen.c_str() : "");
    IO_Clear();
}

// ----- what this platform does not have -----

template <const char* Message, int Result, bool Clear>
BUILTIN(F_NotImplemented) {
    // The message is passed as data to "%s", so a percent sign in it would not be read as a
    // format. A negative Result means that no result is stored; 0 and above are stored as a
    // number.
    MainConsole->Output("%s", Message);
    if (Result >= 0) Value_SetReal(result, Result);
    if (Clear) IO_Clear();
}
// For settings without a return value: it only prints, and leaves both the result and the input
// state alone.
template <const char* Message>
BUILTIN(F_Message) {
    MainConsole->Output("%s", Message);
}
// Has its own function because its result is a string, while F_NotImplemented can only store a
// number.
BUILTIN(F_GetDirectory) {
    MainConsole->Output("get_directory(dname) not implemented.\n");
    Value_SetString(result, "");
    IO_Clear();
}
BUILTIN(F_GetDirectoryAlt) {
    MainConsole->Output("get_directory_alt(capt,root) not implemented.\n");
    Value_SetString(result, "");
    IO_Clear();
}

// These texts are named arrays because they serve as template arguments, and C++ does not accept a
// string literal there.
constexpr char kImageMissing[] = "Image file not found.";
constexpr char kVideoMissing[] = "Video file not found (or name too long).";
constexpr char kTextMissing[] = "Text file not found.";
constexpr char kGetColor[] = "get_color(def) is not implemented\n";
constexpr char kShowMenu[] = "show_menu(str,default) not implemented.\n";
constexpr char kShowMenuPos[] = "show_menu_pos(X,Y,str,default) not implemented.\n";
constexpr char kShowMessageExt[] = "show_message_ext(str,but1,but2,but3) not impleneted\n";
constexpr char kShowInfo[] = "show_info(str) not supported\n";
constexpr char kLoadInfo[] = "load_info(str) not supported\n";
constexpr char kMsgBackground[] = "message_background(back) not impleneted\n";
constexpr char kMsgButton[] = "message_button(spr) not impleneted\n";
constexpr char kMsgAlpha[] = "message_alpha(alpha) not impleneted\n";
constexpr char kMsgTextFont[] = "message_text_font(name,size,color,style) not impleneted\n";
constexpr char kMsgButtonFont[] = "message_button_font(name,size,color,style) not impleneted\n";
constexpr char kMsgInputFont[] = "message_input_font(name,size,color,style) not impleneted\n";
constexpr char kMsgMouseColor[] = "message_mouse_color(col) not impleneted\n";
constexpr char kMsgInputColor[] = "message_input_color(col) not impleneted\n";
constexpr char kMsgPosition[] = "message_position(x,y) not impleneted\n";
constexpr char kMsgSize[] = "message_size(w,h)not impleneted\n";
constexpr char kMsgCaption[] = "message_caption(show,str) not impleneted\n";

// ----- splash settings and shows (this platform shows nothing, and succeeds) -----

BUILTIN(F_SplashSetCaption) { g_splash.caption = JXGS(args, 0); }
// The pointer to member chooses the flag at compile time, so one body serves every on/off setting
// and the table names the field.
template <bool SplashSettings::*Flag>
BUILTIN(F_SplashSetFlag) {
    g_splash.*Flag = JXGB(args, 0);
}
// The setters and shows below read every argument before they change a setting: a later
// argument whose conversion throws leaves the settings as they were.
BUILTIN(F_SplashSetSize) {
    const int32_t width = JXGI32(args, 0), height = JXGI32(args, 1);
    g_splash.width = width;
    g_splash.height = height;
}
BUILTIN(F_SplashSetColor) { g_splash.colour = JXGI32(args, 0); }
BUILTIN(F_SplashSetScale) { g_splash.scale = JXGR(args, 0); }
// Shared by the three splash_show built-ins. The two arguments are read only so that a bad one
// still raises its error; nothing uses their values. If Show returns false, the matching message
// is reported.
template <bool (*Show)(), const char* Missing>
BUILTIN(F_SplashShow) {
    (void)JXGS(args, 0);
    (void)JXGR(args, 1);
    if (!Show()) Error_Report(Missing, false);
    IO_Clear();
}
// Splits one number into two flags: 0 gives fullscreen off and main on, 1 gives fullscreen on and
// main off, and any other value, such as 2, turns both on.
void SetShowFlags(int32_t full) {
    g_splash.fullscreen = full != 0;
    g_splash.main = full != 1;
}
BUILTIN(F_ShowImage) {
    const int32_t full = JXGI32(args, 1);
    (void)JXGR(args, 2);
    SetShowFlags(full);
    if (!ShowImage()) Error_Report(kImageMissing, false);
    IO_Clear();
}
BUILTIN(F_ShowVideo) {
    const int32_t full = JXGI32(args, 1);
    (void)JXGB(args, 2);
    SetShowFlags(full);
    if (!ShowVideo()) Error_Report(kVideoMissing, false);
    IO_Clear();
}
BUILTIN(F_ShowText) {
    const int32_t full = JXGI32(args, 1);
    const int32_t colour = JXGI32(args, 2);
    (void)JXGR(args, 3);
    SetShowFlags(full);
    // The same field that splash_set_color writes, so the colour given here stays in force after
    // the call.
    g_splash.colour = colour;
    if (!ShowText()) Error_Report(kTextMissing, false);
    IO_Clear();
}

// ----- the high-score table -----

BUILTIN(F_HighscoreShow) {
    (void)JXGI32(args, 0);
    Highscore_Show();
    IO_Clear();
}
BUILTIN(F_HighscoreShowExt) {
    (void)result, (void)argc;
    (void)JXGI32(args, 0);
    const int32_t background = JXGI32(args, 1);
    const bool border = JXGB(args, 2);
    const int32_t colour0 = JXGI32(args, 3), colour1 = JXGI32(args, 4);
    // Held in a local until the last argument has been read and only then moved into the settings,
    // so a failure at fontSize changes nothing.
    std::string font = JXGS(args, 5);
    const int32_t fontSize = JXGI32(args, 6);
    g_highscore.background = background;
    g_highscore.border = border;
    g_highscore.colours[0] = colour0;
    g_highscore.colours[1] = colour1;
    g_highscore.font = std::move(font);
    g_highscore.fontSize = fontSize;
    Highscore_Show();
    IO_Clear();
}
BUILTIN(F_HighscoreSetBackground) { g_highscore.background = JXGI32(args, 0); }
BUILTIN(F_HighscoreSetBorder) { g_highscore.border = JXGB(args, 0); }
// Registered with three arguments, of which the first two are read.
BUILTIN(F_HighscoreSetFont) {
    std::string font = JXGS(args, 0);
    const int32_t fontSize = JXGI32(args, 1);
    g_highscore.font = std::move(font);
    g_highscore.fontSize = fontSize;
}
BUILTIN(F_HighscoreSetStrings) {
    std::string caption = JXGS(args, 0);
    // The middle argument does not belong to the display settings; it goes to the score table as
    // its default name. All three are read before the first one is stored.
    const std::string name = JXGS(args, 1);
    std::string escape = JXGS(args, 2);
    g_highscore.caption = std::move(caption);
    Highscore_SetDefaultName(name.c_str());
    g_highscore.escape = std::move(escape);
}
BUILTIN(F_HighscoreSetColors) {
    int32_t colours[3];
    // Two loops on purpose: if the third conversion throws, the first two colours have not been
    // overwritten yet.
    for (int i = 0; i < 3; ++i) colours[i] = JXGI32(args, i);
    for (int i = 0; i < 3; ++i) g_highscore.colours[i] = colours[i];
}
BUILTIN(F_HighscoreClear) { Highscore_Clear(); }
BUILTIN(F_HighscoreAdd) {
    const std::string name = JXGS(args, 0);
    Highscore_Add(name.c_str(), JXGI32(args, 1));
}
BUILTIN(F_HighscoreAddCurrent) {
    // The running score is cut to a whole number, so 1250.9 would be entered as 1250, under a
    // fixed name.
    Highscore_Add("DEFAULT", int32_t(g_Run.score));
    IO_Clear();
}
BUILTIN(F_HighscoreValue) { Value_SetReal(result, Highscore_GetValue(JXGI32(args, 0))); }
// The ten places from (x1, y1) down to y2: each name at the left, its score ending at x2, with
// the current font, colour and alignment.
BUILTIN(F_DrawHighscore) {
    const int32_t x1 = JXGI32(args, 0), y1 = JXGI32(args, 1), x2 = JXGI32(args, 2), y2 = JXGI32(args, 3);
    // Whole-number division drops the remainder. With ten places, y1 = 100 and y2 = 305 give a
    // step of 20, so the lines start at 100, 120 and so on up to 280.
    const int32_t step = (y2 - y1) / HIGHSCORE_ENTRIES;
    for (int32_t place = 1; place <= HIGHSCORE_ENTRIES; ++place) {
        const float y = float(y1 + (place - 1) * step);
        const char* name = Highscore_GetName(place);
        Text_Draw(float(x1), y, name ? name : "", -1, -1);
        // Large enough for any 32-bit number: the longest, -2147483648, needs 11 characters and
        // the closing zero.
        char score[16];
        std::snprintf(score, sizeof score, "%d", Highscore_GetValue(place));
        // The width is measured first and taken off x2: a score 40 wide with x2 = 300 is drawn at
        // 260.
        Text_Draw(float(x2 - Text_GetWidth(score, -1)), y, score, -1, -1);
    }
}
BUILTIN(F_HighscoreName) {
    const char* name = Highscore_GetName(JXGI32(args, 0));
    // A place without a name comes back as null and is turned into an empty string, as in
    // F_DrawHighscore.
    Value_SetString(result, name ? name : "");
}

// Each row holds the name a game calls, its function and its argument count. The tables are
// constexpr objects at namespace scope because Builtins_AddTable takes them as template arguments.
constexpr BuiltinEntry kSplashAndShows[] = {
    {"splash_set_caption", F_SplashSetCaption, 1},
    {"splash_set_fullscreen", F_SplashSetFlag<&SplashSettings::fullscreen>, 1},
    {"splash_set_border", F_SplashSetFlag<&SplashSettings::border>, 1},
    {"splash_set_size", F_SplashSetSize, 2},
    {"splash_set_adapt", F_SplashSetFlag<&SplashSettings::adapt>, 1},
    {"splash_set_top", F_SplashSetFlag<&SplashSettings::top>, 1},
    {"splash_set_color", F_SplashSetColor, 1},
    {"splash_set_main", F_SplashSetFlag<&SplashSettings::main>, 1},
    {"splash_set_scale", F_SplashSetScale, 1},
    {"splash_set_cursor", F_SplashSetFlag<&SplashSettings::cursor>, 1},
    {"splash_set_interrupt", F_SplashSetFlag<&SplashSettings::interrupt>, 1},
    {"splash_set_stop_key", F_SplashSetFlag<&SplashSettings::stopKey>, 1},
    {"splash_set_stop_mouse", F_SplashSetFlag<&SplashSettings::stopMouse>, 1},
    {"splash_show_image", F_SplashShow<ShowImage, kImageMissing>, 2},
    {"splash_show_text", F_SplashShow<ShowText, kTextMissing>, 2},
    {"splash_show_video", F_SplashShow<ShowVideo, kVideoMissing>, 2},
    {"show_image", F_ShowImage, 3},
    {"show_video", F_ShowVideo, 3},
    {"show_text", F_ShowText, 4},
    {"show_message", F_ShowMessage, 1},
    {"show_message_async", F_ShowMessageAsync, 1},
    {"show_question", F_ShowQuestion, 1},
    {"show_question_async", F_ShowQuestionAsync, 1},
    {"show_error", F_ShowError, 2},
    {"show_info", F_NotImplemented<kShowInfo, -1, true>, 0},
    {"load_info", F_NotImplemented<kLoadInfo, 0, false>, 1},
};

constexpr BuiltinEntry kHighscores[] = {
    {"highscore_show", F_HighscoreShow, 1},
    {"highscore_show_ext", F_HighscoreShowExt, 7},
    {"highscore_set_background", F_HighscoreSetBackground, 1},
    {"highscore_set_border", F_HighscoreSetBorder, 1},
    {"highscore_set_font", F_HighscoreSetFont, 3},
    {"highscore_set_strings", F_HighscoreSetStrings, 3},
    {"highscore_set_colors", F_HighscoreSetColors, 3},
    {"highscore_clear", F_HighscoreClear, 0},
    {"highscore_add", F_HighscoreAdd, 2},
    {"highscore_add_current", F_HighscoreAddCurrent, 0},
    {"highscore_value", F_HighscoreValue, 1},
    {"highscore_name", F_HighscoreName, 1},
    {"draw_highscore", F_DrawHighscore, 4},
};

// get_integer_async and get_string_async share one function, so the kind of answer wanted is not
// passed on from here.
constexpr BuiltinEntry kMessagesToInput[] = {
    {"show_message_ext", F_NotImplemented<kShowMessageExt, 1, true>, 4},
    {"message_background", F_Message<kMsgBackground>, 1},
    {"message_button", F_Message<kMsgButton>, 1},
    {"message_alpha", F_Message<kMsgAlpha>, 1},
    {"message_text_font", F_Message<kMsgTextFont>, 4},
    {"message_button_font", F_Message<kMsgButtonFont>, 4},
    {"message_input_font", F_Message<kMsgInputFont>, 4},
    {"message_mouse_color", F_Message<kMsgMouseColor>, 1},
    {"message_input_color", F_Message<kMsgInputColor>, 1},
    {"message_position", F_Message<kMsgPosition>, 2},
    {"message_size", F_Message<kMsgSize>, 2},
    {"message_caption", F_Message<kMsgCaption>, 2},
    {"show_menu", F_NotImplemented<kShowMenu, 0, true>, 2},
    {"show_menu_pos", F_NotImplemented<kShowMenuPos, 0, true>, 4},
    {"get_integer", F_GetInteger, 2},
    {"get_string", F_GetString, 2},
    {"get_integer_async", F_GetInputAsync, 2},
    {"get_string_async", F_GetInputAsync, 2},
    {"get_login_async", F_GetLoginAsync, 2},
    {"get_color", F_NotImplemented<kGetColor, 0, true>, 1},
    {"get_open_filename", F_GetFilename<false, false>, 2},
    {"get_save_filename", F_GetFilename<true, false>, 2},
    {"get_open_filename_ext", F_GetFilename<false, true>, 4},
    {"get_save_filename_ext", F_GetFilename<true, true>, 4},
    {"get_directory", F_GetDirectory, 1},
    {"get_directory_alt", F_GetDirectoryAlt, 2},
    {"keyboard_get_numlock", F_KeyboardGetNumlock, 0},
    {"keyboard_set_numlock", F_KeyboardSetNumlock, 1},
    {"keyboard_key_press", F_KeyboardKeyPress, 1},
    {"keyboard_key_release", F_KeyboardKeyRelease, 1},
    {"keyboard_set_map", F_KeyboardSetMap, 2},
    {"keyboard_get_map", F_KeyboardGetMap, 1},
    {"keyboard_unset_map", F_KeyboardUnsetMap, 0},
    {"keyboard_check", F_KeyboardCheck, 1},
    {"keyboard_check_pressed", F_KeyboardCheckPressed, 1},
    {"keyboard_check_released", F_KeyboardCheckReleased, 1},
    {"keyboard_check_direct", F_KeyboardCheckDirect, 1},
    {"mouse_check_button", F_MouseCheckButton, 1},
    {"mouse_check_button_pressed", F_MouseCheckButtonPressed, 1},
    {"mouse_check_button_released", F_MouseCheckButtonReleased, 1},
    {"mouse_wheel_up", F_MouseWheelUp, 0},
    {"mouse_wheel_down", F_MouseWheelDown, 0},
};

// Registered in place of the joystick table when the header's version2 is set.
constexpr BuiltinEntry kOnScreenKeyboard[] = {
    {"keyboard_virtual_show", F_Nothing, 4},
    {"keyboard_virtual_hide", F_Nothing, 0},
    {"keyboard_virtual_status", F_Nothing, 0},
    {"keyboard_virtual_height", F_Nothing, 0},
};

constexpr BuiltinEntry kJoysticks[] = {
    {"joystick_exists", F_JoystickExists, 1},
    {"joystick_direction", F_JoystickDirection, 1},
    {"joystick_name", F_JoystickName, 1},
    {"joystick_axes", F_JoystickAxes, 1},
    {"joystick_buttons", F_JoystickButtons, 1},
    {"joystick_has_pov", F_JoystickHasPov, 1},
    {"joystick_check_button", F_JoystickCheckButton, 2},
    {"joystick_xpos", F_JoystickAxis<0>, 1},
    {"joystick_ypos", F_JoystickAxis<1>, 1},
    {"joystick_zpos", F_JoystickAxis<2>, 1},
    {"joystick_rpos", F_JoystickAxis<3>, 1},
    {"joystick_upos", F_JoystickAxis<4>, 1},
    {"joystick_vpos", F_JoystickAxis<5>, 1},
    {"joystick_pov", F_JoystickPov, 1},
};

constexpr BuiltinEntry kClearsAndWaits[] = {
    {"keyboard_clear", F_KeyboardClear, 1},
    {"mouse_clear", F_MouseClear, 1},
    {"io_clear", F_IoClear, 0},
    {"io_handle", F_IoHandle, 0},
    {"device_mouse_dbclick_enable", F_DeviceMouseDbclickEnable, 0},
    {"keyboard_wait", F_KeyboardWait, 0},
    {"mouse_wait", F_MouseWait, 0},
    {"browser_input_capture", F_Nothing, 1},
    {"gpio_set", F_Nothing, 2},
    {"gpio_clear", F_Nothing, 1},
    {"gpio_get", F_Nothing, 1},
    {"gpio_set_mode", F_Nothing, 2},
    {"F_GPIO_Set_Function", F_Nothing, 2},
};

}  // namespace

// The mouse and keyboard checks are public so that other code gets the same special numbers as the
// built-ins, which call these functions themselves.
bool IO_MouseCheckButton(int32_t button, int32_t device) { return ButtonQuery<IO_MouseButtonDown>(button, device); }
bool IO_MouseCheckButtonPressed(int32_t button, int32_t device) {
    return ButtonQuery<IO_MouseButtonPressed>(button, device);
}
bool IO_MouseCheckButtonReleased(int32_t button, int32_t device) {
    return ButtonQuery<IO_MouseButtonReleased>(button, device);
}
bool IO_KeyboardCheck(int32_t key) { return KeyQuery<IO_KeyDown>(key); }

void Interaction_SetDebuggerHooks(const InteractionDebuggerHooks& hooks) { g_interactionDebugger = hooks; }
const InteractionDebuggerHooks& Interaction_DebuggerHooks() { return g_interactionDebugger; }

// Copies the table and sets the flag, so the first use no longer fetches the system's table. A
// call after that first use replaces what was fetched.
void Interaction_SetJoysticks(const PlatformJoysticks& joysticks) {
    g_joysticks = joysticks;
    g_joysticksSet = true;
}

// Takes the zero-based index that JoystickArg produces, not the number a game passes.
int32_t Joystick_Direction(int32_t joystick) {
    PlatformJoystickReading r;
    // 101 is also the value of a centred stick (97 + 3 + 1), so a joystick that cannot be read
    // looks like one at rest.
    if (!ReadJoystick(joystick, &r)) return 101;
    const uint32_t x = r.axis[0], y = r.axis[1];
    // Sorts each axis into three zones; 20000 and 44000 themselves still count as the middle.
    // Small y gives the highest row: x = 10000 and y = 10000 make 97 + 6 + 0 = 103. The results
    // run from 97 to 105.
    const int32_t row = y < 20000 ? 6 : y > 44000 ? 0 : 3;
    const int32_t column = x < 20000 ? 0 : x > 44000 ? 2 : 1;
    return 97 + row + column;
}

// Puts the settings back to their defaults, so a repeated registration does not inherit the
// previous game's values. The joystick table is not reset and keeps what was installed. The game
// header must be filled before the call, since the caption and the choice of tables come from it.
void Function_Interaction_Register() {
    g_splash = SplashSettings{};
    g_doubleClick = false;
    g_WindowLayer.caption = g_GameHeader.displayName;
    g_highscore = HighscoreDisplay{};
    Builtins_AddTable<kSplashAndShows>();
    Builtins_AddTable<kHighscores>();
    Builtins_AddTable<kMessagesToInput>();
    // The two tables exclude each other: a version2 game gets the on-screen keyboard names, any
    // other game the joystick names.
    if (g_GameHeader.version2)
        Builtins_AddTable<kOnScreenKeyboard>();
    else
        Builtins_AddTable<kJoysticks>();
    Builtins_AddTable<kClearsAndWaits>();
    if (g_GameHeader.version2) Gesture_RegisterBuiltins();
}

#undef BUILTIN
