// js_json_parse.cpp - JSON.parse's own reader: script values made straight from the text, for the
// documents whose every value json-c would read the same way. Anything else (json-c's lenient
// forms, errors, duplicate keys, deep nesting, escaped keys, NUL escapes, lone surrogates) is left
// to the json-c path, which then decides alone.
//
// Two passes. The first checks the whole text and counts each container's members without any
// side effect, so that a document left to json-c leaves no trace (no member name created). The
// second builds the values and creates member names in exactly the order the json-c path does:
// depth first, a key after its value. Every object and array is made by the same calls the
// json-c path makes, so attributes, prototypes and member maps come out the same.
#include <locale.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/gc/gc.h"
#include "runtime/object/object.h"
#include "runtime/object/object_services.h"
#include "runtime/script/script_core.h"
#include "scriptlib/json/js_json.h"
#include "scriptlib/array/script_array.h"

namespace {

// json-c refuses values nested deeper than its limit; nesting this deep or less is far from it
// whatever the innermost value is, and deeper documents go to json-c, which reports the error.
constexpr int kMaxDirectDepth = JS_JSON_MAX_PARSE_DEPTH - 2;
// Integers of more digits than this may pass json-c's 64-bit range, which it clamps.
constexpr int kMaxIntegerDigits = 19;
// Objects with at most this many keys are checked for a repeated key pairwise.
constexpr size_t kPairwiseKeys = 8;

inline bool IsJsonSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of the four hex digits at p; -1 when they are not four hex digits.
int32_t HexUnit(const char* p, const char* end) {
    if (end - p < 4) return -1;
    int32_t unit = 0;
    for (int i = 0; i < 4; ++i) {
        const int d = HexDigit(p[i]);
        if (d < 0) return -1;
        unit = unit * 16 + d;
    }
    return unit;
}

// ---- the first pass: the check ----

class Checker {
public:
    Checker(const char* text, const char* end, std::vector<uint32_t>* counts) : m_p(text), m_end(end), m_counts(counts) {}

    bool Document() {
        SkipSpace();
        if (!Value(0)) return false;
        SkipSpace();
        return m_p == m_end;
    }

private:
    const char* m_p;
    const char* m_end;
    std::vector<uint32_t>* m_counts;     // members of each container, in the order they open
    std::vector<std::string_view> m_keys;  // the keys of the objects open on the path
    std::vector<std::string_view> m_sorted;

    void SkipSpace() {
        while (m_p < m_end && IsJsonSpace(*m_p)) ++m_p;
    }

    bool Literal(const char* word, size_t length) {
        if (static_cast<size_t>(m_end - m_p) < length || std::memcmp(m_p, word, length) != 0) return false;
        m_p += length;
        return true;
    }

    bool Value(int depth) {
        if (m_p >= m_end) return false;
        switch (*m_p) {
            case '{': return Object(depth + 1);
            case '[': return Array(depth + 1);
            case '"': return String(false);
            case 't': return Literal("true", 4);
            case 'f': return Literal("false", 5);
            case 'n': return Literal("null", 4);
            default: return Number();
        }
    }

    bool Digits() {
        const char* start = m_p;
        while (m_p < m_end && IsDigit(*m_p)) ++m_p;
        return m_p > start;
    }

    // The strict grammar; an integer of more digits than json-c's range holds is left to json-c.
    bool Number() {
        if (m_p < m_end && *m_p == '-') ++m_p;
        if (m_p >= m_end || !IsDigit(*m_p)) return false;
        const char* digits = m_p;
        if (*m_p == '0') ++m_p;
        else Digits();
        bool integer = true;
        if (m_p < m_end && *m_p == '.') {
            ++m_p;
            if (!Digits()) return false;
            integer = false;
        }
        if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            if (m_p < m_end && (*m_p == '+' || *m_p == '-')) ++m_p;
            if (!Digits()) return false;
            integer = false;
        }
        return !integer || m_p - digits <= kMaxIntegerDigits;
    }

