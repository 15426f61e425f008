// motion_fixture.h - instances bound to real objects, the path table and the motion built-ins
// registered, built-ins called by name on self, and a stand-in for the collision routines: solid
// rectangles in the room, a point being blocked when it lies inside one of them.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "runtime/code/function_registry.h"
#include "support/builtin_call.h"
#include "support/world_fixture.h"
#include "world/motion/builtins_motion.h"
#include "world/motion/motion_collision.h"
#include "world/motion/motion_planner.h"
#include "world/motion/mp_grid.h"
#include "world/motion/path.h"

struct SolidBox {
    float left, top, right, bottom;
    int32_t object = -3;  // the target it belongs to besides all
};

class MotionFixture : public WorldFixture {
protected:
    static inline std::vector<SolidBox> solids;
    static inline std::vector<CInstance*> targetInstances;
    static inline std::vector<std::string> moves;  // the collision moves asked for, by name

    void SetUp() override {
        WorldFixture::SetUp();
        Path_Init();
        Builtins_RegisterMotion();
        Builtins_RegisterPaths();
        solids.clear();
        targetInstances.clear();
        moves.clear();
        MotionCollision c;
        c.placeFree = [](CInstance*, float x, float y) { return !Blocked(x, y, -3); };
        c.placeEmpty = [](CInstance*, float x, float y, int32_t target) { return !Blocked(x, y, target); };
        c.placeMeeting = [](CInstance*, float x, float y, int32_t target) { return Blocked(x, y, target); };
        c.moveContact = [](CInstance*, float, float maxDistance, bool all) {
            moves.push_back(std::string("contact ") + (all ? "all " : "solid ") + std::to_string(int(maxDistance)));
        };
        c.moveOutside = [](CInstance*, float, float maxDistance, bool all) {
            moves.push_back(std::string("outside ") + (all ? "all " : "solid ") + std::to_string(int(maxDistance)));
        };
        c.bounce = [](CInstance*, bool advanced, bool all) {
            moves.push_back(std::string("bounce ") + (all ? "all" : "solid") + (advanced ? " advanced" : ""));
        };
        c.forEachInstance = [](int32_t, CInstance*, CInstance*, void (*visit)(CInstance*, void*), void* context) {
            for (CInstance* inst : targetInstances) visit(inst, context);
        };
        Motion_SetCollision(c);
        Planner_SetPotentialSettings(30, 10, 3, true);
    }
    void TearDown() override {
        Motion_SetCollision({});
        MpGrid_FreeAll();
        Path_FreeAll();
        Code_Function_Free();
        WorldFixture::TearDown();
    }

    static bool Blocked(float x, float y, int32_t target) {
        for (const SolidBox& b : solids)
            if ((target == -3 || b.object == target) && x >= b.left && x <= b.right && y >= b.top && y <= b.bottom)
                return true;
        return false;
    }

    // Calls a built-in on self; answers its number (-999 for any other result).
    static double Call(const char* name, CInstance* self, std::initializer_list<double> values) {
        std::vector<RValue> args;
        for (double d : values) {
            RValue v;
            Value_InitUndefined(&v);
            Value_SetReal(&v, d);
            args.push_back(v);
        }
        RValue result = Builtin_Call(name, args.data(), int(args.size()), self);
        const double out = result.Kind() == KIND_NUMBER ? result.val : -999;
        Value_Free(&result);
        return out;
    }
    // The text a built-in answers.
    static std::string CallText(const char* name, std::initializer_list<double> values) {
        std::vector<RValue> args;
        for (double d : values) {
            RValue v;
            Value_InitUndefined(&v);
            Value_SetReal(&v, d);
            args.push_back(v);
        }
        RValue result = Builtin_Call(name, args.data(), int(args.size()));
        const char* chars = Value_StringTextOrNull(&result);
        std::string text = chars ? chars : "";
        Value_Free(&result);
        return text;
    }
    // The message a call reports ("" for none).
    template <typename Fn>
    static std::string Reported(Fn fn) {
        ClearErrors();
        try {
            fn();
        } catch (const ProcessExited&) {
        }
        return LastMessage();
    }
};
