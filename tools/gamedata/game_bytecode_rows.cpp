// game_bytecode_rows.cpp - scr_string_to_rows as bytecode, statement for statement the compiled
// routine of game/scr_string_to_rows.cpp. Rows go into a two-dimensional array (row r, column c at
// the packed index r * 32000 + c).
#include <string>

#include "gamedata/asm_text.h"
#include "gamedata/game_bytecode_parts.h"

namespace gamedata {

namespace {

using namespace zasm;

constexpr double kStride = 32000;

Code Local(const std::string& name) { return Get("local." + name); }
Code Width(const Code& text) { return Call("string_width", {text}); }

// Row local.rows of the result: its text and its width less the ignored width.
Code StoreRow(const Code& text) {
    const Code at = Mul(Local("rows"), Num(kStride));
    return PutAt("local.result", at, text) + PutAt("local.result", Add(at, Num(1)), Sub(Width(text), Local("w"))) +
           Inc("local.rows", 1);
}

Code StringToRows() {
    Code s = Put("local.result", Call("array_create", {Num(0)})) + Put("local.rows", Num(0));
    s += Put("local.length", Call("string_length", {Get("arg.0")}));
    for (const char* name : {"p", "n", "b", "w", "done", "period"}) s += Put(std::string("local.") + name, Num(0));
    s += Put("local.p", Num(1)) + Put("local.r", Str("")) + Put("local.guard", Num(500));
    Code round = Put("local.chunk", Call("string_copy", {Get("arg.0"), Local("p"), Local("n")}));
    round += Put("local.c", Call("string_char_at", {Get("arg.0"), Add(Local("p"), Local("n"))}));
    // The ignored strings are the arguments from 2 on.
    round += Put("local.e", Num(2)) +
             While(Cmp(Local("e"), "lt", Get("self.@argument_count")),
                   If(Cmp(At("self.@argument", Local("e")), "eq", Local("c")),
                      Put("local.w", Add(Local("w"), Width(At("self.@argument", Local("e")))))) +
                       Inc("local.e", 1));
    const Code hash = Cmp(Local("c"), "eq", Str("#"));
    round += If(hash, Put("local.r", Call("string_delete", {Local("chunk"), Local("n"), Num(1)})) + Put("local.b", Local("n")));
    const Code breakRow = If(Truth(Local("period")), Put("local.r", Add(Local("r"), Str(".")))) + StoreRow(Local("r")) +
                          Put("local.p", Add(Add(Local("p"), Local("b")), Num(1))) + Put("local.n", Num(0)) +
                          Put("local.w", Num(0)) + Put("local.period", Num(0));
    const Code blank = Put("local.period", Num(0)) + Put("local.b", Local("n")) + Put("local.r", Local("chunk"));
    const Code stop = Put("local.period", Num(1)) + Put("local.b", Local("n")) + Put("local.r", Add(Local("chunk"), Str(".")));
    round += If(Or(Cmp(Sub(Width(Local("chunk")), Local("w")), "gt", Get("arg.1")), hash), breakRow,
                If(Cmp(Local("c"), "eq", Str(" ")), blank, If(Cmp(Local("c"), "eq", Str(".")), stop)));
    round += Inc("local.n", 1);
    round += If(Cmp(Add(Local("p"), Local("n")), "gt", Add(Local("length"), Num(1))),
                StoreRow(Local("chunk")) + Put("local.done", Num(1)));
    round += Inc("local.guard", -1);
    s += While(And(Not(Truth(Local("done"))), Cmp(Local("guard"), "gt", Num(0))), round);
    return s + Return(Local("result"));
}

}  // namespace

void AddRowBodies(BodyMap& bodies) { bodies["zsl_Script_scr_string_to_rows"] = StringToRows(); }

}  // namespace gamedata
