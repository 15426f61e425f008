// vm_text_test.cpp - texts in the interpreter: constant texts pushed, dropped, copied and taken into
// values, joins of texts in every operand form, text stores into locals, and texts handed to the
// string built-ins; the loop's answers beside the table routines' (the checking loop a debugger
// gets), and a data file of them run by runner-bytecode. Values taken from a constant keep their
// text when the code that held it goes.
#include <string>
#include <vector>

#include "runtime/value/value.h"
#include "runtime/vm/vm_debug.h"
#include "runtime/vm/vm_fixture.h"
#include "support/bytecode_game_run.h"

namespace {

class VMTexts : public VMFixture {
protected:
    // The outcome of running `main`: the result's kind, flags and text or number, or the error's
    // text. `routinesOnly` runs it in the checking loop on the table routines.
    std::string Outcome(const std::string& program, bool routinesOnly) {
        TearDown();
        SetUp();
        Load(program);
        VM_SetDebuggerAttached(routinesOnly);
        std::string outcome;
        try {
            RValue r = Run("main");
            outcome = "kind " + std::to_string(r.Kind()) + " flags " + std::to_string(r.flags) + " " +
                      (r.Kind() == KIND_STRING ? Text(r) : std::to_string(r.val));
            Value_Free(&r);
        } catch (const VMExited&) {
            outcome = "error: " + LastMessage();
        }
        VM_SetDebuggerAttached(false);
        return outcome;
    }

