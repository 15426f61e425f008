// interpreter_forms.h - the programs of the forms benchmark: one counting loop per instruction form
// and operand kind, each beside the nearest Lua 5.4 statement, and whole programs written in the
// forms a plain compiler of the language emits, each beside a Lua twin. Shared by the benchmark
// (bench/interpreter_forms.cpp) and the test that keeps every program loading and answering right.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/vm/vm_opcodes.h"

namespace forms {

// One measured form: the snippet (stack-neutral, run `kCopies` times in each pass of a counting
// loop; "{n}" numbers its labels per copy) and the Lua statement nearest to it. A push form has to
// leave the stack as it found it, so its snippet drops the value with popz; a store takes its
// value from a local or a constant. Both the snippet and the Lua side see the same names:
//   locals v = 1.5, a = 3.25, b = 1.5, ia = 12, ib = 10, flag = true, s1 = "ab", s2 = "cd",
//   x (a local to store into), p (a script object with member x and method m answering its argument),
//   arr (a local array of 10 elements), grow (a local array filled at n, n counting from 0; Lua's from 1);
//   self (= other) an instance with x, a[0..9], f (a function value answering its argument) and
//   the built-in x; global g; arguments 1.5, 2, 3; scripts ident (answers its argument), noop, identk
//   (answers its argument through a local) and countdown (answers 0 + 1 + ... + its argument,
//   recursively, its argument kept in a local).
struct FormRow {
    uint32_t opcode;     // the byte of the opcode table the row measures
    const char* form;    // the instruction as written
    const char* kind;    // the operand kind
    const char* typing;  // "typed", "generic" or "-" where the form has one way only
    const char* snippet;
    const char* lua;
};

constexpr int32_t kCopies = 10;
// Passes of a form's loop when measured, and in the quick check.
constexpr int32_t kFormIterations = 200000;
constexpr int32_t kCheckIterations = 10;
// The instance the forms and the whole programs run on (its id on the stack forms).
constexpr int32_t kInstanceId = 100001;

inline const std::vector<FormRow>& FormRows() {
    static const std::vector<FormRow> rows = {
        // push: constants of each kind, then variables of each scope.
        {0xC0, "push.d", "constant real", "typed", "push.d 2.5\npopz.d", "local t = 2.5"},
        {0xC0, "push.f", "constant float", "typed", "push.f 2.5\npopz.f", "local t = 2.5"},
        {0xC0, "push.i", "constant int32", "typed", "push.i 70000\npopz.i", "local t = 70000"},
        {0xC0, "push.l", "constant int64", "typed", "push.l 70000\npopz.l", "local t = 70000"},
        {0xC0, "push.b", "constant bool", "typed", "push.b true\npopz.b", "local t = true"},
        {0xC0, "push.s", "constant text", "typed", "push.s \"ab\"\npopz.s", "local t = \"ab\""},
        {0xC0, "push.v", "local", "generic", "push.v local.v\npopz.v", "local t = v"},
        {0xC0, "push.v", "argument arg.N", "generic", "push.v arg.0\npopz.v", "local t = a0"},
        {0xC0, "push.v", "argument self.argumentN", "generic", "push.v self.@argument0\npopz.v", "local t = a0"},
        {0xC0, "push.v", "self", "generic", "push.v self.x\npopz.v", "local t = self.x"},
        {0xC0, "push.v", "other", "generic", "push.v other.x\npopz.v", "local t = other.x"},
        {0xC0, "push.v", "global", "generic", "push.v global.g\npopz.v", "local t = G"},
        {0xC0, "push.v", "instance on the stack", "generic", "push.i 100001\npush.v stack.x\npopz.v", "local t = o.x"},
        {0xC0, "push.v", "object on the stack", "generic", "push.l.v local.p\npush.v stacktop.x\npopz.v", "local t = p.x"},
        {0xC0, "push.v", "array element, self", "generic", "push.i 5\npush.v self.a[]\npopz.v", "local t = self.a[5]"},
        {0xC0, "push.v", "array element, stack instance", "generic", "push.i 100001\npush.i 5\npush.v stack.a[]\npopz.v",
         "local t = o.a[5]"},
        {0xC0, "push.v", "array element, local", "generic", "push.e -7\npush.i 5\npush.v stacklocal.arr[]\npopz.v", "local t = arr[5]"},
        {0xC0, "push.v", "built-in variable", "generic", "push.v self.@x\npopz.v", "local t = self.x"},
        {0x84, "push.e", "immediate", "typed", "push.e 7\npopz.i", "local t = 7"},
        {0xC1, "push.l.v", "local", "typed", "push.l.v local.v\npopz.v", "local t = v"},
        {0xC2, "push.g.v", "global", "typed", "push.g.v global.g\npopz.v", "local t = G"},
        {0xC3, "push.b.v", "argument builtin.argumentN", "typed", "push.b.v builtin.@argument0\npopz.v", "local t = a0"},
        // pop: stores into each scope, from a typed constant and from a value.
        {0x45, "pop.v.d", "local", "typed", "push.d 2.5\npop.v.d local.x", "x = 2.5"},
        {0x45, "pop.v.v", "local", "generic", "push.l.v local.v\npop.v.v local.x", "x = v"},
        {0x45, "pop.v.v", "argument arg.N", "generic", "push.l.v local.v\npop.v.v arg.0", "a0 = v"},
        {0x45, "pop.v.d", "self", "typed", "push.d 2.5\npop.v.d self.x", "self.x = 2.5"},
        {0x45, "pop.v.v", "self", "generic", "push.l.v local.v\npop.v.v self.x", "self.x = v"},
        {0x45, "pop.v.v", "other", "generic", "push.l.v local.v\npop.v.v other.x", "other.x = v"},
        {0x45, "pop.v.d", "global", "typed", "push.d 2.5\npop.v.d global.g", "G = 2.5"},
        {0x45, "pop.v.v", "global", "generic", "push.l.v local.v\npop.v.v global.g", "G = v"},
        {0x45, "pop.v.v", "instance on the stack", "generic", "push.l.v local.v\npush.i 100001\npop.v.v stack.x", "o.x = v"},
        {0x45, "pop.v.v", "object on the stack", "generic", "push.l.v local.v\npush.l.v local.p\npop.v.v stacktop.x", "p.x = v"},
        {0x45, "pop.v.v", "array element, self", "generic", "push.l.v local.v\npush.i 5\npop.v.v self.a[]", "self.a[5] = v"},
        {0x45, "pop.v.v", "array element, stack instance", "generic", "push.l.v local.v\npush.i 100001\npush.i 5\npop.v.v stack.a[]",
         "o.a[5] = v"},
        {0x45, "pop.v.v", "array element, local", "generic", "push.l.v local.v\npush.e -7\npush.i 5\npop.v.v stacklocal.arr[]",
         "arr[5] = v"},
        // A fill loop's store one past the end, and its count's step (the array grows by the loop's passes).
        {0x45, "pop.v.v", "array element, local, growing", "generic",
         "push.l.v local.v\npush.e -7\npush.l.v local.n\nconv.v.i\npop.v.v stacklocal.grow[]\npush.l.v local.n\npush.e 1\nadd.i.v\npop.v.v "
         "local.n",
         "grow[n] = v; n = n + 1"},
        {0x45, "pop.v.v", "built-in variable", "generic", "push.l.v local.v\npop.v.v self.@x", "self.x = v"},
        // dup: the compound assignments a plain compiler writes with it.
        {0x86, "dup.i 0", "self x += 1, stack instance", "typed",
         "push.e -1\ndup.i 0\npush.v stack.x\npush.e 1\nadd.i.v\npop.i.v stack.x", "self.x = self.x + 1"},
        {0x86, "dup.i 1", "self a[5] += 1, stack instance", "typed",
         "push.e -1\npush.i 5\ndup.i 1\npush.v stack.a[]\npush.e 1\nadd.i.v\npop.i.v stack.a[]", "self.a[5] = self.a[5] + 1"},
        {0x86, "dup.v 0", "v + v", "generic", "push.l.v local.v\ndup.v 0\nadd.v.v\npopz.v", "local t = v + v"},
        // conv
        {0x07, "conv.i.v", "int32 to value", "typed", "push.i 7\nconv.i.v\npopz.v", "local t = 7"},
        {0x07, "conv.d.v", "real to value", "typed", "push.d 2.5\nconv.d.v\npopz.v", "local t = 2.5"},
        {0x07, "conv.v.i", "value to int32", "generic", "push.l.v local.v\nconv.v.i\npopz.i", "local t = v"},
        {0x07, "conv.v.b", "value to bool", "generic", "push.l.v local.flag\nconv.v.b\npopz.b", "local t = flag"},
        // arithmetic: typed constants, generic values from locals.
        {0x08, "mul.d.d", "reals", "typed", "push.d 3.25\npush.d 1.5\nmul.d.d\npopz.d", "local t = a * b"},
        {0x08, "mul.v.v", "values", "generic", "push.l.v local.a\npush.l.v local.b\nmul.v.v\npopz.v", "local t = a * b"},
        {0x08, "mul.i.v", "value and immediate", "typed", "push.l.v local.a\npush.e 3\nmul.i.v\npopz.v", "local t = a * 3"},
        {0x09, "div.d.d", "reals", "typed", "push.d 3.25\npush.d 1.5\ndiv.d.d\npopz.d", "local t = a / b"},
        {0x09, "div.v.v", "values", "generic", "push.l.v local.a\npush.l.v local.b\ndiv.v.v\npopz.v", "local t = a / b"},
        {0x0A, "rem.i.i", "int32s", "typed", "push.i 12\npush.i 10\nrem.i.i\npopz.i", "local t = ia // ib"},
        {0x0A, "rem.v.v", "values", "generic", "push.l.v local.a\npush.l.v local.b\nrem.v.v\npopz.v", "local t = a // b"},
        {0x0B, "mod.i.i", "int32s", "typed", "push.i 12\npush.i 10\nmod.i.i\npopz.i", "local t = ia % ib"},
        {0x0B, "mod.v.v", "values", "generic", "push.l.v local.a\npush.l.v local.b\nmod.v.v\npopz.v", "local t = a % b"},
        {0x0C, "add.d.d", "reals", "typed", "push.d 3.25\npush.d 1.5\nadd.d.d\npopz.d", "local t = a + b"},
        {0x0C, "add.v.v", "values", "generic", "push.l.v local.a\npush.l.v local.b\nadd.v.v\npopz.v", "local t = a + b"},
        {0x0C, "add.d.v", "value and constant", "typed", "push.l.v local.a\npush.d 1.5\nadd.d.v\npopz.v", "local t = a + 1.5"},
        {0x0C, "add.i.v", "value and immediate", "typed", "push.l.v local.a\npush.e 1\nadd.i.v\npopz.v", "local t = a + 1"},
        {0x0C, "add.v.v", "texts", "generic", "push.l.v local.s1\npush.l.v local.s2\nadd.v.v\npopz.v", "local t = s1 .. s2"},
        {0x0D, "sub.d.d", "reals", "typed", "push.d 3.25\npush.d 1.5\nsub.d.d\npopz.d", "local t = a - b"},
        {0x0D, "sub.v.v", "values", "generic", "push.l.v local.a\npush.l.v local.b\nsub.v.v\npopz.v", "local t = a - b"},
        {0x0D, "sub.i.v", "value and immediate", "typed", "push.l.v local.a\npush.e 1\nsub.i.v\npopz.v", "local t = a - 1"},
        {0x0E, "and.i.i", "int32s", "typed", "push.i 12\npush.i 10\nand.i.i\npopz.i", "local t = ia & ib"},
        {0x0E, "and.v.v", "values", "generic", "push.l.v local.ia\npush.l.v local.ib\nand.v.v\npopz.v", "local t = ia & ib"},
        {0x0F, "or.i.i", "int32s", "typed", "push.i 12\npush.i 10\nor.i.i\npopz.i", "local t = ia | ib"},
        {0x0F, "or.v.v", "values", "generic", "push.l.v local.ia\npush.l.v local.ib\nor.v.v\npopz.v", "local t = ia | ib"},
        {0x10, "xor.i.i", "int32s", "typed", "push.i 12\npush.i 10\nxor.i.i\npopz.i", "local t = ia ~ ib"},
        {0x10, "xor.v.v", "values", "generic", "push.l.v local.ia\npush.l.v local.ib\nxor.v.v\npopz.v", "local t = ia ~ ib"},
        {0x11, "neg.d.d", "real", "typed", "push.d 2.5\nneg.d.d\npopz.d", "local t = -a"},
        {0x11, "neg.v.v", "value", "generic", "push.l.v local.a\nneg.v.v\npopz.v", "local t = -a"},
        {0x12, "not.b.b", "bool", "typed", "push.b true\nnot.b.b\npopz.b", "local t = not flag"},
        {0x12, "not.v.v", "value", "generic", "push.l.v local.flag\nnot.v.v\npopz.v", "local t = not flag"},
        {0x13, "shl.i.i", "int32s", "typed", "push.i 12\npush.i 2\nshl.i.i\npopz.i", "local t = ia << 2"},
        {0x13, "shl.v.v", "values", "generic", "push.l.v local.ia\npush.l.v local.ib\nshl.v.v\npopz.v", "local t = ia << ib"},
        {0x14, "shr.i.i", "int32s", "typed", "push.i 12\npush.i 2\nshr.i.i\npopz.i", "local t = ia >> 2"},
        {0x14, "shr.v.v", "values", "generic", "push.l.v local.ia\npush.l.v local.ib\nshr.v.v\npopz.v", "local t = ia >> ib"},
        {0x15, "set.d.d", "reals", "typed", "push.d 3.25\npush.d 1.5\nset.d.d lt\npopz.b", "local t = a < b"},
        {0x15, "set.d.v", "value and constant", "typed", "push.l.v local.a\npush.d 1.5\nset.d.v lt\npopz.b", "local t = a < 1.5"},
        {0x15, "set.i.v", "value and immediate", "typed", "push.l.v local.a\npush.e 2\nset.i.v lt\npopz.b", "local t = a < 2"},
        {0x15, "set.v.v", "values", "generic", "push.l.v local.a\npush.l.v local.b\nset.v.v lt\npopz.b", "local t = a < b"},
        // branches: to the next instruction, so that both ways run the same path.
        {0xB6, "b", "label", "-", "b l{n}\nl{n}:", "goto l ::l::"},
        {0xB7, "bt", "bool from a value", "generic", "push.l.v local.flag\nconv.v.b\nbt l{n}\nl{n}:", "if flag then end"},
        {0xB8, "bf", "bool from a value", "generic", "push.l.v local.flag\nconv.v.b\nbf l{n}\nl{n}:", "if flag then end"},
        // calls
        {0xD9, "call.i", "script", "-", "push.l.v local.v\ncall.i ident 1\npopz.v", "local t = ident(v)"},
        {0xD9, "call.i", "script with a local", "-", "push.l.v local.v\ncall.i identk 1\npopz.v", "local t = identk(v)"},
        {0xD9, "call.i", "recursive script with a local", "-", "push.e 1\nconv.i.v\ncall.i countdown 1\npopz.v",
         "local t = countdown(1)"},
        {0xD9, "call.i", "built-in", "-", "push.l.v local.v\ncall.i abs 1\npopz.v", "local t = mabs(v)"},
        {0x99, "call.v", "function value, @@This@@", "-", "push.l.v local.v\ncall.i @@This@@ 0\npush.v self.f\ncall.v 1\npopz.v",
         "local t = self.f(v)"},
        {0x99, "call.v", "method of an object", "-", "push.l.v local.v\npush.l.v local.p\npush.l.v local.p\npush.v stacktop.m\ncall.v 1\npopz.v",
         "local t = p:m(v)"},
        {0xBA, "pushenv", "one instance", "-", "push.i 100001\npushenv e{n}\nb{n}:\ne{n}:\npopenv b{n}", "for _ = 1, 1 do end"},
        {0xBB, "popenv", "one instance", "-", "push.i 100001\npushenv e{n}\nb{n}:\ne{n}:\npopenv b{n}", "for _ = 1, 1 do end"},
        {0x9C, "ret.v", "script answering", "-", "push.l.v local.v\ncall.i ident 1\npopz.v", "local t = ident(v)"},
        {0x9D, "exit", "script ending", "-", "call.i noop 0\npopz.v", "noop()"},
        {0x9E, "popz.v", "value", "generic", "push.l.v local.v\npopz.v", "local t = v"},
    };
    return rows;
}

// The entries every forms program calls and the instance's variables.
inline const char* kFormsPrelude = R"(
.code ident args=1
.script ident
    push.v arg.0
    ret.v
.code noop
.script noop
    exit.i
.code identk args=1
.script identk
    push.v arg.0
    pop.v.v local.k
    push.l.v local.k
    ret.v
.code countdown args=1
.script countdown
    push.v arg.0
    pop.v.v local.k
    push.l.v local.k
    push.e 0
    set.i.v le
    bf down
    push.e 0
    conv.i.v
    ret.v
down:
    push.l.v local.k
    push.e 1
    sub.i.v
    call.i countdown 1
    push.l.v local.k
    add.v.v
    ret.v
.code forms_init
    push.d 1.5
    conv.d.v
    pop.v.v self.x
    push.i 9
    conv.i.v
    pop.v.v local.k
fill:
    push.l.v local.k
    push.l.v local.k
    conv.v.i
    pop.v.v self.a[]
    push.l.v local.k
    push.e 1
    sub.i.v
    pop.v.v local.k
    push.l.v local.k
    push.e 0
    set.i.v ge
    bt fill
    push.i {script:ident}
    conv.i.v
    call.i @@script_ref@@ 1
    pop.v.v self.f
    push.d 1.5
    conv.d.v
    pop.v.v global.g
)";

