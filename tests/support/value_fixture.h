// value_fixture.h - small makers of values described in test tables, for tests built on the
// runtime error fixture (whose process exit throws, so the exact error text can be read).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "runtime/value/value.h"
#include "support/runtime_error_fixture.h"

// A value described in a table; Make builds a fresh RValue from it.
struct ValueDesc {
    char tag;  // n number, b bool, i int32, l int64, s string, u undefined, p ptr, a array (one row)
    double d = 0;
    int64_t i = 0;
    const char* s = nullptr;
};
inline ValueDesc N(double d) { return {'n', d, 0, nullptr}; }
inline ValueDesc B(double d) { return {'b', d, 0, nullptr}; }
inline ValueDesc I(int32_t i) { return {'i', 0, i, nullptr}; }
inline ValueDesc L(int64_t i) { return {'l', 0, i, nullptr}; }
inline ValueDesc S(const char* s) { return {'s', 0, 0, s}; }
inline ValueDesc U() { return {'u', 0, 0, nullptr}; }
inline ValueDesc P(int64_t address) { return {'p', 0, address, nullptr}; }
// An array of one row holding the numbers 1 and 2.
inline ValueDesc A() { return {'a', 0, 0, nullptr}; }

RValue Make(const ValueDesc& desc);
// "" when `v` matches `desc` (kind and payload), else a description of the difference.
std::string Mismatch(const RValue& v, const ValueDesc& desc);
std::string Describe(const RValue& v);
