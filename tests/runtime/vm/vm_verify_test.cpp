// vm_verify_test.cpp - the load-time bytecode verifier: hostile programs end the load with the
// damage message naming the code entry and position, before any code runs; the shapes the
// compiler produces (with-loops, try handlers, dup and swap forms, delete forms) still load and run.
#include <string>
#include <vector>

#include "runtime/code/code_chunks.h"
#include "runtime/code/function_registry.h"
#include "runtime/vm/vm_script_fixture.h"
#include "runtime/vm/vm_opcodes.h"
#include "runtime/vm/vm_verify.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"

namespace {

class VMVerify : public VMScriptFixture {
protected:
    // Loads a program that must be refused: answers the load's message (empty when it loaded).
    std::string Refused(const std::string& source) {
        TearDown();
        SetUp();
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(bytecode::Assemble(source, &bytes, &error)) << error;
        GameData_SetImage(std::move(bytes));
        try {
            LoadGameHeader();
            LoadGameData();
        } catch (const VMExited& e) {
            EXPECT_EQ(e.code, 1);
            const StringRecord* rec = g_ErrorState.lastError;
            return rec && rec->text ? rec->text : "";
        }
        ADD_FAILURE() << "the program loaded";
        return "";
    }
};

TEST_F(VMVerify, HostileProgramsEndTheLoadWithTheDamageMessage) {
    struct Row {
        const char* code;
        const char* message;  // after "bad bytecode in code entry main at "
    };
    const Row rows[] = {
        // Sixteen bytes of numbers stored as a value would be read as a string record.
        {"push.i 1\n push.i 0\n push.l 0x4141414141414141\n pop.v.v local.t\n exit.i", "28: pops a int64 entry as type v"},
        // Arguments copied from past the stack block.
        {"call.i show_debug_message 2000\n exit.i", "0: pops 2000 arguments where fewer values are on the stack"},
        {"push.d 1\n conv.d.v\n call.i show_debug_message 2\n popz.v\n exit.i", "16: pops 2 arguments where fewer values"},
        {"push.d 1\n conv.d.v\n call.v 0\n popz.v\n exit.i", "16: pops below the frame"},
        // dup of an entry deep below the top, and the swap form of pop reaching below the frame.
        {"push.i 1\n dup.i imm=0x8005\n exit.i", "8: dup copies bytes that are not whole entries"},
        {"push.d 1\n conv.d.v\n dup.v imm=0x0122\n exit.i", "16: dup rotates more values than are on the stack"},
        {"push.d 1\n conv.d.v\n pop.e.v 4 0\n exit.i", "16: the swap form moves 16 bytes that are not whole entries"},
        {"push.i 1\n pop.e.i 0 -1\n exit.i", "8: the swap form moves the stack top past what was pushed"},
        {"popz.v", "0: pops below the frame"},
        {"push.i 1\n popz.d", "8: pops a int32 entry as type d"},
        // Branches and with-distances that leave the code or land inside an instruction.
        {"b 100\n push.d 1\n exit.i", "0: a jump to 400 leaves the code or lands inside an instruction"},
        {"b -3\n push.d 1\n exit.i", "0: a jump to -12 leaves the code"},
        {"b 2\n push.d 1\n exit.i", "0: a jump to 8 leaves the code or lands inside an instruction"},
        {"push.i -1\n pushenv 50\n exit.i", "8: a jump to 208 leaves the code"},
        // Paths that meet with different stacks.
        {"push.i 1\n bt skip\n push.i 2\nskip:\n exit.i", "12: paths meet at 20 with different stacks"},
        {"popenv exit\n exit.i", "0: popenv without a with-record on top"},
        // The run's result would be read from entries that are not a value.
        {"push.i 1\n push.i 2\n push.i 3\n push.i 4\n exit.i", "32: the code ends with a int32 entry on top"},
        {"push.i -1\n pushenv done\ndone:\n exit.i", "12: the code ends with a with-record entry on top"},
        // Operands out of range.
        {"call.i #99999 0\n exit.i", "0: a call of built-in 99999, which does not exist"},
        {"call.i #600000 0\n exit.i", "0: a call of function id 600000, which is out of range"},
        {"push.d 1\n conv.d.v\n call.i #499999 0\n exit.i", "16: script_execute without a script"},
        {"push.v self.x\n push.v self.y\n call.i @@try_hook@@ 2\n popz.v\n exit.i",
         "16: a try hook whose handler positions are not constants"},
        {"push.d -1\n conv.d.v\n push.d 6\n conv.d.v\n call.i @@try_hook@@ 2\n popz.v\n exit.i",
         "32: a jump to 6 leaves the code or lands inside an instruction"},
        // A handler is entered with the thrown value on the stack, though no path falls into it.
        {"push.d -1\n conv.d.v\n push.d 48\n conv.d.v\n call.i @@try_hook@@ 2\n popz.v\n exit.i\n popz.d",
         "48: pops a value entry as type d"},
        // A handler that straight-line code also falls into must find the same stack there.
        {"push.d -1\n conv.d.v\n push.d 52\n conv.d.v\n call.i @@try_hook@@ 2\n popz.v\n push.i 1\n exit.i",
         "44: paths meet at 52 with different stacks"},
        {"push.i 1\n push.i 2\n add.i.e\n exit.i", "16: an operation on types out of range"},
        {"ret.u", "0: ret of type 9"},
        {"push.i -1\n pop.v.~ stack.t\n exit.i", "8: a delete whose scope is taken from the stack"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        const std::string message = Refused(std::string(".code main\n ") + row.code + "\n");
        EXPECT_EQ(message.rfind("Error on load\nData file is damaged: CODE: bad bytecode in code entry main at ", 0), 0u)
            << message;
        EXPECT_NE(message.find(row.message), std::string::npos) << message;
    }
}

TEST_F(VMVerify, NoCodeRunsWhenOneEntryIsRefused) {
    // The global-initialisation code is sound; the refused entry after it stops the load first.
    const std::string message = Refused(R"(
.code init
.glob
    push.s "ran"
    conv.s.v
    call.i out 1
    popz.v
    exit.i
.code bad
    popz.v
)");
    EXPECT_NE(message.find("bad bytecode in code entry bad at 0: pops below the frame"), std::string::npos) << message;
    EXPECT_TRUE(Out().empty());
}

TEST_F(VMVerify, TheShapesOfCompiledCodeLoadAndRun) {
    struct Row {
        const char* code;
        std::vector<std::string> out;
    };
    const Row rows[] = {
        // The swap form moves the top value below the one under it.
        {"push.s \"a\"\n conv.s.v\n push.s \"b\"\n conv.s.v\n pop.e.v 4 0\n call.i out 1\n popz.v\n call.i out 1\n popz.v",
         {"a", "b"}},
        // A delete of a local answers with a value (false: the slot is unset, not undefined); a
        // bool pair of and stays a bool.
        {"pop.v.~ local.t\n call.i out 1\n popz.v\n push.b 1\n push.b 1\n and.b.b\n conv.b.v\n call.i out 1\n popz.v",
         {"0", "1"}},
        // Typed results of every width, and a loop whose paths meet with the same stack.
        {"push.i 3\nloop:\n dup.i 0\n conv.i.v\n call.i out 1\n popz.v\n push.i 1\n sub.i.i\n dup.i 0\n push.i 0\n"
         " set.i.i gt\n bt loop\n popz.i",
         {"3", "2", "1"}},
        {"push.l 5\n push.i 2\n rem.i.l\n conv.l.v\n call.i out 1\n popz.v\n push.i 3\n push.s \"x\"\n mul.s.i\n conv.s.v\n"
         " call.i out 1\n popz.v",
         {"2", "xxx"}},
        // A with-statement over self runs its body once and restores the record's scope.
        {"push.i -1\n pushenv done\nbody:\n push.s \"in\"\n conv.s.v\n call.i out 1\n popz.v\ndone:\n popenv body", {"in"}},
        // Four int32 entries below a value: the result is the value.
        {"push.i 1\n push.i 2\n push.i 3\n push.i 4\n push.d 9\n conv.d.v\n ret.v", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        TearDown();
        SetUp();
        Load(std::string(".code main\n ") + row.code + "\n exit.i\n");
        RValue r = Run("main");
        Value_Free(&r);
        EXPECT_EQ(Out(), row.out);
    }
}

// What only the running code decides keeps the stack the load-time walk assumed.
TEST_F(VMVerify, RuntimeChoicesKeepTheCheckedStack) {
    // A call through a value that is no function, with bad references ignored: the function, self
    // and argument are consumed and undefined is the result.
    Load(".code main\n push.d 7\n conv.d.v\n push.d 1\n conv.d.v\n push.d 0\n conv.d.v\n call.v 1\n ret.v\n");
    VM_SetBadRefsIgnored(true);
    RValue r = Run("main");
    VM_SetBadRefsIgnored(false);
    EXPECT_EQ(r.Kind(), KIND_UNDEFINED);
    Value_Free(&r);
    // A container scope taken from the stack pops no container values: it selects no instance,
    // as noone does.
    TearDown();
    SetUp();
    Load(".code main\n push.i -9\n push.v stack.x\n ret.v\n");
    EXPECT_NE(RunExpectingError("main").find("Variable <unknown_object>."), std::string::npos);
}

// A built-in that reads more arguments than a call gives: the call loads, and the built-in sees
// the count it was given with the arguments it was not given undefined, through the interpreter's
// call and through compiled code's bridge alike (never what lies beyond the given ones).
std::vector<std::string> g_seen;
TEST_F(VMVerify, ACallWithFewerArgumentsThanTheBuiltInReadsRunsWithTheRestUndefined) {
    g_seen.clear();
    Code_Function_Add("reads_three", [](RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
        std::string seen = std::to_string(argc) + ":";
        for (int i = 0; i < 3; ++i) seen += args[i].Kind() == KIND_UNDEFINED ? " u" : " " + std::to_string(static_cast<int>(args[i].val));
        g_seen.push_back(seen);
        Value_SetReal(result, argc);
    }, 3, 1);
    Load(".code main\n push.d 7\n conv.d.v\n push.d 5\n conv.d.v\n call.i reads_three 2\n popz.v\n"
         " push.d 9\n conv.d.v\n call.i reads_three 1\n popz.v\n call.i reads_three 0\n ret.v\n");
    RValue r = Run("main");
    EXPECT_EQ(r.val, 0);
    Value_Free(&r);
    int id = -1;
    ASSERT_TRUE(Code_Function_Find("reads_three", &id));
    RValue one;
    Value_InitUndefined(&one);
    Value_SetReal(&one, 4);
    RValue* given[] = {&one};
    RValue result;
    Value_InitUndefined(&result);
    VM_CallBuiltin(nullptr, nullptr, &result, 1, id, given);
    EXPECT_EQ(result.val, 1);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"2: 5 7 u", "1: 9 u u", "0: u u u", "1: 4 u u"}));
}

