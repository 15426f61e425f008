// arg_readers.cpp - the built-in argument readers (JXGB, JXGF, JXGI32, JXGI64, JXGPtr, JXGR, JXGS, JXGU32).
#include "runtime/value/arg_readers.h"

#include <cstring>

#include "runtime/value/builtin_current.h"
#include "runtime/value/native_frame.h"
#include "runtime/support/error.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/scratch_text.h"
#include "runtime/value/value_convert.h"
#include "runtime/value/value_script_hooks.h"
#include "runtime/value/value_text.h"

namespace {
void WrongKind(const RValue* v, int argNo, const char* expecting) {
    Error_Runtime("%s argument %d incorrect type (%s) expecting a %s", Builtin_CurrentName(), argNo, Value_KindName(v),
                  expecting);
}

// Whether a reader turns this value into a number first: strings that start with a decimal
// digit and objects. A string such as "-5", " 5" or ".5" is a wrong kind.
bool IsConvertible(const RValue* v) {
    if (v->Kind() == KIND_OBJECT) return true;
    if (v->Kind() != KIND_STRING) return false;
    const char* text = Value_StringTextOrNull(v);
    return text && text[0] >= '0' && text[0] <= '9';
}

// The script number conversion of an argument (through its frame: see native_frame.h). A value
// it cannot convert stays undefined.
struct Converted {
    RValue scratch;
    const RValue* converted = nullptr;
    int status;
    explicit Converted(const RValue* v) {
        Value_InitUndefined(&scratch);
        status = NativeFrame_ArgToNumber(v, &scratch, &converted);
    }
    ~Converted() { Value_Free(&scratch); }
    Converted(const Converted&) = delete;
    Converted& operator=(const Converted&) = delete;
    // A script exception thrown by the conversion outside any native frame (inside one it has
    // left the routine already): the reader answers its default quietly instead of ending the run
    // with a wrong-kind report.
    bool ExceptionPending() const { return status == 2; }
    // No conversion happened (an object before the object model's conversion is installed): the
    // argument is a wrong kind, named by its own kind.
    bool Unconverted() const { return status == 1; }
    const RValue* Value() const { return converted; }
    bool IsNaN() const { return converted->Kind() == KIND_NUMBER && converted->val != converted->val; }
};

bool ArgReadBool(const RValue* v, int argNo) {
    switch (v->Kind()) {
        case KIND_NUMBER: return v->val > 0.5;
        case KIND_BOOL: return v->val != 0.0;  // NaN counts as true
        case KIND_INT32: return v->v32 > 0;
        case KIND_INT64: return v->v64 > 0;
        case KIND_UNDEFINED: return false;
        default: WrongKind(v, argNo, "Number (JXGB)"); return false;
    }
}

float ReadFloat(const RValue* v, int argNo) {
    switch (v->Kind()) {
        case KIND_NUMBER: case KIND_BOOL: return static_cast<float>(v->val);
        case KIND_INT32: return static_cast<float>(v->v32);
        case KIND_INT64: return static_cast<float>(static_cast<double>(v->v64));
        default:
            if (IsConvertible(v)) {
                Converted c(v);
                if (c.ExceptionPending()) return 0.0f;
                if (c.Unconverted()) {
                    WrongKind(v, argNo, "Number (JXGF)");
                    return 0.0f;
                }
                return ReadFloat(c.Value(), argNo);
            }
            WrongKind(v, argNo, "Number (JXGF)");
            return 0.0f;
    }
}

int32_t ReadInt32(const RValue* v, int argNo) {
    switch (v->Kind()) {
        case KIND_NUMBER: case KIND_BOOL: return static_cast<int32_t>(Number_TruncInt64(v->val));
        case KIND_INT32: return v->v32;
        case KIND_INT64: return static_cast<int32_t>(v->v64);
        default:
            if (IsConvertible(v)) {
                Converted c(v);
                if (c.ExceptionPending()) return 0;
                if (c.Unconverted()) {
                    WrongKind(v, argNo, "Number (JXGI32)");
                    return 0;
                }
                if (c.IsNaN()) {
                    if (v->Kind() == KIND_STRING)
                        Error_Runtime("%s argument %d unable to convert to integer from provided string (%s), result is nan",
                                      Builtin_CurrentName(), argNo, Value_StringTextOrNull(v));
                    else
                        Error_Runtime("%s argument %d unable to convert to integer, result is nan", Builtin_CurrentName(),
                                      argNo);
                    return 0;
                }
                return ReadInt32(c.Value(), argNo);
            }
            WrongKind(v, argNo, "Number (JXGI32)");
            return 0;
    }
}

int64_t ReadInt64(const RValue* v, int argNo) {
    switch (v->Kind()) {
        case KIND_NUMBER: case KIND_BOOL: return Number_TruncInt64(v->val);
        case KIND_INT32: return v->v32;
        case KIND_INT64: return v->v64;
        default:
            if (IsConvertible(v)) {
                Converted c(v);
                if (c.ExceptionPending()) return 0;
                if (c.Unconverted()) {
                    WrongKind(v, argNo, "Number");
                    return 0;
                }
                return ReadInt64(c.Value(), argNo);
            }
            WrongKind(v, argNo, "Number");
            return 0;
    }
}

double ReadReal(const RValue* v, int argNo) {
    switch (v->Kind()) {
        case KIND_NUMBER: case KIND_BOOL: return v->val;
        case KIND_INT32: return v->v32;
        case KIND_INT64: return static_cast<double>(v->v64);
        default:
            if (IsConvertible(v)) {
                Converted c(v);
                if (c.ExceptionPending()) return 0.0;
                if (c.Unconverted()) {
                    WrongKind(v, argNo, "Number (JXGR)");
                    return 0.0;
                }
                return ReadReal(c.Value(), argNo);
            }
            WrongKind(v, argNo, "Number (JXGR)");
            return 0.0;
    }
}

uint32_t ReadUInt32(const RValue* v, int argNo) {
    switch (v->Kind()) {
        case KIND_NUMBER: case KIND_BOOL:
            // A negative value wraps as an int32 would; others keep their low 32 bits.
            if (v->val < 0.0) return static_cast<uint32_t>(Number_TruncInt32(v->val));
            return static_cast<uint32_t>(Number_TruncInt64(v->val));
        case KIND_INT32: return static_cast<uint32_t>(v->v32);
        case KIND_INT64: return static_cast<uint32_t>(v->v64);
        default:
            if (IsConvertible(v)) {
                Converted c(v);
                if (c.ExceptionPending()) return 0;
                if (c.Unconverted()) {
                    WrongKind(v, argNo, "Number (JXGU32)");
                    return 0;
                }
                return ReadUInt32(c.Value(), argNo);
            }
            WrongKind(v, argNo, "Number (JXGU32)");
            return 0;
    }
}

// The display text of a value, copied into the scratch text arena. The block is freed also when
// a toString the text runs leaves the routine.
const char* FormattedText(const RValue* v) {
    int32_t position = 0;
    int32_t capacity = 16;
    struct Block {
        char* bytes = static_cast<char*>(MM_ALLOC(16, true));
        ~Block() {
            if (bytes) MM_FREE(bytes);
        }
    } block;
    if (!block.bytes) return "";
    Value_AppendText(&position, &block.bytes, &capacity, v);
    char* text = ScratchText_Alloc(static_cast<size_t>(capacity));
    if (!text) return "";
    std::memcpy(text, block.bytes, static_cast<size_t>(position) + 1);
    return text;
}
}  // namespace

