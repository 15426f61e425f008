// resource_families.cpp - the asset tables (objects, sprites, sounds, backgrounds, paths, fonts,
// time lines, scripts, rooms, shaders) as families of the "resource" object.
#include "room/resource_families.h"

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
    SetFamily(JS_RESOURCE_BACKGROUNDS, Background_Count, Background_Exists, Background_GetName);
    SetFamily(JS_RESOURCE_FONTS, Font_Count, Font_Exists, Font_GetName);
    SetFamily(JS_RESOURCE_SHADERS, Shader_Count, Shader_Exists, ShaderName);
    JSResourceFamily objects;
    objects.count = Object_Count;
    objects.exists = Object_Exists;
    objects.name = Object_GetName;
    JS_Resource_SetFamily(JS_RESOURCE_OBJECTS, &objects);
    JSResourceFamily scripts;
    scripts.count = Script_Count;
    scripts.exists = Script_Exists;
    scripts.name = Script_GetName;
    JS_Resource_SetFamily(JS_RESOURCE_SCRIPTS, &scripts);
    JSResourceFamily timeLines;
    timeLines.count = TimeLine_SlotCount;
    timeLines.exists = TimeLine_Exists;
    timeLines.name = TimeLine_GetName;
    JS_Resource_SetFamily(JS_RESOURCE_TIMELINES, &timeLines);
    JSResourceFamily paths;
    paths.count = Path_SlotCount;
    paths.exists = Path_Exists;
    paths.name = Path_GetName;
    JS_Resource_SetFamily(JS_RESOURCE_PATHS, &paths);
    // A room is an asset while its slot holds a definition, whether or not it is in the play order.
    JSResourceFamily rooms;
    rooms.count = Room_SlotCount;
    rooms.exists = Room_SlotExists;
    rooms.name = Room_GetName;
    JS_Resource_SetFamily(JS_RESOURCE_ROOMS, &rooms);
}
