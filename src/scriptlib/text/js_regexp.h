// js_regexp.h - the RegExp object: construction over the PCRE2 8-bit engine (byte offsets into
// UTF-8 texts, no UTF mode), exec, test, toString, and the matching routines the String pattern
// methods share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/object/object.h"

class CInstance;

// Capture pairs the match vector holds: a vector of 100 integers, two per pair plus a third of
// working room, and of 30 for test and search.
constexpr int32_t JS_REGEXP_PAIRS = 33;
constexpr int32_t JS_REGEXP_SHORT_PAIRS = 10;
constexpr int32_t JS_REGEXP_NO_MATCH = -1;

// One match: rc is the number of pairs set (pair 0 the whole match); an unset group below rc
// has start -1.
struct JSRegExpMatch {
    int32_t rc = 0;
    int32_t start[JS_REGEXP_PAIRS];
    int32_t end[JS_REGEXP_PAIRS];
};

void JS_RegExp_Construct(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_RegExp_exec(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_RegExp_test(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_RegExp_toString(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

bool JS_IsRegExpObject(const RValue* v);
// Searches from `start` to the end of the text; answers the start of the first match (filling
// `match`), JS_REGEXP_NO_MATCH, or below that after a console line for an engine failure.
// `unknownText` is the console text of failure codes without a name of their own.
int32_t JS_RegExp_Search(JXObjectBase* re, const char* text, int32_t length, int32_t start, JSRegExpMatch* match,
                         int32_t pairs, const char* unknownText);
// The search of replace: from `start`; on a match sets "lastIndex" to its end (throwing) and
// answers that end; past the end sets "lastIndex" to 0 and answers -1.
int32_t JS_RegExp_MatchAt(JXObjectBase* re, const char* text, int32_t length, int32_t start, JSRegExpMatch* match);
// The text of group k of a match: its bytes, or the empty text for an unset group below rc.
bool JS_RegExp_GroupRange(const JSRegExpMatch* match, int32_t k, int32_t* start, int32_t* end);

void JS_RegExp_Setup();
