// collision_fixture.h - a world with the instance R-tree installed, precise sprites drawn in code
// (a disc, a ring and a two-frame bar), the room's two instance lists, and calls of the
// registered collision and instance built-ins with a self and an other.
#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "data/ds/ds_tables.h"
#include "draw/sprite/sprite.h"
#include "runtime/code/function_registry.h"
#include "support/builtin_call.h"
#include "support/world_fixture.h"
#include "world/collision/builtins_collision.h"
#include "world/collision/builtins_instance.h"
#include "world/collision/collision.h"
#include "world/collision/instance_iteration.h"
#include "world/run_command.h"

class CollisionSprites : public ISpriteLibrary {
public:
    std::vector<std::unique_ptr<CSprite>> sprites;
    const IMaskSprite* Get(int32_t index) override {
        return index >= 0 && size_t(index) < sprites.size() ? sprites[size_t(index)].get() : nullptr;
    }
    // A sprite of `frames` frames w x h whose opaque pixels are where `solid(x, y, frame)` says.
    template <typename Solid>
    int32_t Add(int32_t w, int32_t h, int32_t frames, int32_t ox, int32_t oy, Solid&& solid, bool precise = true) {
        std::vector<uint32_t> strip(size_t(w) * size_t(frames) * size_t(h), 0);
        for (int32_t f = 0; f < frames; ++f)
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                    if (solid(x, y, f)) strip[size_t(y) * size_t(w) * size_t(frames) + size_t(f * w + x)] = 0xFF0000FFu;
        auto s = std::make_unique<CSprite>();
        s->SetFrameImages(strip.data(), w * frames, h, frames, precise, true, ox, oy);
        sprites.push_back(std::move(s));
        return int32_t(sprites.size() - 1);
    }
};

class CollisionFixture : public WorldFixture {
protected:
    CRoomInstanceList active, inactive;
    CollisionSprites sprites;
    int32_t disc = -1, ring = -1, bar = -1, block = -1;

    void SetUp() override {
        WorldFixture::SetUp();
        World_Init();
        Ds_Init();
        Collision_ResetRun();
        Collision_Install();
        InstanceServices services = Instance_Services();
        services.sprites = &sprites;
        Instance_SetServices(services);
        Instance_SetOptions({true, false, true});
        g_World.rtreeCollisions = true;
        g_World.activeList = &active;
        g_World.deactivatedList = &inactive;
        g_World.roomWidth = 640;
        g_World.roomHeight = 480;
        disc = sprites.Add(16, 16, 1, 8, 8, [](int x, int y, int) { return (x - 7.5) * (x - 7.5) + (y - 7.5) * (y - 7.5) < 56; });
        ring = sprites.Add(24, 24, 1, 12, 12, [](int x, int y, int) {
            const double d = (x - 11.5) * (x - 11.5) + (y - 11.5) * (y - 11.5);
            return d < 130 && d > 50;
        });
        bar = sprites.Add(8, 8, 2, 0, 0, [](int, int y, int f) { return f == 0 ? y < 4 : y >= 4; });
        block = sprites.Add(10, 10, 1, 0, 0, [](int, int, int) { return true; });
        Builtins_RegisterCollision();
        Builtins_RegisterInstance();
    }
    void TearDown() override {
        Code_Function_Free();
        // The instances leave the tree as they go; then nothing of the tree is left behind.
        WorldFixture::TearDown();
        Collision_ResetRun();
        Ds_Shutdown();
        World_Shutdown();
        Instance_SetOptions({});
    }

    // A live instance filed as a room files it: the active list, the id table, the tree.
    CInstance* Place(int32_t object, float x, float y, int32_t sprite = -1) {
        CInstance* inst = NewInstance(object, x, y);
        if (sprite >= 0) inst->SetSpriteIndex(sprite);
        active.InsertByDepth(inst);
        CInstance_Register(inst);
        Collision_AddInstance(inst);
        return inst;
    }

    static RValue CallWith(const char* name, CInstance* self, CInstance* other, std::vector<RValue> args) {
        RValue result = Builtin_Call(name, args.data(), int(args.size()), self, other);
        for (RValue& v : args) Value_Free(&v);
        return result;
    }
    static double NumberWith(const char* name, CInstance* self, CInstance* other, const std::vector<double>& args) {
        std::vector<RValue> values(args.size());
        for (size_t i = 0; i < args.size(); ++i) Value_SetReal(&values[i], args[i]);
        RValue r = CallWith(name, self, other, values);
        const double d = r.Kind() == KIND_NUMBER || r.Kind() == KIND_BOOL ? r.val : -999;
        Value_Free(&r);
        return d;
    }
};
