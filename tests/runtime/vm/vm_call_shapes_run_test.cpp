// vm_call_shapes_run_test.cpp - calls, returns and with-statements as the interpreter's loop runs
// them, in a data file run by runner-bytecode: exit answering the real 0 (kept, or dropped by the
// statement's popz.v), an exit from inside a with, with-statements of self, other, an instance by
// its id, an id no instance has and a struct, @@This@@ and @@Other@@ as the self of a function value's call,
// and function values and structs read from variables of self and global; a called script's
// arguments kept in its locals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"

namespace {

// Script 0 (function id 100000) answers self's tag plus its argument; noop ends by exit; the
// third leaves by exit from inside a with of the other instance (its record ended first, as
// compiled code ends it).
const char* const kCallsAndWiths = R"(
.code room_code
    push.i 100001
    pushenv e1
b1:
    push.d 1
    conv.d.v
    pop.v.v self.tag
    push.i 100000
    conv.i.v
    call.i @@script_ref@@ 1
    pop.v.v self.f
e1:
    popenv b1
    push.i 100002
    pushenv e2
b2:
    push.d 2
    conv.d.v
    pop.v.v self.tag
    push.i 100000
    conv.i.v
    call.i @@script_ref@@ 1
    pop.v.v self.f
    call.i @@NewObject@@ 0
    pop.v.v self.s
    push.d 7
    conv.d.v
    push.v self.s
    pop.v.v stacktop.x
    push.v self.s
    pop.v.v global.st
e2:
    popenv b2
    push.i 100000
    conv.i.v
    call.i @@script_ref@@ 1
    pop.v.v global.g
    push.i 100001
    pushenv e3
b3:
    push.v self.tag
    SHOW
    push.i 100002
    pushenv e4
b4:
    push.v self.tag
    SHOW
    push.e -2
    pushenv e5
b5:
    push.v self.tag
    SHOW
e5:
    popenv b5
    push.v self.tag
    SHOW
    push.d 10
    conv.d.v
    call.i @@This@@ 0
    push.v self.f
    call.v 1
    SHOW
    push.d 20
    conv.d.v
    call.i @@Other@@ 0
    push.v self.f
    call.v 1
    SHOW
    push.d 30
    conv.d.v
    call.i @@This@@ 0
    push.v global.g
    call.v 1
    SHOW
    push.v self.s
    push.v stacktop.x
    SHOW
    push.i 100099
    pushenv e6
b6:
    push.s "skipped"
    conv.s.v
    SHOW
e6:
    popenv b6
e4:
    popenv b4
    push.v self.tag
    SHOW
    push.e -1
    pushenv e7
b7:
    push.v self.tag
    SHOW
e7:
    popenv b7
    push.v global.st
    pushenv e8 obj
b8:
    push.v self.x
    SHOW
e8:
    popenv b8
    call.i noop 0
    SHOW
    push.e 0
    pop.v.i local.i
top:
    push.l.v local.i
    push.i 1000
    set.i.v lt
    bf out
    call.i noop 0
    popz.v
    push.l.v local.i
    push.e 1
    add.i.v
    pop.v.v local.i
    b top
out:
    push.l.v local.i
    SHOW
    call.i exit_in_with 0
    popz.v
    push.v self.tag
    SHOW
e3:
    popenv b3
    push.s "done"
    conv.s.v
    SHOW
    exit.i
.code tag_plus args=1
.script tag_plus
    push.v self.tag
    push.v arg.0
    add.v.v
    ret.v
.code noop
.script noop
    exit.i
.code exit_in_with
.script exit_in_with
    push.i 100002
    pushenv e
b:
    popenv exit
    exit.i
e:
    popenv b
    exit.i
)";

std::string WithShows(std::string source) {
    const std::string show = "call.i show_debug_message 1\n    popz.v";
    for (size_t at = source.find("SHOW"); at != std::string::npos; at = source.find("SHOW", at + show.size()))
        source.replace(at, 4, show);
    return source;
}

// The program run by runner-bytecode on the two instances' game, its SHOW lines made shows.
BytecodeRun RunOnTwoInstances(const std::string& program, const BytecodeRunOptions& options = {}) {
    return RunBytecodeGame(WithShows(program), TwoInstancesRoomCodeGameParts("rm_calls", 60), options);
}