// The locals of a forms program, set before its loop.
inline const char* kFormsLocals = R"(
    push.d 1.5
    conv.d.v
    pop.v.v local.v
    push.d 3.25
    conv.d.v
    pop.v.v local.a
    push.d 1.5
    conv.d.v
    pop.v.v local.b
    push.i 12
    conv.i.v
    pop.v.v local.ia
    push.i 10
    conv.i.v
    pop.v.v local.ib
    push.b true
    conv.b.v
    pop.v.v local.flag
    push.s "ab"
    conv.s.v
    pop.v.v local.s1
    push.s "cd"
    conv.s.v
    pop.v.v local.s2
    push.d 0
    conv.d.v
    pop.v.v local.x
    call.i @@NewObject@@ 0
    pop.v.v local.p
    push.d 1.5
    conv.d.v
    push.l.v local.p
    pop.v.v stacktop.x
    push.i {script:ident}
    conv.i.v
    call.i @@script_ref@@ 1
    push.l.v local.p
    pop.v.v stacktop.m
    push.e 0
    conv.i.v
    push.e -7
    push.e 9
    pop.v.v stacklocal.arr[]
    push.e 0
    conv.i.v
    pop.v.v local.n
)";

inline std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) text.replace(at, from.size(), to);
    return text;
}

