// buffer_internal.h - what the buffer's source files share: the byte form of one typed item and
// the value setters used by reads and peeks.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "data/buffer/buffer.h"
#include "data/builtins/fast_args.h"

#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"
#include "runtime/value/value_convert.h"

// The bytes of one typed item as a buffer stores them; texts point at the value's text.
struct BufferItem {
    uint8_t fixed[8];
    const uint8_t* bytes = fixed;
    int32_t length = 0;
};

// Converts a script value into the bytes of a data type; false for an unknown type or no text.
bool Buffer_EncodeItem(int32_t dataType, RValue* value, BufferItem* item);
// Sets `out` from the little-endian bytes of a fixed-size data type (nothing for other types).
void Buffer_DecodeItem(int32_t dataType, const uint8_t* bytes, RValue* out);
inline void Buffer_SetNumber(RValue* v, double d) { Value_Free(v); v->val = d; v->kind = KIND_NUMBER; }

// The argument readers with the plain number answered in line: a script passes numbers almost
// always, and the out-of-line reader keeps every other kind's conversion and error.
inline int32_t Buffer_ArgInt32(const RValue* args, int i) { return DataArg_Int32(args, i); }
inline uint32_t Buffer_ArgUInt32(const RValue* args, int i) {
    const RValue* v = &args[i];
    if (v->Kind() != KIND_NUMBER) return JXGU32(args, i);
    // A negative number wraps as an int32 would; others keep their low 32 bits.
    return v->val < 0.0 ? static_cast<uint32_t>(Number_TruncInt32(v->val))
                        : static_cast<uint32_t>(Number_TruncInt64(v->val));
}
inline float Buffer_ArgFloat(const RValue* args, int i) {
    const RValue* v = &args[i];
    return v->Kind() == KIND_NUMBER ? static_cast<float>(v->val) : JXGF(args, i);
}
inline double Buffer_ArgReal(const RValue* args, int i) {
    const RValue* v = &args[i];
    return v->Kind() == KIND_NUMBER ? v->val : JXGR(args, i);
}

// ---- the byte form of typed items, in line for the per-item built-ins ----

template <typename T>
inline void Buffer_StoreLE(uint8_t* out, T value) {
    if constexpr (std::endian::native == std::endian::little) {
        // One store: the byte loop below is not always merged into one.
        std::memcpy(out, &value, sizeof(T));
    } else {
        uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof(T));
        for (size_t i = 0; i < sizeof(T); ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
    }
}

// A constant width lets the compiler turn the byte loop into one load.
template <int N>
inline uint64_t Buffer_LoadLE(const uint8_t* in) {
    uint64_t bits = 0;
    for (int i = 0; i < N; ++i) bits |= uint64_t(in[i]) << (8 * i);
    return bits;
}

[[gnu::always_inline]] inline uint64_t Buffer_LoadLE(const uint8_t* in, int32_t n) {
    switch (n) {
    case 1: return Buffer_LoadLE<1>(in);
    case 2: return Buffer_LoadLE<2>(in);
    case 4: return Buffer_LoadLE<4>(in);
    case 8: return Buffer_LoadLE<8>(in);
    default: return 0;
    }
}

// Copies the bytes of one item; the fixed widths get constant-size copies instead of a call.
inline void Buffer_CopyItemBytes(uint8_t* to, const uint8_t* from, int32_t n) {
    switch (n) {
    case 1: *to = *from; break;
    case 2: std::memcpy(to, from, 2); break;
    case 4: std::memcpy(to, from, 4); break;
    case 8: std::memcpy(to, from, 8); break;
    default: std::memcpy(to, from, static_cast<size_t>(n)); break;
    }
}

inline void Buffer_SetInt32(RValue* v, int32_t i) { Value_Free(v); v->v64 = 0; v->v32 = i; v->kind = KIND_INT32; }
inline void Buffer_SetInt64(RValue* v, int64_t i) { Value_Free(v); v->v64 = i; v->kind = KIND_INT64; }