// The lines the program showed from the first that reads `first` to the "done" that ends them.
std::vector<std::string> ShownLines(const std::string& output, const std::string& first) {
    std::vector<std::string> got;
    bool started = false;
    for (const std::string& line : LinesStartingWith(output, "")) {
        started = started || (line == first && got.empty());
        if (!started) continue;
        got.push_back(line);
        if (line == "done") break;
    }
    return got;
}

TEST(RunnerBytecodeCallShapes, CallsReturnsAndWithsRunInTheRunner) {
    const BytecodeRun run = RunOnTwoInstances(kCallsAndWiths);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // Tags inside the withs (1, 2, other's 1, 2 again); the function value's calls on @@This@@
    // (2 + 10), on @@Other@@ (1 + 20), through global on @@This@@ (2 + 30); the struct's member;
    // nothing for the missing instance; self back (1, and 1 through self); the struct's member
    // through a with over the struct; exit's 0; the 1000
    // calls; self back after the exit from inside a with.
    const std::vector<std::string> want = {"1", "2", "1", "2", "12", "21", "32", "7", "1", "1", "7", "0", "1000", "1", "done"};
    EXPECT_EQ(ShownLines(run.output, "1"), want) << run.output;
}

// Scripts keeping their arguments in locals: numbers, texts (counted values the move leaves to
// the pop's routine), a local holding a text when a number comes over it, a recursion whose every
// level keeps its own argument across the inner call, and last an argument the call did not pass
// (the read's error, which ends the run).
const char* const kArgumentsIntoLocals = R"(
.code room_code
    push.d 3.5
    conv.d.v
    push.e 2
    conv.i.v
    push.e 1
    conv.i.v
    call.i keep3 3
    SHOW
    push.s "c"
    conv.s.v
    push.s "b"
    conv.s.v
    push.s "a"
    conv.s.v
    call.i keep3 3
    SHOW
    push.e 5
    conv.i.v
    call.i over_text 1
    SHOW
    push.e 100
    conv.i.v
    call.i down 1
    SHOW
    push.s "done"
    conv.s.v
    SHOW
    push.s "x"
    conv.s.v
    push.e 4
    conv.i.v
    call.i last_of_three 2
    SHOW
    exit.i
.code keep3 args=3
.script keep3
    push.v arg.0
    pop.v.v local.a
    push.v arg.1
    pop.v.v local.b
    push.v arg.2
    pop.v.v local.c
    push.l.v local.a
    push.l.v local.b
    add.v.v
    push.l.v local.c
    add.v.v
    ret.v
.code last_of_three args=3
.script last_of_three
    push.v arg.0
    pop.v.v local.a
    push.v arg.2
    pop.v.v local.c
    push.l.v local.c
    ret.v
.code over_text args=1
.script over_text
    push.s "held"
    conv.s.v
    pop.v.v local.a
    push.v arg.0
    pop.v.v local.a
    push.l.v local.a
    ret.v
.code down args=1
.script down
    push.v arg.0
    pop.v.v local.n
    push.l.v local.n
    push.e 0
    set.i.v le
    bf deeper
    push.e 0
    conv.i.v
    ret.v
deeper:
    push.l.v local.n
    push.e 1
    sub.i.v
    call.i down 1
    push.l.v local.n
    add.v.v
    ret.v
)";

TEST(RunnerBytecodeCallShapes, ArgumentsKeptInLocals) {
    const BytecodeRun run = RunOnTwoInstances(kArgumentsIntoLocals);
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Variable Get"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("at last_of_three"), std::string::npos) << run.output;
    const std::vector<std::string> want = {"6.50", "abc", "5", "5050", "done"};
    EXPECT_EQ(ShownLines(run.output, want.front()), want) << run.output;
}

