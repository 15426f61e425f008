// property_iterator.cpp - property-name listing for for-in and the Object functions, and UTF-16
// code units of texts.
#include "runtime/script/property_iterator.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "runtime/code/variable_names.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/object/script_ref.h"
#include "runtime/object/variable_map.h"
#include "runtime/script/script_property.h"
#include "runtime/support/seam_registry.h"

namespace {

Seam<JSIndexedNameCount> g_indexedNameCount{"JS_SetIndexedNameCount"};

// Answers 0 when no counter is installed or the object is null, so callers can treat that case as
// an object without indexed names.
int32_t IndexedNames(JXObjectBase* obj) { return g_indexedNameCount && obj ? g_indexedNameCount(obj) : 0; }

}  // namespace

void JS_SetIndexedNameCount(JSIndexedNameCount count) { g_indexedNameCount = count; }

// An object with no slots, or with no member map that CScriptRef_BirthMembers can vouch for,
// starts in state 2. StepOwn uses variableMap without checking it, so this test is what keeps it
// from being reached with nothing to read.
CPropertyIterator::CPropertyIterator(JXObjectBase* obj, bool enumerable)
    : object(obj), enumerableOnly(enumerable ? 1 : 0) {
    Object_MakeVariableAccessors(obj, -1);
    if (!obj || obj->SlotCount() == 0 || (!obj->variableMap && !CScriptRef_BirthMembers(obj))) state = 2;
}

// Each iterator owns the one for its prototype, so deleting the first releases the whole chain,
// even when a loop stops halfway.
CPropertyIterator::~CPropertyIterator() { delete nested; }

// Works as a small state machine: map members first, then elements, then hook-answered indices,
// then the end. The state moves on in the same step that hands out the last entry of a stage, so a
// step may return a name while state already points to the next stage.
void CPropertyIterator::StepOwn(CPropertyIterator* it, RValue* outName, RValue* outValue) {
    Value_InitUndefined(outName);
    Value_InitUnset(outValue);
    JXObjectBase* obj = it->object;
    if (it->state == 0) {
        // The ids are captured once, on the first step. Members added during the loop are
        // therefore not listed, while each captured id is looked up again when its turn comes.
        if (it->position == 0) {
            it->ids.clear();
            int32_t cursor = 0, key = 0;
            while (obj->variableMap->Next(&cursor, &key)) it->ids.push_back(key);
            std::sort(it->ids.begin(), it->ids.end());
        }
        const int32_t id = it->position < static_cast<int32_t>(it->ids.size()) ? it->ids[it->position] : -1;
        RValue* member = id >= 0 ? obj->variableMap->FindEntry(id) : nullptr;
        // This also ends the stage for an empty map: position becomes 1, which is not below 0, so
        // the state advances after one step that yields no name.
        if (++it->position >= static_cast<int32_t>(it->ids.size())) {
            it->state = obj->SlotCount() >= 2 ? 1 : (IndexedNames(obj) > 0 ? 3 : 2);
            it->position = 0;
        }
        // A member removed since the ids were captured has no entry any more. The step yields an
        // undefined name, and Next goes on to the following one.
        if (!member) return;
        const char* name = Code_Variable_InstanceName(id);
        if (name) Value_AssignString(outName, name);
        *outValue = *member;
        return;
    }
    if (it->state == 3) {
        if (it->position >= IndexedNames(obj)) {
            it->state = 2;
            return;
        }
        char digits[16];
        std::snprintf(digits, sizeof digits, "%d", it->position++);
        Value_AssignString(outName, digits);
        JS_GetOwnProperty(obj, outValue, digits);
        return;
    }
    if (it->state == 1) {
        // The element store is looked up again on each step, so its current size decides when the
        // stage ends. A store with 3 slots yields "0", "1" and "2", and an unset slot still yields
        // a name, which Next then drops.
        const RValue* m = obj->variableMap->FindEntry(JS_MEMBER_ELEMENTS);
        JXObjectBase* store = m && m->Kind() == KIND_OBJECT ? m->obj : nullptr;
        if (!store || store->SlotCount() < 1) {
            it->state = IndexedNames(obj) > 0 ? 3 : 2;
            it->position = 0;
            return;
        }
        char digits[16];
        std::snprintf(digits, sizeof digits, "%d", it->position);
        Value_AssignString(outName, digits);
        *outValue = *store->GetVariableSlot(it->position);
        if (++it->position >= store->SlotCount()) {
            it->state = IndexedNames(obj) > 0 ? 3 : 2;
            it->position = 0;
        }
    }
}

namespace {

// Whether an object nearer the start of the enumeration than `holder` has the name itself. (Comparing
// the values found from both ends would let an equal value on the nearer object list the name twice.)
bool Shadowed(JXObjectBase* origin, JXObjectBase* holder, const char* name) {
    for (JXObjectBase* o = origin; o && o != holder; o = o->Prototype()) {
        RValue own;
        JS_GetOwnProperty(o, &own, name);
        if (own.Kind() != KIND_UNSET) return true;
    }
    return false;
}

}  // namespace