// Forced in line into the typed write and read (a script's per-item calls), where the constant
// widths and the common number kind fold into a few instructions; Buffer_EncodeItem and
// Buffer_DecodeItem are the out-of-line forms for the others.
[[gnu::always_inline]] inline bool Buffer_EncodeInline(int32_t dataType, RValue* value, BufferItem* e) {
    switch (dataType) {
    case eBuffer_U8:
    case eBuffer_S8: e->fixed[0] = static_cast<uint8_t>(Buffer_ArgInt32(value, 0)); e->length = 1; return true;
    case eBuffer_U16: Buffer_StoreLE(e->fixed, static_cast<uint16_t>(Buffer_ArgUInt32(value, 0))); e->length = 2; return true;
    case eBuffer_S16: Buffer_StoreLE(e->fixed, static_cast<uint16_t>(Buffer_ArgInt32(value, 0))); e->length = 2; return true;
    case eBuffer_U32: Buffer_StoreLE(e->fixed, Buffer_ArgUInt32(value, 0)); e->length = 4; return true;
    case eBuffer_S32: Buffer_StoreLE(e->fixed, Buffer_ArgInt32(value, 0)); e->length = 4; return true;
    case eBuffer_F16:
        Buffer_StoreLE(e->fixed, Half_FromFloat(static_cast<float>(Buffer_ArgReal(value, 0))));
        e->length = 2;
        return true;
    case eBuffer_F32: Buffer_StoreLE(e->fixed, Buffer_ArgFloat(value, 0)); e->length = 4; return true;
    case eBuffer_F64: Buffer_StoreLE(e->fixed, Buffer_ArgReal(value, 0)); e->length = 8; return true;
    case eBuffer_Bool: e->fixed[0] = JXGB(value, 0) ? 1 : 0; e->length = 1; return true;
    case eBuffer_U64: Buffer_StoreLE(e->fixed, Value_ToInt64(value)); e->length = 8; return true;
    case eBuffer_String:
    case eBuffer_Text: {
        const char* text = JXGS(value, 0);
        if (!text) return false;
        e->bytes = reinterpret_cast<const uint8_t*>(text);
        e->length = static_cast<int32_t>(std::strlen(text)) + (dataType == eBuffer_String ? 1 : 0);
        return true;
    }
    default: return false;
    }
}

[[gnu::always_inline]] inline void Buffer_DecodeInline(int32_t dataType, const uint8_t* b, RValue* out) {
    uint64_t bits = Buffer_LoadLE(b, Buffer_SizeOf(dataType));
    switch (dataType) {
    case eBuffer_U8: Buffer_SetInt32(out, static_cast<uint8_t>(bits)); break;
    case eBuffer_S8: Buffer_SetInt32(out, static_cast<int8_t>(bits)); break;
    case eBuffer_U16: Buffer_SetInt32(out, static_cast<uint16_t>(bits)); break;
    case eBuffer_S16: Buffer_SetInt32(out, static_cast<int16_t>(bits)); break;
    case eBuffer_U32: Buffer_SetInt64(out, static_cast<uint32_t>(bits)); break;
    case eBuffer_S32: Buffer_SetInt32(out, static_cast<int32_t>(bits)); break;
    case eBuffer_F16: Buffer_SetNumber(out, Half_ToFloat(static_cast<uint16_t>(bits))); break;
    case eBuffer_F32: {
        uint32_t w = static_cast<uint32_t>(bits);
        float f;
        std::memcpy(&f, &w, 4);
        Buffer_SetNumber(out, f);
        break;
    }
    case eBuffer_F64: {
        double d;
        std::memcpy(&d, &bits, 8);
        Buffer_SetNumber(out, d);
        break;
    }
    case eBuffer_Bool: Buffer_SetInt32(out, bits != 0 ? 1 : 0); break;
    case eBuffer_U64: Buffer_SetInt64(out, static_cast<int64_t>(bits)); break;
    default: break;
    }
}

// A modulo that is never negative; `n` must be positive.
inline int64_t Buffer_Wrap(int64_t value, int64_t n) { int64_t r = value % n; return r < 0 ? r + n : r; }