// Calls and returns that read the kinds of entries pushed just before them, each kind they must
// leave to the routine or release: a text, a number and an array given to a script that ends by
// exit (each released by the return), an array answered by a script, a text argument kept in a
// local and answered, a struct's method taken from it and called on it with a text, and last a
// call of a number as a function value (the call's error, which ends the run).
const char* const kEntriesJustPushed = R"(
.code room_code
    push.e 3
    conv.i.v
    call.i array_create 1
    push.e 7
    conv.i.v
    push.s "t"
    conv.s.v
    call.i noop3 3
    SHOW
    push.e 4
    conv.i.v
    call.i make_array 1
    call.i array_length_1d 1
    SHOW
    push.s "kept"
    conv.s.v
    call.i keep1 1
    SHOW
    call.i @@NewObject@@ 0
    pop.v.v local.o
    push.i 100000
    conv.i.v
    call.i @@script_ref@@ 1
    push.l.v local.o
    pop.v.v stacktop.m
    push.s "method"
    conv.s.v
    push.l.v local.o
    push.l.v local.o
    push.v stacktop.m
    call.v 1
    SHOW
    push.s "done"
    conv.s.v
    SHOW
    push.e 1
    conv.i.v
    call.i @@This@@ 0
    push.e 9
    conv.i.v
    call.v 1
    SHOW
    exit.i
.code echo args=1
.script echo
    push.v arg.0
    ret.v
.code noop3 args=3
.script noop3
    exit.i
.code make_array args=1
.script make_array
    push.v arg.0
    call.i array_create 1
    ret.v
.code keep1 args=1
.script keep1
    push.v arg.0
    pop.v.v local.a
    push.l.v local.a
    ret.v
)";

TEST(RunnerBytecodeCallShapes, KindsOfEntriesJustPushedReachTheirRoutines) {
    const BytecodeRun run = RunOnTwoInstances(kEntriesJustPushed);
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Invalid callv target"), std::string::npos) << run.output;
    const std::vector<std::string> want = {"0", "4", "kept", "method", "done"};
    EXPECT_EQ(ShownLines(run.output, want.front()), want) << run.output;
}

// The call sites the function-value programs call: a function value in self.f called on self
// (site), and a method of the object in self.o (method_site), each answering what its callee does.
const char* const kCallSites = R"(
.code site args=1
.script site
    push.v arg.0
    call.i @@This@@ 0
    push.v self.f
    call.v 1
    ret.v
.code method_site args=1
.script method_site
    push.v self.o
    pop.v.v local.o
    push.v arg.0
    push.l.v local.o
    push.l.v local.o
    push.v stacktop.m
    call.v 1
    ret.v
)";

// One call site of function values read from a variable of self (site) and one of methods read
// from a struct in a local (method_site), each run again and again while what they call changes:
// the same script, another script, values of other kinds read where a function value was (a
// text, an array, a struct); a function value called on its caller's own self that returns from
// inside a with of another instance (the caller's self after it); and last the site given a text
// to call (the call's error, which ends the run).
const char* const kFunctionValuesAtOneSite = R"(
.code room_code
    push.i 100000
    conv.i.v
    call.i @@script_ref@@ 1
    pop.v.v self.f
    push.e 1
    conv.i.v
    call.i site 1
    SHOW
    push.e 2
    conv.i.v
    call.i site 1
    SHOW
    push.i 100001
    conv.i.v
    call.i @@script_ref@@ 1
    pop.v.v self.f
    push.e 5
    conv.i.v
    call.i site 1
    SHOW
    push.s "t"
    conv.s.v
    pop.v.v self.f
    push.v self.f
    SHOW
    push.e 3
    conv.i.v
    call.i array_create 1
    pop.v.v self.f
    push.v self.f
    call.i array_length_1d 1
    SHOW
    call.i @@NewObject@@ 0
    pop.v.v self.f
    push.d 7
    conv.d.v
    push.v self.f
    pop.v.v stacktop.x
    push.v self.f
    push.v stacktop.x
    SHOW
    push.i 100000
    conv.i.v
    call.i @@script_ref@@ 1
    pop.v.v self.f
    push.e 9
    conv.i.v
    call.i site 1
    SHOW
    call.i @@NewObject@@ 0
    pop.v.v self.o
    push.i 100000
    conv.i.v
    call.i @@script_ref@@ 1
    push.v self.o
    pop.v.v stacktop.m
    push.e 1
    conv.i.v
    call.i method_site 1
    SHOW
    push.i 100001
    conv.i.v
    call.i @@script_ref@@ 1
    push.v self.o
    pop.v.v stacktop.m
    push.e 4
    conv.i.v
    call.i method_site 1
    SHOW
    push.i 100002
    pushenv e1