// Loops over StepOwn until a name passes the filters, then hands over to an iterator on the
// prototype. That one does the same for its own prototype, so the chain is walked by recursion.
bool CPropertyIterator::Next(RValue* out) {
    for (;;) {
        RValue value;
        if (state == 2) {
            if (!followPrototype) return false;
            if (!nested) {
                if (!object || !object->Prototype()) return false;
                nested = new CPropertyIterator(object->Prototype(), enumerableOnly != 0);
                nested->followPrototype = 1;
                // The object where the enumeration began is passed down unchanged, so each level
                // checks for shadowing against all nearer objects and not just its direct child.
                nested->origin = origin ? origin : object;
            }
            if (nested->Next(out)) return true;
            delete nested;
            nested = nullptr;
            return false;
        }
        StepOwn(this, out, &value);
        if (out->Kind() != KIND_STRING) continue;
        const char* name = Value_StringTextOrNull(out);
        // Names that begin with "[[" and are longer than those two characters count as internal
        // and are hidden unless showInternal is set.
        const bool internal = !showInternal && name && std::strlen(name) > 2 && name[0] == '[' && name[1] == '[';
        if (internal || (enumerableOnly && !(value.flags & PROP_ENUMERABLE)) || value.Kind() == KIND_UNSET) {
            // A rejected name still holds a string reference, so it must be released before the
            // next step overwrites out.
            Value_Free(out);
            continue;
        }
        if (!origin || !Shadowed(origin, object, name)) return true;
        Value_Free(out);
    }
}

// The caller must make sure that cursor is below length. The cursor moves by at least one byte per
// call, even for a cut sequence, so a loop over the text ends.
uint32_t JS_UTF8NextCodePoint(UTF8Reader* r) {
    const auto* p = reinterpret_cast<const uint8_t*>(r->text) + r->cursor;
    const uint8_t lead = p[0];
    uint32_t c;
    int32_t n;
    // The four-byte test must come before the 0x20 test, since a four-byte lead has that bit set
    // too. For the bytes E2 82 AC the lead gives 2, the next byte makes 0x82, and the last makes
    // 0x20AC.
    if (lead < 0x80) { c = lead; n = 1; }
    else if ((lead & 0xF8) == 0xF0) { c = lead & 0x07; n = 4; }
    else if (lead & 0x20) { c = lead & 0x0F; n = 3; }
    else { c = lead & 0x1F; n = 2; }
    for (int32_t i = 1; i < n; ++i) {
        if (r->cursor + i >= r->length) { n = i; break; }  // a cut sequence ends at the text's end
        c = (c << 6) | (p[i] & 0x3F);
    }
    r->cursor += n;
    return c;
}

// Decodes the text twice: once to count the units so that a single exact allocation is enough, and
// once to fill them. Both passes must count a code point from 0x10000 up as two units, or the
// second would run past the buffer.
C_UTF16String::C_UTF16String(const char* text) {
    UTF8Reader r{text ? text : "", 0, text ? static_cast<int32_t>(std::strlen(text)) : 0};
    int32_t count = 0;
    while (r.cursor < r.length) {
        const uint32_t c = JS_UTF8NextCodePoint(&r);
        if (c == 0) break;
        count += c >= 0x10000 ? 2 : 1;
    }
    units = static_cast<uint16_t*>(MemoryManager::Alloc((count + 1) * sizeof(uint16_t), __FILE__, __LINE__, true));
    if (!units) {  // refused: the empty text
        length = 0;
        return;
    }
    r.cursor = 0;
    int32_t at = 0;
    while (at < count) {
        const uint32_t c = JS_UTF8NextCodePoint(&r);
        if (c < 0x10000) {
            units[at++] = static_cast<uint16_t>(c);
        } else {
            // Splits the code point into a surrogate pair. For 0x1F600, v is 0xF600, the upper ten
            // bits give 0xD83D and the lower ten give 0xDE00.
            const uint32_t v = c - 0x10000;
            units[at++] = static_cast<uint16_t>(0xD800 + ((v >> 10) & 0x3FF));
            units[at++] = static_cast<uint16_t>(0xDC00 + (v & 0x3FF));
        }
    }
    length = count;
}

C_UTF16String::~C_UTF16String() { MemoryManager::Free(units); }

// Positions are counted in code units, not in code points or bytes. Searching "banana" for "na"
// from 3 compares at 3, then matches at 4.
int32_t C_UTF16String::IndexOf(const C_UTF16String* t, int32_t start) const {
    if (t->length == 0) return start < length ? start : length;
    if (start >= length) return -1;
    if (start < 0) start = 0;
    // The bound keeps the whole compared range inside units, and a needle longer than the text
    // never enters the loop.
    for (int32_t p = start; p + t->length <= length; ++p)
        if (std::memcmp(units + p, t->units, t->length * sizeof(uint16_t)) == 0) return p;
    return -1;
}
