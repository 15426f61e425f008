// The runtime error path: capture mode, the end of the run, the byte-exact report for each
// context, the dialog text, and how -noerrors, -headless, the debugger and the dialog's answer
// change what is shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/support/error.h"
#include "runtime/code/script_frame.h"
#include "support/runtime_error_fixture.h"

namespace {

// The two rules that frame a report; Full puts them together, and their length is part of the
// byte-exact text.
const std::string kHash(92, '#');
const std::string kDash(92, '-');

// What the hooks saw.
struct Seen {
    std::vector<std::string> dialogs;
    std::vector<bool> ignoreAllowed;
    // What the error form returns: 0 lets the game go on, 1 turns a recoverable error into a fatal
    // one.
    int formAnswer = 0;
    int prepared = 0;
    int cleared = 0;
    int quits = 0;
    int gameEnds = 0;
    std::vector<int> roomCodes;
    std::string pendingDuringWait;
    bool pendingClearedAfter = false;
    bool debugger = false;
    VMExecContext* stopped = nullptr;
    VMRunReport run;
    bool haveRun = false;
};
// The hooks are lambdas without captures, so they reach the running test's record through this
// pointer. It is valid only between SetUp and TearDown.
Seen* g_seen = nullptr;
std::string g_pendingText;
// Kept beside the text because an empty string alone could not tell a cleared error from an empty
// one.
bool g_pendingSet = false;

class ErrorTest : public RuntimeErrorFixture {
protected:
    Seen seen;

    void SetUp() override {
        RuntimeErrorFixture::SetUp();
        g_seen = &seen;
        g_pendingSet = false;
        ErrorHooks& h = g_ErrorHooks;
        h.roomName = [](int32_t i) { return i == 4 ? "rm_start" : "<undefined>"; };
        h.objectName = [](int32_t i) { return i == 7 ? "obj_player" : "<undefined>"; };
        h.timeLineName = [](int32_t i) { return i == 2 ? "tl_intro" : "<undefined>"; };
        h.eventName = [](int32_t type, int32_t sub) {
            // Static so that the returned pointer outlives the call. The next call overwrites the
            // text, so a caller has to use it before asking for another name.
            static std::string name;
            name = "Event " + std::to_string(type) + "," + std::to_string(sub);
            return name.c_str();
        };
        h.showErrorForm = [](const char* text, bool ignore) {
            g_seen->dialogs.push_back(text);
            g_seen->ignoreAllowed.push_back(ignore);
            return g_seen->formAnswer;
        };
        h.prepareDialog = [] { ++g_seen->prepared; };
        h.clearInput = [] { ++g_seen->cleared; };
        h.postQuit = [] { ++g_seen->quits; };
        h.endGame = [] { ++g_seen->gameEnds; };
        h.setPendingRoomCode = [](int32_t code) { g_seen->roomCodes.push_back(code); };
        h.debugIsConnected = [] { return g_seen->debugger; };
        h.debugSetPendingErrorText = [](const char* text) {
            g_pendingSet = text != nullptr;
            g_pendingText = text ? text : "";
        };
        // The text is cleared again after the wait, so the hook takes its copy while the wait is
        // going on.
        h.debugWaitWhilePaused = [] { g_seen->pendingDuringWait = g_pendingSet ? g_pendingText : "<none>"; };
        h.currentRun = [](VMRunReport* out) {
            // False stands for no code being run, in which case the report has no "at" line.
            if (!g_seen->haveRun) return false;
            *out = g_seen->run;
            return true;
        };
        h.stopRun = [](VMExecContext* c) { g_seen->stopped = c; };
    }
    void TearDown() override {
        // The record is a member of the fixture and goes away with it, so the global must not keep
        // pointing at it.
        g_seen = nullptr;
        RuntimeErrorFixture::TearDown();
    }

