// scr_string_to_rows.cpp - breaks a text into rows no wider than a width with the current font:
// after the last blank or period that fits (the blank dropped, the period kept), at every "#",
// never inside a word. Further arguments are strings that count as no width. The result is an
// array of rows: column 0 the row's text, column 1 its width. Long texts stop after 500 rounds
// with the rows found so far.
#include "game/game_code.h"

#include "runtime/value/value_convert.h"

#include <vector>

#include "runtime/support/error.h"

using namespace game;

namespace {

Builtin s_length{"string_length"}, s_copy{"string_copy"}, s_charAt{"string_char_at"}, s_width{"string_width"},
    s_delete{"string_delete"}, s_arrayCreate{"array_create"};

std::string Text(CInstance* self, CInstance* other, Builtin& fn, std::initializer_list<const RValue*> args) {
    Val r;
    Call(self, other, &r.v, fn, args);
    return r.Text();
}

double Width(CInstance* self, CInstance* other, const std::string& text) {
    Val t(text.c_str()), r;
    Call(self, other, &r.v, s_width, {&t.v});
    return r.Real();
}

void StoreRow(RValue* rows, int32_t row, const std::string& text, double width) {
    Val t(text.c_str()), w(width);
    Array_SetElement(rows, &t.v, row * ARRAY_INDEX_STRIDE);
    Array_SetElement(rows, &w.v, row * ARRAY_INDEX_STRIDE + 1);
}

}  // namespace

RValue* zsl_Script_scr_string_to_rows(CInstance* self, CInstance* other, RValue* result, int argc, RValue** args) {
    Frame frame("zsl_Script_scr_string_to_rows");
    ScriptEntry(result);
    if (argc < 2) {
        Error_Runtime("referencing argument index out of range %d", argc);
        return result;
    }
    frame.Line(2);
    const RValue* text = args[0];
    const double width = Value_ToReal(args[1]);
    std::vector<std::string> ignored;
    for (int i = 2; i < argc; ++i) {
        Val e;
        Value_Assign(&e.v, args[i]);
        ignored.push_back(e.Text());
    }
    frame.Line(6);
    Val zero(0.0);
    Call(self, other, result, s_arrayCreate, {&zero.v});
    int32_t rows = 0;
    Val lengthValue;
    Call(self, other, &lengthValue.v, s_length, {text});
    const double length = lengthValue.Real();
    double p = 1, n = 0, b = 0, w = 0;
    std::string r, chunk;
    bool done = false, period = false;
    int guard = 500;
    while (!done && guard > 0) {
        frame.Line(20);
        Val pv(p), nv(n), at(p + n);
        chunk = Text(self, other, s_copy, {text, &pv.v, &nv.v});
        const std::string c = Text(self, other, s_charAt, {text, &at.v});
        frame.Line(22);
        for (const std::string& e : ignored)
            if (e == c) w += Width(self, other, e);
        frame.Line(25);
        if (c == "#") {
            Val piece(chunk.c_str()), position(n), one(1.0);
            r = Text(self, other, s_delete, {&piece.v, &position.v, &one.v});
            b = n;
        }
        frame.Line(29);
        if (Compare(Width(self, other, chunk) - w, width) > 0 || c == "#") {
            if (period) r += ".";
            StoreRow(result, rows, r, Width(self, other, r) - w);
            ++rows;
            p += b + 1;
            n = 0, w = 0, period = false;
        } else if (c == " ") {
            frame.Line(38);
            period = false, b = n, r = chunk;
        } else if (c == ".") {
            frame.Line(42);
            period = true, b = n, r = chunk + ".";
        }
        frame.Line(46);
        n += 1;
        if (Compare(p + n, length + 1) > 0) {
            frame.Line(48);
            StoreRow(result, rows, chunk, Width(self, other, chunk) - w);
            ++rows;
            done = true;
        }
        --guard;
    }
    return result;
}
