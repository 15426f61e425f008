// game_bytecode_rows.cpp - scr_string_to_rows as bytecode, statement for statement the compiled
// routine of game/scr_string_to_rows.cpp. Rows go into a two-dimensional array (row r, column c at
// the packed index r * 32000 + c).
#include <string>

#include "gamedata/asm_text.h"
#include "gamedata/game_bytecode_parts.h"

namespace gamedata {

namespace {

using namespace zasm;

// Builds the body of a script that wraps a text into rows no wider than a given limit. The loop
// grows a chunk one character per round from the row start p, n being its length, and remembers in
// r and b the text and offset of the last place it could break. When the chunk gets too wide or a
// # comes up, the remembered row is stored and p moves past the break. The array of texts and
// widths is returned at the end.
constexpr double kStride = 32000;

Code GameBytecodeRowsLocal(const std::string& name) { return Get("local." + name); }
Code Width(const Code& text) { return Call("string_width", {text}); }

// Row local.rows of the result: its text and its width less the ignored width.
Code StoreRow(const Code& text) {
    // Row 2 puts its text at 64000 and its width at 64001.
    const Code at = Mul(GameBytecodeRowsLocal("rows"), Num(kStride));
    return PutAt("local.result", at, text) + PutAt("local.result", Add(at, Num(1)), Sub(Width(text), GameBytecodeRowsLocal("w"))) +
           Inc("local.rows", 1);
}

Code StringToRows() {
    Code s = Put("local.result", Call("array_create", {Num(0)})) + Put("local.rows", Num(0));
    s += Put("local.length", Call("string_length", {Get("arg.0")}));
    // Clears the counters and flags first; p is then set to 1 because string positions count from
    // 1.
    for (const char* name : {"p", "n", "b", "w", "done", "period"}) s += Put(std::string("local.") + name, Num(0));
    s += Put("local.p", Num(1)) + Put("local.r", Str("")) + Put("local.guard", Num(500));
    // The chunk stops just short of c, the character now being judged.
    Code round = Put("local.chunk", Call("string_copy", {Get("arg.0"), GameBytecodeRowsLocal("p"), GameBytecodeRowsLocal("n")}));
    round += Put("local.c", Call("string_char_at", {Get("arg.0"), Add(GameBytecodeRowsLocal("p"), GameBytecodeRowsLocal("n"))}));
    // The ignored strings are the arguments from 2 on.
    round += Put("local.e", Num(2)) +
             While(Cmp(GameBytecodeRowsLocal("e"), "lt", Get("self.@argument_count")),
                   If(Cmp(At("self.@argument", GameBytecodeRowsLocal("e")), "eq", GameBytecodeRowsLocal("c")),
                      Put("local.w", Add(GameBytecodeRowsLocal("w"), Width(At("self.@argument", GameBytecodeRowsLocal("e")))))) +
                       Inc("local.e", 1));
    const Code hash = Cmp(GameBytecodeRowsLocal("c"), "eq", Str("#"));
    round += If(hash, Put("local.r", Call("string_delete", {GameBytecodeRowsLocal("chunk"), GameBytecodeRowsLocal("n"), Num(1)})) + Put("local.b", GameBytecodeRowsLocal("n")));
    // The extra 1 skips the break character. In "ab cd" the space gives b = 2, so p goes from 1 to
    // 4, the "c".
    const Code breakRow = If(Truth(GameBytecodeRowsLocal("period")), Put("local.r", Add(GameBytecodeRowsLocal("r"), Str(".")))) + StoreRow(GameBytecodeRowsLocal("r")) +
                          Put("local.p", Add(Add(GameBytecodeRowsLocal("p"), GameBytecodeRowsLocal("b")), Num(1))) + Put("local.n", Num(0)) +
                          Put("local.w", Num(0)) + Put("local.period", Num(0));
    const Code blank = Put("local.period", Num(0)) + Put("local.b", GameBytecodeRowsLocal("n")) + Put("local.r", GameBytecodeRowsLocal("chunk"));
    const Code stop = Put("local.period", Num(1)) + Put("local.b", GameBytecodeRowsLocal("n")) + Put("local.r", Add(GameBytecodeRowsLocal("chunk"), Str(".")));
    // A width equal to the limit still fits. A # breaks whatever the width.
    round += If(Or(Cmp(Sub(Width(GameBytecodeRowsLocal("chunk")), GameBytecodeRowsLocal("w")), "gt", Get("arg.1")), hash), breakRow,
                If(Cmp(GameBytecodeRowsLocal("c"), "eq", Str(" ")), blank, If(Cmp(GameBytecodeRowsLocal("c"), "eq", Str(".")), stop)));
    round += Inc("local.n", 1);
    // n has already grown, so the sum passes length + 1 once the chunk has taken in the last
    // character. For "cd" at p 4 of 5, n is 3 and 7 > 6 stores it.
    round += If(Cmp(Add(GameBytecodeRowsLocal("p"), GameBytecodeRowsLocal("n")), "gt", Add(GameBytecodeRowsLocal("length"), Num(1))),
                StoreRow(GameBytecodeRowsLocal("chunk")) + Put("local.done", Num(1)));
    // The guard bounds the loop at 500 rounds, whether or not done has been set.
    round += Inc("local.guard", -1);
    s += While(And(Not(Truth(GameBytecodeRowsLocal("done"))), Cmp(GameBytecodeRowsLocal("guard"), "gt", Num(0))), round);
    return s + Return(GameBytecodeRowsLocal("result"));
}

}  // namespace

void AddRowBodies(BodyMap& bodies) { bodies["zsl_Script_scr_string_to_rows"] = StringToRows(); }

}  // namespace gamedata
