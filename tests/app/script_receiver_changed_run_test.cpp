// script_receiver_changed_run_test.cpp - Array methods on runner-bytecode whose argument
// conversions (valueOf, toString) and callbacks run script that shrinks, grows, freezes or drops
// the very array the method works on. Open arrays and arrays closed by Object.preventExtensions:
// each method reads the array again after such script, so it neither reads nor writes past what
// the array holds then, and the run goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "support/script_value_calls.h"

// Named: the test programs build in unity batches, where anonymous namespaces of files meet.
namespace script_receiver_changed_run {

using namespace gamedata::zasm;
using script_value_calls::CallMethod;
using script_value_calls::ScriptRef;
using script_value_calls::Show;

// Builds program text, as the other helpers here do: nothing runs until the game executes it. The
// text pushes the global object and then reads the named member off the top of the stack, so one
// value is left.
Code Global(const std::string& name) { return Line("call.i @@GlobalScope@@ 0") + Line("push.v stacktop." + name); }
// The list alternates names and values, {name, value, name, value}, as Valued and Texted pass it;
// an empty list makes an object without members.
Code Object(const std::vector<Code>& members) { return Call("@@NewObject@@", members); }
// An absent or empty element comes out as empty text between its dashes, so a length that outlasts
// the elements still shows: ten places with three filled end in seven bare dashes.
Code Joined(const Code& array) { return CallMethod(array, "join", {Str("-")}); }
// The value has to be pushed before the array, because the store takes its target from the top of
// the stack and the value from beneath it. Both are consumed, so a script body can use this as a
// whole statement.
Code StoreLength(const Code& array, double length) { return Num(length) + array + Line("pop.v.v stacktop.length"); }

// Each element equals its own index, so a number in an expected text tells which position it came
// from: Numbers(10) is 0 to 9 with length 10.
Code Numbers(int count) {
    std::vector<Code> elements;
    for (int i = 0; i < count; ++i) elements.push_back(Num(i));
    return Call("@@NewArray@@", elements);
}

// The script index is not written here; it follows from the position among the scripts of the
// program, so the order in which these texts are joined decides what ScriptRef reaches.
std::string Script(const std::string& name, const Code& body) { return ".code " + name + "\n.script " + name + "\n" + body; }

// The scripts the methods meet, in the order of their script indices; each answers 1.
enum Callback { kShrink, kGrow, kFreeze, kDrop, kShrinkToFive, kShrinkToNothing, kCallbackCount };
// Indexed by Callback, but only for kShrink to kDrop. The two later callbacks have no name here,
// and the test that uses them labels its lines with their numbers instead.
const char* const kCallbackNames[] = {"shrink", "grow", "freeze", "drop"};

// Both tests append this text after the room's code. That code is no script, so the callbacks get
// indices from 0 and ScriptRef(c) matches the enum.
std::string CallbackScripts() {
    // A piece of code, not a value: wherever it is inserted the script reads global.a anew, and so
    // meets the array as it is at that moment.
    const Code a = Get("global.a");
    // The entries must stand in the order of the enum. A callback added to the enum without a body
    // here would still compile, as a script that only returns 1.
    const Code bodies[kCallbackCount] = {
        StoreLength(a, 2),
        // Past the store's room: the store moves (once: the array stops at sixteen).
        If(Cmp(a + Line("push.v stacktop.length"), "lt", Num(16)),
           Do(CallMethod(a, "push", {Str("g"), Str("g"), Str("g"), Str("g"), Str("g"), Str("g")}))),
        Do(CallMethod(Global("Object"), "freeze", {a})),
        // The script's last reference goes, then an allocation, which may collect.
        Put("global.a", Num(0)) + Do(Object({})),
        StoreLength(a, 5),
        StoreLength(a, 0),
    };
    std::string scripts;
    // The answer 1 serves every use the table makes of a callback: index or count 1 through
    // valueOf, the text "1" through toString, "greater" for a sort comparison, and true for filter
    // and every.
    for (int c = 0; c < kCallbackCount; ++c) scripts += Script("cb_" + std::to_string(c), bodies[c] + Return(Num(1)));
    return scripts;
}

// What the array holds afterwards: "<elements joined> <length>", or "gone" once dropped.
Code ArrayState() {
    // The drop callback leaves the number 0 in global.a, so the type "number" marks a dropped
    // array, and join and length are not tried on it.
    const Code a = Get("global.a");
    // The text goes through local.s so that the conditional part leaves the stack as it was, and
    // exactly one value is pushed at the end on either path.
    return Put("local.s", Str("gone")) +
           If(Cmp(Call("@@typeof@@", {a}), "ne", Str("number")),
              Put("local.s", Add(Add(Joined(a), Str(" ")), Call("string", {a + Line("push.v stacktop.length")})))) +
           Get("local.s");
}

// One row of the table: how to make the call, how to show its answer, and the text expected for
// each of the eight combinations of array kind and callback.
struct Method {
    // Becomes the middle of the output label, between the array kind and the callback name, so it
    // must be unique in the table; two rows sharing a label would each find two lines.
    const char* label;
    // The call on global.a with the callback's function value; leaves the answer.
    Code (*call)(const Code& fn);
    // True when the answer is an array, which is shown with join; otherwise it goes through the
    // string built-in.
    bool arrayAnswer;
    // "<answer> | <elements joined> <length>" per array (open, closed) and callback (shrink, grow,
    // freeze, drop); a dropped array shows "gone".
    const char* want[2][4];
};

// Used where a method wants a number: converting the object runs the callback in the middle of the
// call and yields 1.
Code Valued(const Code& fn) { return Object({Str("valueOf"), fn}); }
// The counterpart for methods that want a text: the conversion runs the callback and yields "1".
Code Texted(const Code& fn) { return Object({Str("toString"), fn}); }
// The receiver is read from global.a when the call is made. After the drop callback the script has
// no reference there any more, while the method is still at work on that array.
Code OnA(const char* name, const std::vector<Code>& args) { return CallMethod(Get("global.a"), name, args); }
// Element 3 becomes `element`.
Code WithElement(const Code& element) { return Do(OnA("splice", {Num(3), Num(1), element})); }

// global.a.length = {valueOf: fn}; the length it has then ("-" once dropped).
Code LengthStore(const Code& fn) {
    // The conversion runs inside the store. With shrink the length first becomes 2 and then, by
    // the store itself, 1, hence "1 | 0 1"; with freeze the array is already frozen when the store
    // would happen, so 10 stays. Both branches of the condition leave one value as the answer.
    return Valued(fn) + Get("global.a") + Line("pop.v.v stacktop.length") +
           If(Cmp(Call("@@typeof@@", {Get("global.a")}), "ne", Str("number")), Get("global.a") + Line("push.v stacktop.length"), Str("-"));
}

// In "0 1" the last number is the length: one element, 0. Take "splice start", which is splice(1,
// 3) after the conversion. Shrink leaves 0-1, so only 1 can be taken out and 0 remains. Grow makes
// 16 elements, of which 13 remain; the closed array takes no pushes, so 10 - 3 = 7 remain. Frozen,
// nothing is removed and the answer is empty. Dropped, the call still answers 1-2-3 although
// global.a is gone.
const Method kMethods[] = {
    {"length store", LengthStore, false,
     {{"1 | 0 1", "1 | 0 1", "10 | 0-1-2-3-4-5-6-7-8-9 10", "- | gone"},
      {"1 | 0 1", "1 | 0 1", "10 | 0-1-2-3-4-5-6-7-8-9 10", "- | gone"}}},
    {"splice start", [](const Code& fn) { return OnA("splice", {Valued(fn), Num(3)}); }, true,
     {{"1 | 0 1", "1-2-3 | 0-4-5-6-7-8-9-g-g-g-g-g-g 13", " | 0-1-2-3-4-5-6-7-8-9 10", "1-2-3 | gone"},
      {"1 | 0 1", "1-2-3 | 0-4-5-6-7-8-9 7", " | 0-1-2-3-4-5-6-7-8-9 10", "1-2-3 | gone"}}},
    {"splice count", [](const Code& fn) { return OnA("splice", {Num(1), Valued(fn)}); }, true,
     {{"1 | 0 1", "1 | 0-2-3-4-5-6-7-8-9-g-g-g-g-g-g 15", " | 0-1-2-3-4-5-6-7-8-9 10", "1 | gone"},
      {"1 | 0 1", "1 | 0-2-3-4-5-6-7-8-9 9", " | 0-1-2-3-4-5-6-7-8-9 10", "1 | gone"}}},
    {"splice items", [](const Code& fn) { return OnA("splice", {Num(8), Valued(fn), Str("x"), Str("y")}); }, true,
     {{" | 0-1-x-y 4", "8 | 0-1-2-3-4-5-6-7-x-y-9-g-g-g-g-g-g 17", " | 0-1-2-3-4-5-6-7-8-9 10", "8 | gone"},
      {" | 0-1 2", " | 0-1-2-3-4-5-6-7-8-9 10", " | 0-1-2-3-4-5-6-7-8-9 10", " | gone"}}},
    {"slice", [](const Code& fn) { return OnA("slice", {Valued(fn), Num(9)}); }, true,
     {{"1 | 0-1 2", "1-2-3-4-5-6-7-8 | 0-1-2-3-4-5-6-7-8-9-g-g-g-g-g-g 16", "1-2-3-4-5-6-7-8 | 0-1-2-3-4-5-6-7-8-9 10", "1-2-3-4-5-6-7-8 | gone"},
      {"1 | 0-1 2", "1-2-3-4-5-6-7-8 | 0-1-2-3-4-5-6-7-8-9 10", "1-2-3-4-5-6-7-8 | 0-1-2-3-4-5-6-7-8-9 10", "1-2-3-4-5-6-7-8 | gone"}}},
    {"indexOf", [](const Code& fn) { return OnA("indexOf", {Num(9), Valued(fn)}); }, false,
     {{"-1 | 0-1 2", "9 | 0-1-2-3-4-5-6-7-8-9-g-g-g-g-g-g 16", "9 | 0-1-2-3-4-5-6-7-8-9 10", "9 | gone"},
      {"-1 | 0-1 2", "9 | 0-1-2-3-4-5-6-7-8-9 10", "9 | 0-1-2-3-4-5-6-7-8-9 10", "9 | gone"}}},
    {"lastIndexOf", [](const Code& fn) { return OnA("lastIndexOf", {Num(0), Valued(fn)}); }, false,
     {{"0 | 0-1 2", "0 | 0-1-2-3-4-5-6-7-8-9-g-g-g-g-g-g 16", "0 | 0-1-2-3-4-5-6-7-8-9 10", "0 | gone"},
      {"0 | 0-1 2", "0 | 0-1-2-3-4-5-6-7-8-9 10", "0 | 0-1-2-3-4-5-6-7-8-9 10", "0 | gone"}}},
    {"join separator", [](const Code& fn) { return OnA("join", {Texted(fn)}); }, false,
     {{"011 | 0-1 2", "01112131415161718191g1g1g1g1g1g | 0-1-2-3-4-5-6-7-8-9-g-g-g-g-g-g 16", "0111213141516171819 | 0-1-2-3-4-5-6-7-8-9 10", "0111213141516171819 | gone"},
      {"011 | 0-1 2", "0111213141516171819 | 0-1-2-3-4-5-6-7-8-9 10", "0111213141516171819 | 0-1-2-3-4-5-6-7-8-9 10", "0111213141516171819 | gone"}}},
    {"join element", [](const Code& fn) { return WithElement(Texted(fn)) + OnA("join", {Str("")}); }, false,
     {{"0121 | 0-1 2", "0121456789 | 0-1-2-1-4-5-6-7-8-9-g-g-g-g-g-g 16", "0121456789 | 0-1-2-1-4-5-6-7-8-9 10", "0121456789 | gone"},
      {"0121 | 0-1 2", "0121456789 | 0-1-2-1-4-5-6-7-8-9 10", "0121456789 | 0-1-2-1-4-5-6-7-8-9 10", "0121456789 | gone"}}},
    {"concat", [](const Code& fn) { return OnA("concat", {Texted(fn), Get("global.a")}); }, true,
     {{"0-1-2-3-4-5-6-7-8-9-1-0-1 | 0-1 2", "0-1-2-3-4-5-6-7-8-9-1-0-1-2-3-4-5-6-7-8-9-g-g-g-g-g-g | 0-1-2-3-4-5-6-7-8-9-g-g-g-g-g-g 16", "0-1-2-3-4-5-6-7-8-9-1-0-1-2-3-4-5-6-7-8-9 | 0-1-2-3-4-5-6-7-8-9 10", "0-1-2-3-4-5-6-7-8-9-1-0-1-2-3-4-5-6-7-8-9 | gone"},
      {"0-1-2-3-4-5-6-7-8-9-1-0-1 | 0-1 2", "0-1-2-3-4-5-6-7-8-9-1-0-1-2-3-4-5-6-7-8-9 | 0-1-2-3-4-5-6-7-8-9 10", "0-1-2-3-4-5-6-7-8-9-1-0-1-2-3-4-5-6-7-8-9 | 0-1-2-3-4-5-6-7-8-9 10", "0-1-2-3-4-5-6-7-8-9-1-0-1-2-3-4-5-6-7-8-9 | gone"}}},
    {"sort compare", [](const Code& fn) { return OnA("sort", {fn}); }, true,
     {{"4-6-7-9-1-5-0-3-8-2 | 4-6-7-9-1-5-0-3-8-2 10", "4-6-7-9-1-5-0-3-8-2-g-g-g-g-g-g | 4-6-7-9-1-5-0-3-8-2-g-g-g-g-g-g 16", "0-1-2-3-4-5-6-7-8-9 | 0-1-2-3-4-5-6-7-8-9 10", "4-6-7-9-1-5-0-3-8-2 | gone"},
      {"0-1 | 0-1 2", "4-6-7-9-1-5-0-3-8-2 | 4-6-7-9-1-5-0-3-8-2 10", "0-1-2-3-4-5-6-7-8-9 | 0-1-2-3-4-5-6-7-8-9 10", "4-6-7-9-1-5-0-3-8-2 | gone"}}},
    {"sort texts", [](const Code& fn) { return WithElement(Texted(fn)) + OnA("sort", {}); }, true,
     {{"0-1-1------- | 0-1 2", "0-1-1-2-4-5-6-7-8-9-g-g-g-g-g-g | 0-1-1-2-4-5-6-7-8-9-g-g-g-g-g-g 16", "0-1-2-1-4-5-6-7-8-9 | 0-1-2-1-4-5-6-7-8-9 10", "0-1-1-2-4-5-6-7-8-9 | gone"},
      {"0-1 | 0-1 2", "0-1-1-2-4-5-6-7-8-9 | 0-1-1-2-4-5-6-7-8-9 10", "0-1-2-1-4-5-6-7-8-9 | 0-1-2-1-4-5-6-7-8-9 10", "0-1-1-2-4-5-6-7-8-9 | gone"}}},
    // map keeps the length it read: the elements cut off come out absent (join leaves them empty).
    {"map", [](const Code& fn) { return OnA("map", {fn}); }, true,
     {{"1-1- | 0-1 2", "1-1-1-1-1-1-1-1-1-1 | 0-1-2-3-4-5-6-7-8-9-g-g-g-g-g-g 16", "1-1-1-1-1-1-1-1-1-1 | 0-1-2-3-4-5-6-7-8-9 10", "1-1-1-1-1-1-1-1-1-1 | gone"},
      {"1-1- | 0-1 2", "1-1-1-1-1-1-1-1-1-1 | 0-1-2-3-4-5-6-7-8-9 10", "1-1-1-1-1-1-1-1-1-1 | 0-1-2-3-4-5-6-7-8-9 10", "1-1-1-1-1-1-1-1-1-1 | gone"}}},
    {"filter", [](const Code& fn) { return OnA("filter", {fn}); }, true,
     {{"0-1 | 0-1 2", "0-1-2-3-4-5-6-7-8-9 | 0-1-2-3-4-5-6-7-8-9-g-g-g-g-g-g 16", "0-1-2-3-4-5-6-7-8-9 | 0-1-2-3-4-5-6-7-8-9 10", "0-1-2-3-4-5-6-7-8-9 | gone"},
      {"0-1 | 0-1 2", "0-1-2-3-4-5-6-7-8-9 | 0-1-2-3-4-5-6-7-8-9 10", "0-1-2-3-4-5-6-7-8-9 | 0-1-2-3-4-5-6-7-8-9 10", "0-1-2-3-4-5-6-7-8-9 | gone"}}},
    {"every", [](const Code& fn) { return OnA("every", {fn}); }, false,
     {{"1 | 0-1 2", "1 | 0-1-2-3-4-5-6-7-8-9-g-g-g-g-g-g 16", "1 | 0-1-2-3-4-5-6-7-8-9 10", "1 | gone"},
      {"1 | 0-1 2", "1 | 0-1-2-3-4-5-6-7-8-9 10", "1 | 0-1-2-3-4-5-6-7-8-9 10", "1 | gone"}}},
    {"reduce", [](const Code& fn) { return OnA("reduce", {fn}); }, false,
     {{"1 | 0-1 2", "1 | 0-1-2-3-4-5-6-7-8-9-g-g-g-g-g-g 16", "1 | 0-1-2-3-4-5-6-7-8-9 10", "1 | gone"},
      {"1 | 0-1 2", "1 | 0-1-2-3-4-5-6-7-8-9 10", "1 | 0-1-2-3-4-5-6-7-8-9 10", "1 | gone"}}},
    {"reduceRight", [](const Code& fn) { return OnA("reduceRight", {fn}); }, false,
     {{"1 | 0-1 2", "1 | 0-1-2-3-4-5-6-7-8-9-g-g-g-g-g-g 16", "1 | 0-1-2-3-4-5-6-7-8-9 10", "1 | gone"},
      {"1 | 0-1 2", "1 | 0-1-2-3-4-5-6-7-8-9 10", "1 | 0-1-2-3-4-5-6-7-8-9 10", "1 | gone"}}},
    // The arguments are taken from the array before Math.max converts them.
    {"apply", [](const Code& fn) { return WithElement(Valued(fn)) + CallMethod(Global("Math") + Line("push.v stacktop.max"), "apply", {Call("@@Null@@"), Get("global.a")}); }, false,
     {{"9 | 0-1 2", "9 | 0-1-2-[object Object]-4-5-6-7-8-9-g-g-g-g-g-g 16", "9 | 0-1-2-[object Object]-4-5-6-7-8-9 10", "9 | gone"},
      {"9 | 0-1 2", "9 | 0-1-2-[object Object]-4-5-6-7-8-9 10", "9 | 0-1-2-[object Object]-4-5-6-7-8-9 10", "9 | gone"}}},
};

// The count of 30 fits the 40 elements present when the call begins but not the 5 or 0 left after
// the start index is converted, so a count checked against the old length would reach beyond the
// array.
TEST(ScriptReceiverChangedRun, AClosedArraySplicedByAnArgumentThatShrinksItKeepsWithinItsStore) {
    Code room;
    for (const int callback : {kShrinkToFive, kShrinkToNothing}) {
        // A new closed array for each callback, since the one before has been cut down.
        room += Put("global.a", Numbers(40)) + Do(CallMethod(Global("Object"), "preventExtensions", {Get("global.a")}));
        room += Put("local.r", OnA("splice", {Valued(ScriptRef(callback)), Num(30)}));
        // With five left, splice(1, 30) takes the four elements 1-2-3-4 and leaves "0 1". With
        // none left, both joined texts are empty and only the separating spaces and the length 0
        // are printed, which is why the second expected line has three spaces in a row.
        room += Show("shrunk " + std::to_string(callback), Add(Add(Joined(Get("local.r")), Str(" ")), ArrayState()));
    }
    // Printed last, so its presence shows that the room's code ran through to its end.
    room += Show("done", Num(1));
    const BytecodeRun run = RunBytecodeGame(".code room_code\n" + room + CallbackScripts(), RoomCodeGameParts("rm_shrunk"), SealedHeadlessRun());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // Taken from the array as it is after the conversion: from index 1 to its end.
    EXPECT_EQ(LinesStartingWith(run.output, "shrunk "),
              (std::vector<std::string>{"shrunk " + std::to_string(kShrinkToFive) + " 1-2-3-4 0 1",
                                        "shrunk " + std::to_string(kShrinkToNothing) + "   0"}))
        << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "done "), std::vector<std::string>{"done 1"}) << run.output;
}