// The entry name of a form row's program, with or without the form.
inline std::string FormEntry(size_t row, bool withForm) { return "form" + std::to_string(row) + (withForm ? "_with" : "_base"); }

// A counting loop of `iterations` passes, with kCopies copies of the row's snippet in each pass or
// none; it answers the pass count.
inline std::string FormProgram(size_t row, bool withForm, int32_t iterations) {
    std::string body;
    if (withForm)
        for (int32_t n = 0; n < kCopies; ++n) body += ReplaceAll(FormRows()[row].snippet, "{n}", std::to_string(n)) + "\n";
    return ".code " + FormEntry(row, withForm) + " args=3\n" + kFormsLocals +
           "    push.i 0\n    conv.i.v\n    pop.v.v local.i\ntop:\n    push.l.v local.i\n    push.d " + std::to_string(iterations) +
           "\n    set.d.v lt\n    bf done\n" + body +
           "    push.l.v local.i\n    push.i 1\n    conv.i.v\n    add.v.v\n    pop.v.v local.i\n    b top\ndone:\n"
           "    push.l.v local.i\n    ret.v\n";
}

// The Lua twin of a form row's program: a function of the three arguments answering the pass count.
inline std::string FormLua(size_t row, bool withForm, int32_t iterations) {
    std::string body;
    if (withForm)
        for (int32_t n = 0; n < kCopies; ++n) body += std::string("    do ") + FormRows()[row].lua + " end\n";
    return "local self = {x = 1.5, a = {}, f = function(v) return v end}\n"
           "for k = 0, 9 do self.a[k] = k end\n"
           "local other, o = self, self\n"
           "G = 1.5\n"
           "local function ident(v) return v end\n"
           "local function noop() end\n"
           "local function identk(v) local k = v return k end\n"
           "local function countdown(v) local k = v if k <= 0 then return 0 end return countdown(k - 1) + k end\n"
           "local mabs = math.abs\n"
           "return function(a0, a1, a2)\n"
           "  local v, a, b, ia, ib, flag, s1, s2, x = 1.5, 3.25, 1.5, 12, 10, true, \"ab\", \"cd\", 0\n"
           "  local p = {x = 1.5, m = function(self, v) return v end}\n"
           "  local arr, grow, n = {[0] = 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {}, 1\n"
           "  local i = 0\n"
           "  while i < " + std::to_string(iterations) + " do\n" + body + "    i = i + 1\n  end\n  return i\nend\n";
}

