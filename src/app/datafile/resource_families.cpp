// resource_families.cpp - the object and script tables as families of the "resource" object.
#include "app/datafile/resource_families.h"

#include "runtime/code/script.h"
#include "scriptlib/js_resource.h"
#include "world/object_definition.h"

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
}
