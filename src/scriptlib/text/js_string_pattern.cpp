// js_string_pattern.cpp - match, search, replace and split. RegExp patterns run through the
// RegExp object's search; text patterns are found byte by byte, so positions are byte offsets.
#include "scriptlib/text/js_string_pattern.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/gc/gc.h"
#include "runtime/script/script_convert.h"
#include "runtime/script/script_core.h"
#include "runtime/script/script_exception.h"
#include "runtime/script/script_function.h"
#include "runtime/script/script_property.h"
#include "runtime/support/error.h"
#include "runtime/support/text_buffer.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value_ops.h"
#include "scriptlib/text/js_regexp.h"
#include "scriptlib/text/js_string_text.h"
#include "scriptlib/array/script_array.h"
#include "scriptlib/library/script_library_util.h"

namespace {

// The subject of a pattern method: the self text and its bytes.
struct PatternSubject {
    // Owns the text that the pointer below and the views from Bytes look into, so those views must
    // not outlive the subject.
    JSHeldValue value;
    const char* text = "";
    int32_t length = 0;
    // Callers return at once on false, leaving their result untouched.
    bool Load(CInstance* self) {
        if (!JS_Str_SelfText(self, &value.v)) return false;
        text = JS_Str_Text(&value.v);
        length = JS_Str_Length(&value.v);
        return true;
    }
    // Nothing is checked here: callers must keep 0 <= from <= to <= length. Equal ends give an
    // empty view.
    std::string_view Bytes(int32_t from, int32_t to) const {
        return std::string_view(text + from, static_cast<size_t>(to - from));
    }
};

// Frees the buffer on scope exit, so the helper below needs no cleanup of its own.
struct ScopedText {
    TextBuffer b;
    ~ScopedText() { TextBuffer_Free(&b); }
};

// The display text of a replacement function's answer.
void AppendDisplayText(std::string* out, const RValue* value) {
    ScopedText t;
    TextBuffer_AppendValue(&t.b, value);
    // A buffer with no data adds nothing, which avoids handing append a null pointer.
    if (t.b.data) out->append(t.b.data, static_cast<size_t>(t.b.length));
}

// The pattern argument as a RegExp: the argument itself, or one made from it with no flags
// (null when making it threw).
JXObjectBase* PatternObject(int32_t argc, RValue* args, JSHeldValue* made) {
    const RValue* pattern = JS_Str_Arg(argc, args, 0);
    if (JS_IsRegExpObject(pattern)) return pattern->obj;
    // The count is cut to at most 1 so that a second argument of match or search is not read as
    // flags. The new object is held by `made`, so the caller must keep that alive as long as it
    // uses the returned pointer.
    JS_RegExp_Construct(&made->v, nullptr, nullptr, argc > 0 ? 1 : 0, args);
    return made->v.Kind() == KIND_OBJECT ? made->v.obj : nullptr;
}

// Expands the $-sequences of a replacement text for one match at [start, end). `match` is null
// for a text pattern, which has no groups.
void ExpandReplacement(std::string* out, std::string_view repl, const PatternSubject& s, int32_t start, int32_t end,
                       const JSRegExpMatch* match) {
    for (size_t i = 0; i < repl.size(); ++i) {
        const char c = repl[i];
        // A `$` that ends the text has nothing to pair with and is copied like an ordinary
        // character.
        if (c != '$' || i + 1 == repl.size()) {
            out->push_back(c);
            continue;
        }
        const char n = repl[i + 1];
        if (n == '$') {
            out->push_back('$');
        } else if (n == '&') {
            out->append(s.Bytes(start, end));
        } else if (n == '`') {
            out->append(s.Bytes(0, start));
        } else if (n == '\'') {
            out->append(s.Bytes(end, s.length));
        } else if (match && n >= '0' && n <= '9') {
            int32_t group = n - '0';
            // A second digit is taken only when rc, which counts the whole match as group 0, is at
            // least 10. With rc 12, `$11` means group 11; with rc 3 it means group 1 followed by a
            // literal 1.
            if (match->rc >= 10 && i + 2 < repl.size() && repl[i + 2] >= '0' && repl[i + 2] <= '9') {
                group = group * 10 + (repl[i + 2] - '0');
                ++i;
            }
            int32_t a, b;
            // When GroupRange answers false the sequence is still consumed and adds nothing.
            if (JS_RegExp_GroupRange(match, group, &a, &b)) out->append(s.Bytes(a, b));
        } else {
            // An unknown pair stays as written, and so does `$1` for a text pattern, where `match`
            // is null.
            out->push_back('$');
            out->push_back(n);
        }
        // Steps over the character after the `$`; the loop's own increment steps over the `$`.
        ++i;
    }
}

// Makes the result the subject with the byte ranges [starts[i], ends[i]) (in order, apart)
// replaced by pieces[i], written straight into the new string.
void SetSpliced(RValue* result, const PatternSubject& s, const std::vector<int32_t>& starts, const std::vector<int32_t>& ends,
                const std::vector<std::string>& pieces) {
    // Summed in 64 bits so that many long pieces cannot wrap before the limit test. Replacing
    // bytes [2, 5) of a 10-byte subject by one byte gives 10 + 1 - 3 = 8.
    int64_t total = s.length;
    for (size_t i = 0; i < pieces.size(); ++i) total += static_cast<int64_t>(pieces[i].size()) - (ends[i] - starts[i]);
    if (total > INT32_MAX) return Error_Runtime("string too long in replace");
    StringRecord* rec = StringRecord::NewUninitialised(static_cast<size_t>(total));
    if (!rec) return;
    char* out = rec->text;
    int32_t from = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        // Copies the untouched bytes between the previous range and this one. The ranges must be
        // in order and apart, because a start before `from` would turn into a huge unsigned size.
        std::memcpy(out, s.text + from, static_cast<size_t>(starts[i] - from));
        out += starts[i] - from;
        std::memcpy(out, pieces[i].data(), pieces[i].size());
        out += pieces[i].size();
        from = ends[i];
    }
    std::memcpy(out, s.text + from, static_cast<size_t>(s.length - from));
    // The old result is released only once the new text is complete, so the early returns above
    // leave it as it was.
    Value_Free(result);
    result->str = rec;
    result->kind = KIND_STRING;
}