// Every method with every callback, on an open array and on one closed by preventExtensions.
TEST(ScriptReceiverChangedRun, MethodsReadTheArrayAgainAfterScriptChangedIt) {
    // The order is that of the first index of Method::want, open before closed.
    const char* const kinds[] = {"open", "closed"};
    Code room;
    for (int k = 0; k < 2; ++k) {
        for (const Method& m : kMethods) {
            // Stops at kDrop because want has four columns and kCallbackNames four names.
            for (int c = kShrink; c <= kDrop; ++c) {
                const std::string label = std::string(kinds[k]) + " " + m.label + " " + kCallbackNames[c];
                // Every case starts from a fresh array: the callbacks leave the old one cut,
                // frozen or replaced by 0, none of which the next case could use.
                room += Put("global.a", Numbers(10));
                // Closed while still holding ten elements, so grow's pushes add nothing later, and
                // its length stays below 16.
                if (k == 1) room += Do(CallMethod(Global("Object"), "preventExtensions", {Get("global.a")}));
                // The answer is kept in a local because it is shown after the call; for a method
                // that answers its own receiver, such as sort, this also keeps hold of the array
                // once global.a is dropped.
                room += Put("local.r", m.call(ScriptRef(c)));
                // Showing the answer can run the callback again. In "sort texts" the object with
                // toString is still an element, so joining the sorted array converts it at the
                // third place, shrinks the array to 2 there, and the seven places left come out
                // empty: "0-1-1-------".
                const Code answer = m.arrayAnswer ? Joined(Get("local.r")) : Call("string", {Get("local.r")});
                // The answer is put into text before the array's state is read, so the state
                // includes whatever that conversion changed.
                room += Show(label + ":", Add(Add(answer, Str(" | ")), ArrayState()));
            }
        }
    }
    room += Show("done", Num(1));
    // All cases share one run, so damage done by one of them can also show in those after it.
    const BytecodeRun run = RunBytecodeGame(".code room_code\n" + room + CallbackScripts(), RoomCodeGameParts("rm_changed"), SealedHeadlessRun());
    // Not an ASSERT: if the run stops early, the comparisons below still tell which case was the
    // last to print.
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (int k = 0; k < 2; ++k)
        for (const Method& m : kMethods)
            for (int c = kShrink; c <= kDrop; ++c) {
                const std::string label = std::string(kinds[k]) + " " + m.label + " " + kCallbackNames[c];
                // The colon closes the label, so no label can match as the beginning of another.
                // Comparing with a list of one line fails for a missing line as well as for a
                // repeated one.
                EXPECT_EQ(LinesStartingWith(run.output, label + ": "), std::vector<std::string>{label + ": " + m.want[k][c]}) << run.output;
            }
    EXPECT_EQ(LinesStartingWith(run.output, "done "), std::vector<std::string>{"done 1"}) << run.output;
}

}  // namespace script_receiver_changed_run