// The forms the interpreter reports only when it runs them, or passes over, are no damage: the
// data file loads, runs past the form where a branch always skips it, and gives the interpreter's
// error where the form is reached, or runs on past it. Each form leaves the stack as it was, as the
// interpreter's captured error does, so that the code after it pops what was pushed before.
TEST(VMVerifyRun, AFormTheInterpreterReportsLoadsAndIsReportedOnlyWhereItRuns) {
    struct Row {
        std::string form;
        const char* error;  // null: the interpreter passes over the form
        int exitCode;       // the interpreter's own errors end the run with -1
        std::vector<std::string> shown;  // the lines "top ..." of the reached run
    };
    // Two texts, the top one shown first: a form that touched them would show another order.
    const std::string twoTexts = "push.s \"top a\"\n conv.s.v\n push.s \"top b\"\n conv.s.v\n ";
    const std::string showBoth = "\n call.i show_debug_message 1\n popz.v\n call.i show_debug_message 1\n popz.v";
    const std::vector<std::string> untouched = {"top b", "top a"};
    const Row rows[] = {
        {"push.d 1\n dup.d imm=0x0111\n popz.d", "Argument type 0 currently unhandled by DoDup swap mode", 1, {}},
        // A stack order other than i (value first) and v (reference first).
        {"push.d 1\n pop.b.d local.t\n popz.d", "Pop :: Execution Error - Instruction malformed", 255, {}},
        {"push.d 1\n conv.d.v\n conv.v.v\n popz.v", "DoConv :: Execution Error", 255, {}},
        // A type out of range.
        {"push.d 1\n conv.d.e\n popz.d", "DoConv :: Execution Error", 255, {}},
        // A call of a type other than i and v: the argument stays, no result is pushed.
        {"push.d 1\n conv.d.v\n call.b show_debug_message 0\n popz.v", "DoCall :: Execution Engine type error", 255, {}},
        // dup and popz of a type above s do nothing: no copy of the entry at depth 1, no swap (nor
        // the swap form's error), nothing dropped.
        {twoTexts + "dup.e imm=0x8001" + showBoth, nullptr, 0, untouched},
        {twoTexts + "dup.u imm=0x0111" + showBoth, nullptr, 0, untouched},
        {twoTexts + "popz.e" + showBoth, nullptr, 0, untouched},
    };
    const auto roomCode = [](const std::string& lead, const std::string& form) {
        return ".code room\n" + lead + " " + form +
               "\nover:\n push.s \"after\"\n conv.s.v\n call.i show_debug_message 1\n popz.v\n exit.i\n";
    };
    // A run its fatal error ends keeps what it held: no leak check.
    BytecodeRunOptions fatal;
    fatal.noDisplay = true;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.form);
        const BytecodeRun skipped = RunBytecodeGame(roomCode(" push.i 1\n bt over\n", row.form), RoomCodeGameParts("rm_form"),
                                                    SealedHeadlessRun());
        EXPECT_EQ(skipped.exitCode, 0) << skipped.output;
        EXPECT_EQ(LinesStartingWith(skipped.output, "after"), std::vector<std::string>{"after"}) << skipped.output;
        EXPECT_EQ(skipped.output.find("damaged"), std::string::npos) << skipped.output;

        EXPECT_TRUE(LinesStartingWith(skipped.output, "top").empty()) << skipped.output;

        const BytecodeRun reached =
            RunBytecodeGame(roomCode("", row.form), RoomCodeGameParts("rm_form"), row.error ? fatal : SealedHeadlessRun());
        EXPECT_EQ(reached.exitCode, row.exitCode) << reached.output;
        EXPECT_EQ(LinesStartingWith(reached.output, "top"), row.shown) << reached.output;
        if (row.error) {
            EXPECT_NE(reached.output.find(row.error), std::string::npos) << reached.output;
            EXPECT_TRUE(LinesStartingWith(reached.output, "after").empty()) << reached.output;
        } else {
            EXPECT_EQ(reached.output.find("ERROR"), std::string::npos) << reached.output;
            EXPECT_EQ(LinesStartingWith(reached.output, "after"), std::vector<std::string>{"after"}) << reached.output;
        }
    }
}

