// builtins_gpu_fixture.h - the "3D.." family registered on a real device (version-2 mode unless a
// test says otherwise), ds containers ready, calls by name, reports read back with their
// fatal mark, and reals read out of array results.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "datafile/game_header.h"
#include "data/ds/ds_tables.h"
#include "gfx/state/builtins_gpu.h"
#include "gfx/draw_fixture.h"
#include "runtime/code/function_registry.h"
#include "support/builtin_call.h"

class GpuBuiltinsFixture : public DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        Ds_Init();
        Register(true);
    }
    void TearDown() override {
        Code_Function_Free();
        Ds_Shutdown();
        GameHeader_Reset();
        DrawFixture::TearDown();
    }

    static void Register(bool version2) {
        Code_Function_Free();
        g_GameHeader.version2 = version2;
        Function_D3D_Register();
    }

    static bool Exists(const char* name) {
        int id = -1;
        return Code_Function_Find(name, &id);
    }

    // Calls a built-in by name with the given arguments (freed here); the result is the caller's.
    static RValue Call(const char* name, std::vector<RValue> args = {}) {
        return Builtin_CallTaking(name, std::move(args));
    }
    // The number a call answers; -999 for undefined, -998 for any other kind.
    static double Number(const char* name, std::vector<RValue> args = {}) {
        RValue r = Call(name, std::move(args));
        double d = r.Kind() == KIND_NUMBER ? r.val : r.Kind() == KIND_UNDEFINED ? -999 : -998;
        Value_Free(&r);
        return d;
    }
    // The reals of an array result (empty for anything else).
    static std::vector<double> Reals(const char* name, std::vector<RValue> args = {}) {
        RValue r = Call(name, std::move(args));
        std::vector<double> out = RealsOf(r);
        Value_Free(&r);
        return out;
    }
    static std::vector<double> RealsOf(const RValue& r) {
        std::vector<double> out;
        if (r.Kind() != KIND_ARRAY || !r.arr || r.arr->rowCount < 1) return out;
        const ArrayRow& row = r.arr->rows[0];
        for (int32_t i = 0; i < row.length; ++i) out.push_back(row.values[i].val);
        return out;
    }
    // An array value of one row.
    static RValue Array(const std::vector<double>& values) {
        RValue a = Undefined();
        a.kind = KIND_ARRAY;
        a.arr = Array_NewRecord(&a);
        for (size_t i = 0; i < values.size(); ++i) {
            RValue e = Real(values[i]);
            Array_SetElement(&a, &e, static_cast<int32_t>(i));
        }
        return a;
    }
    // The message a call reported, marked " (fatal)" when the report ends the game ("" for none).
    static std::string Reported(const std::function<void()>& call) {
        ClearErrors();
        call();
        std::string m = LastMessage();
        if (g_ErrorState.fatalShown) m += " (fatal)";
        ClearErrors();
        return m;
    }
};
