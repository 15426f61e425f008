// Whole headless runs of runner-bytecode: in a game on the generational collector every instance
// shows its built-in variables (x, speed, image_index ...) to script object code as enumerable,
// non-configurable accessor members named like them, whose getter and setter are the variables'
// own; the global built-in variables (room, score ...) are not among them. The members are made
// only when something first looks for them; every reader must see them as if the instance had
// them from its creation on. A game without that collector shows its instances' own variables
// only.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "world/objects/object_definition.h"

namespace {

const char* const kAccessorShow = "    call.i show_debug_message 1\n    popz.v\n";

// A method call: the arguments (pushes, first argument first) pushed last first, then self, then
// the method (a member of self); its result is left on the stack.
std::string AccessorMethod(const std::string& pushSelf, const std::string& method, const std::vector<std::string>& args) {
    std::string code;
    for (auto it = args.rbegin(); it != args.rend(); ++it) code += *it;
    return code + pushSelf + pushSelf + "    push.v stacktop." + method + "\n    call.v " + std::to_string(args.size()) + "\n";
}

std::string AccessorText(const std::string& text) { return "    push.s \"" + text + "\"\n    conv.s.v\n"; }

// Shows "row <label> <value>", the value being what `code` leaves on the stack.
std::string AccessorRow(const std::string& label, const std::string& code) {
    return AccessorText("row " + label + " ") + code + "    call.i string 1\n    add.v.v\n" + kAccessorShow;
}

// A new instance of the second object (no events) whose members nothing has looked at yet: its id
// in local.fid, the instance itself in local.i (taken inside a with-statement over it).
std::string AccessorFreshInstance() {
    static int serial = 0;
    const std::string n = std::to_string(++serial);
    return "    push.d 1\n    conv.d.v\n    push.d 0\n    conv.d.v\n    push.d 0\n    conv.d.v\n    push.d 0\n    conv.d.v\n"
           "    call.i instance_create_depth 4\n    pop.v.v local.fid\n    push.v local.fid\n    conv.v.i\n    pushenv end" + n + "\n"
           "body" + n + ":\n    call.i @@This@@ 0\n    pop.v.v local.i\nend" + n + ":\n    popenv body" + n + "\n";
}

// variable_instance_get or _set of the fresh instance's variable by name (a built-in's by its
// routines), the value (a push) for a set.
std::string AccessorVariable(const std::string& name, const std::string& pushValue = "") {
    if (pushValue.empty())
        return "    push.s \"" + name + "\"\n    conv.s.v\n    push.v local.fid\n    call.i variable_instance_get 2\n";
    return pushValue + "    push.s \"" + name + "\"\n    conv.s.v\n    push.v local.fid\n    call.i variable_instance_set 3\n    popz.v\n";
}

// The create event of the room's instance: each row looks at a new instance through one reader
// (the first to look at its members), or stores through one route and reads the variable back.
std::string AccessorProgram(bool generational) {
    const std::string inst = "    push.v local.i\n";
    const std::string object = "    push.v global.Object\n";
    auto listIndex = [&](const char* list, const char* name) {
        return AccessorMethod(object, list, {inst}) + "    pop.v.v local.k\n" +
               AccessorMethod("    push.v local.k\n", "indexOf", {AccessorText(name)});
    };
    const std::string number = "    conv.d.v\n";
    std::string code = std::string(generational ? ".generational\n" : "") + ".code init\n.glob\n.code probe_create\n";
    // for-in: how many times the name "x" comes.
    code += AccessorFreshInstance() + inst + "    call.i @@ForInIterator@@ 1\n    pop.v.v local.it\n"
            "    push.d 0\n    conv.d.v\n    pop.v.v local.c\n"
            "next:\n    push.v local.it\n    call.i @@ForInIteratorGetNext@@ 1\n    pop.v.v local.nm\n"
            "    push.v local.nm\n    call.i @@typeof@@ 1\n" + AccessorText("string") + "    set.v.v ne\n    bt done\n"
            "    push.v local.nm\n" + AccessorText("x") + "    set.v.v ne\n    bt next\n"
            "    push.v local.c\n    push.d 1\n    add.d.v\n    pop.v.v local.c\n    b next\n"
            "done:\n    push.v local.it\n    call.i @@ForInIteratorDelete@@ 1\n    popz.v\n";
    code += AccessorRow("forin_x", "    push.v local.c\n");
    code += AccessorFreshInstance() + AccessorRow("keys_image_index", listIndex("keys", "image_index"));
    code += AccessorFreshInstance() + AccessorRow("keys_room", listIndex("keys", "room"));
    // An own variable given before the members are made is listed beside them.
    code += AccessorFreshInstance() + AccessorVariable("hp", "    push.d 7\n" + number);
    code += AccessorRow("names_hp", listIndex("getOwnPropertyNames", "hp"));
    code += AccessorRow("names_count", AccessorMethod(object, "getOwnPropertyNames", {inst}) + "    push.v stacktop.length\n");
    code += AccessorFreshInstance() + AccessorVariable("hp", "    push.d 7\n" + number);
    code += AccessorRow("vi_count", "    push.v local.fid\n    call.i variable_instance_names_count 1\n");
    code += AccessorFreshInstance() + AccessorRow("vi_names", "    push.v local.fid\n    call.i variable_instance_get_names 1\n");
    code += AccessorFreshInstance() + AccessorRow("json", AccessorMethod("    push.v global.JSON\n", "stringify", {inst}));
    // Through the property protocol an instance answers with no members at all (it has no property
    // hooks nor a prototype to take them from): the accessors change nothing there.
    code += AccessorFreshInstance() + AccessorRow("has_own_x", AccessorText("x") + inst + "    call.i @@NewObject@@ 0\n"
                                                  "    push.v stacktop.hasOwnProperty\n    call.v 1\n");
    code += AccessorFreshInstance() + AccessorRow("descriptor_x", AccessorMethod(object, "getOwnPropertyDescriptor",
                                                                                 {inst, AccessorText("x")}) + "    call.i @@typeof@@ 1\n");
    // inst.image_angle reads through the getter; inst.image_angle = 90 and inst["speed"] = 4 run
    // the setters.
    code += AccessorFreshInstance() + AccessorVariable("image_angle", "    push.d 45\n" + number);
    code += AccessorRow("member_image_angle", inst + "    push.v stacktop.image_angle\n");
    code += AccessorFreshInstance() + AccessorVariable("image_angle", "    push.d 45\n" + number) +
            "    push.d 90\n" + number + inst + "    pop.v.v stacktop.image_angle\n";
    code += AccessorRow("image_angle_after_store", AccessorVariable("image_angle"));
    code += AccessorFreshInstance() + "    push.d 4\n" + number + AccessorText("speed") + inst + "    pop.v.v indexed.key\n";
    code += AccessorRow("speed_after_store", AccessorVariable("speed"));
    // The members are not configurable: deleting one answers false and leaves it.
    code += AccessorFreshInstance() + AccessorRow("delete_direction", inst + "    pop.v.~ stacktop.direction\n");
    code += AccessorRow("keys_direction_after", listIndex("keys", "direction"));
    // The keyed form answers the same, through the instance's delete hook.
    code += AccessorFreshInstance() + AccessorRow("delete_keyed_direction", AccessorText("direction") + inst + "    pop.v.~ indexed.key\n");
    return code + "    push.d 3\n    conv.d.v\n    call.i game_end 1\n    popz.v\n";
}

// The probing object (create event: code 1), placed in the only room, and the object of the new
// instances (no events).
void AccessorWorld(datafile::Writer& w) {
    datafile::ObjectRecord probe, fresh;
    probe.name = "obj_probe";
    probe.events = {{EVENT_CREATE, 0, 1}};
    fresh.name = "obj_fresh";
    WritePlacedObjectWorld(w, {probe, fresh}, NamedRoom("rm_probe"));
}

// What each row shows in a game on the generational collector and in one without it.
struct AccessorExpectation {
    const char* label;
    std::function<bool(const std::string&)> generational, plain;
};

bool Found(const std::string& v) { return std::atof(v.c_str()) >= 0 && !v.empty(); }
bool Missing(const std::string& v) { return v == "-1"; }
std::function<bool(const std::string&)> Is(const std::string& want) {
    return [want](const std::string& v) { return v == want; };
}
std::function<bool(const std::string&)> Has(const std::string& part, bool present) {
    return [part, present](const std::string& v) { return (v.find(part) != std::string::npos) == present; };
}

TEST(InstanceVariableAccessorsRun, ReadersSeeTheBuiltInVariablesAsAccessorMembersOnlyUnderTheGenerationalCollector) {
    const std::vector<AccessorExpectation> rows = {
        {"forin_x", Is("1"), Is("0")},
        {"keys_image_index", Found, Missing},
        {"keys_room", Missing, Missing},
        {"names_hp", Found, Found},
        {"has_own_x", Is("0"), Is("0")},
        {"descriptor_x", Is("undefined"), Is("undefined")},
        {"member_image_angle", Is("45"), Is("undefined")},
        {"image_angle_after_store", Is("90"), Is("45")},
        {"speed_after_store", Is("4"), Is("0")},
        {"delete_direction", Is("0"), Is("1")},
        {"keys_direction_after", Found, Missing},
        {"delete_keyed_direction", Is("0"), Is("1")},
        {"vi_names", Has(",image_index,", true), Has(",image_index,", false)},
        {"json", Has("\"image_index\"", true), Has("\"image_index\"", false)},
    };
    for (const bool generational : {true, false}) {
        SCOPED_TRACE(generational ? "generational" : "plain");
        const BytecodeRun run = RunBytecodeGame(AccessorProgram(generational), OneRoomGameParts(AccessorWorld), SealedHeadlessRun());
        ASSERT_EQ(run.exitCode, 3) << run.output;
        std::map<std::string, std::string> shown;
        for (const std::string& line : LinesStartingWith(run.output, "row ")) {
            const size_t space = line.find(' ', 4);
            shown[line.substr(4, space - 4)] = space == std::string::npos ? "" : line.substr(space + 1);
        }
        for (const AccessorExpectation& row : rows) {
            ASSERT_TRUE(shown.count(row.label)) << row.label << "\n" << run.output;
            EXPECT_TRUE((generational ? row.generational : row.plain)(shown[row.label])) << row.label << ": " << shown[row.label];
        }
        // variable_instance_names_count counts the members getOwnPropertyNames lists (the own
        // variable hp and, on the generational collector, one accessor per instance variable).
        EXPECT_EQ(shown["vi_count"], shown["names_count"]) << run.output;
        const int count = std::atoi(shown["vi_count"].c_str());
        if (generational) EXPECT_GT(count, 50) << run.output;
        else EXPECT_EQ(count, 1) << run.output;
    }
}

}  // namespace
