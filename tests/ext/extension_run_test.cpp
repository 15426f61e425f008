// Whole headless runs of runner-bytecode on games whose data file declares an extension package
// over the tests' own native library (ext_fixture.so, copied into the game's folder): every call
// shape by name and through external_call, the refusals of the
// native-library layer, the initialisation and finalisation functions across a game restart, an
// asynchronous event posted back through the handed-over routines, -ext, and damaged chunks.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "support/bytecode_game_run.h"
#include "datafile/extension_chunk.h"
#include "datafile/header_chunks.h"
#include "datafile/object_chunk.h"
#include "datafile/room_chunk.h"
#include "gamedata/asm_text.h"
#include "world/objects/object_definition.h"

namespace {

namespace fs = std::filesystem;
using datafile::ExtensionFileRecord;
using datafile::ExtensionFunctionRecord;
using datafile::ExtensionPackageRecord;

// ----- the call shapes of the fixture library -----

struct Shape {
    // The name says what the function takes: "ext_r_" for a number result or "ext_t_" for a text
    // one, then the argument kinds in call order, "none" for no arguments, or the bare count from
    // five up. ext_t_tr takes a text and a number and returns a text.
    std::string name;
    std::string kinds;  // 'r' number, 't' text, one per argument
    bool textResult;
};

// Builds 86 shapes, 43 for each result kind: 1 + 2 + 4 + 8 + 16 for every mix of kinds over zero
// to four arguments, and 12 for the counts 5 to 16. FixturePackage declares functions from this
// list and the first test calls them from it, so a shape added here also needs a function of that
// name in the library.
std::vector<Shape> AllShapes() {
    std::vector<Shape> shapes;
    for (bool text : {false, true}) {
        for (int n = 0; n <= 4; ++n)
            for (int mask = 0; mask < (1 << n); ++mask) {
                std::string kinds;
                // The highest bit of the mask is the first argument, so the letters stand in call
                // order: with n = 3, mask 4 gives "trr" and mask 1 gives "rrt".
                for (int i = 0; i < n; ++i) kinds += (mask >> (n - 1 - i)) & 1 ? 't' : 'r';
                shapes.push_back({std::string("ext_") + (text ? "t_" : "r_") + (n ? kinds : "none"), kinds, text});
            }
        // From five arguments on only numbers are built, as the library layer refuses a longer
        // list that holds a text, and 16 is its limit. The name carries the count instead of the
        // letters: ext_r_5, not ext_r_rrrrr.
        for (int n = 5; n <= 16; ++n)
            shapes.push_back({std::string("ext_") + (text ? "t_" : "r_") + std::to_string(n), std::string(size_t(n), 'r'), text});
    }
    return shapes;
}

// Argument i: the number i + 1, or a text of i + 1 letters; the fixture's signature of them.
long Signature(const std::string& kinds) {
    long sum = 0;
    // Each argument is weighted by its position, so that swapped or shifted arguments change the
    // sum; a text counts as 100 plus its length. For "tr" that is 1 * (100 + 1) + 2 * 2 = 105, for
    // "rr" 1 * 1 + 2 * 2 = 5.
    for (size_t i = 0; i < kinds.size(); ++i) sum += long(i + 1) * (kinds[i] == 't' ? 100 + long(i + 1) : long(i + 1));
    return sum;
}

ExtensionFunctionRecord Function(const std::string& name, int32_t id, const std::string& kinds, bool textResult,
                                 const std::string& external = "") {
    // An empty external name means that the library function has the script's name. The record
    // codes a text as 1 and a number as 2, for the result and the arguments alike;
    // external_define, as Define uses it, takes 1 for a text but 0 for a number, so the two
    // codings must not be mixed.
    ExtensionFunctionRecord f;
    f.name = name;
    f.id = id;
    f.externalName = external.empty() ? name : external;
    f.returnKind = textResult ? 1 : 2;
    for (char k : kinds) f.argKinds.push_back(k == 't' ? 1 : 2);
    return f;
}

// ----- assembly pieces -----

std::string PushText(const std::string& t) { return "    push.s \"" + t + "\"\n    conv.s.v\n"; }
std::string PushNumber(double v) {
    // The stream keeps its default six significant digits, enough for the small whole numbers used
    // here. A longer value would be rounded: 1234567 would be written as 1.23457e+06.
    std::ostringstream s;
    s << "    push.d " << v << "\n    conv.d.v\n";
    return s.str();
}
// Prints the value on top of the stack and drops what the call returns, so the stack is left as it
// was before that value was pushed.
const char* kShow = "    call.i show_debug_message 1\n    popz.v\n";

// Prints "<label>=" and the value the pushed call leaves (the call is `body`).
std::string PrintCall(const std::string& label, const std::string& body) {
    // The label is pushed first and waits under the body's value for the add, so the body must
    // leave exactly one value and take nothing from below its own. Passing the result through
    // string lets number and text results be joined to the label in the same way.
    return PushText(label + "=") + body + "    call.i string 1\n    add.v.v\n" + kShow;
}

std::string CallByName(const Shape& s) {
    std::string body;
    // Arguments are pushed last first, so the first one ends on top. For "tr" the number 2 is
    // pushed, then "x", and the call takes 2 arguments. Testing before the decrement lets the
    // unsigned index reach 0 and stop without wrapping, also for an empty list.
    for (size_t i = s.kinds.size(); i-- > 0;)
        body += s.kinds[i] == 't' ? PushText(std::string(i + 1, 'x')) : PushNumber(double(i + 1));
    return body + "    call.i " + s.name + " " + std::to_string(s.kinds.size()) + "\n";
}

// external_define(dll, name, convention, result kind, count, kinds...) into global `var`.
std::string Define(const std::string& var, const std::string& dll, const std::string& name, int convention,
                   int resultKind, const std::vector<int>& kinds) {
    std::string body;
    // The whole argument list goes on the stack backwards: the kinds from the last to the first,
    // then their count, the result kind, the convention, the name and the library on top. Kinds
    // {1, 0} push 0, 1, 2 and so on, and the call takes 5 + 2 = 7 arguments.
    for (size_t i = kinds.size(); i-- > 0;) body += PushNumber(kinds[i]);
    body += PushNumber(double(kinds.size())) + PushNumber(resultKind) + PushNumber(convention) + PushText(name) + PushText(dll);
    body += "    call.i external_define " + std::to_string(5 + kinds.size()) + "\n    pop.v.v global." + var + "\n";
    return body;
}

// external_call(global var, args...) where args are pushed pieces, last first.
std::string ExternalCall(const std::string& var, const std::vector<std::string>& args) {
    // The pieces are given in call order and pushed in reverse; the definition's id goes on last
    // because it is the first argument, which also makes the count one more than the number of
    // pieces.
    std::string body;
    for (size_t i = args.size(); i-- > 0;) body += args[i];
    return body + "    push.v global." + var + "\n    call.i external_call " + std::to_string(1 + args.size()) + "\n";
}

// Holds what a test's game is made of. A test fills packages and events, joins its assembly text
// and calls Run, which builds the data file through Parts and returns the exit code and output.
// Both fields are read while the file is being assembled, so they must be set before that.
class ExtensionRun : public ::testing::Test {
protected:
    std::vector<datafile::ObjectEventRecord> events;
    std::vector<std::optional<ExtensionPackageRecord>> packages;
    std::string library;  // the fixture library built beside the test program
    std::string outside;  // a copy one folder above every game's: no script name may reach it

