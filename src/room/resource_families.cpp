// resource_families.cpp - the asset tables that exist so far (objects, time lines, scripts,
// rooms) as families of the "resource" object.
#include "room/resource_families.h"

#include "room/room_table.h"
#include "runtime/code/script.h"
#include "scriptlib/library/js_resource.h"
#include "world/objects/object_definition.h"
#include "world/motion/path.h"
#include "world/timeline.h"

void ResourceFamilies_Register() {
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
