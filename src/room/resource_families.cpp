// resource_families.cpp - the asset tables (objects, sprites, sounds, backgrounds, paths, fonts,
// time lines, scripts, rooms, shaders) as families of the "resource" object.
#include "room/resource_families.h"

#include "audio/assets/sound_asset.h"
#include "audio/legacy/sound_table.h"
#include "draw/background/background.h"
#include "draw/sprite/sprite_table.h"
#include "draw/text/font_table.h"
#include "gfx/shader/shader.h"
#include "room/room_table.h"
#include "runtime/code/script.h"
#include "scriptlib/library/js_resource.h"
#include "world/objects/object_definition.h"
#include "world/motion/path.h"
#include "world/timeline.h"

namespace {

const char* ShaderName(int32_t index) {
    const CShader* shader = Shader_Get(index);
    return shader ? shader->name : nullptr;
}

// An audio asset is one whether or not the run plays sound.
bool AudioAssetExists(int32_t index) { return Audio_SoundAsset(index) != nullptr; }

void SetFamily(JSResourceFamilyId id, int32_t (*count)(), bool (*exists)(int32_t), const char* (*name)(int32_t)) {
    JSResourceFamily family;
    family.count = count;
    family.exists = exists;
    family.name = name;
    JS_Resource_SetFamily(id, &family);
}

}  // namespace

void ResourceFamilies_Register() {
    SetFamily(JS_RESOURCE_SPRITES, Sprite_Count, Sprite_Exists, Sprite_GetName);
    SetFamily(JS_RESOURCE_SOUNDS, Sound_Count, Sound_Exists, Sound_GetName);
    SetFamily(JS_RESOURCE_AUDIO, Audio_SoundAssetCount, AudioAssetExists, Audio_SoundName);
    SetFamily(JS_RESOURCE_BACKGROUNDS, Background_Count, Background_Exists, Background_GetName);
    SetFamily(JS_RESOURCE_FONTS, Font_Count, Font_Exists, Font_GetName);
    SetFamily(JS_RESOURCE_SHADERS, Shader_Count, Shader_Exists, ShaderName);
    SetFamily(JS_RESOURCE_OBJECTS, Object_Count, Object_Exists, Object_GetName);
    SetFamily(JS_RESOURCE_SCRIPTS, Script_Count, Script_Exists, Script_GetName);
    SetFamily(JS_RESOURCE_TIMELINES, TimeLine_SlotCount, TimeLine_Exists, TimeLine_GetName);
    SetFamily(JS_RESOURCE_PATHS, Path_SlotCount, Path_Exists, Path_GetName);
    // A room is an asset while its slot holds a definition, whether or not it is in the play order.
    SetFamily(JS_RESOURCE_ROOMS, Room_SlotCount, Room_SlotExists, Room_GetName);
}
