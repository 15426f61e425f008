// property_iterator.h - CPropertyIterator, the lister of an object's property names (own members,
// elements, optionally the prototype chain, with shadowing), and C_UTF16String, the code-unit view
// of a text that String objects hold.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/object/object.h"

// How many index names ("0", "1", ...) an object answers through its own-property hook without
// holding them as members (a String wrapper's positions); 0 for most objects. The iterator lists
// them after the members, with the values and attributes the hook answers.
using JSIndexedNameCount = int32_t (*)(JXObjectBase* object);
void JS_SetIndexedNameCount(JSIndexedNameCount count);

class CPropertyIterator {
public:
    CPropertyIterator(JXObjectBase* object, bool enumerableOnly = true);
    ~CPropertyIterator();
    CPropertyIterator(const CPropertyIterator&) = delete;
    CPropertyIterator& operator=(const CPropertyIterator&) = delete;

    // The next name as a string value (holds a reference); false at the end.
    bool Next(RValue* outName);
    // One step over the own members: a name (or an undefined value when the step yields none)
    // and the member's value as a raw copy.
    static void StepOwn(CPropertyIterator* it, RValue* outName, RValue* outValue);

    JXObjectBase* object;
    int32_t state = 0;  // 0 map members, 1 elements, 2 own names exhausted, 3 hook-answered indices
    int32_t position = 0;
    int32_t enumerableOnly;
    uint8_t followPrototype = 0;
    uint8_t showInternal = 0;
    JXObjectBase* origin = nullptr;
    CPropertyIterator* nested = nullptr;
    // The member ids in ascending order, taken at the first step: ids are handed out as names are
    // first met, so this lists members in a stable order that follows their definition.
    std::vector<int32_t> ids;
};

// The UTF-8 reader: decodes the code point at the cursor and moves past it.
struct UTF8Reader {
    const char* text;
    int32_t cursor;
    int32_t length;
};
uint32_t JS_UTF8NextCodePoint(UTF8Reader* reader);

class C_UTF16String : public CValueOwned {
public:
    explicit C_UTF16String(const char* text);
    ~C_UTF16String() override;
    C_UTF16String(const C_UTF16String&) = delete;
    C_UTF16String& operator=(const C_UTF16String&) = delete;

    int32_t IndexOf(const C_UTF16String* other, int32_t start) const;

    uint16_t* units = nullptr;
    int32_t length = 0;
};
