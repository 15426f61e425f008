// physics_test_world.h - a room's physics world over objects loaded from a writer-made OBJT: a box
// object with collision events with itself and the floor, a floor object with events with the
// box, and a ghost object with none. Instances get bodies through the world's own binding, and
// the physics instance variables are read through the built-in variable table.
#pragma once

#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_world.h>

#include <cmath>
#include <string>

#include "app/builtin_variables_global.h"
#include "physics/physics_fixture.h"
#include "physics/physics_install.h"
#include "physics/physics_joint.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "runtime/code/variable_builtins.h"
#include "support/world_fixture.h"
#include "world/objects/builtin_variables.h"

enum PhysicsTestObject : int32_t { kBox = 0, kFloor = 1, kGhost = 2 };
// Routine codes of the objects' collision events.
enum PhysicsTestEvent : int { kBoxHitsBox = 0, kBoxHitsFloor = 1, kFloorHitsBox = 2 };

class PhysicsFixture : public WorldFixture {
protected:
    static constexpr float kScale = 0.1f;  // metres per pixel

    void SetUp() override {
        WorldFixture::SetUp();
        datafile::ObjectRecord box = ObjectNamed("obj_box", -1, {{EVENT_COLLISION, kBox, kBoxHitsBox}, {EVENT_COLLISION, kFloor, kBoxHitsFloor}});
        datafile::ObjectRecord floor = ObjectNamed("obj_floor", -1, {{EVENT_COLLISION, kBox, kFloorHitsBox}});
        datafile::ObjectRecord ghost = ObjectNamed("obj_ghost");
        for (datafile::ObjectRecord* o : {&box, &floor, &ghost}) o->usesPhysics = true;
        LoadObjects({box, floor, ghost});
        Variable_BuiltIn_Init();
        BuiltInVariables_RegisterAll();
        Physics_InstallHooks();
        NewWorld(60, 60);
    }
    void TearDown() override {
        EndWorld();
        Variable_BuiltIn_Free();
        BuiltInVariables_SetPhysicsHooks({});
        WorldFixture::TearDown();
    }

    // A fresh world of the scale stepping `updateSpeed` times a second in a room of `roomSpeed`.
    void NewWorld(int32_t updateSpeed, int32_t roomSpeed) {
        EndWorld();
        world = new CPhysicsWorld(kScale, updateSpeed);
        Physics_EnterWorld(world);
        g_World.roomSpeed = roomSpeed;
    }
    void EndWorld() {
        Physics_EnterWorld(nullptr);
        delete world;
        world = nullptr;
    }
    void StepFrames(int frames) {
        for (int i = 0; i < frames; ++i) world->Step(g_World.roomSpeed, false);
    }

    // An instance at (x, y) pixels turned by `angle` degrees with one fixture made by `shape`.
    template <typename ShapeFn>
    CInstance* Body(int32_t object, float x, float y, float angle, ShapeFn shape) {
        CInstance* inst = NewInstance(object, x, y);
        inst->SetImageAngle(angle);
        CPhysicsFixture* fixture = CPhysicsFixture_Create();
        shape(fixture);
        EXPECT_EQ(world->BindFixture(fixture, inst, 0, 0), 0);
        CPhysicsFixture_Delete(fixture->id);
        return inst;
    }
    CInstance* Box(int32_t object, float x, float y, float halfW, float halfH, float density, float angle = 0) {
        return Body(object, x, y, angle, [&](CPhysicsFixture* f) {
            f->SetBoxShape(halfW * kScale, halfH * kScale);
            f->def.density = density;
        });
    }

    // A physics instance variable as the game reads it (NaN when undefined).
    static double Var(CInstance* inst, const char* name, int32_t index = 0) {
        const BuiltInVariable* v = Variable_BuiltIn_Get(Variable_BuiltIn_Find(name));
        EXPECT_NE(v, nullptr) << name;
        RValue out = Undefined();
        if (v) v->getter(inst, index, &out);
        const double d = out.Kind() == KIND_NUMBER ? out.val : std::nan("");
        Value_Free(&out);
        return d;
    }
    static bool SetVar(CInstance* inst, const char* name, double value) {
        const BuiltInVariable* v = Variable_BuiltIn_Get(Variable_BuiltIn_Find(name));
        RValue in;
        Value_SetReal(&in, value);
        return v && v->setter && v->setter(inst, 0, &in);
    }

    CPhysicsWorld* world = nullptr;
};
