// The generated data file played by the compiled runner: every object's event and every script
// of the manifest is bound to the compiled routine of the same name, and the sprites and font 0
// that the code refers to by number are there.
#include <gtest/gtest.h>

#include "draw/sprite/sprite.h"
#include "draw/sprite/sprite_table.h"
#include "draw/text/font_table.h"
#include "game/manifest_table.h"
#include "runtime/code/code.h"
#include "runtime/code/code_link.h"
#include "runtime/code/script.h"
#include "scenario.h"
#include "world/objects/object_definition.h"

namespace {

const char* BoundName(const CCode* code) {
    return code && code->compiledEntry ? code->compiledEntry->name : "<none>";
}

// Printed by the child at the loader's first step: one line per mismatch, then a summary.
void CheckBindings(const char* stage) {
    if (std::string(stage) != "begin step") return;
    int checked = 0, scriptNumber = 0;
    for (int32_t c = 0; c < game::kCodeCount; ++c) {
        const game::CodeInfo& info = game::kCodeTable[c];
        const char* bound = "<missing>";
        if (info.object >= 0) {
            const CObject* o = Object_Get(info.object);
            const CEvent* e = o ? o->GetOwnEvent(info.eventType, info.eventSub) : nullptr;
            if (o && std::string(o->name) != game::kObjectNames[info.object]) std::printf("BAD object %d\n", info.object);
            if (e) bound = BoundName(e->code);
        } else if (info.scriptName) {
            // Scripts are also run by number (the kit's networking event runs netlog_async_net so).
            const int32_t number = Script_Find(info.scriptName);
            if (number != scriptNumber++) std::printf("BAD script number %s %d\n", info.scriptName, number);
            const CScript* s = Script_Get(number);
            if (s) bound = s->compiledEntry ? s->compiledEntry->name : "<none>";
        } else {
            continue;  // the room's creation code: checked by the whole runs
        }
        if (std::string(bound) != info.compiledName) std::printf("BAD %s bound to %s\n", info.compiledName, bound);
        ++checked;
    }
    const int frames[game::kSpriteCount] = {2, 3, 4, 4, 4, 1};
    for (int32_t s = 0; s < game::kSpriteCount; ++s) {
        const CSprite* sprite = Sprite_Get(s);
        if (!sprite || sprite->FrameCount() != frames[s]) std::printf("BAD sprite %d\n", s);
    }
    if (!Font_Exists(0)) std::printf("BAD font 0\n");
    std::printf("CHECKED %d\n", checked);
    std::fflush(stdout);
    _exit(0);
}

TEST(GameDataFile, EveryEventAndScriptIsBoundToItsCompiledRoutineAndTheAssetsAreThere) {
    scenario::Files files;
    const std::string game = files.Save(gamedata::CompiledFile(), "data.win");
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) unsetenv(name);
    const ChildResult r = RunInChild([&] {
        Step_SetTrace(CheckBindings);
        Runner_Main({"runner", "-game", game, "-headless"});
    });
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output.find("BAD"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("CHECKED " + std::to_string(game::kCodeCount - 1)), std::string::npos) << r.output;
}

}  // namespace