    // A string up to its closing quote. Keys hold no escape at all; values hold the standard
    // escapes, but no NUL (json-c's text would end there) and no lone surrogate.
    bool String(bool key) {
        ++m_p;
        while (m_p < m_end) {
            const auto c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                ++m_p;
                return true;
            }
            if (c < 0x20) return false;
            if (c != '\\') {
                ++m_p;
                continue;
            }
            if (key || m_end - m_p < 2) return false;
            const char e = m_p[1];
            m_p += 2;
            if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't') continue;
            if (e != 'u') return false;
            const int32_t unit = HexUnit(m_p, m_end);
            if (unit <= 0 || (unit >= 0xdc00 && unit <= 0xdfff)) return false;
            m_p += 4;
            if (unit >= 0xd800 && unit <= 0xdbff) {
                if (m_end - m_p < 6 || m_p[0] != '\\' || m_p[1] != 'u') return false;
                const int32_t low = HexUnit(m_p + 2, m_end);
                if (low < 0xdc00 || low > 0xdfff) return false;
                m_p += 6;
            }
        }
        return false;
    }

    bool Array(int depth) {
        if (depth > kMaxDirectDepth) return false;
        const size_t at = m_counts->size();
        m_counts->push_back(0);
        ++m_p;
        SkipSpace();
        if (m_p < m_end && *m_p == ']') {
            ++m_p;
            return true;
        }
        uint32_t count = 0;
        for (;;) {
            if (!Value(depth)) return false;
            if (++count >= JS_ARRAY_MAX_LENGTH) return false;  // json-c's path cuts such an array short
            SkipSpace();
            if (m_p >= m_end) return false;
            if (*m_p == ']') break;
            if (*m_p != ',') return false;
            ++m_p;
            SkipSpace();
        }
        ++m_p;
        (*m_counts)[at] = count;
        return true;
    }

    bool Object(int depth) {
        if (depth > kMaxDirectDepth) return false;
        m_counts->push_back(0);
        ++m_p;
        SkipSpace();
        if (m_p < m_end && *m_p == '}') {
            ++m_p;
            return true;
        }
        const size_t firstKey = m_keys.size();
        for (;;) {
            if (m_p >= m_end || *m_p != '"') return false;
            const char* key = m_p + 1;
            if (!String(true)) return false;
            m_keys.emplace_back(key, static_cast<size_t>(m_p - 1 - key));
            SkipSpace();
            if (m_p >= m_end || *m_p != ':') return false;
            ++m_p;
            SkipSpace();
            if (!Value(depth)) return false;
            SkipSpace();
            if (m_p >= m_end) return false;
            if (*m_p == '}') break;
            if (*m_p != ',') return false;
            ++m_p;
            SkipSpace();
        }
        ++m_p;
        const bool unique = KeysUnique(firstKey);
        m_keys.resize(firstKey);
        return unique;
    }

    // json-c keeps a repeated key at its first place with its last value, and the values it drops
    // never reach the script side: such objects are left to it.
    bool KeysUnique(size_t first) {
        const size_t n = m_keys.size() - first;
        if (n <= kPairwiseKeys) {
            for (size_t i = first; i < m_keys.size(); ++i)
                for (size_t j = i + 1; j < m_keys.size(); ++j)
                    if (m_keys[i] == m_keys[j]) return false;
            return true;
        }
        m_sorted.assign(m_keys.begin() + static_cast<std::ptrdiff_t>(first), m_keys.end());
        std::sort(m_sorted.begin(), m_sorted.end());
        return std::adjacent_find(m_sorted.begin(), m_sorted.end()) == m_sorted.end();
    }
};

// ---- the second pass: the values ----

// Member numbers of the keys seen in this document, by key text: a name is created by the
// member-name service at its first use, exactly where the json-c path creates it, and looked up
// there again on later uses, which creates nothing.
class KeyIds {
public:
    int32_t Find(std::string_view key) const {
        const Entry& e = m_entries[Slot(key)];
        return e.id >= 0 && e.key == key ? e.id : -1;
    }
    void Remember(std::string_view key, int32_t id) {
        Entry& e = m_entries[Slot(key)];
        e.key = key;
        e.id = id;
    }

private:
    struct Entry {
        std::string_view key;
        int32_t id = -1;
    };
    static constexpr size_t kSize = 256;  // a direct-mapped cache: a collision only costs a lookup
    Entry m_entries[kSize];

    static size_t Slot(std::string_view key) {
        uint32_t h = 2166136261u;
        for (const char c : key) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
        return (h ^ (h >> 15)) & (kSize - 1);
    }
};