    void SetUp() override {
        // The library is looked for beside the running test program, not in the current folder, so
        // the tests can be started from anywhere. The process id in the copy's name keeps test
        // programs running at the same time from sharing one file.
        const fs::path here = fs::read_symlink("/proc/self/exe").parent_path();
        library = (here / "ext_fixture.so").string();
        outside = ::testing::TempDir() + "ext_fixture_outside_" + std::to_string(getpid()) + ".so";
        fs::copy_file(library, outside, fs::copy_options::overwrite_existing);
    }
    void TearDown() override {
        // With an error code given, a removal that fails does not throw, so cleaning up cannot
        // turn a finished test into a failed one.
        std::error_code ec;
        fs::remove(outside, ec);
    }

    // The package every test starts from: the fixture as "ext_fixture.dll" (found as the ".so"),
    // its shapes by name, the counters, the callback hand-over and the poster.
    static ExtensionPackageRecord FixturePackage(std::vector<ExtensionFunctionRecord> extra = {}) {
        ExtensionFileRecord file;
        file.fileName = "ext_fixture.dll";
        file.initName = "ext_init";
        file.finalName = "ext_final";
        int32_t id = 0;
        // Ids are handed out in declaration order: the 86 shapes get 0 to 85, the six functions
        // below 86 to 91, and the extra ones start at 92.
        for (const Shape& s : AllShapes()) file.functions.push_back(Function(s.name, id++, s.kinds, s.textResult));
        file.functions.push_back(Function("ext_init", id++, "", false));
        file.functions.push_back(Function("ext_final", id++, "", false));
        file.functions.push_back(Function("ext_counts", id++, "", true));
        file.functions.push_back(Function("ext_init_count", id++, "", false));
        file.functions.push_back(Function("ext_post", id++, "rr", false));
        // This record has an external name only; with an empty script name there is nothing for a
        // game's code to call it by.
        file.functions.push_back(Function("", id++, "", false, "RegisterCallbacks"));
        for (ExtensionFunctionRecord& f : extra) {
            // Whatever id the caller gave is overwritten, which is why tests pass 0 for their
            // extra functions. Where the id itself is under test, PackageWithIds is used instead.
            f.id = id++;
            file.functions.push_back(f);
        }
        ExtensionPackageRecord p;
        p.maker = "Test Maker";
        p.files = {file};
        return p;
    }

