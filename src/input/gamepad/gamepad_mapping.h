// gamepad_mapping.h - controller mappings: texts in the public game-controller mapping format
// that say, for a raw joystick identified by its product GUID, which raw button, axis or hat
// plays which role. The list (newest first) comes from the built-in text, "gamecontrollerdb.txt",
// SDL_GAMECONTROLLERCONFIG and scripts.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t GAMEPAD_ELEMENTS = 21;

enum GamepadElementKind : int32_t { ELEMENT_UNSET = 0, ELEMENT_AXIS = 1, ELEMENT_BUTTON = 2, ELEMENT_HAT = 3 };
enum GamepadElementFlag : int32_t { ELEMENT_PLUS = 1, ELEMENT_MINUS = 2, ELEMENT_INVERTED = 4 };
enum GamepadPlatform : int32_t { MAPPING_WINDOWS = 0, MAPPING_MAC = 1, MAPPING_ANDROID = 4, MAPPING_LINUX = 6 };

// Element slots: a 0, b 1, x 2, y 3, leftshoulder 4, rightshoulder 5, lefttrigger 6,
// righttrigger 7, guide 8, start 9, leftstick 10, rightstick 11, dpup 12, dpdown 13, dpleft 14,
// dpright 15, leftx 16, lefty 17, rightx 18, righty 19, back 20.
struct GamepadElement {
    int32_t kind = ELEMENT_UNSET;
    int32_t index = -1;
    int32_t hatMask = -1;
    int32_t flags = 0;
};

struct GamepadMapping {
    GamepadMapping* next = nullptr;
    std::string guid, name;
    // Mappings are kept for the one platform they name; the runner reads those of its own.
    int32_t platform = MAPPING_WINDOWS;
    bool registered = false;  // in the list (the list owns it)
    GamepadElement elements[GAMEPAD_ELEMENTS];
};

// The running platform's mapping tag: mappings texts name it "Windows", as the built-in list does.
constexpr int32_t GAMEPAD_RUNNING_PLATFORM = MAPPING_WINDOWS;
// The mappings this runner reads: the "Windows" ones, and the "Linux" ones, whose GUIDs are the
// ones the system's controller layer reports here.
constexpr bool GamepadMapping_ForThisPlatform(int32_t platform) {
    return platform == GAMEPAD_RUNNING_PLATFORM || platform == MAPPING_LINUX;
}

// One mapping string; null when it has fewer than two commas. A value that names no raw control
// prints "Unable to parse gamepad mapping value - %s" on the second console and leaves its
// element unset. `error`, when given, is set to the first fault found ("" without one).
GamepadMapping* GamepadMapping_Parse(const char* text, std::string* error = nullptr);
// One value ("b3", "-a2~", "h0.4") into an element; false (element unset) for a bad value.
bool GamepadMapping_ParseValue(const char* value, GamepadElement* out);
// GUID, name, platform, then the set elements in slot order, each followed by ",".
std::string GamepadMapping_ToString(const GamepadMapping& mapping);
// Every line of a text (CR or LF end a line; "#" lines are skipped) into the front of the list;
// a line that fails prints "Unable to parse mapping string - %s\n" on the main console. Answers
// how many were added.
int32_t GamepadMapping_ParseList(const char* text);
// The same for a text that lives as long as the process, parsed only when the list is first used
// (read, searched or added to), so that a run that never looks at a pad does not pay for it.
void GamepadMapping_ParseListWhenUsed(const char* text);
// Adds a parsed mapping to the front of the list (registered from then on).
void GamepadMapping_Add(GamepadMapping* mapping);
// The named file from the save area, else the game's folder, parsed as a list; 0 without one.
int32_t GamepadMapping_LoadFile(const char* name);
// The newest mapping of the running platform for the GUID; null when there is none.
GamepadMapping* GamepadMapping_FindByGuid(const uint8_t guid[16]);
// The GUID bytes as 32 lower-case hexadecimal digits.
std::string GamepadMapping_GuidText(const uint8_t guid[16]);
// Deletes a mapping no list holds (null and registered ones are left alone).
void GamepadMapping_Release(GamepadMapping* mapping);
// The first mapping of the list (newest); walk on with `next`.
GamepadMapping* GamepadMapping_First();
// Empties the list.
void GamepadMapping_Clear();
// The built-in mapping list's text.
const char* GamepadMapping_BuiltinText();