bool JXGB_Any(const RValue* args, int i) { return ArgReadBool(&args[i], i + 1); }
float JXGF(const RValue* args, int i) { return ReadFloat(&args[i], i + 1); }
int32_t JXGI32_Any(const RValue* args, int i) { return ReadInt32(&args[i], i + 1); }
int64_t JXGI64(const RValue* args, int i) { return ReadInt64(&args[i], i + 1); }
double JXGR_Any(const RValue* args, int i) { return ReadReal(&args[i], i + 1); }
uint32_t JXGU32(const RValue* args, int i) { return ReadUInt32(&args[i], i + 1); }

intptr_t JXGPtr(const RValue* args, int i) {
    const RValue* v = &args[i];
    switch (v->Kind()) {
        case KIND_NUMBER: return Number_TruncInt32(v->val);
        case KIND_INT32: return v->v32;
        case KIND_INT64: return static_cast<intptr_t>(v->v64);
        case KIND_PTR: return reinterpret_cast<intptr_t>(v->ptr);
        default: WrongKind(v, i + 1, "Number or Pointer"); return -1;
    }
}

const char* JXGS(const RValue* args, int i) {
    const RValue* v = &args[i];
    switch (v->Kind()) {
        case KIND_STRING: {
            const char* text = Value_StringTextOrNull(v);
            return text ? text : "";
        }
        case KIND_NUMBER: case KIND_BOOL: case KIND_INT32: case KIND_INT64: return FormattedText(v);
        // An object's text may run its toString: made once per frame (see native_frame.h).
        case KIND_OBJECT: return NativeFrame_ArgToText(v, FormattedText);
        default: WrongKind(v, i + 1, "String (JXGS)"); return "";
    }
}
