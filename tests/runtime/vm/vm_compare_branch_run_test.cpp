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