// Calls a replacement function with the global object as self; false when it threw.
bool CallReplacer(std::string* out, const RValue* fn, std::vector<RValue>& args) {
    JSHeldValue answer;
    const int32_t rc = JS_CallValueIfFunction(JS_Prototypes().globalObject, &answer.v, fn,
                                              static_cast<int32_t>(args.size()), args.data());
    // The caller must then return without building a result, as the replacement text is missing.
    if (rc == 2) return false;
    AppendDisplayText(out, &answer.v);
    return true;
}

// Owns the arguments of one replacer call. The Add methods push a value without freeing their
// local copy, because ownership passes to the vector and the destructor releases it.
struct HeldArgs {
    std::vector<RValue> v;
    ~HeldArgs() {
        for (RValue& a : v) Value_Free(&a);
    }
    void AddText(std::string_view t) {
        RValue a;
        // The local starts out uninitialised, so it gets a defined state before the setter writes
        // to it.
        Value_InitUndefined(&a);
        JS_Str_SetRange(&a, t.data(), static_cast<int32_t>(t.size()));
        v.push_back(a);
    }
    void AddNumber(double d) {
        RValue a;
        Value_InitUndefined(&a);
        Value_SetReal(&a, d);
        v.push_back(a);
    }
    void AddValue(const RValue* value) {
        RValue a;
        Value_CopyConstruct(&a, value);
        v.push_back(a);
    }
};

// The byte offset of the character after the one at `at` (UTF-8 continuation bytes skipped);
// one past the end stays one past the end.
int32_t NextCharStart(const char* text, int32_t length, int32_t at) {
    // A negative offset steps by one without reading the text.
    if (at < 0) return at + 1;
    ++at;
    while (at < length && (static_cast<uint8_t>(text[at]) & 0xC0) == 0x80) ++at;
    // For a two-byte character filling a text of length 2, offset 0 gives 2. Offset 2 then gives
    // 3, a value past the end that lets the search loops tell they are done.
    return at;
}

// Replaces the first occurrence only. An empty search text is found at 0, so the replacement goes
// in front of the subject.
void ReplaceText(RValue* result, const PatternSubject& s, int32_t argc, RValue* args) {
    JSHeldValue search;
    if (!JS_Str_ToText(JS_Str_Arg(argc, args, 0), &search.v, "NoMessage")) return;
    const std::string_view needle(JS_Str_Text(&search.v), static_cast<size_t>(JS_Str_Length(&search.v)));
    const size_t found = s.Bytes(0, s.length).find(needle);
    // With no occurrence the replacement is neither converted nor called.
    if (found == std::string_view::npos) return JS_Str_SetRange(result, s.text, s.length);
    const int32_t start = static_cast<int32_t>(found);
    const int32_t end = start + static_cast<int32_t>(needle.size());
    std::vector<std::string> piece(1);
    const RValue* replacement = JS_Str_Arg(argc, args, 1);
    if (JS_IsCallable(replacement)) {
        HeldArgs call;
        // A replacer for a text pattern receives the search text, the byte offset and the whole
        // subject, in that order.
        call.AddValue(&search.v);
        call.AddNumber(start);
        call.AddValue(&s.value.v);
        if (!CallReplacer(&piece[0], replacement, call.v)) return;
    } else {
        JSHeldValue repl;
        if (!JS_Str_ToText(replacement, &repl.v, "NoMessage")) return;
        ExpandReplacement(&piece[0], std::string_view(JS_Str_Text(&repl.v), static_cast<size_t>(JS_Str_Length(&repl.v))),
                          s, start, end, nullptr);
    }
    // One range and one piece, so SetSpliced copies the head, the piece and the tail.
    SetSpliced(result, s, {start}, {end}, piece);
}

