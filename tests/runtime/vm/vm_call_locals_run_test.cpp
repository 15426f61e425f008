// vm_call_locals_run_test.cpp - the Locals objects of scripts the interpreter's loop calls, in a data
// file run by runner-bytecode: numbers, texts, arrays, bools and locals left unset ending with each
// call (a run that keeps anything fails the sanitizer build's leak check), callees of different
// slot counts one after another, a recursion holding a text at every level, a function value's call
// entered in the loop, locals captured by a function value made in the call, and a local read
// before the call writes it, which the previous call's value must not answer; arguments of every
// count released by the return.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafile/header_chunks.h"
#include "datafile/object_chunk.h"
#include "datafile/room_chunk.h"
#include "support/bytecode_game_run.h"

namespace {

// The room: one instance of an object without events; the room's creation code is code 0.
void WriteLocalsRoom(datafile::Writer& w) {
    datafile::ObjectRecord object;
    object.name = "obj_plain";
    datafile::WriteObjects(w, {object}, 17);
    datafile::RoomRecord room;
    room.name = "rm_locals";
    room.speed = 60;
    room.creationCode = 0;
    datafile::RoomInstanceRecordInfo only;
    only.object = 0;
    only.id = 100001;
    room.instances = {only};
    datafile::WriteRooms(w, {room});
}

void LocalsRoomHeader(datafile::Gen8Info& h) {
    h.roomOrder = {0};
    h.lastInstanceId = 100001;
}

std::string WithLocalsShows(std::string source) {
    const std::string show = "call.i show_debug_message 1\n    popz.v";
    for (size_t at = source.find("SHOW"); at != std::string::npos; at = source.find("SHOW", at + show.size()))
        source.replace(at, 4, show);
    return source;
}

// The one-room game running `source` (its SHOW lines showing the value on the stack) in the runner.
BytecodeRun RunLocalsRoom(const char* source, const BytecodeRunOptions& options = {}) {
    bytecode::GameParts parts;
    parts.header = LocalsRoomHeader;
    parts.chunks = WriteLocalsRoom;
    return RunBytecodeGame(WithLocalsShows(source), parts, options);
}

// The lines of the run's output from the first `first` on, up to "done".
std::vector<std::string> LocalsLinesFrom(const std::string& output, const std::string& first) {
    std::vector<std::string> got;
    for (const std::string& line : LinesStartingWith(output, "")) {
        if (got.empty() && line != first) continue;
        got.push_back(line);
        if (line == "done") break;
    }
    return got;
}

// Script ids: keep3 100000, hold_text 100001, hold_array 100002, one_local 100003, five_locals
// 100004, text_levels 100005, maybe_set 100006, doubled 100007, maker 100008, getter 100009.
const char* const kLocalsEndWithTheirCalls = R"(
.code room_code
    push.e 0
    pop.v.i local.s
    push.e 0
    pop.v.i local.i
sums:
    push.l.v local.i
    push.i 300
    set.i.v lt
    bf sums_done
    push.e 2
    conv.i.v
    push.e 1
    conv.i.v
    push.l.v local.i
    call.i keep3 3
    push.l.v local.s
    add.v.v
    pop.v.v local.s
    push.l.v local.i
    push.e 1
    add.i.v
    pop.v.v local.i
    b sums
sums_done:
    push.l.v local.s
    SHOW
    push.s "a"
    conv.s.v
    call.i hold_text 1
    SHOW
    push.s "b"
    conv.s.v
    call.i hold_text 1
    SHOW
    push.e 3
    conv.i.v
    call.i hold_array 1
    SHOW
    push.e 4
    conv.i.v
    call.i hold_array 1
    SHOW
    push.e 0
    pop.v.i local.s
    push.e 0
    pop.v.i local.i
sizes:
    push.l.v local.i
    push.i 10
    set.i.v lt
    bf sizes_done
    push.l.v local.i
    call.i one_local 1
    push.l.v local.i
    call.i five_locals 1
    add.v.v
    push.l.v local.s
    add.v.v
    pop.v.v local.s
    push.l.v local.i
    push.e 1
    add.i.v
    pop.v.v local.i
    b sizes
sizes_done:
    push.l.v local.s
    SHOW
    push.e 4
    conv.i.v
    call.i text_levels 1
    SHOW
    push.e 1
    conv.i.v
    call.i maybe_set 1
    push.e 0
    conv.i.v
    call.i maybe_set 1
    add.v.v
    push.e 2
    conv.i.v
    call.i maybe_set 1
    add.v.v
    SHOW
    push.i 100007
    conv.i.v
    call.i @@script_ref@@ 1
    pop.v.v local.d
    push.e 5
    conv.i.v
    call.i @@This@@ 0
    push.l.v local.d
    call.v 1
    push.e 6
    conv.i.v
    call.i @@This@@ 0
    push.l.v local.d
    call.v 1
    add.v.v
    SHOW
    push.e 7
    conv.i.v
    call.i maker 1
    pop.v.v local.f1
    push.e 8
    conv.i.v
    call.i maker 1
    pop.v.v local.f2
    call.i @@This@@ 0
    push.l.v local.f1
    call.v 0
    SHOW
    call.i @@This@@ 0
    push.l.v local.f2
    call.v 0
    SHOW
    push.s "done"
    conv.s.v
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
.code hold_text args=1
.script hold_text
    push.v arg.0
    pop.v.v local.t
    push.l.v local.t
    push.s "!"
    add.s.v
    ret.v
.code hold_array args=1
.script hold_array
    push.v arg.0
    call.i array_create 1
    pop.v.v local.arr
    push.l.v local.arr
    call.i array_length_1d 1
    ret.v
.code one_local args=1
.script one_local
    push.v arg.0
    pop.v.v local.x
    push.l.v local.x
    ret.v
.code five_locals args=1
.script five_locals
    push.v arg.0
    pop.v.v local.p
    push.l.v local.p
    pop.v.v local.q
    push.l.v local.q
    pop.v.v local.r
    push.l.v local.r
    pop.v.v local.u
    push.l.v local.u
    pop.v.v local.w
    push.l.v local.w
    push.l.v local.p
    add.v.v
    ret.v
.code text_levels args=1
.script text_levels
    push.v arg.0
    pop.v.v local.n
    push.s "x"
    conv.s.v
    pop.v.v local.t
    push.l.v local.n
    push.e 0
    set.i.v le
    bf deeper
    push.l.v local.t
    ret.v
deeper:
    push.l.v local.n
    push.e 1
    sub.i.v
    call.i text_levels 1
    push.l.v local.t
    add.v.v
    ret.v
.code maybe_set args=1
.script maybe_set
    push.v arg.0
    push.e 0
    set.i.v gt
    bf unset
    push.v arg.0
    pop.v.v local.a
    push.b true
    conv.b.v
    pop.v.v local.flag
    push.l.v local.a
    ret.v
unset:
    push.e 0
    conv.i.v
    ret.v
.code doubled args=1
.script doubled
    push.v arg.0
    pop.v.v local.k
    push.l.v local.k
    push.l.v local.k
    add.v.v
    ret.v
.code maker args=1
.script maker
    push.v arg.0
    pop.v.v local.v
    push.i 100009
    conv.i.v
    call.i @@script_ref@@ 1
    ret.v
.code getter
.script getter
    push.v localchain.v
    ret.v
)";

