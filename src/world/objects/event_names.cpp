// event_names.cpp - display names of events, mouse, other and asynchronous sub-numbers and keys.
#include "world/objects/event_names.h"

#include <cstdio>

#include "runtime/code/variables.h"
#include "runtime/instance/instance.h"
#include "runtime/support/error_hooks.h"
#include "world/objects/object_definition.h"

namespace {

// Event_GetDisplayName formats into this buffer while its argument may still point into g_keyName
// or g_subName, so each stage needs storage of its own; one shared buffer would make snprintf read
// the text it is overwriting. The buffers are static because callers receive a bare pointer that
// must outlive the call.
char g_displayName[512];
char g_keyName[64];
char g_subName[32];

struct Named {
    int32_t sub;
    const char* name;
};

// Sub-numbers have gaps (12 to 15 are not here, for instance), so the tables are searched by
// number and not indexed by it.
const Named kMouse[] = {
    {0, "Left Button"}, {1, "Right Button"}, {2, "Middle Button"}, {3, "No Button"},
    {4, "Left Pressed"}, {5, "Right Pressed"}, {6, "Middle Pressed"}, {7, "Left Released"},
    {8, "Right Released"}, {9, "Middle Released"}, {10, "Mouse Enter"}, {11, "Mouse Leave"},
    {16, "Joystick 1 Left"}, {17, "Joystick 1 Right"}, {18, "Joystick 1 Up"}, {19, "Joystick 1 Down"},
    {21, "Joystick 1 Button 1"}, {22, "Joystick 1 Button 2"}, {23, "Joystick 1 Button 3"},
    {24, "Joystick 1 Button 4"}, {25, "Joystick 1 Button 5"}, {26, "Joystick 1 Button 6"},
    {27, "Joystick 1 Button 7"}, {28, "Joystick 1 Button 8"}, {31, "Joystick 2 Left"},
    {32, "Joystick 2 Right"}, {33, "Joystick 2 Up"}, {34, "Joystick 2 Down"}, {36, "Joystick 2 Button 1"},
    {37, "Joystick 2 Button 2"}, {38, "Joystick 2 Button 3"}, {39, "Joystick 2 Button 4"},
    {40, "Joystick 2 Button 5"}, {41, "Joystick 2 Button 6"}, {42, "Joystick 2 Button 7"},
    {43, "Joystick 2 Button 8"}, {50, "Glob Left Button"}, {51, "Glob Right Button"},
    {52, "Glob Middle Button"}, {53, "Glob Left Pressed"}, {54, "Glob Right Pressed"},
    {55, "Glob Middle Pressed"}, {56, "Glob Left Released"}, {57, "Glob Right Released"},
    {58, "Glob Middle Released"}, {60, "Mouse Wheel Up"}, {61, "Mouse Wheel Down"},
};

// The numbered families 10 to 25, 40 to 47 and 50 to 57 are left out on purpose:
// Event_GetOtherName builds those texts. 58 follows directly on the last family and needs its
// entry here.
const Named kOther[] = {
    {0, "Outside Room"}, {1, "Intersect Boundary"}, {2, "Game Start"}, {3, "Game End"}, {4, "Room Start"},
    {5, "Room End"}, {6, "No More Lives"}, {7, "Animation End"}, {8, "End Of Path"}, {9, "No More Health"},
    {30, "Close Button"}, {58, "Animation Update"},
};

// These sub-numbers belong to EVENT_OTHER as well; Event_GetDisplayName sends 60 and above to this
// table.
const Named kAsync[] = {
    {60, "Image Loaded"}, {61, "Sound Loaded"}, {62, "HTTP"}, {63, "Dialog"}, {67, "Cloud"},
    {68, "Networking"}, {69, "Steam"}, {70, "Social"}, {71, "Push"}, {72, "Save-Load"},
    {73, "Audio Recording"}, {74, "Audio Playback"}, {75, "System Event"},
};

const Named kKeys[] = {
    {0, "<no key>"}, {1, "<any key>"}, {8, "<Backspace>"}, {9, "<Tab>"}, {13, "<Enter>"}, {16, "<Shift>"},
    {17, "<Ctrl>"}, {18, "<Alt>"}, {27, "<Escape>"}, {32, "<Space>"}, {33, "<Page Up>"}, {34, "<Page Down>"},
    {35, "<End>"}, {36, "<Home>"}, {37, "<Left>"}, {38, "<Up>"}, {39, "<Right>"}, {40, "<Down>"},
    {45, "<Insert>"}, {46, "<Delete>"}, {106, "Keypad *"}, {107, "Keypad +"}, {109, "Keypad -"},
    {110, "Keypad ."}, {111, "Keypad /"},
};

// N is deduced from the array, so a table can grow without a count to keep in step. The result is
// a string literal that stays valid for good, or null so that the caller can try a range or fall
// back.
template <size_t N>
const char* Lookup(const Named (&table)[N], int32_t sub) {
    for (const Named& n : table)
        if (n.sub == sub) return n.name;
    return nullptr;
}

}  // namespace