// json-c reads reals with strtod in the C locale's form; from_chars gives the same value
// except where it reports the value out of range, where strtod's overflow and underflow answers
// are the ones json-c keeps.
double RealFromText(const char* begin, const char* end) {
    double d = 0;
    const auto r = std::from_chars(begin, end, d);
    if (r.ec == std::errc()) return d;
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return strtod_l(begin, nullptr, c);
}

class Builder {
public:
    Builder(const char* text, const char* end, const std::vector<uint32_t>* counts)
        : m_p(text), m_end(end), m_counts(counts) {}

    void Document(RValue* out) {
        SkipSpace();
        Value(out);
    }

private:
    const char* m_p;
    const char* m_end;
    const std::vector<uint32_t>* m_counts;
    size_t m_container = 0;
    KeyIds m_ids;
    std::string m_text;  // a key's text with its terminator, an escaped string's decoded text

    void SkipSpace() {
        while (m_p < m_end && IsJsonSpace(*m_p)) ++m_p;
    }

    // Into a value that holds nothing (undefined): JSON null stays undefined, true and false
    // become the numbers 1 and 0, as the json-c path maps them.
    void Value(RValue* out) {
        switch (*m_p) {
            case '{': return Object(out);
            case '[': return Array(out);
            case '"': return String(out);
            case 't': m_p += 4; return SetNumber(out, 1);
            case 'f': m_p += 5; return SetNumber(out, 0);
            case 'n': m_p += 4; return;
            default: return Number(out);
        }
    }

    static void SetNumber(RValue* out, double d) {
        out->kind = KIND_NUMBER;
        out->val = d;
    }

    // Integers as json-c keeps them (64-bit, clamped) and reads them back as reals; "-0" is 0.
    void Number(RValue* out) {
        const char* start = m_p;
        const bool negative = *m_p == '-';
        if (negative) ++m_p;
        uint64_t magnitude = 0;
        while (m_p < m_end && IsDigit(*m_p)) magnitude = magnitude * 10 + static_cast<uint64_t>(*m_p++ - '0');
        if (m_p >= m_end || (*m_p != '.' && *m_p != 'e' && *m_p != 'E')) {
            if (!negative) return SetNumber(out, static_cast<double>(magnitude));
            const uint64_t limit = uint64_t{1} << 63;
            const int64_t value = magnitude >= limit ? INT64_MIN : -static_cast<int64_t>(magnitude);
            return SetNumber(out, static_cast<double>(value));
        }
        while (m_p < m_end && (IsDigit(*m_p) || *m_p == '.' || *m_p == 'e' || *m_p == 'E' || *m_p == '+' || *m_p == '-')) ++m_p;
        SetNumber(out, RealFromText(start, m_p));
    }

    // The text up to the closing quote; on return m_p is past it.
    void String(RValue* out) {
        const char* begin = ++m_p;
        while (*m_p != '"' && *m_p != '\\') ++m_p;
        StringRecord* rec;
        if (*m_p == '"') {
            rec = StringRecord::New(begin, static_cast<size_t>(m_p - begin));
            ++m_p;
        } else {
            m_text.assign(begin, static_cast<size_t>(m_p - begin));
            Unescape();
            rec = StringRecord::New(m_text.data(), m_text.size());
        }
        out->str = rec;
        out->kind = KIND_STRING;
    }

    void AppendUtf8(uint32_t code) {
        if (code < 0x80) {
            m_text += static_cast<char>(code);
        } else if (code < 0x800) {
            m_text += static_cast<char>(0xc0 | (code >> 6));
            m_text += static_cast<char>(0x80 | (code & 0x3f));
        } else if (code < 0x10000) {
            m_text += static_cast<char>(0xe0 | (code >> 12));
            m_text += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
            m_text += static_cast<char>(0x80 | (code & 0x3f));
        } else {
            m_text += static_cast<char>(0xf0 | (code >> 18));
            m_text += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
            m_text += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
            m_text += static_cast<char>(0x80 | (code & 0x3f));
        }
    }