TEST(RunnerBytecodeCallLocals, LocalsEndWithTheirCalls) {
    const BytecodeRun run = RunLocalsRoom(kLocalsEndWithTheirCalls, SealedHeadlessRun());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The sum of i + 3 below 300; the texts and array lengths each call held; the slot counts one
    // after another (i + 2i below 10); the recursion's text; maybe_set's 1 + 0 + 2 (a bool and a
    // number kept, then both left unset); the function value's doubles (10 + 12); each made
    // function's own captured local.
    const std::vector<std::string> want = {"45750", "a!", "b!", "3", "4", "135", "xxxxx", "3", "22", "7", "8", "done"};
    EXPECT_EQ(LocalsLinesFrom(run.output, want.front()), want) << run.output;
}

// A local the callee reads before it writes it: the calls before write it (a number, a text, a
// number), the last reads it unset, whatever the call before left there; the read's error ends
// the run.
const char* const kLocalReadBeforeItsCallWritesIt = R"(
.code room_code
    push.e 1
    conv.i.v
    call.i set_then_read 1
    SHOW
    push.e 2
    conv.i.v
    call.i set_then_read 1
    SHOW
    push.e 1
    conv.i.v
    call.i set_then_read 1
    SHOW
    push.s "done"
    conv.s.v
    SHOW
    push.e 0
    conv.i.v
    call.i set_then_read 1
    SHOW
    exit.i
.code set_then_read args=1
.script set_then_read
    push.v arg.0
    push.e 1
    set.i.v eq
    bf text
    push.e 5
    conv.i.v
    pop.v.v local.a
    b read
text:
    push.v arg.0
    push.e 2
    set.i.v eq
    bf read
    push.s "t"
    conv.s.v
    pop.v.v local.a