// Works in two passes: first it collects the matches, then it builds one piece for each and
// splices them in together. Since the search is over before a replacement function runs, nothing
// that function does to `re` can shift the ranges.
void JS_String_replaceRegExp(RValue* result, const PatternSubject& s, JXObjectBase* re, int32_t argc, RValue* args) {
    const bool global = JS_Str_PropertyBool(re, "global");
    const RValue* replacement = JS_Str_Arg(argc, args, 1);
    const bool callable = JS_IsCallable(replacement);
    JSHeldValue repl;
    // The replacement is converted once, before the search, so its conversion runs even when
    // nothing matches.
    if (!callable && !JS_Str_ToText(replacement, &repl.v, "NoMessage")) return;

    std::vector<JSRegExpMatch> matches;
    JSRegExpMatch m;
    if (global) {
        // Every match is replaced: a cap on the matches kept would leave the rest of a long text
        // unreplaced without a word.
        JS_Str_PutNumber(re, "lastIndex", 0, false);
        int32_t start = 0;
        for (;;) {
            // The loop relies on a negative answer to end, including for a start one past the
            // length, which follows an empty match at the end of the text. For "ab" and a pattern
            // matching empty at each place, the starts are 0, 1, 2 and 3, and three matches are
            // kept.
            const int32_t end = JS_RegExp_MatchAt(re, s.text, s.length, start, &m);
            if (end < 0 || JS_ExceptionPending()) break;
            matches.push_back(m);
            // An empty match moves the next search on by one whole character, so no match is
            // recorded twice and none starts inside a character.
            start = end == m.start[0] ? NextCharStart(s.text, s.length, end) : end;
        }
    } else if (JS_RegExp_MatchAt(re, s.text, s.length, 0, &m) >= 0) {
        // Without the global flag a single search from 0 is made, and lastIndex is not written
        // here.
        matches.push_back(m);
    }
    if (JS_ExceptionPending()) return;
    if (matches.empty()) return JS_Str_SetRange(result, s.text, s.length);

    const std::string_view replText(JS_Str_Text(&repl.v), static_cast<size_t>(JS_Str_Length(&repl.v)));
    std::vector<int32_t> starts, ends;
    std::vector<std::string> pieces(matches.size());
    // Ranges and pieces share the index i, which SetSpliced depends on.
    for (size_t i = 0; i < matches.size(); ++i) {
        const JSRegExpMatch& match = matches[i];
        starts.push_back(match.start[0]);
        ends.push_back(match.end[0]);
        if (callable) {
            HeldArgs call;
            // The replacer receives the whole match (k = 0), then the groups, then the byte offset
            // and the subject.
            for (int32_t k = 0; k < match.rc; ++k) {
                int32_t a, b;
                JS_RegExp_GroupRange(&match, k, &a, &b);
                call.AddText(s.Bytes(a, b));
            }
            call.AddNumber(match.start[0]);
            call.AddValue(&s.value.v);
            // A throwing replacer abandons the whole replacement, including pieces already built.
            if (!CallReplacer(&pieces[i], replacement, call.v)) return;
        } else {
            ExpandReplacement(&pieces[i], replText, s, match.start[0], match.end[0], &match);
        }
    }
    SetSpliced(result, s, starts, ends, pieces);
}

// Appends element n of a split result; true when the limit is now reached.
bool AddPiece(JXScriptObject* store, int32_t* n, int32_t limit, std::string_view piece) {
    JSHeldValue v;
    JS_Str_SetRange(&v.v, piece.data(), static_cast<int32_t>(piece.size()));
    JS_Array_SetElement(store, static_cast<uint32_t>(*n), &v.v);
    ++*n;
    // The test is for equality after the increment, so a negative limit is not reached and means
    // no limit. A limit of 0 would be missed as well, which is why split handles it before any
    // piece is added.
    return *n == limit;
}

