// builtins_string.cpp - the string built-ins over unvalidated UTF-8: walks by character that
// stop at the end of the text, searches, replacement and counting, case mapping by code point,
// and the text form of any value.
#include "data/builtins/builtins_string.h"

#include <algorithm>
#include <clocale>
#include <cstring>
#include <cwctype>
#include <locale.h>
#include <string>

#include "data/text/utf8.h"
#include "data/builtins/builtin_table.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/c_locale.h"
#include "runtime/support/error.h"
#include "runtime/value/builtin_current.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/string_layout.h"
#include "runtime/value/value.h"
#include "runtime/value/value_text.h"

namespace {

// These built-ins take text and numbers from the arguments, build a new text and store it through
// one of the SetText overloads. Scripts count characters from 1, while the code works on byte
// pointers; PositionalText translates between the two and uses a string record's layout when it
// has one. Results that may grow large go through a TextBuilder, whose overflow SetText turns into
// an empty text and an error. The functions after the unnamed namespace make text from arbitrary
// values in memory that the caller frees with MM_FREE.
#define BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int argc, RValue* args)

// The old value is released before the new record is made, so text must not point into the string
// that result holds. The length is explicit, and no terminator is needed.
void SetText(RValue* result, const char* text, size_t length) {
    Value_Free(result);
    result->str = StringRecord::New(text, length);
    result->flags = 0;
    result->kind = KIND_STRING;
}
void SetText(RValue* result, const std::string& text) { SetText(result, text.data(), text.size()); }
// The default name is evaluated at each call, so it names the built-in running at that moment.
[[gnu::cold]] void ReportTooLong(int64_t bytes, const char* name = Builtin_CurrentName()) {
    Error_Runtime("%s :: a text of %lld bytes is past the limit of %d bytes", name, static_cast<long long>(bytes),
                  TEXT_BUILDER_MAX);
}

// A built text, or the empty text after the error when it outgrew the limit.
void SetText(RValue* result, const TextBuilder& b) {
    if (b.overflowed) {
        // The result is set before the report, so it already holds a valid string should the
        // report not return.
        SetText(result, "", 0);
        ReportTooLong(int64_t(b.length) + 1);
        return;
    }
    // A builder that received nothing may have no buffer, and a null pointer is not passed on.
    SetText(result, b.data ? b.data : "", static_cast<size_t>(b.length));
}

// A text argument with the record it came from, when it came from one: positions in it are then
// found through the record's remembered layout instead of a walk from its start.
struct PositionalText {
    const char* text;
    // Null when the text did not come from a record. Both pointers are borrowed, so the object
    // must not outlive the argument it was made from.
    StringRecord* rec;

