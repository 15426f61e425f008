// vm_compare_branch_run_test.cpp - comparisons tested by the bt or bf right after them, as the
// interpreter's loop runs them together, in a data file run by runner-bytecode: the typed
// comparison of code 0 (none of lt..gt) answers false whatever its operands, so its bt never
// branches and its bf always does, whichever operands the comparison reads (a local, a global, an
// argument, the value on the stack, int32 entries, two locals).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/bytecode_game_run.h"

namespace {

struct BranchedCompare {
    const char* name;
    // The pushes before the comparison and the comparison's mnemonic.
    const char* operands;
    const char* compare;
};

const BranchedCompare kBranchedCompares[] = {
    {"local", "push.l.v local.a\n    push.d 2.5", "set.d.v"},
    {"global", "push.v global.g\n    push.d 2.5", "set.d.v"},
    {"argument", "push.v arg.0\n    push.d 2.5", "set.d.v"},
    {"stack", "push.l.v local.a\n    push.e 1\n    add.i.v\n    push.d 2.5", "set.d.v"},
    {"int32", "push.i 3\n    push.i 5", "set.i.i"},
    {"locals", "push.l.v local.a\n    push.l.v local.b", "set.v.v"},
};

// One case: the comparison of code 0 ended by `test`, showing "<tag> taken" or "<tag> fell". The cases
// that read an argument run in a script of their own (its argument 1).
std::string BranchedCompareCode(const BranchedCompare& c, const char* test, const std::string& tag) {
    return "    " + std::string(c.operands) + "\n    " + c.compare + " 0\n    " + test + " t_" + tag +
           "\n    push.s \"" + tag + " fell\"\n    conv.s.v\n    call.i show_debug_message 1\n    popz.v\n    b n_" + tag +
           "\nt_" + tag + ":\n    push.s \"" + tag + " taken\"\n    conv.s.v\n    call.i show_debug_message 1\n    popz.v\nn_" +
           tag + ":\n";
}

TEST(RunnerBytecodeCompareBranch, CodeZeroAnswersFalseBeforeBtAndBf) {
    std::string start = R"(.code init
.glob
    push.d 1
    conv.d.v
    pop.v.v local.a
    push.d 4
    conv.d.v
    pop.v.v local.b
    push.d 1
    conv.d.v
    pop.v.v global.g
    push.d 1
    conv.d.v
    call.i with_argument 1
    popz.v
)";
    std::string withArgument = ".code with_argument args=1\n.script with_argument\n";
    std::vector<std::string> want;
    int serial = 0;
    for (const BranchedCompare& c : kBranchedCompares) {
        for (const char* test : {"bt", "bf"}) {
            const std::string tag = std::string(c.name) + "_" + test + "_" + std::to_string(++serial);
            (std::string(c.name) == "argument" ? withArgument : start) += BranchedCompareCode(c, test, tag);
            want.push_back(tag + (std::string(test) == "bf" ? " taken" : " fell"));
        }
    }
    start += "    push.s \"done\"\n    conv.s.v\n    call.i show_debug_message 1\n    popz.v\n    exit.i\n";
    withArgument += "    push.e 0\n    conv.i.v\n    ret.v\n";
    const BytecodeRun run = RunBytecodeGame(start + withArgument, bytecode::GameParts{});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::vector<std::string> got;
    for (const std::string& line : LinesStartingWith(run.output, ""))
        if (line.find(" taken") != std::string::npos || line.find(" fell") != std::string::npos) got.push_back(line);
    // The argument's cases run first, in the script the start calls.
    std::vector<std::string> ordered;
    for (const std::string& line : want)
        if (line.rfind("argument_", 0) == 0) ordered.push_back(line);
    for (const std::string& line : want)
        if (line.rfind("argument_", 0) != 0) ordered.push_back(line);
    EXPECT_EQ(got, ordered) << run.output;
    EXPECT_NE(run.output.find("done"), std::string::npos) << run.output;
}

}  // namespace

namespace {

// A counting loop as a compiler lays it out: the test at the top, the body, the step into the
// counter and a b back to the test. `bound` is the test's second push, `step` the step's
// operation, `body` runs on every pass; the loop shows "<tag> <passes> <sum of the counter>".
std::string CountingLoop(const std::string& tag, const std::string& start, const std::string& bound,
                         const std::string& compare, const std::string& step, const std::string& body) {
    return "    push.i " + start + "\n    conv.i.v\n    pop.v.v local.i\n    push.i 0\n    conv.i.v\n    pop.v.v local.s\n"
           "    push.i 0\n    conv.i.v\n    pop.v.v local.p\ntop_" + tag + ":\n    push.l.v local.i\n    " + bound +
           "\n    " + compare + "\n    bf done_" + tag + "\n" + body +
           "    push.l.v local.s\n    push.l.v local.i\n    add.v.v\n    pop.v.v local.s\n"
           "    push.l.v local.p\n    push.i 1\n    conv.i.v\n    add.v.v\n    pop.v.v local.p\n"
           "    push.l.v local.i\n    push.i 1\n    conv.i.v\n    " + step + "\n    pop.v.v local.i\n    b top_" + tag +
           "\ndone_" + tag + ":\n    push.s \"" + tag + " \"\n    conv.s.v\n    push.l.v local.p\n    call.i string 1\n    add.v.v\n"
           "    push.s \" \"\n    conv.s.v\n    add.v.v\n    push.l.v local.s\n    call.i string 1\n    add.v.v\n"
           "    call.i show_debug_message 1\n    popz.v\n";
}

}  // namespace

// The loop's step runs its test at once and goes on where the test would (back to the body, or
// past the test when it does not branch), whether the bound is a constant or a local, counting
// up or down, and when the body calls a script or a built-in in between: every pass and the exit
// land on the right instruction.
TEST(RunnerBytecodeCompareBranch, LoopStepsGoOnWhereTheirTestsWould) {
    const std::string callInBody = "    push.l.v local.i\n    call.i twice 1\n    popz.v\n";
    const std::string builtinInBody = "    push.l.v local.i\n    call.i abs 1\n    popz.v\n";
    std::string code = ".code init\n.glob\n    push.i 4\n    conv.i.v\n    pop.v.v local.n\n";
    code += CountingLoop("constant", "0", "push.d 5", "set.d.v lt", "add.v.v", "");
    code += CountingLoop("local", "1", "push.l.v local.n", "set.v.v le", "add.v.v", "");
    code += CountingLoop("down", "6", "push.d 2", "set.d.v gt", "sub.v.v", "");
    code += CountingLoop("never", "9", "push.d 3", "set.d.v lt", "add.v.v", "");
    code += CountingLoop("calls", "0", "push.d 3", "set.d.v lt", "add.v.v", callInBody);
    code += CountingLoop("builtin", "0", "push.l.v local.n", "set.v.v lt", "add.v.v", builtinInBody);
    code += "    exit.i\n.code twice args=1\n.script twice\n    push.v arg.0\n    push.v arg.0\n    add.v.v\n    ret.v\n";
    const BytecodeRun run = RunBytecodeGame(code, bytecode::GameParts{});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::vector<std::string> want = {"constant 5 10", "local 4 10", "down 4 18", "never 0 0", "calls 3 3", "builtin 4 6"};
    std::vector<std::string> got;
    for (const char* tag : {"constant ", "local ", "down ", "never ", "calls ", "builtin "})
        for (const std::string& line : LinesStartingWith(run.output, tag)) got.push_back(line);
    EXPECT_EQ(got, want) << run.output;
}
