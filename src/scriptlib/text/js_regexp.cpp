// js_regexp.cpp - the RegExp object over PCRE2 (8-bit, no UTF mode): patterns and subjects are
// the UTF-8 bytes of the engine's strings, so every position is a byte offset.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "scriptlib/text/js_regexp.h"

#include "scriptlib/text/pcre2_library.h"

#include <cstring>
#include <memory>
#include <string>

#include "runtime/gc/gc.h"
#include "runtime/object/object_services.h"
#include "runtime/script/script_convert.h"
#include "runtime/script/script_core.h"
#include "runtime/script/script_exception.h"
#include "runtime/script/script_function.h"
#include "runtime/script/script_property.h"
#include "runtime/support/console.h"
#include "runtime/value/arg_readers.h"
#include "scriptlib/text/js_string_text.h"
#include "scriptlib/array/script_array.h"
#include "scriptlib/library/script_library_util.h"

namespace {

constexpr const char* kConvertPattern = "Could not convert pattern argument to a string in new RegExp";

// What the object keeps beside the compiled pattern.
// A RegExp object's compiled pattern: the engine's code and what was learned of the pattern.
struct RegExpStudy {
    pcre2_code* code = nullptr;
    // The pattern can match at a later start where a search from an earlier one failed (\G and
    // the backtracking verbs look at the start position): no-match answers cannot be trusted for
    // the rest of the text then, and every start is tried as its own search.
    bool startDependent = false;
};

// The match block of this thread, big enough for the longest vector.
struct MatchBlock {
    pcre2_match_data* data = pcre2_match_data_create(JS_REGEXP_PAIRS, nullptr);
    ~MatchBlock() { pcre2_match_data_free(data); }
};
pcre2_match_data* ThreadMatchData() {
    thread_local MatchBlock block;
    return block.data;
}

void FreeRegex(void* regex) {
    auto* study = static_cast<RegExpStudy*>(regex);
    pcre2_code_free(study->code);
    delete study;
}

pcre2_code* CodeOf(const JXObjectBase* re) {
    const void* regex = re->Regex();
    return regex ? static_cast<const RegExpStudy*>(regex)->code : nullptr;
}

// The console line of an engine failure other than no-match.
void ReportFailure(int32_t code, const char* unknownText) {
    const char* text = unknownText;
    switch (code) {
        case PCRE2_ERROR_NULL: text = "PCRE_ERROR_NULL error\n"; break;
        case PCRE2_ERROR_BADOPTION: text = "PCRE_ERROR_BADOPTION error\n"; break;
        case PCRE2_ERROR_BADMAGIC: text = "PCRE_ERROR_BADMAGIC error\n"; break;
        case PCRE2_ERROR_INTERNAL: text = "PCRE_ERROR_UNKNOWN_NODE error\n"; break;
        case PCRE2_ERROR_NOMEMORY: text = "PCRE_ERROR_NOMEMORY error\n"; break;
        default: break;
    }
    if (DebugConsole) DebugConsole->Output("%s", text);
}

// One engine call from `start`: the pair count (0 or more), or the engine's failure code.
int32_t MatchOnce(pcre2_code* code, const char* text, int32_t length, int32_t start, JSRegExpMatch* match,
                  int32_t pairs) {
    if (!code) return PCRE2_ERROR_NULL;
    pcre2_match_data* data = ThreadMatchData();
    const auto subject = reinterpret_cast<PCRE2_SPTR>(text);
    int rc = pcre2_match(code, subject, static_cast<PCRE2_SIZE>(length), static_cast<PCRE2_SIZE>(start), 0, data,
                         nullptr);
    // The compiled form has a small stack of its own; the interpreter gives the same answers.
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT)
        rc = pcre2_match(code, subject, static_cast<PCRE2_SIZE>(length), static_cast<PCRE2_SIZE>(start),
                         PCRE2_NO_JIT, data, nullptr);
    if (rc < 0) return rc;
    // 0 means the vector was too small for every group: it still holds the first pairs.
    if (rc == 0 || rc > pairs) rc = pairs;
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
    match->rc = rc;
    for (int32_t k = 0; k < rc; ++k) {
        const bool unset = ov[2 * k] == PCRE2_UNSET;
        match->start[k] = unset ? -1 : static_cast<int32_t>(ov[2 * k]);
        match->end[k] = unset ? -1 : static_cast<int32_t>(ov[2 * k + 1]);
    }
    return rc;
}