// The walk over raw bytes: what the assembler cannot write.
TEST(VMVerifyCode, EntryPointsAndOperandsMustLieInsideTheCode) {
    auto word = [](uint8_t opcode, uint8_t type1, uint16_t imm = 0) {
        return static_cast<uint32_t>(opcode) << 24 | static_cast<uint32_t>(type1) << 16 | imm;
    };
    auto bytes = [](std::initializer_list<uint32_t> words) {
        std::vector<uint8_t> out;
        for (uint32_t w : words)
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
        return out;
    };
    VMVerifyEnv env;
    VMVerifyFailure failure;
    // push.d with its 8-byte operand cut to 4 bytes.
    std::vector<uint8_t> cut = bytes({word(0xC0, VM_TYPE_REAL), 0});
    EXPECT_FALSE(VM_VerifyCode(cut.data(), static_cast<int32_t>(cut.size()), 0, env, &failure));
    EXPECT_EQ(failure.reason, "the operand runs past the end of the code");
    // A word cut short, and an entry point on an operand word.
    std::vector<uint8_t> shortWord = bytes({word(0x84, VM_TYPE_INT32, 1), word(0x9E, VM_TYPE_INT32)});
    shortWord.push_back(0);
    EXPECT_FALSE(VM_VerifyCode(shortWord.data(), static_cast<int32_t>(shortWord.size()), 0, env, &failure));
    EXPECT_EQ(failure.position, 8);
    EXPECT_EQ(failure.reason, "an instruction word runs past the end of the code");
    std::vector<uint8_t> pushD = bytes({word(0xC0, VM_TYPE_REAL), 0, 0, word(0x9E, VM_TYPE_REAL)});
    EXPECT_TRUE(VM_VerifyCode(pushD.data(), static_cast<int32_t>(pushD.size()), 0, env, &failure));
    EXPECT_FALSE(VM_VerifyCode(pushD.data(), static_cast<int32_t>(pushD.size()), 4, env, &failure));
    EXPECT_EQ(failure.reason, "the entry point is not the start of an instruction");
    EXPECT_FALSE(VM_VerifyCode(pushD.data(), static_cast<int32_t>(pushD.size()), 12, env, &failure));
    EXPECT_EQ(failure.reason, "pops below the frame");
    // Without a built-in table every call of a built-in is refused.
    std::vector<uint8_t> call = bytes({word(0xD9, VM_TYPE_INT32), 0});
    EXPECT_FALSE(VM_VerifyCode(call.data(), static_cast<int32_t>(call.size()), 0, env, &failure));
    EXPECT_EQ(failure.reason, "a call of built-in 0, which does not exist");
    // An empty entry and the end of the code as entry point are sound.
    EXPECT_TRUE(VM_VerifyCode(nullptr, 0, 0, env, &failure));
    EXPECT_TRUE(VM_VerifyCode(pushD.data(), static_cast<int32_t>(pushD.size()), static_cast<int32_t>(pushD.size()), env, &failure));
}

}  // namespace