    // The writers capture this and read packages and events when the file is assembled, not when
    // Parts is called. The test object must therefore outlive the run, and changing a field
    // between two assemblies gives two different games.
    bytecode::GameParts Parts() {
        bytecode::GameParts parts;
        parts.header = [](datafile::Gen8Info& h) {
            h.roomOrder = {0};
            h.gameSpeed = 1000;
            // The same number as the id of the room's only instance, set below.
            h.lastInstanceId = 100001;
        };
        parts.afterHeader = [this](datafile::Writer& w) { datafile::WriteExtensions(w, packages); };
        parts.chunks = [this](datafile::Writer& w) {
            datafile::ObjectRecord o;
            o.name = "obj_probe";
            o.events = events;
            datafile::WriteObjects(w, {o}, 17);
            datafile::RoomRecord room;
            room.name = "rm_only";
            datafile::RoomInstanceRecordInfo inst;
            inst.object = 0;
            inst.id = 100001;
            room.instances = {inst};
            datafile::WriteRooms(w, {room});
        };
        return parts;
    }

    // runner-bytecode on the game, with the fixture library in the game's folder as ".so".
    BytecodeRun Run(const std::string& program, std::vector<std::string> args = {}) {
        BytecodeRunOptions options;
        options.args = std::move(args);
        options.besideGame = {{library, "ext_fixture.so"}};
        return RunBytecodeGame(program, Parts(), options);
    }