// The matching step: from `start` while the start lies in 0..length. A search that finds
// nothing has tried every later start too, unless the pattern depends on where it starts.
int32_t SearchFrom(JXObjectBase* re, const char* text, int32_t length, int32_t start, JSRegExpMatch* match,
                   int32_t pairs, const char* unknownText) {
    pcre2_code* code = CodeOf(re);
    const auto* study = static_cast<const RegExpStudy*>(re->Regex());
    const bool everyStart = study && study->startDependent;
    while (start >= 0 && start <= length) {
        const int32_t rc = MatchOnce(code, text, length, start, match, pairs);
        if (rc >= 0) return match->start[0];
        if (rc != PCRE2_ERROR_NOMATCH) {
            ReportFailure(rc, unknownText);
            return rc < JS_REGEXP_NO_MATCH ? rc : JS_REGEXP_NO_MATCH - 1;
        }
        if (!everyStart) break;
        ++start;
    }
    return JS_REGEXP_NO_MATCH;
}

// Validates the flag letters; false on a letter other than g, i, m or a repeated one.
bool ParseFlags(const char* flags, bool* global, bool* ignoreCase, bool* multiline) {
    *global = *ignoreCase = *multiline = false;
    for (const char* p = flags; *p; ++p) {
        bool* flag = *p == 'g' ? global : *p == 'i' ? ignoreCase : *p == 'm' ? multiline : nullptr;
        if (!flag || *flag) return false;
        *flag = true;
    }
    return true;
}

// The engine options standing for the script language's compatibility mode: \u, \U and \x
// read as that language reads them, a reference to an unset group matches the empty text,
// and [] / [^] are the empty and the full class.
constexpr uint32_t kScriptCompatibility = PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF | PCRE2_ALLOW_EMPTY_CLASS;

// Compiles the pattern into the object; false after the SyntaxError with the engine's text.
bool Compile(JXScriptObject* re, const std::string& source, bool ignoreCase, bool multiline) {
    uint32_t options = kScriptCompatibility;
    if (ignoreCase) options |= PCRE2_CASELESS;
    if (multiline) options |= PCRE2_MULTILINE;
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(), options, &error,
                                     &offset, nullptr);
    if (!code) {
        PCRE2_UCHAR message[256];
        if (pcre2_get_error_message(error, message, sizeof message) < 0) std::strcpy(reinterpret_cast<char*>(message), "unknown error");
        JS_ThrowSyntaxError(reinterpret_cast<const char*>(message));
        return false;
    }
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // an engine without it interprets
    auto* study = new RegExpStudy;
    study->code = code;
    study->startDependent = source.find("\\G") != std::string::npos || source.find("(*") != std::string::npos;
    re->regex = study;
    return true;
}

// The subject of exec and test, and the start position the object's properties give.
struct RegExpSubject {
    JSHeldValue text;
    int32_t length = 0;
    int32_t start = 0;
};

bool PrepareSubject(CInstance* self, int32_t argc, RValue* args, RegExpSubject* s) {
    JXObjectBase* re = JS_AsObject(self);
    if (!JS_Str_ClassIs(re, "RegExp")) {
        JS_ThrowTypeError("NoMessage");
        return false;
    }
    if (!JS_Str_ToText(JS_Str_Arg(argc, args, 0), &s->text.v, kConvertPattern)) return false;
    s->length = JS_Str_Length(&s->text.v);
    const int32_t last = JS_Str_PropertyInt(re, "lastIndex");
    s->start = JS_Str_PropertyBool(re, "global") ? last : 0;
    return true;
}

}  // namespace