    PositionalText(RValue* args, int i) : text(JXGS(args, i)), rec(nullptr) {
        // The pointer comparison makes sure that the text is the record's own bytes; layout
        // offsets would be meaningless in another buffer.
        if (args[i].Kind() == KIND_STRING && args[i].str && args[i].str->text == text) rec = args[i].str;
    }
    int32_t Length() const { return rec ? StringLayout_Of(rec).chars : UTF8_Length(text); }
    // Where 0-based character `index` starts (below 0: the start; past the last: the end).
    const char* At(int64_t index) const {
        if (index < 0) index = 0;
        return rec ? text + StringLayout_CharOffset(rec, index) : UTF8_Skip(text, index);
    }
    // The 0-based index of the character starting at `at`.
    int32_t IndexOf(const char* at) const {
        // The layout is asked by byte offset; without a record the loop below counts characters
        // from the start, so its cost grows with the position.
        if (rec) return StringLayout_CharIndexAt(rec, static_cast<int32_t>(at - text));
        int32_t index = 0;
        for (const char* p = text; p < at; UTF8_GetChar(&p)) ++index;
        return index;
    }
};

// The bytes from `from` to `to` of one text.
void Append(TextBuilder* b, const char* from, const char* to) { TextBuilder_Append(b, from, static_cast<int32_t>(to - from)); }

BUILTIN(F_StringFormat) {
    (void)argc;
    // A string argument comes back unchanged, and the width and decimals are not even read.
    if (args[0].Kind() == KIND_STRING) {
        const char* text = JXGS(args, 0);
        SetText(result, text, std::strlen(text));
        return;
    }
    double x = JXGR(args, 0);
    int32_t total = JXGI32(args, 1), dec = JXGI32(args, 2);
    if (total < 0) total = 0;
    if (dec < 0) dec = 0;
    // The total counts the places before the point, so the field adds the decimals and the point:
    // 5 and 2 give 8, and 3.14159 prints as 3.14 after four spaces. The 64-bit sum cannot
    // overflow.
    const int64_t width = dec >= 1 ? int64_t(total) + dec + 1 : total;
    // Every width and precision is printed as asked, however long the text: no digit is cut. Only
    // a text past the limit of every built text is refused, before anything is printed.
    if (width >= TEXT_BUILDER_MAX || dec >= TEXT_BUILDER_MAX) {
        SetText(result, "", 0);
        ReportTooLong(std::max(width, int64_t(dec)) + 1);
        return;
    }
    // The call without a buffer measures the text. The width is just a minimum, so a number with
    // many digits can still be longer, and the limit is checked again on the real length.
    const int length = CLocale_Format(nullptr, 0, "%*.*f", static_cast<int>(width), static_cast<int>(dec), x);
    if (length < 0 || length >= TEXT_BUILDER_MAX) {
        SetText(result, "", 0);
        ReportTooLong(int64_t(length < 0 ? width : length) + 1);
        return;
    }
    // The extra byte is room for the terminator, which the resize after printing removes.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    CLocale_Format(text.data(), text.size(), "%*.*f", static_cast<int>(width), static_cast<int>(dec), x);
    text.resize(static_cast<size_t>(length));
    SetText(result, text);
}

BUILTIN(F_Chr) {
    (void)argc;
    char bytes[5];
    char* p = bytes;
    uint32_t c = static_cast<uint32_t>(JXGI32(args, 0));
    // Code 0 writes nothing, so p stays at the start and the result is the empty text.
    if (c != 0) UTF8_PutChar(&p, c);
    SetText(result, bytes, static_cast<size_t>(p - bytes));
}

BUILTIN(F_AnsiChar) {
    (void)argc;
    // The low eight bits are kept, so 321 gives the byte 65, the letter A; a zero byte gives the
    // empty text.
    char byte = static_cast<char>(JXGI32(args, 0));
    SetText(result, &byte, byte ? 1 : 0);
}

BUILTIN(F_Ord) { (void)argc; Value_SetReal(result, String_FirstChar(JXGS(args, 0))); }
BUILTIN(F_StringLength) { (void)argc; Value_SetReal(result, PositionalText(args, 0).Length()); }
BUILTIN(F_StringByteLength) { (void)argc; Value_SetReal(result, static_cast<double>(std::strlen(JXGS(args, 0)))); }

BUILTIN(F_StringPos) {
    (void)argc;
    // The needle is copied, so reading the second argument cannot disturb it.
    std::string needle = JXGS(args, 0);
    const PositionalText haystack(args, 1);
    // The 0 stored here is the answer for both an empty needle and one that is not found.
    Value_SetReal(result, 0);
    if (needle.empty()) return;
    const char* at = UTF8_FindSubstring(haystack.text, needle.c_str());
    if (!at) return;
    // Turns the 0-based index into a script position: l in hello is at index 2 and gives 3.
    Value_SetReal(result, haystack.IndexOf(at) + 1);
}

BUILTIN(F_StringCopy) {
    (void)argc;
    const PositionalText text(args, 0);
    int32_t index = JXGI32(args, 1), count = JXGI32(args, 2);
    if (count < 1) {
        SetText(result, "", 0);
        return;
    }
    // The 64-bit index keeps first + count below from overflowing when both are large.
    const int64_t first = index < 1 ? 0 : int64_t(index) - 1;
    const char* from = text.At(first);
    // At stops at the end of the text, so an oversized count copies what is left. For hello, 2 and
    // 3 the range runs from index 1 to 4 and gives ell.
    SetText(result, from, static_cast<size_t>(text.At(first + count) - from));
}

// The character at a 1-based position (below 1 counts as 1); null beyond the end.
const char* CharAt(const PositionalText& text, int32_t position) {
    const char* p = text.At(int64_t(position) - 1);
    // At yields the terminator for a position past the last character, and that becomes null so
    // callers can tell it from a character.
    return *p ? p : nullptr;
}

BUILTIN(F_StringCharAt) {
    (void)argc;
    const auto arg0 = PositionalText(args, 0);
    const int32_t arg1 = JXGI32(args, 1);
    const char* at = CharAt(arg0, arg1);
    if (!at) {
        SetText(result, "", 0);
        return;
    }
    const char* end = at;
    // Steps a second pointer over one character, so the copy takes all its bytes, be it one or
    // several.
    UTF8_GetChar(&end);
    SetText(result, at, static_cast<size_t>(end - at));
}

BUILTIN(F_StringOrdAt) {
    (void)argc;
    const auto arg0 = PositionalText(args, 0);
    const int32_t arg1 = JXGI32(args, 1);
    const char* at = CharAt(arg0, arg1);
    // -1 marks a position past the end, which no code point can be confused with.
    Value_SetReal(result, at ? static_cast<double>(UTF8_GetChar(&at)) : -1.0);
}

BUILTIN(F_StringByteAt) {
    (void)argc;
    const char* arg0 = JXGS(args, 0);
    const int32_t arg1 = JXGI32(args, 1);
    Value_SetReal(result, String_ByteAt(arg0, arg1));
}

BUILTIN(F_StringSetByteAt) {
    (void)argc;
    std::string text = JXGS(args, 0);
    int32_t position = JXGI32(args, 1);
    int32_t byte = JXGI32(args, 2);
    // The test for below 1 runs first, so the cast to an unsigned size sees positive positions
    // alone.
    if (position < 1 || static_cast<size_t>(position) > text.size()) {
        Error_Report("string_set_byte_at : index beyond end of string", false);
        SetText(result, text);
        return;
    }
    text[static_cast<size_t>(position) - 1] = static_cast<char>(byte);
    SetText(result, text.c_str(), std::strlen(text.c_str()));  // a zero byte ends the text there
}

BUILTIN(F_StringDelete) {
    (void)argc;
    const PositionalText positional(args, 0);
    const char* text = positional.text;
    int32_t index = JXGI32(args, 1), count = JXGI32(args, 2);
    int32_t length = positional.Length();
    // A start outside the text or a count below 1 deletes nothing; position 0 is not moved to 1 as
    // it is in F_StringCopy.
    if (index < 1 || index > length || count < 1) {
        SetText(result, text, std::strlen(text));
        return;
    }
    const char* from = positional.At(index - 1);
    // A count that runs past the end stops there, so the rest is deleted. For hello, 2 and 3, the
    // bytes before index 1 and from index 4 on are kept, giving ho.
    const char* to = positional.At(int64_t(index) - 1 + count);
    TextBuilder b;
    Append(&b, text, from);
    Append(&b, to, to + std::strlen(to));
    SetText(result, b);
    TextBuilder_Free(&b);
}

BUILTIN(F_StringInsert) {
    (void)argc;
    std::string insert = JXGS(args, 0);
    const PositionalText positional(args, 1);
    const char* text = positional.text;
    // Widened before the subtraction, so the lowest 32-bit value does not wrap round. Positions
    // below 1 insert at the start and those past the end append: X into abc at 2 gives aXbc.
    int64_t index = int64_t(JXGI32(args, 2)) - 1;
    int32_t length = positional.Length();
    if (index < 0) index = 0;
    if (index > length) index = length;
    const char* at = positional.At(index);
    std::string out(text, at);
    out += insert;
    out += at;
    SetText(result, out);
}

// Maps every code point that the test picks through the mapping, in the user's locale for the call.
void MapCase(RValue* result, const char* text, int (*test)(wint_t), wint_t (*map)(wint_t)) {
    locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    // uselocale changes the calling thread alone. When the locale could not be made, the mapping
    // goes on in the current one and there is nothing to restore.
    locale_t previous = user ? uselocale(user) : static_cast<locale_t>(0);
    TextBuilder b;
    for (const char* p = text; *p;) {
        uint32_t c = UTF8_GetChar(&p);
        // Code points from 0x10000 up are copied unmapped, and the mask keeps a mapped one within
        // 16 bits.
        if (c < 0x10000 && test(static_cast<wint_t>(c))) c = static_cast<uint32_t>(map(static_cast<wint_t>(c))) & 0xFFFF;
        char bytes[4];
        char* q = bytes;
        UTF8_PutChar(&q, c);
        TextBuilder_Append(&b, bytes, static_cast<int32_t>(q - bytes));
    }
    if (user) {
        // The previous locale must be back in use before the other is freed, because freeing a
        // locale that is still in use is undefined.
        uselocale(previous);
        freelocale(user);
    }
    SetText(result, b);
    TextBuilder_Free(&b);
}

int IsUpper(wint_t c) { return std::iswupper(c); }
int IsLower(wint_t c) { return std::iswlower(c); }
wint_t ToLower(wint_t c) { return std::towlower(c); }
wint_t ToUpper(wint_t c) { return std::towupper(c); }

BUILTIN(F_StringLower) { (void)argc; MapCase(result, JXGS(args, 0), IsUpper, ToLower); }
BUILTIN(F_StringUpper) { (void)argc; MapCase(result, JXGS(args, 0), IsLower, ToUpper); }

BUILTIN(F_StringRepeat) {
    (void)argc;
    std::string text = JXGS(args, 0);
    int32_t count = JXGI32(args, 1);
    // Sized before anything is built: a result past the limit is refused at once.
    int64_t total = count > 0 ? int64_t(text.size()) * count : 0;
    // The size was worked out in 64 bits, so 3 bytes repeated a billion times is seen as
    // 3000000000 instead of a wrapped number. Below the limit it fits the 32-bit reserve.
    if (total >= TEXT_BUILDER_MAX) {
        SetText(result, "", 0);
        ReportTooLong(total, "string_repeat");
        return;
    }
    TextBuilder b;
    TextBuilder_Reserve(&b, static_cast<int32_t>(total));
    // The test for an empty text ends the loop at once; otherwise a huge count would spin without
    // adding a byte.
    for (int32_t i = 0; i < count && !text.empty(); ++i) TextBuilder_Append(&b, text.data(), static_cast<int32_t>(text.size()));
    SetText(result, b);
    TextBuilder_Free(&b);
}

// Keeps the characters that `keep` accepts.
template <bool Letters, bool Digits>
BUILTIN(F_StringKeep) {
    (void)argc;
    const char* text = JXGS(args, 0);
    std::string out;
    for (const char* p = text; *p;) {
        const char* start = p;
        uint32_t c = UTF8_GetChar(&p);
        // Just the ASCII letters count, so accented ones are dropped.
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        bool digit = c >= '0' && c <= '9';
        // Copies the original bytes from start to p, with no need to encode the character again.
        if ((Letters && letter) || (Digits && digit)) out.append(start, p);
    }
    SetText(result, out);
}

// Replaces the first or every occurrence, never searching text that came from the replacement.
void Replace(RValue* result, RValue* args, bool all) {
    std::string text = JXGS(args, 0);
    std::string needle = JXGS(args, 1);
    std::string with = JXGS(args, 2);
    // An empty needle would match without advancing, so the text is returned as it is.
    if (needle.empty()) {
        SetText(result, text);
        return;
    }
    int32_t needleLength = UTF8_Length(needle.c_str());
    TextBuilder b;
    TextBuilder_Reserve(&b, 0);
    const char* rest = text.c_str();
    while (*rest) {
        const char* at = UTF8_FindSubstring(rest, needle.c_str());
        if (!at) break;
        Append(&b, rest, at);
        TextBuilder_Append(&b, with.data(), static_cast<int32_t>(with.size()));
        // The search resumes in the original text after the match, so replacing a with aa in aba
        // gives aabaa and ends.
        rest = UTF8_Skip(at, needleLength);
        if (!all) break;
    }
    // Adds what follows the last match, or the whole text when there was none.
    Append(&b, rest, rest + std::strlen(rest));
    SetText(result, b);
    TextBuilder_Free(&b);
}

BUILTIN(F_StringReplace) { (void)argc; Replace(result, args, false); }
BUILTIN(F_StringReplaceAll) { (void)argc; Replace(result, args, true); }

BUILTIN(F_StringCount) {
    (void)argc;
    std::string needle = JXGS(args, 0);
    const char* text = JXGS(args, 1);
    int32_t n = UTF8_Length(needle.c_str());
    int32_t left = UTF8_Length(text);  // characters from the current start position on
    int32_t count = 0;
    // The start moves one character at a time, so overlapping matches count: aa occurs 3 times in
    // aaaa. The check on left skips starts with too few characters remaining.
    for (const char* p = text; *p; UTF8_GetChar(&p), --left)
        if (left >= n && UTF8_CompareN(p, needle.c_str(), n) == 0) ++count;
    Value_SetReal(result, count);
}

BUILTIN(F_StringHashToNewline) {
    (void)argc;
    char* converted = nullptr;
    const char* text;
    if (args[0].Kind() == KIND_STRING) {
        text = JXGS(args, 0);
    } else {
        Value_ToNewText(&args[0], 1024, &converted);
        text = converted ? converted : "";
    }
    std::string out;
    for (const char* p = text; *p; ++p) {
        // A hash sign becomes a line break unless a backslash stands before it, in which case both
        // stay. The start test comes first so that p[-1] is not read before the text.
        if (*p == '#' && (p == text || p[-1] != '\\')) out += "\r\n";
        else out += *p;
    }
    // Freed after the loop, because text points into this block when the argument was not a
    // string.
    if (converted) MM_FREE(converted);
    SetText(result, out);
}

#undef BUILTIN

}  // namespace