// ----- whole programs in a plain compiler's forms -----

struct WholeProgram {
    const char* name;
    const char* entry;   // the entry run with the instance as self
    const char* source;  // its entries; "{N}" stands for the size
    const char* lua;     // a chunk answering a function of no arguments; "{N}" the size
    int32_t size;        // the measured size
    int32_t checkSize;   // the size of the quick check
    const char* checkAnswer;  // the answer at that size
};

// fib(n) by naive recursion, the argument read by the given form ("{ARG}" in the source), after
// the script's first statement ("{FIRST}").
inline const char* kFibSource = R"(
.code fib_{TAG} args=1
.script fib_{TAG}
    {FIRST}
    {ARG}
    push.e 2
    set.i.v lt
    bf recurse
    {ARG}
    ret.v
recurse:
    {ARG}
    push.e 1
    sub.i.v
    call.i fib_{TAG} 1
    {ARG}
    push.e 2
    sub.i.v
    call.i fib_{TAG} 1
    add.v.v
    ret.v
.code main_fib_{TAG}
    push.i {N}
    conv.i.v
    call.i fib_{TAG} 1
    ret.v
)";

inline const char* kFibLua = R"(
local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
return function() return fib({N}) end
)";

// s = 0; i = 0; while (global.i < N) { global.s += global.i; global.i += 1 }, every read by {READ}.
inline const char* kGlobalsSource = R"(
.code main_globals_{TAG}
    push.e 0
    pop.v.i global.s
    push.e 0
    pop.v.i global.i