    // Runs the program both ways and expects the same outcome; answers the loop's.
    std::string Same(const std::string& program) {
        const std::string loop = Outcome(program, false);
        EXPECT_EQ(loop, Outcome(program, true)) << program;
        return loop;
    }
};

const std::string kText = "kind " + std::to_string(KIND_STRING) + " flags 0 ";

// Constant texts pushed, copied, dropped and taken into values, and joins of texts in each operand
// form, against their expected texts (the string built-ins are the runner's: see the data file
// below); the forms a join leaves to its routine (a number with a
// text) give the routine's answer or error.
TEST_F(VMTexts, ConstantsAndJoins) {
    struct Case {
        const char* program;
        std::string want;
    };
    const Case cases[] = {
        {"push.s \"ab\"\n conv.s.v", kText + "ab"},
        // A value stored from a constant and grown; the constant itself unchanged after.
        {"push.s \"ab\"\n conv.s.v\n pop.v.v local.x\n push.l.v local.x\n push.s \"cd\"\n add.s.v\n pop.v.v local.x\n"
         " push.s \"ab\"\n conv.s.v\n push.l.v local.x\n add.v.v",
         kText + "ababcd"},
        // The entry below the value (add.v.s), two entries (add.s.s), a copied constant.
        {"push.s \"x\"\n push.s \"ab\"\n conv.s.v\n add.v.s", kText + "xab"},
        {"push.s \"ab\"\n dup.s 0\n add.s.s\n conv.s.v", kText + "abab"},
        // Dropped entries: constants, a joined text, a text value; then a constant again.
        {"push.s \"a\"\n push.s \"b\"\n add.s.s\n popz.s\n push.s \"c\"\n popz.s\n push.s \"e\"\n conv.s.v\n popz.v\n"
         " push.s \"d\"\n conv.s.v",
         kText + "d"},
        // Two text locals joined onto the stack and into a local, and joined with the empty text.
        {"push.s \"l\"\n conv.s.v\n pop.v.v local.a\n push.s \"r\"\n conv.s.v\n pop.v.v local.b\n push.l.v local.a\n"
         " push.l.v local.b\n add.v.v\n popz.v\n push.l.v local.a\n push.l.v local.b\n add.v.v\n pop.v.v local.c\n"
         " push.l.v local.c\n push.s \"\"\n add.s.v",
         kText + "lr"},
        // A number with a text: the routine converts the text, or reports the pair.
        {"push.d 5\n conv.d.v\n push.s \"3\"\n add.s.v", "kind 0 flags 0 8.000000"},
        {"push.s \"3\"\n push.d 5\n conv.d.v\n add.v.s", "error: DoAdd :: Execution Error"},
        {"push.s \"a\"\n conv.s.v\n pop.v.v local.a\n push.d 2\n conv.d.v\n pop.v.v local.b\n push.l.v local.a\n"
         " push.l.v local.b\n add.v.v",
         "error: DoAdd :: Execution Error"},
        // An error with constants and a text value still on the stack: the run ends releasing them.
        {"push.s \"kept\"\n push.s \"v\"\n conv.s.v\n push.d 1\n conv.d.v\n add.v.v", "error: DoAdd :: Execution Error"},
    };
    for (const Case& c : cases) EXPECT_EQ(Same(std::string(".code main\n ") + c.program + "\n ret.v\n"), c.want) << c.program;
}

// Texts stored into a whole local over each thing it may hold: nothing yet, a number, a text (the
// same text too), an array (left to the routine); the local then read back and grown.
TEST_F(VMTexts, StoresIntoLocals) {
    const char* const before[] = {
        "",
        "push.d 4\n conv.d.v\n pop.v.v local.x\n",
        "push.s \"old\"\n conv.s.v\n pop.v.v local.x\n",
        "push.s \"new\"\n conv.s.v\n pop.v.v local.x\n push.l.v local.x\n pop.v.v local.x\n",
        "push.d 1\n conv.d.v\n push.e 0\n pop.v.v local.x[]\n",
    };
    for (const char* b : before)
        EXPECT_EQ(Same(std::string(".code main\n ") + b +
                       " push.s \"new\"\n conv.s.v\n pop.v.v local.x\n push.l.v local.x\n push.l.v local.x\n add.v.v\n ret.v\n"),
                  kText + "newnew")
            << b;
}

// A value taken from a constant keeps its text once the code is gone, and code loaded after reads
// its own texts at the same places.
TEST_F(VMTexts, ValuesOutliveTheirCode) {
    Load(".code main\n push.s \"first text\"\n conv.s.v\n ret.v\n");
    RValue kept = Run("main");
    RValue again = Run("main");
    TearDown();
    SetUp();
    Load(".code main\n push.s \"second\"\n conv.s.v\n ret.v\n");
    RValue next = Run("main");
    EXPECT_EQ(Text(kept), "first text");
    EXPECT_EQ(Text(again), "first text");
    EXPECT_EQ(Text(next), "second");
    for (RValue* v : {&kept, &again, &next}) Value_Free(v);
}

// A data file run by runner-bytecode: a text grown from constants in a loop and read by position,
// the constant read again after its value was grown, constants handed to the string built-ins.
TEST(RunnerBytecodeTexts, ShowsTheTextsItBuilds) {
    const BytecodeRun run = RunBytecodeGame(R"(
.code init
.glob
    push.s "s"
    conv.s.v
    pop.v.v local.t
    push.e 0
    pop.v.i local.i
top:
    push.l.v local.i
    push.i 3
    set.i.v lt
    bf done
    push.l.v local.t
    push.s "-é"
    add.s.v
    pop.v.v local.t
    push.l.v local.i
    push.e 1
    add.i.v
    pop.v.v local.i
    b top
done:
    push.l.v local.t
    call.i show_debug_message 1
    popz.v
    push.d 4
    conv.d.v
    push.l.v local.t
    call.i string_char_at 2
    call.i show_debug_message 1
    popz.v
    push.l.v local.t
    call.i string_length 1
    call.i show_debug_message 1
    popz.v
    push.s "-é"
    conv.s.v
    call.i string_length 1
    call.i show_debug_message 1
    popz.v
    push.s "-é"
    conv.s.v
    call.i show_debug_message 1
    popz.v
    push.d 2
    conv.d.v
    push.s "h€"
    conv.s.v
    call.i string_char_at 2
    call.i show_debug_message 1
    popz.v
)", bytecode::GameParts{});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("s-é-é-é\n-\n7\n2\n-é\n€\n"), std::string::npos) << run.output;
}

}  // namespace