b1:
    push.d 2
    conv.d.v
    pop.v.v self.tag
e1:
    popenv b1
    push.i 100001
    pushenv e2
b2:
    push.d 1
    conv.d.v
    pop.v.v self.tag
    push.i 100002
    conv.i.v
    call.i @@script_ref@@ 1
    pop.v.v self.g
    push.e 0
    conv.i.v
    call.i @@This@@ 0
    push.v self.g
    call.v 1
    SHOW
    push.v self.tag
    SHOW
e2:
    popenv b2
    push.s "done"
    conv.s.v
    SHOW
    push.s "t"
    conv.s.v
    pop.v.v self.f
    push.e 1
    conv.i.v
    call.i site 1
    SHOW
    exit.i
.code add_one args=1
.script add_one
    push.v arg.0
    push.e 1
    add.i.v
    ret.v
.code twice args=1
.script twice
    push.v arg.0
    push.e 2
    mul.i.v
    ret.v
.code tag_in_other args=1
.script tag_in_other
    push.i 100002
    pushenv e
b:
    push.v self.tag
    pop.v.v local.t
    popenv exit
    push.l.v local.t
    ret.v
e:
    popenv b
    push.e 0
    conv.i.v
    ret.v
)";

TEST(RunnerBytecodeCallShapes, ACallSiteFollowsTheValueItIsGiven) {
    const BytecodeRun run = RunOnTwoInstances(std::string(kFunctionValuesAtOneSite) + kCallSites);
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Invalid callv target"), std::string::npos) << run.output;
    const std::vector<std::string> want = {"2", "3", "10", "t", "3", "7", "10", "2", "8", "2", "1", "done"};
    EXPECT_EQ(ShownLines(run.output, want.front()), want) << run.output;
}

// The arguments a return releases, for each count the return tests in its own way (none, one,
// two, three, more): a counted value (a text, an array) at one place among plain numbers, and
// calls of numbers alone. Each script answers its first argument, as ret.v of a value (give) or
// as running off its end after a statement that reads it (drop, which answers 0). A counted
// argument released by the return and again by the answer's reader is freed under it, which the
// sanitizer build of the runner reports; the answers show each count's return takes the right one.
struct ReturnedArgumentsCase {
    int count;
    int countedAt;  // -1: numbers only
    const char* counted;
};

std::string ArgumentsReleasedSource(const std::vector<ReturnedArgumentsCase>& cases) {
    std::string room = ".code room_code\n";
    std::string scripts;
    for (int n = 0; n <= 5; ++n) {
        const std::string give = "give" + std::to_string(n), drop = "drop" + std::to_string(n);
        scripts += ".code " + give + " args=" + std::to_string(n) + "\n.script " + give + "\n";
        scripts += n ? "    push.v arg.0\n    ret.v\n" : "    push.e 5\n    conv.i.v\n    ret.v\n";
        scripts += ".code " + drop + " args=" + std::to_string(n) + "\n.script " + drop + "\n";
        scripts += n ? "    push.v arg.0\n    popz.v\n" : "";
        scripts += "    exit.i\n";
    }
    for (const ReturnedArgumentsCase& c : cases) {
        for (const char* script : {"give", "drop"}) {
            for (int k = c.count - 1; k >= 0; --k)
                room += k == c.countedAt ? std::string(c.counted) : "    push.e " + std::to_string(k + 1) + "\n    conv.i.v\n";
            room += "    call.i " + std::string(script) + std::to_string(c.count) + " " + std::to_string(c.count) + "\n";
            room += std::string(script) == "give" ? "    SHOW\n" : "    popz.v\n";
        }
    }
    room += "    push.s \"done\"\n    conv.s.v\n    SHOW\n    exit.i\n";
    return room + scripts;
}