void SplitText(JXScriptObject* store, const PatternSubject& s, const RValue* separator, int32_t limit) {
    const std::string_view sep(JS_Str_Text(separator), static_cast<size_t>(JS_Str_Length(separator)));
    const std::string_view all = s.Bytes(0, s.length);
    // An empty subject gives no elements if the separator matches it and one empty element
    // otherwise: splitting "" by "" yields an empty array, by "," an array holding "".
    if (s.length == 0) {
        int32_t end = 0, n = 0;
        if (!JS_StringSplitMatch(s.text, s.length, 0, sep.data(), static_cast<int32_t>(sep.size()), &end))
            AddPiece(store, &n, limit, all);
        return;
    }
    // p is where the current piece begins and q is where the next separator is looked for.
    int32_t p = 0, q = 0, n = 0;
    while (q < s.length) {
        // The next place at or after q where the separator lies.
        const size_t found = all.find(sep, static_cast<size_t>(q));
        if (found == std::string_view::npos || found >= static_cast<size_t>(s.length)) break;
        q = static_cast<int32_t>(found);
        const int32_t matchEnd = q + static_cast<int32_t>(sep.size());
        // Holds only for an empty separator found right at the start of the piece. Moving q on
        // avoids an empty piece and an endless loop: "abc" split by "" gives "a" at q = 1, "b" at
        // q = 2, and "c" from the final call.
        if (matchEnd == p) {
            ++q;
            continue;
        }
        if (AddPiece(store, &n, limit, s.Bytes(p, q))) return;
        p = q = matchEnd;
    }
    // The rest after the last separator is an element even when empty, so "a," gives "a" and "".
    AddPiece(store, &n, limit, s.Bytes(p, s.length));
}

void JS_String_splitRegExp(JXScriptObject* store, const PatternSubject& s, JXObjectBase* re, int32_t limit) {
    JSRegExpMatch m;
    int32_t n = 0;
    if (s.length == 0) {
        // The same rule as in SplitText: an empty subject that the pattern matches yields no
        // elements.
        if (JS_RegExp_Search(re, s.text, 0, 0, &m, JS_REGEXP_PAIRS, "unkown error\n") < 0)
            AddPiece(store, &n, limit, s.Bytes(0, 0));
        return;
    }
    // j is the end of the last separator, where the next piece begins; i is where the next search
    // starts.
    int32_t j = 0, i = 0;
    for (;;) {
        const int32_t at = JS_RegExp_Search(re, s.text, s.length, i, &m, JS_REGEXP_PAIRS, "unkown error\n");
        // Nothing from i on means nothing from any later start either.
        i = at < 0 ? s.length : NextCharStart(s.text, s.length, i);
        // A match ending at j is an empty one at the start of the piece and is skipped, as i has
        // already moved on by one character. For "a1b" split at a digit, the match [1, 2) gives
        // "a" and sets i = j = 2; the next search fails and "b" is added as the rest.
        if (at >= 0 && m.end[0] != j) {
            if (AddPiece(store, &n, limit, s.Bytes(j, m.start[0]))) return;
            // Captured groups follow their piece and count towards the limit. Group 0 is the
            // separator itself and is left out.
            for (int32_t k = 1; k < m.rc; ++k) {
                int32_t a, b;
                JS_RegExp_GroupRange(&m, k, &a, &b);
                if (AddPiece(store, &n, limit, s.Bytes(a, b))) return;
            }
            i = j = m.end[0];
        }
        if (i >= s.length) {
            AddPiece(store, &n, limit, s.Bytes(j, s.length));
            return;
        }
    }
}

}  // namespace

bool JS_StringSplitMatch(const char* text, int32_t length, int32_t position, const char* separator,
                         int32_t separatorLength, int32_t* end) {
    // An empty separator passes at each position from 0 to length. `end` is written only when the
    // answer is true.
    if (position < 0 || position + separatorLength > length) return false;
    if (std::memcmp(text + position, separator, static_cast<size_t>(separatorLength)) != 0) return false;
    *end = position + separatorLength;
    return true;
}

