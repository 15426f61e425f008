// gamepad_mapping.cpp - parsing and writing mapping strings, the mapping list and its lookup.
#include "input/gamepad/gamepad_mapping.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "data/file/file_names.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/console.h"

namespace {

constexpr const char* kElementNames[GAMEPAD_ELEMENTS] = {
    "a",     "b",      "x",      "y",         "leftshoulder", "rightshoulder", "lefttrigger",
    "righttrigger", "guide", "start", "leftstick", "rightstick", "dpup", "dpdown",
    "dpleft", "dpright", "leftx", "lefty", "rightx", "righty", "back"};
// Raw indexes far above any device's counts are faults in the text, not controls.
constexpr int32_t kIndexLimit = 1 << 20;

GamepadMapping* g_list = nullptr;

int32_t ElementSlot(const std::string& key) {
    for (int32_t i = 0; i < GAMEPAD_ELEMENTS; ++i)
        if (strcasecmp(key.c_str(), kElementNames[i]) == 0) return i;
    return -1;
}

int32_t PlatformOf(const std::string& value) {
    const char* v = value.c_str();
    if (strcasecmp(v, "mac os x") == 0) return MAPPING_MAC;
    if (strcasecmp(v, "linux") == 0) return MAPPING_LINUX;
    if (strcasecmp(v, "android") == 0) return MAPPING_ANDROID;
    return MAPPING_WINDOWS;
}

const char* PlatformName(int32_t platform) {
    switch (platform) {
        case MAPPING_MAC: return "Mac OS X";
        case MAPPING_ANDROID: return "android";
        case MAPPING_LINUX: return "linux";
        default: return "Windows";
    }
}

// Leading decimal digits; false when there are none or the number is out of all reason.
bool ReadNumber(const char** p, int32_t* out) {
    const char* s = *p;
    int64_t n = 0;
    if (*s < '0' || *s > '9') return false;
    while (*s >= '0' && *s <= '9') {
        n = n * 10 + (*s++ - '0');
        if (n >= kIndexLimit) return false;
    }
    *out = int32_t(n);
    *p = s;
    return true;
}

void ReportValue(const char* value, std::string* error) {
    DebugConsole->Output("Unable to parse gamepad mapping value - %s\n", value);
    if (error && error->empty()) *error = std::string("bad value: ") + value;
}

}  // namespace

const char* GamepadMapping_ElementName(int32_t slot) {
    return slot >= 0 && slot < GAMEPAD_ELEMENTS ? kElementNames[slot] : "";
}

bool GamepadMapping_ParseValue(const char* value, GamepadElement* out) {
    GamepadElement e;
    const char* p = value;
    if (*p == '+') e.flags = ELEMENT_PLUS, ++p;
    else if (*p == '-') e.flags = ELEMENT_MINUS, ++p;
    const char letter = *p++;
    bool ok = false;
    if (letter == 'a') {
        e.kind = ELEMENT_AXIS;
        ok = ReadNumber(&p, &e.index);
        if (ok && *p == '~') e.flags |= ELEMENT_INVERTED, ++p;
    } else if (letter == 'b') {
        e.kind = ELEMENT_BUTTON;
        ok = ReadNumber(&p, &e.index);
    } else if (letter == 'h') {
        e.kind = ELEMENT_HAT;
        ok = ReadNumber(&p, &e.index) && *p++ == '.' && ReadNumber(&p, &e.hatMask);
    }
    // Anything left over means the value says something this reader does not understand: it is
    // reported rather than read as the control its first characters happen to name.
    if (!ok || *p != 0) {
        *out = GamepadElement{};
        return false;
    }
    *out = e;
    return true;
}