top:
    {READ} global.i
    push.i {N}
    set.i.v lt
    bf done
    {READ} global.s
    {READ} global.i
    add.v.v
    pop.v.v global.s
    {READ} global.i
    push.e 1
    add.i.v
    pop.v.v global.i
    b top
done:
    {READ} global.s
    ret.v
)";

inline const char* kGlobalsLua = R"(
return function()
  S, I = 0, 0
  while I < {N} do S = S + I; I = I + 1 end
  return S
end
)";

// x = 0; y = 0; for (i = 0; i < N; i += 1) { x += i; y += 2 } with x and y fields of self, each
// += through the stack instance and dup; answers x + y.
inline const char* kSelfFieldsSource = R"(
.code main_self_fields
    push.e 0
    pop.v.i self.x
    push.e 0
    pop.v.i self.y
    push.e 0
    pop.v.i local.i
top:
    push.l.v local.i
    push.i {N}
    set.i.v lt
    bf done
    push.e -1
    dup.i 0
    push.v stack.x
    push.l.v local.i
    add.v.v
    pop.i.v stack.x
    push.e -1
    dup.i 0
    push.v stack.y
    push.e 2
    add.i.v
    pop.i.v stack.y
    push.l.v local.i
    push.e 1
    add.i.v
    pop.v.v local.i
    b top
done:
    push.v self.x
    push.v self.y
    add.v.v
    ret.v
)";

