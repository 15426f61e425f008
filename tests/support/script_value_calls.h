// script_value_calls.h - assembled pieces of whole-run tests that call script values: a labelled
// line on the console, a method called on a value, a function value called with no self of its own.
#pragma once

#include <string>
#include <vector>

#include "gamedata/asm_text.h"

namespace script_value_calls {

using gamedata::zasm::Code;

// Shows "<label> <value>" (the value through string()).
inline Code Show(const std::string& label, const Code& value) {
    using namespace gamedata::zasm;
    return Do(Call("show_debug_message", {Add(Str(label + " "), Call("string", {value}))}));
}

// Shows "<label><value>" (the value through string()), the label carrying its own separator.
inline Code ShowJoined(const std::string& label, const Code& value) {
    using namespace gamedata::zasm;
    return Do(Call("show_debug_message", {Add(Str(label), Call("string", {value}))}));
}

// self.NAME(args...) through a value: the arguments (last first), the self value, the method read
// from the self value, then call.v. `self` is run twice: give it a value without side effects.
inline Code CallMethod(const Code& self, const std::string& name, const std::vector<Code>& args) {
    using namespace gamedata::zasm;
    Code s;
    for (auto it = args.rbegin(); it != args.rend(); ++it) s += *it;
    return s + self + self + Line("push.v stacktop." + name) + Line("call.v " + std::to_string(args.size()));
}

// A call of a function value with no self of its own (a new struct stands as self).
inline Code CallValue(const Code& fn, const std::vector<Code>& args) {
    using namespace gamedata::zasm;
    Code s;
    for (auto it = args.rbegin(); it != args.rend(); ++it) s += *it;
    return s + Call("@@NewObject@@") + fn + Line("call.v " + std::to_string(args.size()));
}

// The function value of script `index`.
inline Code ScriptRef(int index) { return gamedata::zasm::Call("@@script_ref@@", {gamedata::zasm::Num(100000 + index)}); }

}  // namespace script_value_calls
