// particle_fixture.h - empty particle tables, the version-1 mode and a fixed random seed for the
// particle tests, with the main console captured, and small helpers that make types and systems.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "room/particles/particle_emitter.h"
#include "room/particles/particle_system.h"
#include "room/particles/particle_type.h"
#include "gfx/capture_console.h"
#include "runtime/instance/instance_services.h"
#include "runtime/support/random.h"
#include "support/runtime_error_fixture.h"

class ParticleFixture : public RuntimeErrorFixture {
protected:
    void SetUp() override {
        RuntimeErrorFixture::SetUp();
        savedConsole_ = MainConsole;
        MainConsole = &console_;
        Instance_SetOptions({});
        Random_Init();
        Random_Seed(1234);
        Particle_Init();
    }
    void TearDown() override {
        Particle_Init();
        Instance_SetOptions({});
        MainConsole = savedConsole_;
        RuntimeErrorFixture::TearDown();
    }

    // A type that lives `life` steps and moves `speed` pixels per step in `direction`.
    static int32_t Type(int32_t life = 100, float speed = 0, float direction = 0) {
        const int32_t t = ParticleType_Create();
        ParticleType_SetLife(t, life, life);
        ParticleType_SetSpeed(t, speed, speed, 0, 0);
        ParticleType_SetDirection(t, direction, direction, 0, 0);
        return t;
    }
    static ParticleSystem* System(int32_t index) { return ParticleSystem_Get(index); }
    static Particle& At(int32_t system, int32_t i) { return ParticleSystem_Get(system)->particles[static_cast<size_t>(i)]; }

    CaptureConsole console_;
    tagIConsole* savedConsole_ = nullptr;
};