void F_String(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    char* text = Math_ValueToText(&args[0]);
    if (!text) {  // no memory for the text: the empty one
        SetText(result, "", 0);
        return;
    }
    SetText(result, text, std::strlen(text));
    MM_FREE(text);
}

void Value_ToNewText(const RValue* value, int32_t capacity, char** out) {
    // At least one byte is needed for the terminator written below.
    if (capacity < 1) capacity = 1;
    char* block = static_cast<char*>(MM_ALLOC(static_cast<size_t>(capacity), false));
    if (!block) {
        *out = nullptr;
        return;
    }
    block[0] = 0;
    int32_t position = 0;
    // The block and its capacity are passed by address, so the block may be replaced as the text
    // grows; the old pointer must not be kept.
    Value_AppendText(&position, &block, &capacity, value);
    // Trims the block to the text and its terminator. If that fails, the block is still valid and
    // is handed out untrimmed; either way the caller owns it.
    char* fitted = static_cast<char*>(MM_REALLOC(block, static_cast<size_t>(position) + 1));
    *out = fitted ? fitted : block;
}

char* Math_ValueToText(const RValue* value) {
    char* text = nullptr;
    Value_ToNewText(value, 256, &text);
    return text;
}

int32_t String_ByteAt(const char* text, int32_t position) {
    size_t length = text ? std::strlen(text) : 0;
    if (length == 0) return 0;
    // Positions outside the text move to the nearest byte: in abc, 0 gives 97 for a and 9 gives 99
    // for c.
    size_t at = position < 1 ? 0 : static_cast<size_t>(position) - 1;
    if (at >= length) at = length - 1;
    // The unsigned cast keeps bytes above 127 from coming out negative.
    return static_cast<uint8_t>(text[at]);
}