GamepadMapping* GamepadMapping_Parse(const char* text, std::string* error) {
    if (error) error->clear();
    const std::string s = text ? text : "";
    const size_t first = s.find(',');
    const size_t second = first == std::string::npos ? first : s.find(',', first + 1);
    if (second == std::string::npos) {
        if (error) *error = "a mapping needs a GUID and a name";
        return nullptr;
    }
    auto* m = new GamepadMapping;
    m->platform = GAMEPAD_RUNNING_PLATFORM;
    m->guid = s.substr(0, first);
    m->name = s.substr(first + 1, second - first - 1);
    size_t at = second + 1;
    while (at <= s.size()) {
        size_t end = s.find(',', at);
        if (end == std::string::npos) end = s.size();
        const std::string part = s.substr(at, end - at);
        at = end + 1;
        const size_t colon = part.find(':');
        if (colon == std::string::npos) {
            // The empty part after a closing "," ends the text; anything else is a fault.
            if (!part.empty()) ReportValue(part.c_str(), error);
            break;
        }
        const std::string key = part.substr(0, colon), value = part.substr(colon + 1);
        if (strcasecmp(key.c_str(), "platform") == 0) {
            m->platform = PlatformOf(value);
            continue;
        }
        if (value.empty()) continue;
        const int32_t slot = ElementSlot(key);
        if (slot < 0) continue;
        if (!GamepadMapping_ParseValue(value.c_str(), &m->elements[slot])) ReportValue(value.c_str(), error);
    }
    return m;
}

std::string GamepadMapping_ToString(const GamepadMapping& m) {
    std::string out = m.guid + "," + m.name + ",platform:" + PlatformName(m.platform) + ",";
    char value[48];
    for (int32_t i = 0; i < GAMEPAD_ELEMENTS; ++i) {
        const GamepadElement& e = m.elements[i];
        switch (e.kind) {
            case ELEMENT_AXIS: std::snprintf(value, sizeof value, "a%d", e.index); break;
            case ELEMENT_BUTTON: std::snprintf(value, sizeof value, "b%d", e.index); break;
            case ELEMENT_HAT: std::snprintf(value, sizeof value, "h%d.%d", e.index, e.hatMask); break;
            default: continue;
        }
        out += kElementNames[i];
        out += ":";
        out += value;
        out += ",";
    }
    return out;
}

void GamepadMapping_Add(GamepadMapping* m) {
    if (!m) return;
    m->registered = true;
    m->next = g_list;
    g_list = m;
}

int32_t GamepadMapping_ParseList(const char* text) {
    if (!text) return 0;
    int32_t added = 0;
    const char* p = text;
    while (*p) {
        const size_t length = std::strcspn(p, "\r\n");
        const std::string line(p, length);
        p += length;
        while (*p == '\r' || *p == '\n') ++p;
        if (line.empty() || line[0] == '#') continue;
        GamepadMapping* m = GamepadMapping_Parse(line.c_str());
        if (!m) {
            MainConsole->Output("Unable to parse mapping string - %s\n", line.c_str());
            continue;
        }
        GamepadMapping_Add(m);
        ++added;
    }
    return added;
}

int32_t GamepadMapping_LoadFile(const char* name) {
    if (!name) return 0;
    int64_t size = 0;
    uint8_t* bytes = nullptr;
    if (LoadSave_SaveFileExists(name))
        bytes = LoadSave_LoadSaveFile(name, &size);
    else if (LoadSave_BundleFileExists(name))
        bytes = LoadSave_LoadBundleFile(name, &size);
    if (!bytes) return 0;
    // The block ends with a zero byte; a zero inside the file ends the text there.
    const int32_t added = GamepadMapping_ParseList(reinterpret_cast<const char*>(bytes));
    MM_FREE(bytes);
    return added;
}

std::string GamepadMapping_GuidText(const uint8_t guid[16]) {
    char text[33];
    for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02x", guid[i]);
    return text;
}

GamepadMapping* GamepadMapping_FindByGuid(const uint8_t guid[16]) {
    const std::string text = GamepadMapping_GuidText(guid);
    for (GamepadMapping* m = g_list; m; m = m->next)
        if (m->platform == GAMEPAD_RUNNING_PLATFORM && strcasecmp(m->guid.c_str(), text.c_str()) == 0) return m;
    return nullptr;
}

void GamepadMapping_Release(GamepadMapping* m) {
    if (m && !m->registered) delete m;
}

GamepadMapping* GamepadMapping_First() { return g_list; }

void GamepadMapping_Clear() {
    while (g_list) {
        GamepadMapping* next = g_list->next;
        delete g_list;
        g_list = next;
    }
}