const char* Event_GetMouseName(int32_t sub) {
    const char* name = Lookup(kMouse, sub);
    return name ? name : "<unknown>";
}

// The table is asked first, then the ranges: 12 gives "User Defined 2", 43 gives "Outside View 3",
// 57 gives "Boundary View 7", while 26 fits nowhere and is unknown.
const char* Event_GetOtherName(int32_t sub) {
    if (const char* name = Lookup(kOther, sub)) return name;
    if (sub >= 10 && sub <= 25) std::snprintf(g_subName, sizeof g_subName, "User Defined %d", sub - 10);
    else if (sub >= 40 && sub <= 47) std::snprintf(g_subName, sizeof g_subName, "Outside View %d", sub - 40);
    else if (sub >= 50 && sub <= 57) std::snprintf(g_subName, sizeof g_subName, "Boundary View %d", sub - 50);
    else return "<unknown>";
    return g_subName;
}

const char* Event_GetAsyncName(int32_t sub) {
    const char* name = Lookup(kAsync, sub);
    return name ? name : "<unknown>";
}

const char* Event_GetKeyName(int32_t key) {
    if (const char* name = Lookup(kKeys, key)) return name;
    // Codes of digits and capital letters equal their ASCII characters, so the code prints itself:
    // 65 becomes "A-key". Further down, 99 becomes "Keypad-3" and 112 becomes "F1".
    if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90)) std::snprintf(g_keyName, sizeof g_keyName, "%c-key", char(key));
    else if (key >= 96 && key <= 105) std::snprintf(g_keyName, sizeof g_keyName, "Keypad-%d", key - 96);
    else if (key >= 112 && key <= 123) std::snprintf(g_keyName, sizeof g_keyName, "F%d", key - 111);
    else return "<unknown>";
    return g_keyName;
}

// Types with a fixed name return a literal; the others are built in g_displayName. snprintf cuts a
// text that is too long, so a long object name cannot run past the buffer.
const char* Event_GetDisplayName(int32_t type, int32_t sub) {
    char* out = g_displayName;
    const size_t n = sizeof g_displayName;
    switch (type) {
    case EVENT_CREATE: return "Create Event";
    case EVENT_DESTROY: return "Destroy Event";
    case EVENT_ALARM: std::snprintf(out, n, "Alarm Event for alarm %d", sub); break;
    case EVENT_STEP: std::snprintf(out, n, " Step Event%d", sub); break;
    case EVENT_COLLISION: std::snprintf(out, n, " Step Event%s", Object_GetName(sub)); break;
    case EVENT_KEYBOARD: std::snprintf(out, n, "Keyboard Event for %s Key", Event_GetKeyName(sub)); break;
    case EVENT_MOUSE: std::snprintf(out, n, "Mouse Event for %s", Event_GetMouseName(sub)); break;
    case EVENT_OTHER:
        // One event type carries two families, split at 60: 58 reads "Other Event: Animation
        // Update", 62 reads "Async Event: HTTP".
        if (sub < 60) std::snprintf(out, n, "Other Event: %s", Event_GetOtherName(sub));
        else std::snprintf(out, n, "Async Event: %s", Event_GetAsyncName(sub));
        break;
    case EVENT_DRAW: return "Draw Event";
    case EVENT_KEYPRESS: std::snprintf(out, n, "Key Press Event for %s Key", Event_GetKeyName(sub)); break;
    case EVENT_KEYRELEASE: std::snprintf(out, n, "Key Release Event for %s Key", Event_GetKeyName(sub)); break;
    case EVENT_PRE_CREATE: return "PreCreate Event";
    default: return "<Unknown Event>";
    }
    return out;
}

namespace {
// Keeps two cases apart: null means there is no such object, "<undefined>" means it exists without
// a name.
const char* ExistingObjectName(int32_t index) {
    const CObject* o = Object_Get(index);
    return o ? (o->name ? o->name : "<undefined>") : nullptr;
}
const char* InstanceObjectName(CInstance* inst) { return inst ? ExistingObjectName(inst->object_index) : nullptr; }
// An instance already flagged as destroyed may still be found by id, but counts as missing here.
CInstance* LiveInstanceById(int32_t id) {
    CInstance* inst = CInstance_FindById(id);
    return inst && !(inst->instanceFlags & INSTANCE_FLAG_DESTROYED) ? inst : nullptr;
}
}  // namespace

void Event_InstallErrorNames() {
    g_ErrorHooks.eventName = Event_GetDisplayName;
    g_ErrorHooks.objectName = Object_GetName;
    // Error messages about variables name the object of the instance involved.
    VariableWorldAccess access = Variable_WorldAccess();
    // Only these three members are replaced in a copy of the current set, so whatever else was
    // installed survives being set again.
    access.objectName = ExistingObjectName;
    access.instanceObjectName = InstanceObjectName;
    access.instanceById = LiveInstanceById;
    Variable_SetWorldAccess(&access);
}