    // Decodes from an escape at m_p to the closing quote, appending to m_text (checked escapes).
    void Unescape() {
        for (;;) {
            const char c = *m_p++;
            if (c == '"') return;
            if (c != '\\') {
                m_text += c;
                continue;
            }
            const char e = *m_p++;
            switch (e) {
                case 'b': m_text += '\b'; break;
                case 'f': m_text += '\f'; break;
                case 'n': m_text += '\n'; break;
                case 'r': m_text += '\r'; break;
                case 't': m_text += '\t'; break;
                case 'u': {
                    uint32_t code = static_cast<uint32_t>(HexUnit(m_p, m_end));
                    m_p += 4;
                    if (code >= 0xd800 && code <= 0xdbff) {
                        const uint32_t low = static_cast<uint32_t>(HexUnit(m_p + 2, m_end));
                        m_p += 6;
                        code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
                    }
                    AppendUtf8(code);
                    break;
                }
                default: m_text += e; break;  // '"', '\\' and '/' stand for themselves
            }
        }
    }

    // A member's number, made by the member-name service at the key's first use.
    int32_t KeyId(JXObjectBase* obj, std::string_view key) {
        const int32_t known = m_ids.Find(key);
        if (known >= 0) return known;
        m_text.assign(key.data(), key.size());
        auto slotFor = Object_Services().slotFor;
        const int32_t id = slotFor ? slotFor(obj, m_text.c_str()) : -1;
        if (id >= 0) m_ids.Remember(key, id);
        return id;
    }

    // Stores a member as the object's AddValue stores it, the value moved in instead of copied.
    static void Store(JXObjectBase* obj, RValue* slot, RValue* value, uint32_t attributes) {
        if (Value_NeedsRelease(slot)) Value_Release(slot);
        *slot = *value;
        slot->flags = attributes;
        if (slot->Kind() == KIND_OBJECT && slot->obj) GC_WriteBarrier(obj, slot->obj);
    }

    void Object(RValue* out) {
        ++m_container;
        JXObjectBase* obj = JS_NewOrdinaryObject(out);
        GC_PushContext(obj);  // reachable while its members are made
        ++m_p;
        SkipSpace();
        while (*m_p != '}') {
            const char* key = ++m_p;
            while (*m_p != '"') ++m_p;
            const std::string_view name(key, static_cast<size_t>(m_p - key));
            ++m_p;
            SkipSpace();
            ++m_p;  // ':'
            SkipSpace();
            RValue value;
            Value_InitUndefined(&value);
            Value(&value);
            const int32_t id = KeyId(obj, name);
            RValue* slot = id >= 0 ? obj->GetVariableSlot(id) : nullptr;
            if (slot) Store(obj, slot, &value, PROP_ENUMERABLE | PROP_CONFIGURABLE | PROP_WRITABLE);
            else Value_Free(&value);
            SkipSpace();
            if (*m_p == ',') {
                ++m_p;
                SkipSpace();
            }
        }
        ++m_p;
        GC_PopContext();
    }

    // The elements straight into their slots of a store made with room for all of them.
    void Array(RValue* out) {
        const uint32_t n = (*m_counts)[m_container++];
        JXObjectBase* arr = JS_NewArrayObject(out, n);
        GC_PushContext(arr);
        JXScriptObject* store = JS_Array_Store(arr);
        GC_PushContext(store);
        ++m_p;
        SkipSpace();
        for (uint32_t i = 0; i < n; ++i) {
            RValue* slot = &store->slots[i];
            Value_InitUndefined(slot);
            store->slotCount = static_cast<int32_t>(i + 1);
            Value(slot);
            slot->flags = PROP_CONFIGURABLE | PROP_WRITABLE;
            if (slot->Kind() == KIND_OBJECT && slot->obj) GC_WriteBarrier(store, slot->obj);
            SkipSpace();
            ++m_p;  // ',' or ']'
            SkipSpace();
        }
        if (n == 0) ++m_p;  // ']'
        GC_PopContext();
        GC_PopContext();
    }
};

}  // namespace

bool JS_JsonParseDirect(const char* text, size_t length, RValue* result) {
    if (!text || length >= INT32_MAX) return false;
    const char* end = text + length;
    std::vector<uint32_t> counts;
    if (!Checker(text, end, &counts).Document()) return false;
    Value_Free(result);
    Value_InitUndefined(result);
    Builder(text, end, &counts).Document(result);
    return true;
}
