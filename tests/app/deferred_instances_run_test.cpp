// Whole headless runs of runner-bytecode on instances whose place in their object's lists waits for
// the end of the pass: deactivated and reactivated, or changed away and back, within one event,
// and reactivated (more than once) after a deactivation that the step already applied. Counting
// and picking by object (instance_number, instance_find) meet each such instance once, as a
// with-statement over the object does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "world/objects/object_definition.h"

namespace deferred_instances_run {

using namespace gamedata::zasm;

constexpr int kObjCtl = 0, kObjB = 1, kObjA = 2;

Code Text(const Code& value) { return Call("string", {value}); }
Code Then(const Code& text, const Code& more) { return Add(Add(text, Str(" ")), more); }

// "number=N third=T distinct=D with=W" for the instances of obj_b: its count, what
// instance_find gives past the two it holds, whether its first two finds differ, and how many a
// with-statement visits.
Code Summary() {
    const Code with = Put("global.visits", Num(0)) + With(Num(kObjB), Inc("global.visits", 1));
    const Code line =
        Then(Then(Then(Add(Str("number="), Text(Call("instance_number", {Num(kObjB)}))),
                       Add(Str("third="), Text(Call("instance_find", {Num(kObjB), Num(2)})))),
                  Add(Str("distinct="), Text(Cmp(Call("instance_find", {Num(kObjB), Num(0)}), "ne",
                                                 Call("instance_find", {Num(kObjB), Num(1)})) + Line("conv.b.v")))),
             Add(Str("with="), Text(Get("global.visits"))));
    return with + line;
}

struct DeferredCase {
    const char* name;
    int step;   // the step (from 1) in which the case runs its changes and prints
    Code change;
};

TEST(DeferredInstancesRun, AnInstanceWaitingForItsListsIsCountedAndFoundOnce) {
    const Code first = Get("global.first");
    const Code second = Add(Get("global.first"), Num(1));
    const Code deactivate = Do(Call("instance_deactivate_object", {Num(kObjB)}));
    const Code activate = Do(Call("instance_activate_object", {Num(kObjB)}));
    const std::vector<DeferredCase> cases = {
        {"deactivated_and_reactivated", 1, deactivate + activate},
        {"all_deactivated_but_me_and_reactivated", 2,
         Do(Call("instance_deactivate_all", {Num(1)})) + Do(Call("instance_activate_all"))},
        {"changed_away_and_back", 3,
         With(first, Do(Call("instance_change", {Num(kObjA), Num(0)})) + Do(Call("instance_change", {Num(kObjB), Num(0)})))},
        // Step 4 deactivates both; the step applies it, so neither is in obj_b's lists in step 5.
        {"reactivated_twice_after_an_applied_deactivation", 5, activate + deactivate + activate},
        {"reactivated_and_changed_in", 7,
         Do(Call("instance_activate_object", {second})) + With(second, Do(Call("instance_change", {Num(kObjB), Num(0)})))},
    };
    Code step = Inc("global.steps", 1);
    step += If(Cmp(Get("global.steps"), "eq", Num(4)), deactivate);
    // Step 6: the second instance becomes an obj_a and is deactivated; both apply at the step's end.
    step += If(Cmp(Get("global.steps"), "eq", Num(6)),
               With(second, Do(Call("instance_change", {Num(kObjA), Num(0)}))) +
                   Do(Call("instance_deactivate_object", {second})));
    for (const DeferredCase& c : cases)
        step += If(Cmp(Get("global.steps"), "eq", Num(c.step)),
                   c.change + Do(Call("show_debug_message", {Add(Str(std::string("@") + c.name + " "), Summary())})));
    step += If(Cmp(Get("global.steps"), "eq", Num(8)), Do(Call("game_end")));
    const Code create = Put("global.steps", Num(0)) +
                        Put("global.first", Call("instance_create_depth", {Num(0), Num(0), Num(0), Num(kObjB)})) +
                        Do(Call("instance_create_depth", {Num(0), Num(0), Num(0), Num(kObjB)}));
    const std::string program = ".code ctl_create\n" + create + ".code ctl_step\n" + step;
    const bytecode::GameParts parts = OneRoomGameParts([](datafile::Writer& w) {
        datafile::ObjectRecord ctl, b, a;
        ctl.name = "obj_ctl";
        ctl.events = {{EVENT_CREATE, 0, 0}, {EVENT_STEP, 0, 1}};
        b.name = "obj_b";
        a.name = "obj_a";
        WritePlacedObjectWorld(w, {ctl, b, a}, NamedRoom("rm_deferred"));
    });
    BytecodeRunOptions options = SealedHeadlessRun();
    options.timeoutSeconds = 60;
    const BytecodeRun run = RunBytecodeGame(program, parts, options);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (const DeferredCase& c : cases) {
        const std::vector<std::string> lines = LinesStartingWith(run.output, std::string("@") + c.name + " ");
        ASSERT_EQ(lines.size(), 1u) << c.name << "\n" << run.output;
        EXPECT_EQ(lines[0].substr(std::string(c.name).size() + 2), "number=2 third=-4 distinct=1 with=2")
            << c.name << "\n" << run.output;
    }
}

}  // namespace deferred_instances_run