void JS_String_match(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    PatternSubject s;
    if (!s.Load(self)) return;
    JSHeldValue made;
    JXObjectBase* re = PatternObject(argc, args, &made);
    if (!re) return;
    // A pattern without the global flag gives the result of a single exec call, with its array of
    // groups.
    if (!JS_Str_PropertyBool(re, "global")) return JS_RegExp_exec(result, JS_AsInstance(re), nullptr, 1, &s.value.v);

    // The loop below passes its position from one exec call to the next through lastIndex, so a
    // value left from earlier use must be cleared first.
    JS_Str_PutNumber(re, "lastIndex", 0, false);
    JSHeldValue array;
    JXScriptObject* store = JS_Array_Store(JS_NewArrayObject(&array.v, 0));
    int32_t previous = 0;
    uint32_t n = 0;
    for (;;) {
        JSHeldValue found;
        JS_RegExp_exec(&found.v, JS_AsInstance(re), nullptr, 1, &s.value.v);
        if (found.v.Kind() != KIND_OBJECT || JS_ExceptionPending()) break;
        // Points into the array held by `found`, so it has to be stored before this round of the
        // loop ends.
        const RValue* whole = &JS_Array_Store(found.v.obj)->slots[0];
        int32_t last = JS_Str_PropertyInt(re, "lastIndex");
        // An empty match must neither stall the search nor be found again at the next start.
        if (last == previous || JS_Str_Length(whole) == 0) {
            last = NextCharStart(s.text, s.length, last);
            JS_Str_PutNumber(re, "lastIndex", last, false);
        }
        JS_Array_SetElement(store, n++, whole);
        previous = last;
    }
    if (JS_ExceptionPending()) return;
    Value_Free(result);
    // No match gives null rather than an empty array.
    if (n == 0) {
        result->kind = KIND_NULL;
        return;
    }
    *result = array.v;
    // The result has taken over the array, so the holder is emptied to keep it from releasing the
    // same value.
    Value_InitUndefined(&array.v);
}

void JS_String_search(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    PatternSubject s;
    if (!s.Load(self)) return;
    JSHeldValue made;
    JXObjectBase* re = PatternObject(argc, args, &made);
    if (!re) return;
    JSRegExpMatch m;
    // Searches from 0 without reading the global flag or lastIndex here.
    const int32_t at = JS_RegExp_Search(re, s.text, s.length, 0, &m, JS_REGEXP_SHORT_PAIRS, "unknown error\n");
    // Every negative answer is reported as -1.
    JS_Lib_SetNumber(result, at >= 0 ? at : -1);
}

void JS_String_replace(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    PatternSubject s;
    if (!s.Load(self)) return;
    const RValue* pattern = JS_Str_Arg(argc, args, 0);
    // Anything but a RegExp is plain text here, whereas match and search build a RegExp from it.
    // Replacing "." in "a.b" by "-" therefore gives "a-b".
    if (JS_IsRegExpObject(pattern)) return JS_String_replaceRegExp(result, s, pattern->obj, argc, args);
    ReplaceText(result, s, argc, args);
}

void JS_String_split(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    PatternSubject s;
    if (!s.Load(self)) return;
    // -1 stands for no limit, since AddPiece's count does not reach a negative number.
    int32_t limit = -1;
    if (argc > 1 && args[1].Kind() != KIND_UNDEFINED) {
        JSHeldValue l;
        F_JS_ToUint32(&l.v, &args[1]);
        // A limit above INT32_MAX turns negative and so acts as no limit: 4294967295 becomes -1. A
        // conversion that did not give a number counts as 0.
        limit = static_cast<int32_t>(static_cast<uint32_t>(l.v.Kind() == KIND_NUMBER ? l.v.val : 0));
    }
    JSHeldValue array;
    JXObjectBase* arr = JS_NewArrayObject(&array.v, 0);
    JXScriptObject* store = JS_Array_Store(arr);
    // Each way out from here on must pop this context, including the early return when the
    // separator cannot be converted.
    GC_PushContext(arr);
    const RValue* separator = JS_Str_Arg(argc, args, 0);
    // With a limit of 0 the array stays empty and the separator is not converted.
    if (limit != 0) {
        int32_t n = 0;
        if (separator->Kind() == KIND_UNDEFINED) {
            // With no separator the whole subject becomes the single element.
            AddPiece(store, &n, limit, s.Bytes(0, s.length));
        } else if (JS_IsRegExpObject(separator)) {
            JS_String_splitRegExp(store, s, separator->obj, limit);
        } else {
            JSHeldValue sep;
            if (!JS_Str_ToText(separator, &sep.v, "NoMessage")) {
                GC_PopContext();
                return;
            }
            SplitText(store, s, &sep.v, limit);
        }
    }
    GC_PopContext();
    // The previous result is dropped only after the splitting is done; the array then moves from
    // its holder to the result.
    Value_Free(result);
    *result = array.v;
    Value_InitUndefined(&array.v);
}