bool JS_IsRegExpObject(const RValue* v) { return v->Kind() == KIND_OBJECT && JS_Str_ClassIs(v->obj, "RegExp"); }

int32_t JS_RegExp_Search(JXObjectBase* re, const char* text, int32_t length, int32_t start, JSRegExpMatch* match,
                         int32_t pairs, const char* unknownText) {
    return SearchFrom(re, text, length, start, match, pairs, unknownText);
}

int32_t JS_RegExp_MatchAt(JXObjectBase* re, const char* text, int32_t length, int32_t start, JSRegExpMatch* match) {
    if (SearchFrom(re, text, length, start, match, JS_REGEXP_PAIRS, "unkown error\n") < 0) {
        JS_Str_PutNumber(re, "lastIndex", 0, false);
        return -1;
    }
    JS_Str_PutNumber(re, "lastIndex", match->end[0], true);
    return match->end[0];
}

bool JS_RegExp_GroupRange(const JSRegExpMatch* match, int32_t k, int32_t* start, int32_t* end) {
    if (k < 0 || k >= match->rc) return false;
    *start = match->start[k] < 0 ? 0 : match->start[k];
    *end = match->start[k] < 0 ? 0 : match->end[k];
    return true;
}

void JS_RegExp_Construct(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    const RValue* pattern = JS_Str_Arg(argc, args, 0);
    const RValue* flagsArg = JS_Str_Arg(argc, args, 1);
    std::string source, flags;
    if (JS_IsRegExpObject(pattern)) {
        if (flagsArg->Kind() != KIND_UNDEFINED) return JS_ThrowTypeError("flags is not undefined at RegExp construction");
        source = JS_Str_PropertyText(pattern->obj, "source");
        if (JS_Str_PropertyBool(pattern->obj, "global")) flags += 'g';
        if (JS_Str_PropertyBool(pattern->obj, "ignoreCase")) flags += 'i';
        if (JS_Str_PropertyBool(pattern->obj, "multiline")) flags += 'm';
    } else {
        JSHeldValue text;
        if (pattern->Kind() != KIND_UNDEFINED) {
            if (!JS_Str_ToText(pattern, &text.v, kConvertPattern)) return;
            source.assign(JS_Str_Text(&text.v), static_cast<size_t>(JS_Str_Length(&text.v)));
        }
        if (flagsArg->Kind() != KIND_UNDEFINED) {
            if (!JS_Str_ToText(flagsArg, &text.v, "Could not convert flags argument to a string in new RegExp")) return;
            flags = JS_Str_Text(&text.v);
        }
    }
    bool global, ignoreCase, multiline;
    if (!ParseFlags(flags.c_str(), &global, &ignoreCase, &multiline)) return JS_ThrowSyntaxError("malformed flags in RegExp");

    // A rejected pattern leaves no object behind, so nothing can use a RegExp without a program.
    JSHeldValue made;
    JXScriptObject* re = JS_NewOrdinaryObject(&made.v);
    JS_MakeOrdinary(re, JS_Prototypes().regexpPrototype, "RegExp");
    if (!Compile(re, source, ignoreCase, multiline)) return;
    GC_PushContext(re);
    re->AddString("source", source.c_str(), 0);
    re->AddBool("global", global, 0);
    re->AddBool("ignoreCase", ignoreCase, 0);
    re->AddBool("multiline", multiline, 0);
    re->AddReal("lastIndex", 0, PROP_WRITABLE);
    GC_PopContext();
    Value_Free(result);
    *result = made.v;
    Value_InitUndefined(&made.v);
}