TEST(RunnerBytecodeCallShapes, AReturnReleasesTheCountedArgumentsOfEveryCount) {
    // A text made by the run (its own block, which nothing but the argument holds).
    const char* const text = "    push.s \"t\"\n    conv.s.v\n    push.s \"tx\"\n    conv.s.v\n    add.v.v\n";
    const char* const array = "    push.e 2\n    conv.i.v\n    call.i array_create 1\n";
    const std::vector<ReturnedArgumentsCase> cases = {
        {0, -1, text}, {1, -1, text}, {1, 0, text},  {2, 0, text},  {2, 1, array}, {3, -1, text},
        {3, 0, text},  {3, 1, array}, {3, 2, text},  {4, 3, text},  {4, 0, array}, {5, 4, text},
    };
    // The room's code ends the game by exit.i: a block left unreachable fails the run.
    BytecodeRunOptions options;
    options.leakCheck = true;
    const BytecodeRun run = RunOnTwoInstances(ArgumentsReleasedSource(cases), options);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // What give answered: its first argument (a text, or an array shown as its elements), 5 for none.
    std::vector<std::string> want;
    for (const ReturnedArgumentsCase& c : cases)
        want.push_back(c.count == 0 ? "5" : c.countedAt != 0 ? "1" : c.counted == text ? "ttx" : "{ { 0,0 },  }");
    want.push_back("done");
    EXPECT_EQ(ShownLines(run.output, want.front()), want) << run.output;
}

}  // namespace

namespace {

// One site of function values read from self (site) and one of methods read from a struct in a
// local (method_site), each given in turn a value its memo was not made for: a script declaring
// more arguments than the call gives (its "length" above the count: the call passes the missing
// one as undefined, and the callee counts it), then the script it remembered again, then a value that is no function (a number:
// the routine's error ends the run).
const char* const kValuesTheMemoWasNotMadeFor = R"(
.code room_code
    push.i 100000
    conv.i.v
    call.i @@script_ref@@ 1
    pop.v.v self.f
    call.i @@NewObject@@ 0
    pop.v.v self.o
    push.e 1
    conv.i.v
    call.i site 1
    SHOW
    push.i 100001
    conv.i.v
    call.i @@script_ref@@ 1
    pop.v.v self.f
    push.e 2
    conv.i.v
    call.i site 1
    SHOW
    push.i 100000
    conv.i.v
    call.i @@script_ref@@ 1
    pop.v.v self.f
    push.e 5
    conv.i.v
    call.i site 1
    SHOW
    push.i 100000
    conv.i.v
    call.i @@script_ref@@ 1
    push.v self.o
    pop.v.v stacktop.m
    push.e 7
    conv.i.v
    call.i method_site 1
    SHOW
    push.i 100001
    conv.i.v
    call.i @@script_ref@@ 1
    push.v self.o
    pop.v.v stacktop.m
    push.e 8
    conv.i.v
    call.i method_site 1
    SHOW
    push.i 100000
    conv.i.v
    call.i @@script_ref@@ 1
    push.v self.o
    pop.v.v stacktop.m
    push.e 9
    conv.i.v
    call.i method_site 1
    SHOW
    push.s "done"
    conv.s.v
    SHOW
    push.e 3
    conv.i.v
    pop.v.v self.f
    push.e 1
    conv.i.v
    call.i site 1
    SHOW
    exit.i
.code add_one args=1
.script add_one
    push.v arg.0
    push.e 1
    add.i.v
    ret.v
.code second_kind args=2
.script second_kind
    push.v arg.1
    call.i @@typeof@@ 1
    push.s " of "
    conv.s.v
    add.v.v
    push.v self.@argument_count
    call.i string 1
    add.v.v
    ret.v
)";

TEST(RunnerBytecodeCallShapes, ACallSiteTakesOnlyTheValuesItsMemoWasMadeFor) {
    const BytecodeRun run = RunOnTwoInstances(std::string(kValuesTheMemoWasNotMadeFor) + kCallSites);
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Invalid callv target"), std::string::npos) << run.output;
    const std::vector<std::string> want = {"2", "undefined of 2", "6", "8", "undefined of 2", "10", "done"};
    EXPECT_EQ(ShownLines(run.output, want.front()), want) << run.output;
}

}  // namespace