int32_t String_FirstChar(const char* text) {
    if (!text) return 0;
    // UTF8_GetChar advances its pointer, but this is the function's own copy, so the caller's
    // stays put.
    return static_cast<int32_t>(UTF8_GetChar(&text));
}

void InitStringFunctions() {
    // The three filters are instances of F_StringKeep, told apart by their flags for letters and
    // digits. The name string is absent because InitMathFunctions adds it itself.
    static constexpr BuiltinEntry kEntries[] = {
        {"string_format", F_StringFormat, 3},
        {"chr", F_Chr, 1},
        {"ansi_char", F_AnsiChar, 1},
        {"ord", F_Ord, 1},
        {"string_length", F_StringLength, 1},
        {"string_pos", F_StringPos, 2},
        {"string_copy", F_StringCopy, 3},
        {"string_char_at", F_StringCharAt, 2},
        {"string_ord_at", F_StringOrdAt, 2},
        {"string_byte_length", F_StringByteLength, 1},
        {"string_byte_at", F_StringByteAt, 2},
        {"string_set_byte_at", F_StringSetByteAt, 3},
        {"string_delete", F_StringDelete, 3},
        {"string_insert", F_StringInsert, 3},
        {"string_lower", F_StringLower, 1},
        {"string_upper", F_StringUpper, 1},
        {"string_repeat", F_StringRepeat, 2},
        {"string_letters", F_StringKeep<true, false>, 1},
        {"string_digits", F_StringKeep<false, true>, 1},
        {"string_lettersdigits", F_StringKeep<true, true>, 1},
        {"string_replace", F_StringReplace, 3},
        {"string_replace_all", F_StringReplaceAll, 3},
        {"string_count", F_StringCount, 2},
        {"string_hash_to_newline", F_StringHashToNewline, 1},
    };
    Builtins_AddTable<kEntries>();
}