void JS_RegExp_exec(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    RegExpSubject s;
    if (!PrepareSubject(self, argc, args, &s)) return;
    JXObjectBase* re = JS_AsObject(self);
    JSRegExpMatch match;
    const char* text = JS_Str_Text(&s.text.v);
    if (SearchFrom(re, text, s.length, s.start, &match, JS_REGEXP_PAIRS, "unkown error\n") < 0) {
        JS_Str_PutNumber(re, "lastIndex", 0, false);
        Value_Free(result);
        result->kind = KIND_NULL;
        return;
    }
    uint32_t groups = 0;
    pcre2_pattern_info(CodeOf(re), PCRE2_INFO_CAPTURECOUNT, &groups);
    if (!JS_Str_PutNumber(re, "lastIndex", match.end[0], true)) return;

    JXObjectBase* arr = JS_NewArrayObject(result, groups + 1);
    GC_PushContext(arr);
    arr->AddReal("index", match.start[0], PROP_ENUMERABLE | PROP_CONFIGURABLE | PROP_WRITABLE);
    arr->AddValue("input", &s.text.v, PROP_ENUMERABLE | PROP_CONFIGURABLE | PROP_WRITABLE);
    JXScriptObject* store = JS_Array_Store(arr);
    JSHeldValue element;
    for (uint32_t k = 0; k <= groups; ++k) {
        int32_t a, b;
        if (JS_RegExp_GroupRange(&match, static_cast<int32_t>(k), &a, &b)) JS_Str_SetRange(&element.v, text + a, b - a);
        else Value_Free(&element.v);
        JS_Array_SetElement(store, k, &element.v);
    }
    GC_PopContext();
}

void JS_RegExp_test(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    RegExpSubject s;
    if (!PrepareSubject(self, argc, args, &s)) return;
    JSRegExpMatch match;
    const int32_t at = SearchFrom(JS_AsObject(self), JS_Str_Text(&s.text.v), s.length, s.start, &match,
                                  JS_REGEXP_SHORT_PAIRS, "unkown error\n");
    Value_SetBool(result, at >= 0);
}

void JS_RegExp_toString(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
    JXObjectBase* re = JS_AsObject(self);
    if (!JS_Str_ClassIs(re, "RegExp")) return JS_ThrowTypeError("NoMessage");
    std::string text = "/" + JS_Str_PropertyText(re, "source");
    text += '/';
    if (JS_Str_PropertyBool(re, "global")) text += 'g';
    if (JS_Str_PropertyBool(re, "ignoreCase")) text += 'i';
    if (JS_Str_PropertyBool(re, "multiline")) text += 'm';
    JS_Lib_SetText(result, text);
}

void JS_RegExp_Setup() {
    ObjectServices services = Object_Services();
    services.freeRegex = FreeRegex;
    Object_SetServices(&services);

    RuntimePrototypes& protos = JS_Prototypes();
    JSHeldValue holder;
    JXScriptObject* proto = JS_NewOrdinaryObject(&holder.v);
    proto->SetClassName("RegExp");
    protos.regexpPrototype = proto;
    GC_PushContext(proto);
    constexpr uint32_t kMethodFlags = PROP_CONFIGURABLE | PROP_WRITABLE;
    JS_Lib_AddFunction(proto, "toString", JS_RegExp_toString, 0, kMethodFlags);
    JS_Lib_AddFunction(proto, "exec", JS_RegExp_exec, 1, kMethodFlags);
    JS_Lib_AddFunction(proto, "test", JS_RegExp_test, 1, kMethodFlags);
    JXObjectBase* ctor = JS_Lib_AddFunction(proto, "constructor", JS_RegExp_Construct, 2, 0,
                                            JS_ConstructThrough<JS_RegExp_Construct>);
    JS_SetObjectMember(ctor, JS_PrototypeMember(), proto, kMethodFlags);
    JS_Lib_AddGlobal("RegExp", ctor, 0);
    GC_PopContext();
}
