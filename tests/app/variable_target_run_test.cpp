// Whole headless runs of runner-bytecode on stores and reads through a variable's target whose
// instances wait for the end of the step to take their place in the lists: an instance id of a
// deactivated instance, and an object index (or one of its parents) right after its instances were
// activated or changed into it in the same event; variable_instance_exists still skips the
// deactivated instance. The game runs with header option bit 15 clear and set: both forms of
// variable access must reach the same instances.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "world/objects/object_definition.h"

namespace variable_target_run {

using namespace gamedata::zasm;

// obj_child's parent is obj_parent; the others stand alone.
constexpr int kObjDeact = 1, kObjAct = 2, kObjFrom = 3, kObjTo = 4, kObjParent = 5, kObjChild = 6, kObjFromAgain = 7;

std::string Of(int object) { return "(" + std::to_string(object) + ").v"; }

// `v` of the instance whose id the global `holder` keeps, the id on the stack (as `inst.v` is).
Code PutById(const std::string& holder, const Code& value) {
    return value + Get(holder) + Line("conv.v.i") + Line("pop.v.v stack.v");
}
Code GetById(const std::string& holder) { return Get(holder) + Line("conv.v.i") + Line("push.v stack.v"); }

Code Create(int object) { return Call("instance_create_depth", {Num(0), Num(0), Num(0), Num(object)}); }
Code ChangeInto(int object) { return Do(Call("instance_change", {Num(object), Num(0)})); }

struct TargetCase {
    const char* name;
    int step;      // the step (from 1) whose event runs the case
    Code body;     // leaves the value to show on the stack
    const char* shown;
};

TEST(VariableTargetRun, DeferredInstancesAreSelectedByIdAndByObjectInTheSameEvent) {
    const std::vector<TargetCase> cases = {
        // Deactivated in step 1 (the step moved it out of the room's active list).
        {"id_deactivated_earlier", 2, PutById("global.deact", Num(3)) + GetById("global.deact"), "3"},
        {"id_deactivated_now", 2,
         Do(Call("instance_deactivate_object", {Get("global.deact_now")})) + PutById("global.deact_now", Num(4)) +
             GetById("global.deact_now"),
         "4"},
        // variable_instance_exists still skips a deactivated instance that its id names.
        {"exists_skips_deactivated", 2, Call("variable_instance_exists", {Get("global.deact"), Str("v")}), "0"},
        {"object_activated", 3, Do(Call("instance_activate_object", {Num(kObjAct)})) + Put(Of(kObjAct), Num(5)) + Get(Of(kObjAct)),
         "5"},
        {"object_changed", 4, With(Num(kObjFrom), ChangeInto(kObjTo)) + Put(Of(kObjTo), Num(6)) + Get(Of(kObjTo)), "6"},
        {"exists_after_change", 4, Call("variable_instance_exists", {Num(kObjTo), Str("v")}), "1"},
        {"parent_activated", 5,
         Do(Call("instance_activate_object", {Num(kObjChild)})) + Put(Of(kObjParent), Num(7)) + Get(Of(kObjParent)), "7"},
        // The parent's store reaches the child made this event as well as the one already listed.
        {"parent_changed", 6,
         With(Num(kObjFromAgain), ChangeInto(kObjChild)) + Put(Of(kObjParent), Num(8)) + GetById("global.again"), "8"},
    };
    const Code create = Put("global.steps", Num(0)) + Put("global.deact", Create(kObjDeact)) +
                        Put("global.deact_now", Create(kObjDeact)) + Do(Create(kObjAct)) + Do(Create(kObjFrom)) +
                        Do(Create(kObjChild)) + Put("global.again", Create(kObjFromAgain));
    Code step = Inc("global.steps", 1);
    step += If(Cmp(Get("global.steps"), "eq", Num(1)),
               Do(Call("instance_deactivate_object", {Get("global.deact")})) +
                   Do(Call("instance_deactivate_object", {Num(kObjAct)})) +
                   Do(Call("instance_deactivate_object", {Num(kObjChild)})));
    for (const TargetCase& c : cases)
        step += If(Cmp(Get("global.steps"), "eq", Num(c.step)),
                   Do(Call("show_debug_message", {Add(Str(std::string("@") + c.name + " "), Call("string", {c.body}))})));
    step += If(Cmp(Get("global.steps"), "eq", Num(7)), Do(Call("game_end")));
    const std::string program = ".code ctl_create\n" + create + ".code ctl_step\n" + step;
    const bytecode::GameParts parts = OneRoomGameParts([](datafile::Writer& w) {
        std::vector<datafile::ObjectRecord> objects(8);
        const char* const names[] = {"obj_ctl", "obj_deact", "obj_act", "obj_from", "obj_to", "obj_parent", "obj_child", "obj_from_again"};
        for (size_t i = 0; i < objects.size(); ++i) objects[i].name = names[i];
        objects[0].events = {{EVENT_CREATE, 0, 0}, {EVENT_STEP, 0, 1}};
        objects[kObjChild].parent = kObjParent;
        WritePlacedObjectWorld(w, objects, NamedRoom("rm_targets"));
    });
    for (const char* const header : {"", ".generational\n"}) {
        SCOPED_TRACE(*header ? "bit 15 set" : "bit 15 clear");
        BytecodeRunOptions options = SealedHeadlessRun();
        options.timeoutSeconds = 60;
        const BytecodeRun run = RunBytecodeGame(header + program, parts, options);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        for (const TargetCase& c : cases) {
            const std::vector<std::string> lines = LinesStartingWith(run.output, std::string("@") + c.name + " ");
            ASSERT_EQ(lines.size(), 1u) << c.name << "\n" << run.output;
            EXPECT_EQ(lines[0].substr(std::string(c.name).size() + 2), c.shown) << c.name;
        }
    }
}

}  // namespace variable_target_run