inline const char* kSelfFieldsLua = R"(
local self = {}
return function()
  self.x, self.y = 0, 0
  local i = 0
  while i < {N} do
    self.x = self.x + i
    self.y = self.y + 2
    i = i + 1
  end
  return self.x + self.y
end
)";

// The primes up to N by the sieve over the array "{ARRAY}" whose holder "{SCOPE}" pushes as the
// instance (the stack's instance form), after the fill; answers their count.
inline const char* kSieveMarks = R"(
filled:
    push.e 0
    pop.v.i local.count
    push.e 2
    pop.v.i local.i
outer:
    push.l.v local.i
    push.i {N}
    set.i.v le
    bf done
    {SCOPE}
    push.l.v local.i
    conv.v.i
    push.v {ARRAY}[]
    push.e 0
    set.i.v eq
    bf next
    push.l.v local.count
    push.e 1
    add.i.v
    pop.v.v local.count
    push.l.v local.i
    push.l.v local.i
    mul.v.v
    pop.v.v local.j
inner:
    push.l.v local.j
    push.i {N}
    set.i.v le
    bf next
    push.e 1
    conv.i.v
    {SCOPE}
    push.l.v local.j
    conv.v.i
    pop.v.v {ARRAY}[]
    push.l.v local.j
    push.l.v local.i
    add.v.v
    pop.v.v local.j
    b inner
next:
    push.l.v local.i
    push.e 1
    add.i.v
    pop.v.v local.i
    b outer
done:
    push.l.v local.count
    ret.v
)";

// The sieve in an array field of self read and written through the stack instance, filled from
// the top index down (the language's idiom).
inline const char* kSieveFillDown = R"(
.code main_sieve
    push.i {N}
    conv.i.v
    pop.v.v local.j
fill:
    push.l.v local.j
    push.e 0
    set.i.v ge
    bf filled
    push.e 0
    conv.i.v
    push.e -1
    push.l.v local.j
    conv.v.i
    pop.v.v stack.flags[]
    push.l.v local.j
    push.e 1
    sub.i.v
    pop.v.v local.j
    b fill
)";

// The same sieve over a local array ("var flags;"), each element reached as a compiler writes it:
// the local scope pushed as the instance, the index, then the local's element; filled upward from
// an unset local, one element past the end at a time.
inline const char* kSieveFillUp = R"(
.code main_sieve_local
    push.e 0
    pop.v.i local.j
fill:
    push.l.v local.j
    push.i {N}
    set.i.v le
    bf filled
    push.e 0
    conv.i.v
    push.e -7
    push.l.v local.j
    conv.v.i
    pop.v.v stacklocal.flags[]
    push.l.v local.j
    push.e 1
    add.i.v
    pop.v.v local.j
    b fill
)";

// Lua fills its table in index order (its array part grows that way), held by "{FLAGS}" (made by
// "{MAKE}").
inline const char* kSieveLua = R"(
local self = {}
return function()
  {MAKE} = {}
  local j = 0
  while j <= {N} do {FLAGS}[j] = 0; j = j + 1 end
  local count, i = 0, 2
  while i <= {N} do
    if {FLAGS}[i] == 0 then
      count = count + 1
      j = i * i
      while j <= {N} do {FLAGS}[j] = 1; j = j + i end
    end
    i = i + 1
  end
  return count
end
)";

// fib(n) whose script copies its argument into a local first ("var k = argument0;") and reads
// the local.
inline const char* kFibLocalLua = R"(
local function fib(n) local k = n if k < 2 then return k end return fib(k - 1) + fib(k - 2) end
return function() return fib({N}) end
)";

// acc = 0; i = 0; n = N; while (i < n) { acc = acc + i mod 7; i += 1 } over three globals, every
// read by {READ}, the divisor a number value.
inline const char* kGlobalsModSource = R"(
.code main_globals_mod_{TAG}
    push.e 0
    pop.v.i global.acc
    push.e 0
    pop.v.i global.i
    push.i {N}
    pop.v.i global.n
top:
    {READ} global.i
    {READ} global.n
    set.v.v lt
    bf done
    {READ} global.acc
    {READ} global.i
    push.e 7
    conv.i.v
    mod.v.v
    add.v.v
    pop.v.v global.acc
    {READ} global.i
    push.e 1
    add.i.v
    pop.v.v global.i
    b top
done:
    {READ} global.acc
    ret.v
)";

inline const char* kGlobalsModLua = R"(
return function()
  ACC, I, N = 0, 0, {N}
  while I < N do ACC = ACC + I % 7; I = I + 1 end
  return ACC
end
)";

// s = 0; repeat N times: s = f(s), f a function value in a field of self answering its argument + 1,
// called with self as @@This@@.
inline const char* kCallValueSource = R"(
.code inc args=1
.script inc
    push.v arg.0
    push.e 1
    add.i.v
    ret.v
