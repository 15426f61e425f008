// value_script_hooks.cpp - the object-model seam of the conversions and its defaults.
#include "runtime/value/value_script_hooks.h"

#include <cstring>
#include <limits>

#include "runtime/support/c_locale.h"
#include "runtime/support/seam_registry.h"

namespace {
// Converts values to numbers by the script language's rules, with installed hooks taking
// precedence. The two Hook functions look at this shared state on each call and fall back to the
// default conversion, or to false, when the member is null. The default picks by kind and hands
// strings to the text reader, which chooses one reading from the first characters and then accepts
// only white space after it.
Seam<ValueScriptHooks> g_hooks{"Value_ScriptHooks"};

// Length of the script-language white space or line terminator at p, 0 when there is none.
int WhiteSpaceLength(const unsigned char* p) {
    // Multi-byte cases test their bytes in order and stop at the first mismatch, so a text ending
    // after a lead byte is not read past its terminator.
    switch (p[0]) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: return 1;
        case 0xC2: return p[1] == 0xA0 ? 2 : 0;                        // no-break space
        case 0xE1: return (p[1] == 0x9A && p[2] == 0x80) ? 3 : 0;      // ogham space mark
        case 0xE2:
            if (p[1] == 0x80 && ((p[2] >= 0x80 && p[2] <= 0x8A) || p[2] == 0xA8 || p[2] == 0xA9 || p[2] == 0xAF))
                return 3;                                              // en quad .. hair space, LS, PS, NNBSP
            return (p[1] == 0x81 && p[2] == 0x9F) ? 3 : 0;             // medium mathematical space
        case 0xE3: return (p[1] == 0x80 && p[2] == 0x80) ? 3 : 0;      // ideographic space
        case 0xEF: return (p[1] == 0xBB && p[2] == 0xBF) ? 3 : 0;      // byte order mark
        default: return 0;
    }
}

const char* SkipWhiteSpace(const char* text) {
    // Bytes must be unsigned here: where char is signed, 0xC2 would be negative and match no case.
    auto p = reinterpret_cast<const unsigned char*>(text);
    while (int n = WhiteSpaceLength(p)) p += n;
    return reinterpret_cast<const char*>(p);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

ValueScriptHooks& Value_ScriptHooks() { return g_hooks; }
void Value_ResetScriptHooks() { g_hooks = ValueScriptHooks{}; }

double Value_ScriptNaN() {
    // Copied as bits, since a library NaN constant does not promise this exact pattern.
    const uint64_t bits = 0x7FFFFFFFFFFFFFFFull;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

double Value_ScriptTextToNumber(const char* text) {
    if (!text) return 0.0;
    const char* p = SkipWhiteSpace(text);
    if (*p == '\0') return 0.0;
    double value = 0.0;
    // If no branch below reads anything, end stays at the start and the final check turns text
    // such as "abc" into NaN.
    const char* end = p;
    // Tested before the decimal branch, which would also take the leading 0 but does not wrap.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        if (HexDigit(p[2]) < 0) return Value_ScriptNaN();
        uint32_t acc = 0;  // accumulates as a signed 32-bit integer that wraps
        // Unsigned arithmetic makes the wrap well defined: "0xFFFFFFFF" ends as -1 and
        // "0x100000001" as 1.
        for (end = p + 2; HexDigit(*end) >= 0; ++end) acc = acc * 16u + static_cast<uint32_t>(HexDigit(*end));
        value = static_cast<int32_t>(acc);
    } else if (*p == 'I') {
        if (std::strncmp(p, "Infinity", 8) == 0) {
            value = std::numeric_limits<double>::infinity();
            end = p + 8;
        }
    } else if ((*p == '-' || *p == '+') && std::strncmp(p + 1, "Infinity", 8) == 0) {
        value = *p == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        end = p + 9;
    } else if (*p == '-' || *p == '+' || *p == '.' || (*p >= '0' && *p <= '9')) {
        char* stop = nullptr;
        value = CLocale_StrToD(p, &stop);
        // For a lone "-" nothing is consumed, so stop equals p and the sign left over gives NaN.
        end = stop;
    }
    if (*SkipWhiteSpace(end) != '\0') return Value_ScriptNaN();
    return value;
}

int Value_DefaultToNumber(RValue* out, const RValue* v) {
    double d;
    switch (v->Kind()) {
        case KIND_NUMBER: case KIND_BOOL: d = v->val; break;
        case KIND_INT32: d = v->v32; break;
        case KIND_INT64: d = static_cast<double>(v->v64); break;
        case KIND_NULL: d = 0.0; break;
        case KIND_UNDEFINED: d = Value_ScriptNaN(); break;
        case KIND_STRING: d = Value_ScriptTextToNumber(Value_StringTextOrNull(v)); break;
        // Returns before out is written, so the caller's value is unchanged.
        case KIND_OBJECT: return 1;  // needs the object model's primitive conversion
        default: return 0;
    }
    // The fields are overwritten without a release, so out must own nothing on entry.
    out->val = d;
    out->flags = 0;
    out->kind = KIND_NUMBER;
    return 0;
}

int Value_HookToNumber(RValue* out, const RValue* v) {
    return g_hooks.toNumber ? g_hooks.toNumber(out, v) : Value_DefaultToNumber(out, v);
}

bool Value_HookIsCallable(const RValue* v) { return g_hooks.isCallable ? g_hooks.isCallable(v) : false; }