read:
    push.l.v local.a
    ret.v
)";

TEST(RunnerBytecodeCallLocals, ALocalReadBeforeItsCallWritesItIsUnset) {
    const BytecodeRun run = RunLocalsRoom(kLocalReadBeforeItsCallWritesIt);
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("at set_then_read"), std::string::npos) << run.output;
    const std::vector<std::string> want = {"5", "t", "5", "done"};
    EXPECT_EQ(LocalsLinesFrom(run.output, want.front()), want) << run.output;
}

// Calls of every argument count up to five, each with a text in one place among numbers, ending
// by ret.v and by exit (each returning call releases the arguments it was given: a run that keeps
// one fails the leak check), and an argument moved into a local that holds a bool.
const char* const kArgumentsOfEveryCount = R"(
.code room_code
    push.s "t"
    conv.s.v
    call.i args1 1
    SHOW
    push.e 2
    conv.i.v
    push.s "t"
    conv.s.v
    call.i args2 2
    SHOW
    push.s "t"
    conv.s.v
    push.e 1
    conv.i.v
    call.i args2 2
    SHOW
    push.s "t"
    conv.s.v
    push.e 2
    conv.i.v
    push.e 1
    conv.i.v
    call.i args3 3
    SHOW
    push.e 3
    conv.i.v
    push.s "t"
    conv.s.v
    push.e 1
    conv.i.v
    call.i args3 3
    SHOW
    push.e 3
    conv.i.v
    push.e 2
    conv.i.v
    push.s "t"
    conv.s.v
    call.i args3 3
    SHOW
    push.s "t"
    conv.s.v
    push.e 3
    conv.i.v
    push.e 2
    conv.i.v
    push.e 1
    conv.i.v
    call.i args4 4
    SHOW
    push.e 5
    conv.i.v
    push.e 4
    conv.i.v
    push.s "t"
    conv.s.v
    push.e 2
    conv.i.v
    push.e 1
    conv.i.v
    call.i args5 5
    SHOW
    push.e 3
    conv.i.v
    push.s "t"
    conv.s.v
    push.e 1
    conv.i.v
    call.i ends3 3
    SHOW
    push.e 9
    conv.i.v
    call.i over_bool 1
    SHOW
    push.s "done"
    conv.s.v
    SHOW
    exit.i
.code args1 args=1
.script args1
    push.e 1
    conv.i.v
    ret.v
.code args2 args=2
.script args2
    push.e 2
    conv.i.v
    ret.v
.code args3 args=3
.script args3
    push.e 3
    conv.i.v
    ret.v
.code args4 args=4
.script args4
    push.e 4
    conv.i.v
    ret.v
.code args5 args=5
.script args5
    push.e 5
    conv.i.v
    ret.v
.code ends3 args=3
.script ends3
    exit.i
.code over_bool args=1
.script over_bool
    push.b true
    conv.b.v
    pop.v.v local.a
    push.v arg.0
    pop.v.v local.a
    push.l.v local.a
    ret.v
)";

TEST(RunnerBytecodeCallLocals, ArgumentsOfEveryCountEndWithTheReturn) {
    const BytecodeRun run = RunLocalsRoom(kArgumentsOfEveryCount, SealedHeadlessRun());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::vector<std::string> want = {"1", "2", "2", "3", "3", "3", "4", "5", "0", "9", "done"};
    EXPECT_EQ(LocalsLinesFrom(run.output, want.front()), want) << run.output;
}

// Callees of one local slot holding a text, one after another: one returns from inside a with (its
// record still open: the return is left to the routine), the other returns in the loop after a
// call of its own of the same slot count, each first called through the routine (a full frame) and
// then in the loop. Each call's text ends once whichever way its call returned (the sanitizer
// build's leak and use checks), and a record ended twice, handed to the two nested calls at once,
// would show in the joined text. The second is called once more through script_execute, a nested
// run of its own: the headless game then ends inside the room's creation code, where the process
// leaves without the interpreter's shutdown, and the leak check must find every stack block of
// both runs still held.
const char* const kReturnsOfEveryWay = R"(
.code room_code
    push.e 0
    pop.v.i local.i
again:
    push.l.v local.i
    push.i 3
    set.i.v lt
    bf finished
    push.s "w"
    conv.s.v
    call.i text_in_with 1
    SHOW
    push.s "p"
    conv.s.v
    call.i text_plain 1
    SHOW
    push.s "x"
    conv.s.v
    push.e 1
    conv.i.v
    call.i script_execute 2
    SHOW
    push.l.v local.i
    push.e 1
    add.i.v
    pop.v.v local.i
    b again