    // Reports and answers what went to the console.
    static std::string ReportConsole(const char* message, bool fatal) {
        testing::internal::CaptureStdout();
        Error_Report(message, fatal);
        return testing::internal::GetCapturedStdout();
    }
    // Builds the expected report: a hash rule, the header, the place in the code, a hash rule, a
    // dash rule and the call stack. The place brings its own line break, so an empty one leaves no
    // blank line.
    static std::string Full(const std::string& header, const std::string& at, const std::string& stack) {
        return kHash + "\n" + header + "\n" + at + kHash + "\n" + kDash + "\n" + stack;
    }
};

TEST_F(ErrorTest, ReportTextsForEachContext) {
    // Frames link themselves in when constructed, and the stack lists the newest first, so
    // draw_text comes before the outer script. A line of -1 leaves out the "(line ...)" part.
    ScriptStackFrame outer("zsl_Script_outer", 12);
    ScriptStackFrame inner("draw_text", -1);
    const std::string stack = "called from - draw_text\ncalled from - zsl_Script_outer (line 12)\n";

    struct Case {
        const char* label;
        // The fields are, in order, the event type, its sub-number, the object or time line, the
        // room, the action index counted from 0, the fragment shader switch and the shader name.
        ErrorReportContext context;
        bool fatal;
        bool haveRun;
        VMRunReport run;
        std::string header;
        std::string at;
    };
    auto run = [](const char* code, bool debug, int line, const char* script, const char* text) {
        VMRunReport r;
        r.codeName = code;
        r.hasDebugInfo = debug;
        r.line = line;
        r.scriptName = script;
        r.lineText = text;
        return r;
    };
    // Action numbers are printed from 1, so index 2 reads "action number 3". A compiled object
    // event overrides the index with the digits that end its script name: index 0 with
    // zsl_Object_obj_player_Step_0_3 also reads 3. The name zsl_Script_move_3 ends in a digit too,
    // yet its index 4 stays and reads 5. Without debug info the name is not used at all, so the
    // number is 1 and the place is only "at code_12".
    const std::vector<Case> cases = {
        {"room creation code", {ERROR_EVENT_ROOM_CREATION, 0, 0, 4, 0, false, nullptr}, true, false, {},
         "FATAL FATAL ERROR in Room Creation Code for room rm_start\n\n\nboom\n", ""},
        {"vertex shader", {ERROR_EVENT_SHADER, 0, 0, 0, 0, false, "sh_glow"}, true, false, {},
         "FATAL ERROR in Vertex Shader compilation\n\nShaderName: sh_glow\n\n\nboom\n", ""},
        {"fragment shader, not fatal", {ERROR_EVENT_SHADER, 0, 0, 0, 0, true, "sh_glow"}, false, false, {},
         "FATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_glow\n\n\nboom\n", ""},
        {"time line moment", {ERROR_EVENT_TIMELINE, 30, 2, 0, 0, false, nullptr}, true, false, {},
         "FATAL ERROR in\naction number 1\nat time step30\nof time line tl_intro:\n\n\nboom", ""},
        {"object event", {3, 1, 7, 0, 2, false, nullptr}, true, false, {},
         "FATAL ERROR in\naction number 3\nof Event 3,1\nfor object obj_player:\n\n\nboom", ""},
        {"object event, not fatal, unknown object", {0, 0, 99, 0, 0, false, nullptr}, false, false, {},
         "ERROR in\naction number 1\nof Event 0,0\nfor object <undefined>:\n\n\nboom", ""},
        {"compiled object event names its action", {3, 0, 7, 0, 0, false, nullptr}, true, true,
         run("code_12", true, 7, "zsl_Object_obj_player_Step_0_3", "x = y / 0;"),
         "FATAL ERROR in\naction number 3\nof Event 3,0\nfor object obj_player:\n\n\nboom",
         " at zsl_Object_obj_player_Step_0_3 (line 7) - x = y / 0;\n"},
        {"script without trailing digits keeps the index", {3, 0, 7, 0, 4, false, nullptr}, true, true,
         run("code_12", true, 9, "zsl_Script_move_3", "go();"),
         "FATAL ERROR in\naction number 5\nof Event 3,0\nfor object obj_player:\n\n\nboom",
         " at zsl_Script_move_3 (line 9) - go();\n"},
        {"debug info without a script name", {3, 0, 7, 0, 0, false, nullptr}, true, true,
         run("code_12", true, 2, "", "a();"),
         "FATAL ERROR in\naction number 1\nof Event 3,0\nfor object obj_player:\n\n\nboom",
         " at code_12 (line 2) - a();\n"},
        {"run without debug info", {3, 0, 7, 0, 0, false, nullptr}, true, true,
         run("code_12", false, 0, "zsl_Object_x_9", ""),
         "FATAL ERROR in\naction number 1\nof Event 3,0\nfor object obj_player:\n\n\nboom", "at code_12\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fatal report silences those after it, so the state must be cleared or the later cases
        // would show nothing.
        ClearErrors();
        g_ErrorContext = c.context;
        // The currentRun hook reads these two members through g_seen, so they must be set before
        // the report is made.
        seen.haveRun = c.haveRun;
        seen.run = c.run;
        std::string console = ReportConsole("boom", c.fatal);
        const std::string expected = Full(c.header, c.at, stack);
        EXPECT_EQ(LastError(), expected);
        EXPECT_EQ(console, "ERROR!!! :: " + expected + "\n");
        EXPECT_EQ(g_ErrorState.exitCode, 1);
        EXPECT_TRUE(g_ErrorState.occurred);
        EXPECT_EQ(g_ErrorState.fatalShown, c.fatal);
        // An ASSERT, since back() on an empty vector is undefined. The records pile up over the
        // cases, and back() picks the one from this round.
        ASSERT_FALSE(seen.dialogs.empty());
        EXPECT_EQ(seen.dialogs.back(), Error_DialogText(expected.c_str()));
        // The user may ignore an error only if it is not fatal.
        EXPECT_EQ(seen.ignoreAllowed.back(), !c.fatal);
    }
}

TEST_F(ErrorTest, RuntimeErrorEndsTheRunOnceAndLaterReportsShowNothing) {
    std::string longText(2000, 'x');
    testing::internal::CaptureStdout();
    // The process exit arrives here as a ProcessExited exception that carries the exit code, so
    // the test can go on and look at the state left behind. Reaching the line after the call means
    // that no exit took place.
    try {
        Error_Runtime("bad %s", longText.c_str());
        ADD_FAILURE() << "no process exit";
    } catch (const ProcessExited& e) {
        EXPECT_EQ(e.code, 1);
    }
    testing::internal::GetCapturedStdout();
    // "bad " takes 4 of the 1023 characters, which leaves 1019 of the 2000 x's.
    EXPECT_EQ(LastMessage(), "bad " + std::string(1019, 'x'));  // cut to 1023 characters
    EXPECT_TRUE(g_ErrorState.fatalShown);
    EXPECT_EQ(seen.roomCodes, std::vector<int>{-400});
    EXPECT_EQ(seen.quits, 1);
    EXPECT_EQ(seen.cleared, 1);
    EXPECT_EQ(seen.prepared, 1);
    EXPECT_EQ(seen.dialogs.size(), 1u);

    const std::string first = LastError();
    // Once a fatal error has been shown, a later report prints nothing and leaves the stored text
    // alone.
    EXPECT_EQ(ReportConsole("later", false), "");
    // The second runtime error still exits the process, but asks for no second dialog and posts no
    // second quit.
    EXPECT_THROW(Error_Runtime("again"), ProcessExited);
    EXPECT_EQ(LastError(), first);
    EXPECT_EQ(seen.dialogs.size(), 1u);
    EXPECT_EQ(seen.quits, 1);
}

TEST_F(ErrorTest, CaptureModeOnlySetsThePendingFlag) {
    // While capturing, an error is only noted for the code that switched the mode on: nothing is
    // printed or stored, and the calls return instead of exiting.
    g_ErrorState.capture = true;
    testing::internal::CaptureStdout();
    Error_Runtime("muted %d", 1);
    // A made-up address that serves only to be recognised. The stopRun hook stores it without
    // reading through it, and nothing else may dereference it either.
    static VMExecContext* const kContext = reinterpret_cast<VMExecContext*>(0x40);
    VM_Error(kContext, "muted too");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(g_ErrorState.pending);
    EXPECT_EQ(g_ErrorState.lastError, nullptr);
    EXPECT_FALSE(g_ErrorState.occurred);
    EXPECT_EQ(g_ErrorState.exitCode, 0);
    EXPECT_EQ(seen.stopped, kContext);  // the interpreted code is stopped at once
    EXPECT_TRUE(seen.dialogs.empty());

    // A recoverable report made while capturing still sets error_last, without a console line.
    EXPECT_EQ(ReportConsole("soft", false), "");
    // Searched for rather than compared, because the message sits inside a full report.
    EXPECT_NE(LastError().find("soft"), std::string::npos);
}

TEST_F(ErrorTest, InterpreterErrorsExitWithMinusOneAndAlwaysSetPending) {
    testing::internal::CaptureStdout();
    try {
        VM_Error(nullptr, "DoDiv :: Divide by zero");
        ADD_FAILURE() << "no process exit";
    } catch (const ProcessExited& e) {
        // Interpreter errors exit with -1, where Error_Runtime exits with 1.
        EXPECT_EQ(e.code, -1);
    }
    testing::internal::GetCapturedStdout();
    // Capture mode is off here, yet the flag is set: VM_Error sets it either way.
    EXPECT_TRUE(g_ErrorState.pending);
    EXPECT_EQ(LastMessage(), "DoDiv :: Divide by zero");
    // There was no context to stop. The record would be null as well if the hook had been called
    // with null, so this does not show that the call was left out.
    EXPECT_EQ(seen.stopped, nullptr);
}

TEST_F(ErrorTest, ARunLaunchedByAnotherGameEndsTheGameInstead) {
    // With this set, both kinds of error end the game through the endGame hook and return to the
    // caller, so no exception is expected from the calls below.
    g_ErrorSettings.launchedByGame = true;
    testing::internal::CaptureStdout();
    Error_Runtime("stop");             // returns: the launching game resumes
    VM_Error(nullptr, "stop again");   // shows nothing more, but ends the game again
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(seen.gameEnds, 2);
    // The second error ended the game again but did not replace the first message.
    EXPECT_EQ(LastMessage(), "stop");
}

// An error reported as recoverable becomes fatal in two ways: the form answers 1, or
// allErrorsFatal is on. In the second case the form is still shown, but without the choice to
// ignore, and its answer of 0 changes nothing.
TEST_F(ErrorTest, DialogAnswerAndOptionsDecideWhetherAnErrorIsFatal) {
    struct Case {
        const char* label;
        bool allFatal;
        int answer;
        bool fatal;  // expected after the report
    } cases[] = {
        {"ignored", false, 0, false},
        {"aborted", false, 1, true},
        {"every error fatal", true, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ClearErrors();
        // Assigning a fresh record resets the counters in place. The object stays the same, so
        // g_seen remains valid.
        seen = Seen{};
        seen.formAnswer = c.answer;
        g_ErrorSettings.allErrorsFatal = c.allFatal;
        ReportConsole("recoverable", false);
        ASSERT_EQ(seen.ignoreAllowed.size(), 1u);
        EXPECT_EQ(seen.ignoreAllowed[0], !c.allFatal);
        EXPECT_EQ(g_ErrorState.fatalShown, c.fatal);
        // Only a fatal outcome sets a pending room code and posts a quit; an ignored error just
        // leaves "occurred" set.
        EXPECT_EQ(seen.roomCodes.size(), c.fatal ? 1u : 0u);
        EXPECT_EQ(seen.quits, c.fatal ? 1 : 0);
        EXPECT_TRUE(g_ErrorState.occurred);
    }
}

// The two options differ in one step: with dialogs merely off the dialog is still prepared for,
// while headless skips that too, whatever dialogsOn says. Input is cleared and the room code is
// set in all three cases.
TEST_F(ErrorTest, NoErrorsAndHeadlessShowNoDialogButPrintTheLine) {
    struct Case {
        const char* label;
        bool dialogsOn;
        bool headless;
        int prepared;
    } cases[] = {
        {"-noerrors", false, false, 1},
        {"-headless", true, true, 0},
        {"both", false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ClearErrors();
        seen = Seen{};
        g_ErrorSettings.dialogsOn = c.dialogsOn;
        g_ErrorSettings.headless = c.headless;
        testing::internal::CaptureStdout();
        EXPECT_THROW(Error_Runtime("no dialog"), ProcessExited);
        // EXPECT_THROW catches the exit inside the capture, so the capture can be ended and read
        // as usual.
        std::string console = testing::internal::GetCapturedStdout();
        EXPECT_EQ(console, "ERROR!!! :: " + LastError() + "\n");
        EXPECT_TRUE(seen.dialogs.empty());
        EXPECT_EQ(seen.prepared, c.prepared);
        EXPECT_EQ(seen.cleared, 1);
        EXPECT_EQ(seen.roomCodes, std::vector<int>{-400});
    }
}

TEST_F(ErrorTest, WithoutAnErrorFormNoDialogShowsAndTheGameGoesOn) {
    g_ErrorHooks.showErrorForm = nullptr;
    // False means that the error need not end the game, so a host without a form treats
    // recoverable errors as ignored.
    EXPECT_FALSE(Error_ShowDialog("text", true));
    ReportConsole("recoverable", false);
    EXPECT_FALSE(g_ErrorState.fatalShown);
}

TEST_F(ErrorTest, AConnectedDebuggerHoldsTheErrorInsteadOfTheForm) {
    seen.debugger = true;
    // An answer of 1 would make the result true. The false below therefore also shows that the
    // form was not asked.
    seen.formAnswer = 1;
    EXPECT_FALSE(Error_ShowDialog("line one\nline two", false));
    EXPECT_TRUE(seen.dialogs.empty());
    // The debugger gets the same converted text that the form would have shown.
    EXPECT_EQ(seen.pendingDuringWait, Error_DialogText("line one\nline two"));
    EXPECT_FALSE(g_pendingSet);  // cleared once the debugger resumes
}

TEST_F(ErrorTest, DialogTextTurnsTabsAndLineBreaks) {
    const std::string rule = "\r\n" + std::string(43, '_') + "\r\n";
    // A tab becomes seven spaces. Two break characters in a row count as one break, whatever their
    // order, so "\n\n" gives a single "\r\n" and "\n\n\n" gives a pair plus one, which is two.
    EXPECT_EQ(Error_DialogText("a\tb\r\nc\n\rd\n\ne\n\n\nf"), rule + "a       b\r\nc\r\nd\r\ne\r\n\r\nf");
    EXPECT_EQ(Error_DialogText(""), rule);
    // A single "\r" at the end has no partner and still becomes a full "\r\n".
    EXPECT_EQ(Error_DialogText("end\r"), rule + "end\r\n");
    // Many tabs widen the text far beyond twice its length; all of it arrives.
    std::string tabs(1000, '\t');
    EXPECT_EQ(Error_DialogText(tabs.c_str()), rule + std::string(7000, ' '));
}

TEST_F(ErrorTest, InitClearsTheStateAndFramesUnwind) {
    Error_Report("x", true);
    EXPECT_NE(g_ErrorState.lastError, nullptr);
    // Stands for a second start-up: the stored error, the fatal mark and the exit code must all
    // go, or the new run would begin silenced.
    Error_Init();
    EXPECT_EQ(g_ErrorState.lastError, nullptr);
    EXPECT_FALSE(g_ErrorState.fatalShown);
    EXPECT_EQ(g_ErrorState.exitCode, 0);
    {
        ScriptStackFrame f("a", 1);
        // The frame itself is the list node, living on the stack. Leaving the block unlinks it, so
        // the head is null again below.
        EXPECT_EQ(ScriptFrame_Head(), &f);
    }
    EXPECT_EQ(ScriptFrame_Head(), nullptr);
    // The compiled code may hand over a head slot of its own.
    ScriptStackFrame* head = nullptr;
    // From here on frames link into the local variable instead of the slot used before.
    ScriptFrame_SetHeadSlot(&head);
    {
        ScriptStackFrame f("b", -1);
        EXPECT_EQ(head, &f);
    }
    // The slot points at a local variable, so it has to be taken back before that variable goes
    // out of scope.
    ScriptFrame_SetHeadSlot(nullptr);
    // With no run reported, the name is an empty string and not null.
    EXPECT_STREQ(VM_CurrentScriptName(), "");
}

}  // namespace