.code main_call_value
    push.i {script:inc}
    conv.i.v
    call.i @@script_ref@@ 1
    pop.v.v self.f
    push.e 0
    pop.v.i local.s
    push.e 0
    pop.v.i local.i
top:
    push.l.v local.i
    push.i {N}
    set.i.v lt
    bf done
    push.l.v local.s
    call.i @@This@@ 0
    push.v self.f
    call.v 1
    pop.v.v local.s
    push.l.v local.i
    push.e 1
    add.i.v
    pop.v.v local.i
    b top
done:
    push.l.v local.s
    ret.v
)";

inline const char* kCallValueLua = R"(
local self = {}
return function()
  self.f = function(a) return a + 1 end
  local s, i = 0, 0
  while i < {N} do s = self.f(s); i = i + 1 end
  return s
end
)";

// s = 0; for (i = 0; i < N; i += 1) s += sum3(i, 1, 2), sum3 keeping its three arguments, read by
// {ARG0}..{ARG2}, in three locals before it adds them.
inline const char* kCallsSource = R"(
.code sum3_{TAG} args=3
.script sum3_{TAG}
    {ARG0}
    pop.v.v local.a
    {ARG1}
    pop.v.v local.b
    {ARG2}
    pop.v.v local.c
    push.l.v local.a
    push.l.v local.b
    add.v.v
    push.l.v local.c
    add.v.v
    ret.v
.code main_calls_{TAG}
    push.e 0
    pop.v.i local.s
    push.e 0
    pop.v.i local.i
top:
    push.l.v local.i
    push.i {N}
    set.i.v lt
    bf done
    push.e 2
    conv.i.v
    push.e 1
    conv.i.v
    push.l.v local.i
    call.i sum3_{TAG} 3
    push.l.v local.s
    add.v.v
    pop.v.v local.s
    push.l.v local.i
    push.e 1
    add.i.v
    pop.v.v local.i
    b top
done:
    push.l.v local.s
    ret.v
)";

inline const char* kCallsLua = R"(
local function sum3(a0, a1, a2) local a = a0; local b = a1; local c = a2; return a + b + c end
return function()
  local s, i = 0, 0
  while i < {N} do s = sum3(i, 1, 2) + s; i = i + 1 end
  return s
end
)";

// c = "a"; repeat N times: t = c + "héllo wörld"; n = string_length(t); total += n;
// c = string_char_at(t, i mod n + 1); answers total + the character count of c.
inline const char* kTextSource = R"(
.code main_text
    push.s "a"
    conv.s.v
    pop.v.v local.c
    push.e 0
    pop.v.i local.total
    push.e 0
    pop.v.i local.i
top:
    push.l.v local.i
    push.i {N}
    set.i.v lt
    bf done
    push.l.v local.c
    push.s "héllo wörld"
    add.s.v
    pop.v.v local.t
    push.l.v local.t
    call.i string_length 1
    pop.v.v local.n
    push.l.v local.total
    push.l.v local.n
    add.v.v
    pop.v.v local.total
    push.l.v local.i
    push.l.v local.n
    mod.v.v
    push.e 1
    add.i.v
    push.l.v local.t
    call.i string_char_at 2
    pop.v.v local.c
    push.l.v local.i
    push.e 1
    add.i.v
    pop.v.v local.i
    b top
done:
    push.l.v local.c
    call.i string_length 1
    push.l.v local.total
    add.v.v
    ret.v
)";

inline const char* kTextLua = R"(
return function()
  local c, total, i = "a", 0, 0
  while i < {N} do
    local t = c .. "héllo wörld"
    local n = utf8.len(t)
    total = total + n
    local k = i % n + 1
    c = t:sub(utf8.offset(t, k), utf8.offset(t, k + 1) - 1)
    i = i + 1
  end
  return total + utf8.len(c)
end
)";

inline std::string Fib(const char* tag, const char* arg, const std::string& first = "") {
    return ReplaceAll(ReplaceAll(ReplaceAll(kFibSource, "{FIRST}", first), "{TAG}", tag), "{ARG}", arg);
}
inline std::string Sieve(const char* fill, const char* scope, const char* array) {
    return fill + ReplaceAll(ReplaceAll(kSieveMarks, "{SCOPE}", scope), "{ARRAY}", array);
}
inline std::string SieveLua(const char* make, const char* flags) {
    return ReplaceAll(ReplaceAll(kSieveLua, "{MAKE}", make), "{FLAGS}", flags);
}
// Fib with its argument (read by `arg`) copied into local k first, which every read then reads.
inline std::string FibLocal(const char* tag, const char* arg) {
    return Fib(tag, "push.l.v local.k", std::string(arg) + "\n    pop.v.v local.k");
}
inline std::string Globals(const char* tag, const char* read, const char* source = kGlobalsSource) {
    return ReplaceAll(ReplaceAll(source, "{TAG}", tag), "{READ}", read);
}
inline std::string Calls(const char* tag, const std::string& argPattern) {
    std::string text = ReplaceAll(kCallsSource, "{TAG}", tag);
    for (int k = 0; k < 3; ++k) text = ReplaceAll(text, "{ARG" + std::to_string(k) + "}", ReplaceAll(argPattern, "{K}", std::to_string(k)));
    return text;
}