finished:
    push.s "done"
    conv.s.v
    SHOW
    exit.i
.code text_in_with args=1
.script text_in_with
    push.v arg.0
    push.s "!"
    conv.s.v
    add.v.v
    pop.v.v local.t
    push.i 100001
    pushenv e
b:
    push.l.v local.t
    ret.v
e:
    popenv b
    push.l.v local.t
    ret.v
.code text_plain args=1
.script text_plain
    push.v arg.0
    push.s "?"
    conv.s.v
    add.v.v
    pop.v.v local.t
    push.s "i"
    conv.s.v
    call.i inner_one 1
    push.l.v local.t
    add.v.v
    ret.v
.code inner_one args=1
.script inner_one
    push.v arg.0
    pop.v.v local.u
    push.l.v local.u
    ret.v
)";

TEST(RunnerBytecodeCallLocals, EveryWayOfReturningEndsTheCalleesLocalsOnce) {
    const BytecodeRun run = RunLocalsRoom(kReturnsOfEveryWay, SealedHeadlessRun());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::vector<std::string> want = {"w!", "ip?", "ix?", "w!", "ip?", "ix?", "w!", "ip?", "ix?", "done"};
    EXPECT_EQ(LocalsLinesFrom(run.output, want.front()), want) << run.output;
}

}  // namespace

namespace {

// A recursion whose every level makes a function value over its own local and reads that local
// inside a with on the one instance: the levels' records stay with their function values after
// the returns, though another recursion of the same slot count runs between (it must not be
// handed a captured record), and the with's reads add up 3 + 2 + 1 + 0. Then a recursion that
// fails at its deepest level: the error names the script, and the stopped run ends every level's
// record once. Script ids: down 100000, getk 100001, churn 100002, down_fail 100003.
const char* const kRecursionKeepsCapturedLocals = R"(
.code room_code
    push.e 3
    conv.i.v
    call.i down 1
    SHOW
    push.e 9
    conv.i.v
    call.i churn 1
    popz.v
    push.e 3
    pop.v.i local.i
calls:
    push.l.v local.i
    push.e 0
    set.i.v ge
    bf called
    call.i @@This@@ 0
    push.l.v local.i
    conv.v.i
    push.v global.fs[]
    call.v 0
    SHOW
    push.l.v local.i
    push.e 1
    sub.i.v
    pop.v.v local.i
    b calls
called:
    push.s "done"
    conv.s.v
    SHOW
    push.e 4
    conv.i.v
    call.i down_fail 1
    SHOW
    exit.i
.code down args=1
.script down
    push.v arg.0
    pop.v.v local.k
    push.i 100001
    conv.i.v
    call.i @@script_ref@@ 1
    push.l.v local.k
    conv.v.i
    pop.v.v global.fs[]
    push.i 100001
    pushenv e
b:
    push.l.v local.k
    pop.v.v local.r
e:
    popenv b
    push.l.v local.k
    push.e 0
    set.i.v le
    bf deeper
    push.l.v local.r
    ret.v
deeper:
    push.l.v local.k
    push.e 1
    sub.i.v
    call.i down 1
    push.l.v local.r
    add.v.v
    ret.v
.code getk
.script getk
    push.v localchain.k
    ret.v
.code churn args=1
.script churn
    push.v arg.0
    pop.v.v local.k
    push.l.v local.k
    push.e 100
    add.i.v
    pop.v.v local.r
    push.l.v local.k
    push.e 0
    set.i.v le
    bf again
    push.l.v local.r
    ret.v
again:
    push.l.v local.k
    push.e 1
    sub.i.v
    call.i churn 1
    ret.v
.code down_fail args=1
.script down_fail
    push.v arg.0
    pop.v.v local.k
    push.l.v local.k
    push.e 0
    set.i.v le
    bf deeper
    push.l.v local.never
    ret.v
deeper:
    push.l.v local.k
    push.e 1
    sub.i.v
    call.i down_fail 1
    ret.v
)";

TEST(RunnerBytecodeCallLocals, ARecursionKeepsTheLocalsItsFunctionValuesCaptured) {
    const BytecodeRun run = RunLocalsRoom(kRecursionKeepsCapturedLocals);
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("at down_fail"), std::string::npos) << run.output;
    const std::vector<std::string> want = {"6", "3", "2", "1", "0", "done"};
    EXPECT_EQ(LocalsLinesFrom(run.output, want.front()), want) << run.output;
}

}  // namespace
