// asm_text.h - small builders of assembler text for the game's bytecode: every expression leaves
// one value (type v) on the stack, every condition one boolean, so that the game's code reads
// close to the compiled routines it mirrors.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace gamedata::zasm {

using Code = std::string;

inline Code Line(const std::string& text) { return "    " + text + "\n"; }

// ----- values -----
inline Code Num(double value) {
    std::ostringstream s;
    s.precision(17);
    s << value;
    return Line("push.d " + s.str()) + Line("conv.d.v");
}
inline Code Int64(int64_t value) { return Line("push.l " + std::to_string(value)) + Line("conv.l.v"); }
inline Code Str(const std::string& text) { return Line("push.s \"" + text + "\"") + Line("conv.s.v"); }
// A variable reference in the assembler's form ("self.x", "global.gui_w", "(2).points", "local.n").
inline Code Get(const std::string& ref) { return Line("push.v " + ref); }
// Element `index` (an expression) of an array variable.
inline Code At(const std::string& ref, const Code& index) { return index + Line("conv.v.i") + Line("push.v " + ref + "[]"); }

// ----- stores -----
inline Code Put(const std::string& ref, const Code& value) { return value + Line("pop.v.v " + ref); }
inline Code PutAt(const std::string& ref, const Code& index, const Code& value) {
    return value + index + Line("conv.v.i") + Line("pop.v.v " + ref + "[]");
}
inline Code Inc(const std::string& ref, double by) { return Put(ref, Get(ref) + Num(by) + Line("add.v.v")); }

// ----- operators on values -----
inline Code Op(const Code& a, const Code& b, const char* op) { return a + b + Line(std::string(op) + ".v.v"); }
inline Code Add(const Code& a, const Code& b) { return Op(a, b, "add"); }
inline Code Sub(const Code& a, const Code& b) { return Op(a, b, "sub"); }
inline Code Mul(const Code& a, const Code& b) { return Op(a, b, "mul"); }
inline Code Div(const Code& a, const Code& b) { return Op(a, b, "div"); }
// `div`: the quotient truncated toward zero (the interpreter's "rem" opcode).
inline Code IntDiv(const Code& a, const Code& b) { return Op(a, b, "rem"); }
inline Code Neg(const Code& a) { return a + Line("neg.v.v"); }

// ----- conditions (one boolean on the stack) -----
inline Code Cmp(const Code& a, const char* cmp, const Code& b) { return a + b + Line(std::string("set.v.v ") + cmp); }
inline Code Truth(const Code& value) { return value + Line("conv.v.b"); }
inline Code Not(const Code& condition) { return condition + Line("not.b.b"); }
inline Code And(const Code& a, const Code& b) { return a + b + Line("and.b.b"); }
inline Code Or(const Code& a, const Code& b) { return a + b + Line("or.b.b"); }

// ----- calls -----
// Arguments are pushed last first, so that argument 0 lies on top.
inline Code Call(const std::string& name, std::vector<Code> args = {}) {
    Code s;
    for (auto it = args.rbegin(); it != args.rend(); ++it) s += *it;
    return s + Line("call.i " + name + " " + std::to_string(args.size()));
}
inline Code Do(const Code& value) { return value + Line("popz.v"); }

// ----- control -----
inline std::string NewLabel() {
    static int next = 0;
    return "L" + std::to_string(++next);
}
inline Code If(const Code& condition, const Code& then, const Code& otherwise = "") {
    const std::string elseLabel = NewLabel(), endLabel = NewLabel();
    Code s = condition + Line("bf " + elseLabel) + then;
    if (otherwise.empty()) return s + elseLabel + ":\n";
    return s + Line("b " + endLabel) + elseLabel + ":\n" + otherwise + endLabel + ":\n";
}
// while (condition) body
inline Code While(const Code& condition, const Code& body) {
    const std::string top = NewLabel(), end = NewLabel();
    return top + ":\n" + condition + Line("bf " + end) + body + Line("b " + top) + end + ":\n";
}
// with (target) body: the body runs with self set to each instance the target selects.
inline Code With(const Code& target, const Code& body) {
    const std::string bodyLabel = NewLabel(), end = NewLabel();
    return target + Line("conv.v.i") + Line("pushenv " + end) + bodyLabel + ":\n" + body + end + ":\n" +
           Line("popenv " + bodyLabel);
}
inline Code Return(const Code& value) { return value + Line("ret.v"); }
inline Code ReturnZero() { return Return(Num(0)); }
// Ends an event (not to be used inside a with-statement).
inline Code Exit() { return Line("exit.i"); }
inline Code Inherited() { return Do(Call("event_inherited")); }

}  // namespace gamedata::zasm