inline const std::vector<WholeProgram>& WholePrograms() {
    static const std::string fibB = Fib("b", "push.b.v builtin.@argument0"), fibV = Fib("v", "push.v self.@argument0");
    static const std::string sieveSelf = Sieve(kSieveFillDown, "push.e -1", "stack.flags"),
                             sieveLocal = Sieve(kSieveFillUp, "push.e -7", "stacklocal.flags");
    static const std::string sieveSelfLua = SieveLua("self.flags", "self.flags"), sieveLocalLua = SieveLua("local flags", "flags");
    static const std::string fibKB = FibLocal("kb", "push.b.v builtin.@argument0"),
                             fibKV = FibLocal("kv", "push.v self.@argument0");
    static const std::string globalsG = Globals("g", "push.g.v"), globalsV = Globals("v", "push.v");
    static const std::string modG = Globals("g", "push.g.v", kGlobalsModSource), modV = Globals("v", "push.v", kGlobalsModSource);
    static const std::string callsB = Calls("b", "push.b.v builtin.@argument{K}"), callsV = Calls("v", "push.v self.@argument{K}"),
                             callsA = Calls("a", "push.v arg.{K}");
    static const std::vector<WholeProgram> programs = {
        {"fib(32), push.b arguments", "main_fib_b", fibB.c_str(), kFibLua, 32, 15, "610"},
        {"fib(32), push.v self.argumentN", "main_fib_v", fibV.c_str(), kFibLua, 32, 15, "610"},
        {"fib(32), local copy, push.b", "main_fib_kb", fibKB.c_str(), kFibLocalLua, 32, 15, "610"},
        {"fib(32), local copy, push.v", "main_fib_kv", fibKV.c_str(), kFibLocalLua, 32, 15, "610"},
        {"globals loop 10M, push.g", "main_globals_g", globalsG.c_str(), kGlobalsLua, 10000000, 1000, "499500"},
        {"globals loop 10M, push.v", "main_globals_v", globalsV.c_str(), kGlobalsLua, 10000000, 1000, "499500"},
        {"globals mod 7 10M, push.g", "main_globals_mod_g", modG.c_str(), kGlobalsModLua, 10000000, 1000, "2997"},
        {"globals mod 7 10M, push.v", "main_globals_mod_v", modV.c_str(), kGlobalsModLua, 10000000, 1000, "2997"},
        {"self fields += 3M", "main_self_fields", kSelfFieldsSource, kSelfFieldsLua, 3000000, 1000, "501500"},
        {"sieve to 2M, stack instance", "main_sieve", sieveSelf.c_str(), sieveSelfLua.c_str(), 2000000, 1000, "168"},
        {"sieve to 2M, local array", "main_sieve_local", sieveLocal.c_str(), sieveLocalLua.c_str(), 2000000, 1000, "168"},
        {"call.v @@This@@ 3M", "main_call_value", kCallValueSource, kCallValueLua, 3000000, 1000, "1000"},
        {"3-local calls 3M, push.b", "main_calls_b", callsB.c_str(), kCallsLua, 3000000, 1000, "502500"},
        {"3-local calls 3M, push.v self", "main_calls_v", callsV.c_str(), kCallsLua, 3000000, 1000, "502500"},
        {"3-local calls 3M, arg.N", "main_calls_a", callsA.c_str(), kCallsLua, 3000000, 1000, "502500"},
        {"text 200k, length/char_at", "main_text", kTextSource, kTextLua, 200000, 1000, "12001"},
    };
    return programs;
}

// The script id @@script_ref@@ takes for a script of the source: 100000 + its place among the
// ".script" lines.
inline std::string BindScriptIds(const std::string& source) {
    std::vector<std::string> scripts;
    for (size_t at = source.find(".script "); at != std::string::npos; at = source.find(".script ", at + 1)) {
        const size_t end = source.find('\n', at);
        scripts.push_back(source.substr(at + 8, end - at - 8));
    }
    std::string text = source;
    for (size_t k = 0; k < scripts.size(); ++k) text = ReplaceAll(text, "{script:" + scripts[k] + "}", std::to_string(100000 + k));
    return text;
}

// Every program in one source: the forms at `formIterations` passes, the whole programs at their
// measured size or at their check size.
inline std::string AllPrograms(int32_t formIterations, bool checkSizes) {
    std::string text = kFormsPrelude;
    for (size_t row = 0; row < FormRows().size(); ++row)
        text += FormProgram(row, true, formIterations) + FormProgram(row, false, formIterations);
    for (const WholeProgram& p : WholePrograms())
        text += ReplaceAll(p.source, "{N}", std::to_string(checkSizes ? p.checkSize : p.size));
    return BindScriptIds(text);
}

}  // namespace forms
