// builtins_resource.cpp - the resource family's registration order and the asset look-ups.
// Each block is registered by the code that owns its resources; this file only orders them.
#include "room/builtins_resource.h"

#include "audio/assets/sound_asset.h"
#include "audio/legacy/builtins_sound.h"
#include "audio/legacy/sound_table.h"
#include "datafile/game_header.h"
#include "data/builtins/builtin_table.h"
#include "draw/background/background.h"
#include "room/builtins_background.h"
#include "draw/builtins_texture.h"
#include "world/builtins_sprite_resource.h"
#include "draw/sprite/sprite_table.h"
#include "draw/text/builtins_text.h"
#include "draw/text/font_table.h"
#include "gfx/shader/shader.h"
#include "room/builtins_room_resource.h"
#include "room/room_table.h"
#include "runtime/code/constants.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"
#include "world/builtins_script.h"
#include "world/builtins_timeline.h"
#include "world/motion/builtins_motion.h"
#include "world/motion/path.h"
#include "world/objects/builtins_object.h"
#include "world/objects/object_definition.h"
#include "world/timeline.h"

namespace {

void InstallAssetFinders() {
    Code_Constant_SetAssetFinder(ASSET_SPRITE, Sprite_Find);
    Code_Constant_SetAssetFinder(ASSET_SOUND, Sound_Find);
    Code_Constant_SetAssetFinder(ASSET_OBJECT, Object_Find);
    // The sounds of a game on the newer audio system are its audio assets, not legacy sounds.
    Code_Constant_SetAssetFinder(ASSET_AUDIO, Audio_FindByName);
    Code_Constant_SetAssetFinder(ASSET_BACKGROUND, Background_Find);
    Code_Constant_SetAssetFinder(ASSET_PATH, Path_Find);
    Code_Constant_SetAssetFinder(ASSET_FONT, Font_Find);
    Code_Constant_SetAssetFinder(ASSET_TIMELINE, TimeLine_Find);
    Code_Constant_SetAssetFinder(ASSET_ROOM, Room_Find);
    Code_Constant_SetAssetFinder(ASSET_SHADER, Shader_Find);
}

// The kind codes scripts know, in the order asset_get_type searches (not the order of
// asset_get_index): an object of a name wins over a sprite of the same name.
struct AssetTypeStep {
    ConstantAssetKind kind;
    int32_t code;
};
constexpr AssetTypeStep kAssetTypeOrder[] = {
    {ASSET_OBJECT, 0}, {ASSET_SPRITE, 1}, {ASSET_SOUND, 2},    {ASSET_AUDIO, 2}, {ASSET_BACKGROUND, 4},
    {ASSET_PATH, 5},   {ASSET_FONT, 7},   {ASSET_TIMELINE, 8}, {ASSET_SCRIPT, 6}, {ASSET_ROOM, 3},
    {ASSET_SHADER, 10},
};

void F_AssetGetType(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    const char* name = JXGS(args, 0);
    int32_t code = -1;
    for (const AssetTypeStep& step : kAssetTypeOrder) {
        const ConstantAssetFinder find = Code_Constant_AssetFinder(step.kind);
        if (name && find && find(name) >= 0) {
            code = step.code;
            break;
        }
    }
    Value_SetReal(result, code);
}

// Resources first, then the named constants: a constant's value comes back as it is (a text
// too), and a name that is neither answers -1.
void F_AssetGetIndex(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    Code_Constant_FindAsset(JXGS(args, 0), result);
}

constexpr BuiltinEntry kAssetBuiltins[] = {
    {"asset_get_index", F_AssetGetIndex, 1},
    {"asset_get_type", F_AssetGetType, 1},
};

}  // namespace

void Function_Resource_Register() {
    InstallAssetFinders();
    const bool version2 = g_GameHeader.version2;
    // Sprites: queries and setters with the font cache size among them, then the creators by
    // header version, copies, saves and the cache, and in version-2 mode the speed built-ins.
    Sprite_RegisterResourceQueries();
    Font_RegisterCacheSizeBuiltin();
    Sprite_RegisterResourceChangers();
    // Backgrounds: queries, the creators by header version, copies, saves and the cache.
    Background_RegisterResourceBuiltins();
    // Texture pages and groups exist only in version-2 games.
    if (version2) Draw_RegisterTextureGroupBuiltins();
    Sound_RegisterResourceBuiltins();
    Font_RegisterResourceBuiltins();
    Script_RegisterResourceBuiltins();
    Builtins_RegisterPaths();
    Builtins_RegisterTimelines();
    Builtins_RegisterObjects(version2);
    Builtins_RegisterRoomResources(version2);
    Builtins_AddTable<kAssetBuiltins>();
}