    // Keeps the lines that start with one of the prefixes, in output order, so that comparing the
    // result with a full list catches missing, extra and swapped lines. rfind from position 0 can
    // match only at the start of the line, and the break keeps a line that fits two prefixes from
    // being taken twice.
    static std::vector<std::string> Lines(const std::string& text, const std::vector<std::string>& prefixes) {
        std::vector<std::string> lines;
        std::stringstream in(text);
        for (std::string line; std::getline(in, line);)
            for (const std::string& p : prefixes)
                if (line.rfind(p, 0) == 0) {
                    lines.push_back(line);
                    break;
                }
        return lines;
    }
};

// This block opens each program that uses the step guard, which makes it code entry 0, and sets
// the counter the guard adds to.
const std::string kGlobals =
    ".code init\n.glob\n    push.d 0\n    conv.d.v\n    pop.v.v global.steps\n";
// Ends the game after 30 steps, so that a lost event fails instead of hanging.
const std::string kStepGuard =
    ".code step\n    push.v global.steps\n    push.d 1\n    add.d.v\n    pop.v.v global.steps\n"
    "    push.v global.steps\n    push.d 30\n    set.d.v lt\n    bt go\n"
    "    push.d 3\n    conv.d.v\n    call.i game_end 1\n    popz.v\n"
    "go:\n";
// Positions of the .code blocks in a program, which the event records refer to by number. Programs
// must therefore keep the order init, create, async, step; tests without an asynchronous event
// still write an empty ".code async", or the step block would move from 3 to 2.
enum Code : int32_t { kInit, kCreate, kAsync, kStep };
// Used twice, and both must agree: the number given to ext_post and the EVENT_OTHER subtype under
// which the async block is registered.
constexpr int32_t kPostedEvent = 70;

TEST_F(ExtensionRun, EveryCallShapeByNameAndThroughExternalCall) {
    packages = {FixturePackage()};
    std::string create;
    std::vector<std::string> expected;
    for (const Shape& s : AllShapes()) {
        // Number and text results share one expectation: the text functions return the sum as
        // digits, and string writes a whole number without decimals. The largest sum of the
        // all-number shapes is 1496, from sixteen arguments.
        create += PrintCall("shape:" + s.name, CallByName(s));
        expected.push_back("shape:" + s.name + "=" + std::to_string(Signature(s.kinds)));
    }
    // The same library through the external_* built-ins.
    create += Define("f1", "ext_fixture.dll", "ext_t_tr", 0, 1, {1, 0});
    create += PrintCall("call:text result", ExternalCall("f1", {PushText("abc"), PushNumber(4)}));
    // These arguments are not the usual pattern, so the sum is written out: "abc" has three
    // letters, 1 * (100 + 3), and the number 4 stands second, 2 * 4, which makes 111.
    expected.push_back("call:text result=" + std::to_string(103 + 2 * 4));
    create += Define("f5", "ext_fixture.dll", "ext_r_5", 0, 0, {0, 0, 0, 0, 0});
    create += PrintCall("call:five", ExternalCall("f5", {PushNumber(1), PushNumber(2), PushNumber(3), PushNumber(4), PushNumber(5)}));
    expected.push_back("call:five=55");
    // A text where a number is declared passes 0; a number where a text is declared, no text.
    create += PrintCall("call:text for number", PushText("5") + "    call.i ext_r_r 1\n");
    // Had the text been read as a number, the answer would be 1 * 5 = 5.
    expected.push_back("call:text for number=0");
    create += PrintCall("call:number for text", PushNumber(5) + "    call.i ext_r_t 1\n");
    // Had the number been turned into the text "5", the answer would be 1 * (100 + 1) = 101, so
    // -1000 tells that no text arrived.
    expected.push_back("call:number for text=-1000");
    // A call with the wrong count is dropped; so is one after the library was freed.
    create += PrintCall("call:wrong count", ExternalCall("f5", {PushNumber(1)}));
    expected.push_back("call:wrong count=0");
    // The global f5 keeps its id after this, so the next call goes through a definition whose
    // library has been freed. This has to stay behind the other library calls in the block.
    create += PushText("ext_fixture.dll") + "    call.i external_free 1\n    popz.v\n";
    create += PrintCall("call:freed", ExternalCall("f5", {PushNumber(1), PushNumber(2), PushNumber(3), PushNumber(4), PushNumber(5)}));
    expected.push_back("call:freed=0");
    // Ends the game with code 0, while the step guard ends it with 3, so the check of the exit
    // code below tells a completed run from one that was cut off.
    create += "    push.d 0\n    conv.d.v\n    call.i game_end 1\n    popz.v\n";
    events = {{EVENT_CREATE, 0, kCreate}, {EVENT_STEP, 0, kStep}};
    const BytecodeRun r = Run(kGlobals + ".code create\n" + create + ".code async\n" + kStepGuard);
    const int code = r.exitCode;
    const std::string& text = r.output;
    EXPECT_EQ(code, 0) << text;
    EXPECT_EQ(Lines(text, {"shape:", "call:"}), expected) << text;
}

TEST_F(ExtensionRun, InitialisationAndFinalisationAcrossARestartAndAPostedEvent) {
    packages = {FixturePackage()};
    // The last value pushed is the first argument, so this calls ext_post(7, 70): 7 comes back as
    // the map's "id" and, doubled, as its "extra", and 70 picks the event to raise.
    const std::string create = PrintCall("counts", "    call.i ext_counts 0\n") + PushNumber(kPostedEvent) + PushNumber(7) +
                               "    call.i ext_post 2\n    popz.v\n";
    // The posted event shows its map, then restarts the game once and ends it the second time.
    const std::string async =
        PushText("posted:") + PushText("kind") + "    push.v self.@async_load\n    call.i ds_map_find_value 2\n    add.v.v\n" +
        PushText(" id ") + "    add.v.v\n" + PushText("id") +
        "    push.v self.@async_load\n    call.i ds_map_find_value 2\n    call.i string 1\n    add.v.v\n" + PushText(" ") +
        "    add.v.v\n" + PushText("note") + "    push.v self.@async_load\n    call.i ds_map_find_value 2\n    add.v.v\n" +
        PushText(" ") + "    add.v.v\n" + PushText("extra") +
        "    push.v self.@async_load\n    call.i ds_map_find_value 2\n    call.i string 1\n    add.v.v\n" + kShow +
        "    call.i ext_init_count 0\n    push.d 2\n    set.d.v lt\n    bf finish\n"
        "    call.i game_restart 0\n    popz.v\n    b done\n"
        "finish:\n    push.d 0\n    conv.d.v\n    call.i game_end 1\n    popz.v\n"
        "done:\n";
    // The create block runs once per start and posts one event each time. In the first round
    // ext_init_count is 1, below 2, so the event restarts the game; that runs ext_final and
    // ext_init again, the second create shows init=2 final=1, and its event takes the finish
    // branch.
    events = {{EVENT_CREATE, 0, kCreate}, {EVENT_OTHER, kPostedEvent, kAsync}, {EVENT_STEP, 0, kStep}};
    const BytecodeRun r = Run(kGlobals + ".code create\n" + create + ".code async\n" + async + kStepGuard);
    const int code = r.exitCode;
    const std::string& text = r.output;
    EXPECT_EQ(code, 0) << text;
    EXPECT_EQ(Lines(text, {"counts", "posted:"}),
              (std::vector<std::string>{"counts=init=1 final=0", "posted:posted id 7 added 14", "counts=init=2 final=1",
                                        "posted:posted id 7 added 14"}))
        << text;
}

// A game launched by another (jxg_player_run) whose extension cannot start or cannot end: the
// fatal error ends that game only, and the launching game comes back. A failed initialisation
// keeps the game out of its first room (no create event); a failed finalisation stops the game
// end, so the restart that follows it still draws with the ended game's text alignment.
TEST_F(ExtensionRun, ALaunchedGameWhoseExtensionCannotStartOrEndEndsAndTheLauncherComesBack) {
    namespace za = gamedata::zasm;
    const auto print = [](const std::string& label, const za::Code& value) {
        return za::Do(za::Call("show_debug_message", {za::Add(za::Str(label + " "), za::Call("string", {value}))}));
    };
    // The launched game shows and changes the text alignment at every start, and restarts at its
    // first step.
    const std::string launched = kGlobals + ".code create\n" + print("other:halign", za::Call("draw_get_halign")) +
                                 za::Do(za::Call("draw_set_halign", {za::Num(2)})) + ".code async\n" + kStepGuard +
                                 za::Do(za::Call("game_restart"));
    // The create block runs both at the first start and after the launched game has ended.
    // jxg_player_restarted tells the two apart; without that branch the launcher would start the
    // other game again each time it came back.
    const std::string launcher =
        kGlobals + ".code create\n" +
        za::If(za::Truth(za::Call("jxg_player_restarted")), print("run:back", za::Num(1)) + za::Do(za::Call("game_end", {za::Num(0)})),
               print("run:first", za::Num(0)) +
                   za::Do(za::Call("jxg_player_run", {za::Str("other.win"), za::Str("other_saves"), za::Str(""), za::Str("")}))) +
        ".code async\n" + kStepGuard;
    struct Case {
        const char* what;
        const char* initName;
        const char* finalName;
        std::string error;
        std::vector<std::string> lines;
    };
    // In the first case no "other:" line may appear, as the launched game never reaches its create
    // event. In the second it starts with alignment 0, sets 2 and restarts; the second create
    // shows 2 because the failed finalisation cut the game end short, where a complete one would
    // have led to 0 again.
    const Case cases[] = {
        {"initialisation", "ext_absent_init", "", "Could not locate initialization function ext_absent_init",
         {"run:first 0", "run:back 1"}},
        {"finalisation", "", "ext_absent_final", "Could not locate finalization function ext_absent_final",
         {"run:first 0", "other:halign 0", "other:halign 2", "run:back 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScratchFolder dir("ext_launch");
        ExtensionFileRecord file;
        file.fileName = "ext_absent.dll";
        file.initName = c.initName;
        file.finalName = c.finalName;
        ExtensionPackageRecord package;
        package.maker = "Test Maker";
        package.files = {file};
        packages = {package};
        events = {{EVENT_CREATE, 0, kCreate}, {EVENT_STEP, 0, kStep}};
        const std::string other = dir / "other.win";
        ASSERT_TRUE(AssembleGameFile(launched, Parts(), other));
        // The launched game is already written with its package by now. Clearing the list here
        // makes Parts build the launcher without an extension, so the error looked for below can
        // come only from the launched game.
        packages.clear();
        BytecodeRunOptions options;
        options.besideGame = {{other, "other.win"}};
        options.noDisplay = options.leakCheck = true;
        options.timeoutSeconds = 60;
        const BytecodeRun r = RunBytecodeGame(launcher, Parts(), options);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find(c.error), std::string::npos) << r.output;
        EXPECT_EQ(Lines(r.output, {"run:", "other:"}), c.lines) << r.output;
    }
}

TEST_F(ExtensionRun, RefusedDefinitionsAndCalls) {
    std::vector<ExtensionFunctionRecord> extra = {
        Function("ext_seventeen", 0, std::string(17, 'r'), false, "ext_r_16"),
        Function("ext_five_mixed", 0, "rrrrt", false, "ext_r_5"),
        Function("ext_missing", 0, "", false, "no_such_function"),
    };
    // Two of the extra functions name library functions that do exist, ext_r_16 and ext_r_5, so
    // they are refused for their declared arguments alone: 17 numbers, and five arguments with a
    // text among them. The third has a valid declaration but no function behind it.
    packages = {FixturePackage(extra)};
    std::string create;
    // Functions the library layer refused answer 0.
    for (const char* name : {"ext_seventeen", "ext_five_mixed", "ext_missing"})
        create += PrintCall(std::string("call:") + name, "    call.i " + std::string(name) + " 0\n");
    // The body only pushes the global, so what is printed is the id external_define returned, -1
    // for a refusal. Each definition has a single thing wrong: here the library is absent, in the
    // next one the function is.
    create += Define("nl", "no_library.dll", "ext_r_none", 0, 0, {}) + PrintCall("call:no library id", "    push.v global.nl\n");
    create += Define("nf", "ext_fixture.dll", "no_such_function", 0, 0, {}) + PrintCall("call:no function id", "    push.v global.nf\n");
    // The copy beside the game's folder cannot be reached from a script's name.
    create += Define("up", "../" + fs::path(outside).filename().string(), "ext_r_none", 0, 0, {}) +
              PrintCall("call:outside id", "    push.v global.up\n");
    create += "    push.d 0\n    conv.d.v\n    call.i game_end 1\n    popz.v\n";
    events = {{EVENT_CREATE, 0, kCreate}, {EVENT_STEP, 0, kStep}};
    const BytecodeRun r = Run(kGlobals + ".code create\n" + create + ".code async\n" + kStepGuard);
    const int code = r.exitCode;
    const std::string& text = r.output;
    EXPECT_EQ(code, 0) << text;
    EXPECT_EQ(Lines(text, {"call:"}), (std::vector<std::string>{"call:ext_seventeen=0", "call:ext_five_mixed=0", "call:ext_missing=0",
                                                               "call:no library id=-1", "call:no function id=-1",
                                                               "call:outside id=-1"}))
        << text;
    // Only the presence of each message is checked, not its order or count. The last one stops
    // before the library's path, which differs from run to run.
    for (const char* line : {"ERROR :: DLL_Define :: function ext_r_16 has too many parameters (limit 16) - has 17",
                             "ERROR :: DLL_Define :: function ext_r_5 has more than 4 parameters and they are not all numbers",
                             "LoadLibraryA failed with error code 2", "Error defining an external function.",
                             "ERROR :: DLL_Define :: function no_such_function not found in "})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

// A second package over the same library whose functions keep the ids they are given.
ExtensionPackageRecord PackageWithIds(std::vector<ExtensionFunctionRecord> functions) {
    ExtensionFileRecord file;
    file.fileName = "ext_fixture.dll";
    file.functions = std::move(functions);
    ExtensionPackageRecord p;
    p.maker = "Id Maker";
    p.files = {file};
    return p;
}

// The highest id a call can reach is 2146983647. 2000000000 lies below it, 2147483647 is 500000
// above it and -5 is below 0. All three functions are declared in each case, so the first case
// also shows that an unreachable id does no harm as long as no code calls it.
TEST_F(ExtensionRun, IdsAreKeptAsDeclaredAndThoseNoCallCanReachAreNamed) {
    ExtensionFunctionRecord far = Function("ext_far", 2000000000, "rr", false, "ext_r_rr");
    ExtensionFunctionRecord top = Function("ext_top", 0x7FFFFFFF, "r", false, "ext_r_r");
    ExtensionFunctionRecord negative = Function("px_add", -5, "rr", false, "ext_r_rr");
    struct Case {
        const char* what;
        std::string create;
        bool loads;
        std::vector<std::string> lines;  // in the output
    };
    const std::string end = "    push.d 0\n    conv.d.v\n    call.i game_end 1\n    popz.v\n";
    const Case cases[] = {
        {"an id of two thousand million is called by name",
         PrintCall("call:far", PushNumber(2) + PushNumber(1) + "    call.i ext_far 2\n") + end, true,
         {"call:far=5", "Extension function ext_top has id 2147483647, outside 0 to 2146983647: it cannot be called",
          "Extension function px_add has id -5, outside 0 to 2146983647: it cannot be called"}},
        {"code that calls a negative id does not load, and the id is named",
         PrintCall("call:negative", PushNumber(2) + PushNumber(1) + "    call.i px_add 2\n") + end, false,
         {"Extension function px_add has id -5, outside 0 to 2146983647: it cannot be called", "Unable to find function px_add"}},
        {"code that calls the highest id does not load",
         PrintCall("call:top", PushNumber(1) + "    call.i ext_top 1\n") + end, false,
         {"Extension function ext_top has id 2147483647", "Unable to find function ext_top"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        packages = {FixturePackage(), PackageWithIds({far, top, negative})};
        events = {{EVENT_CREATE, 0, kCreate}, {EVENT_STEP, 0, kStep}};
        const BytecodeRun r = Run(kGlobals + ".code create\n" + c.create + ".code async\n" + kStepGuard);
        EXPECT_EQ(r.exitCode == 0, c.loads) << r.output;
        for (const std::string& line : c.lines) EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
    }
}

TEST_F(ExtensionRun, AnUndeclaredArgumentCountLoadsAndItsCallsAreDropped) {
    // The count field is signed: -1, with no kinds after it, is the count left undeclared.
    ExtensionFunctionRecord uncounted = Function("ext_uncounted", 0, "", false, "ext_r_r");
    // The record has no argument kinds, so a delta of -1 makes the written count -1.
    uncounted.argCountDelta = -1;
    packages = {FixturePackage({uncounted})};
    // All three calls lead to the library's ext_r_r. The properly declared one answers 5, which
    // shows that the function works and that the 0 of call:one comes from the missing count, even
    // though its one argument would have fitted.
    const std::string create = PrintCall("call:one", PushNumber(5) + "    call.i ext_uncounted 1\n") +
                               PrintCall("call:none", "    call.i ext_uncounted 0\n") +
                               PrintCall("call:counted", PushNumber(5) + "    call.i ext_r_r 1\n") +
                               "    push.d 0\n    conv.d.v\n    call.i game_end 1\n    popz.v\n";
    events = {{EVENT_CREATE, 0, kCreate}, {EVENT_STEP, 0, kStep}};
    const BytecodeRun r = Run(kGlobals + ".code create\n" + create + ".code async\n" + kStepGuard);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output.find("Data file is damaged"), std::string::npos) << r.output;
    EXPECT_EQ(Lines(r.output, {"call:"}), (std::vector<std::string>{"call:one=0", "call:none=0", "call:counted=5"})) << r.output;
}

TEST_F(ExtensionRun, ALibraryLoadsInItsOwnFolderAndTheCurrentFolderComesBack) {
    // The library's constructor reads a file by a relative name: it finds the one beside the
    // library (in the game's folder), not one in the folder the runner runs in.
    const fs::path probe = fs::path(::testing::TempDir()) / ("ext_probe_" + std::to_string(getpid()));
    // The temporary stream is closed at the end of this statement, so the text is complete on disk
    // before the run copies the file.
    std::ofstream(probe) << "beside the library\n";
    const std::string here = fs::current_path().string();
    // A file of that name in the current folder would make the check meaningless, since the
    // library could then find a probe there too.
    ASSERT_FALSE(fs::exists(fs::path(here) / "ext_fixture_probe.txt"));
    packages = {FixturePackage({Function("ext_probe_at_load", 0, "", true), Function("ext_current_folder", 0, "", true)})};
    const std::string create = PrintCall("probe", "    call.i ext_probe_at_load 0\n") +
                               PrintCall("folder", "    call.i ext_current_folder 0\n") +
                               "    push.d 0\n    conv.d.v\n    call.i game_end 1\n    popz.v\n";
    events = {{EVENT_CREATE, 0, kCreate}, {EVENT_STEP, 0, kStep}};
    // Run places only the library beside the game; the probe has to go there as well, so the
    // options are built here.
    BytecodeRunOptions options;
    options.besideGame = {{library, "ext_fixture.so"}, {probe.string(), "ext_fixture_probe.txt"}};
    const BytecodeRun r = RunBytecodeGame(kGlobals + ".code create\n" + create + ".code async\n" + kStepGuard, Parts(), options);
    fs::remove(probe);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(Lines(r.output, {"probe=", "folder="}),
              (std::vector<std::string>{"probe=beside the library", "folder=" + here}))
        << r.output;
}

TEST_F(ExtensionRun, WithExtCallsAnswerZeroWithoutEnteringTheLibrary) {
    packages = {FixturePackage()};
    // Entered normally, ext_t_tr would answer 1 * (100 + 2) + 2 * 1 = 104 for "ab" and 1.
    // ext_init_count is held back in the same way, so its 0 is the answer of a call that was not
    // made.
    const std::string create = PrintCall("call:text", PushNumber(1) + PushText("ab") + "    call.i ext_t_tr 2\n") +
                               PrintCall("counts", "    call.i ext_init_count 0\n") +
                               "    push.d 0\n    conv.d.v\n    call.i game_end 1\n    popz.v\n";
    events = {{EVENT_CREATE, 0, kCreate}, {EVENT_STEP, 0, kStep}};
    const BytecodeRun r = Run(kGlobals + ".code create\n" + create + ".code async\n" + kStepGuard, {"-ext"});
    const int code = r.exitCode;
    const std::string& text = r.output;
    EXPECT_EQ(code, 0) << text;
    EXPECT_EQ(Lines(text, {"call:", "counts"}), (std::vector<std::string>{"call:text=0", "counts=0"})) << text;
}

TEST_F(ExtensionRun, ADamagedChunkEndsTheLoadWithTheDamageMessage) {
    struct Damage {
        const char* what;
        // Writes the whole extension chunk in place of the one Parts would write.
        std::function<void(datafile::Writer&)> write;
    };
    const std::vector<Damage> damages = {
        {"package count past the chunk", [](datafile::Writer& w) { datafile::WriteExtensions(w, {FixturePackage()}, 1000); }},
        {"argument count past the chunk",
         [](datafile::Writer& w) {
             ExtensionPackageRecord p = FixturePackage();
             // The last function is the RegisterCallbacks record, which has no argument kinds, so
             // the file claims 100000 of them with none written.
             p.files[0]->functions.back().argCountDelta = 100000;
             datafile::WriteExtensions(w, {p});
         }},
        {"text offset outside the file",
         [](datafile::Writer& w) {
             // Written word by word, because the record's first word has to be an offset that
             // leads nowhere: one package, its offset, then the record itself. The label is made
             // before its place is known and bound where the record starts, so that the package
             // offset is valid and only the text offset is wrong.
             w.BeginChunk("EXTN");
             w.U32(1);
             const datafile::Label record = w.NewLabel();
             w.Offset({record});
             w.Bind(record);
             w.U32(0x7FFFFFF0u);  // maker text
             w.U32(0);
             w.U32(0);
             w.U32(0);
             w.EndChunk();
         }},
    };
    for (const Damage& d : damages) {
        // The game needs no objects or events, since loading has to stop at the chunk before any
        // code could run; the single create block is empty.
        bytecode::GameParts parts;
        parts.header = [](datafile::Gen8Info& h) { h.roomOrder = {0}; };
        parts.afterHeader = d.write;
        parts.chunks = [&](datafile::Writer& w) {
            datafile::RoomRecord room;
            room.name = "rm_only";
            datafile::WriteRooms(w, {room});
        };
        const BytecodeRun r = RunBytecodeGame(".code create\n", parts);
        EXPECT_NE(r.exitCode, 0) << d.what << "\n" << r.output;
        EXPECT_NE(r.output.find("Data file is damaged: EXTN:"), std::string::npos) << d.what << "\n" << r.output;
    }
}

}  // namespace
