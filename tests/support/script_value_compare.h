// script_value_compare.h - a structural comparison of two script values, for the tests that
// set two ways of making the same values side by side: kinds, payload bits (so -0 differs from
// 0), texts, attribute words, and for objects their class, prototype, hooks, flags, member maps
// (the same member numbers in the same map order) and element stores. Objects are matched as
// they are met, so shared and cyclic structure must correspond too. The answer is empty when the
// values are alike, else a path to the first difference.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "runtime/object/object.h"
#include "runtime/object/variable_map.h"
#include "runtime/value/value.h"

namespace script_compare {

class Comparer {
public:
    std::string Values(const RValue& a, const RValue& b, const std::string& path = "$") {
        if (a.kind != b.kind) return path + ": kind " + std::to_string(a.kind) + " vs " + std::to_string(b.kind);
        if (a.flags != b.flags) return path + ": flags " + std::to_string(a.flags) + " vs " + std::to_string(b.flags);
        switch (a.Kind()) {
            case KIND_STRING: {
                const bool aNull = !a.str || !a.str->text, bNull = !b.str || !b.str->text;
                if (aNull || bNull) return aNull == bNull ? "" : path + ": a missing text";
                if (a.str->length != b.str->length || std::memcmp(a.str->text, b.str->text, size_t(a.str->length)) != 0)
                    return path + ": text '" + a.str->text + "' vs '" + b.str->text + "'";
                return "";
            }
            case KIND_OBJECT: return Objects(a.obj, b.obj, path);
            case KIND_ARRAY: return a.arr == b.arr ? "" : path + ": engine arrays differ";
            case KIND_UNDEFINED:
            case KIND_UNSET: return "";
            default:
                return std::memcmp(&a.v64, &b.v64, sizeof a.v64) == 0 ? "" : path + ": payload bits differ";
        }
    }

private:
    std::map<const JXObjectBase*, const JXObjectBase*> m_matched;

    std::string Objects(const JXObjectBase* a, const JXObjectBase* b, const std::string& path) {
        if (!a || !b) return a == b ? "" : path + ": a null object";
        if (auto it = m_matched.find(a); it != m_matched.end())
            return it->second == b ? "" : path + ": shared structure differs";
        // Objects both sides share (prototypes, accessors) match only themselves.
        if (a == b) return "";
        m_matched[a] = b;
        const bool sameClass = a->ClassName() == b->ClassName() ||
                               (a->ClassName() && b->ClassName() && std::strcmp(a->ClassName(), b->ClassName()) == 0);
        if (!sameClass) return path + ": class differs";
        if (a->Prototype() != b->Prototype()) return path + ": prototype differs";
        if (a->GetOwnPropertyHook() != b->GetOwnPropertyHook() || a->DefineOwnPropertyHook() != b->DefineOwnPropertyHook() ||
            a->DeletePropertyHook() != b->DeletePropertyHook())
            return path + ": property hooks differ";
        if (a->flags != b->flags || a->objectKind != b->objectKind || a->NewSlotKind() != b->NewSlotKind())
            return path + ": object words differ";
        if ((a->Slots() == nullptr) != (b->Slots() == nullptr) || a->SlotCount() != b->SlotCount())
            return path + ": slot arrays differ";
        for (int32_t i = 0; a->Slots() && i < a->SlotCount(); ++i)
            if (std::string d = Values(a->Slots()[i], b->Slots()[i], path + "[" + std::to_string(i) + "]"); !d.empty()) return d;
        // A record reused from the object pool keeps its emptied member map: no map and an empty
        // one hold the same (no members).
        const int32_t membersA = a->variableMap ? a->variableMap->Count() : 0;
        const int32_t membersB = b->variableMap ? b->variableMap->Count() : 0;
        if (membersA != membersB) return path + ": member counts differ";
        if (membersA == 0) return "";
        int32_t ca = 0, cb = 0, ka = 0, kb = 0;
        while (const RValue* ma = a->variableMap->Next(&ca, &ka)) {
            const RValue* mb = b->variableMap->Next(&cb, &kb);
            if (!mb || ka != kb) return path + ": member order differs";
            if (std::string d = Values(*ma, *mb, path + "." + std::to_string(ka)); !d.empty()) return d;
        }
        return "";
    }
};

inline std::string Compare(const RValue& a, const RValue& b) { return Comparer().Values(a, b); }

}  // namespace script_compare
