// gamepad_mapping.cpp - parsing and writing mapping strings, the mapping list and its lookup.
#include "input/gamepad/gamepad_mapping.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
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
const char* g_pendingList = nullptr;  // a list to parse in front of the first use

void ParsePendingList() {
    if (const char* text = g_pendingList) {
        g_pendingList = nullptr;
        GamepadMapping_ParseList(text);
    }
}

// A text range's case-blind match with a name of known length (lengths first: most keys differ).
bool RangeIs(const char* text, size_t length, const char* name, size_t nameLength) {
    return nameLength == length && strncasecmp(text, name, length) == 0;
}
template <size_t N>
bool RangeIs(const char* text, size_t length, const char (&name)[N]) {
    return RangeIs(text, length, name, N - 1);
}

// The element names' lengths, so that a key is matched without measuring every name again.
constexpr auto kElementNameLengths = [] {
    std::array<size_t, GAMEPAD_ELEMENTS> lengths{};
    for (int32_t i = 0; i < GAMEPAD_ELEMENTS; ++i) lengths[size_t(i)] = std::char_traits<char>::length(kElementNames[i]);
    return lengths;
}();

int32_t ElementSlot(const char* key, size_t length) {
    if (length == 0) return -1;
    // The names are lower-case letters: a first letter that differs in more than its case bit
    // rules a name out without a call.
    const char first = char(key[0] | 0x20);
    for (int32_t i = 0; i < GAMEPAD_ELEMENTS; ++i)
        if (kElementNames[i][0] == first && RangeIs(key, length, kElementNames[i], kElementNameLengths[size_t(i)])) return i;
    return -1;
}

int32_t PlatformOf(const char* value, size_t length) {
    if (RangeIs(value, length, "mac os x")) return MAPPING_MAC;
    if (RangeIs(value, length, "linux")) return MAPPING_LINUX;
    if (RangeIs(value, length, "android")) return MAPPING_ANDROID;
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

// Leading decimal digits before `end`; false when there are none or the number is out of all reason.
bool ReadNumber(const char** p, const char* end, int32_t* out) {
    const char* s = *p;
    int64_t n = 0;
    if (s == end || *s < '0' || *s > '9') return false;
    while (s != end && *s >= '0' && *s <= '9') {
        n = n * 10 + (*s++ - '0');
        if (n >= kIndexLimit) return false;
    }
    *out = int32_t(n);
    *p = s;
    return true;
}

void ReportValue(const char* value, size_t length, std::string* error) {
    DebugConsole->Output("Unable to parse gamepad mapping value - %.*s\n", int(length), value);
    if (error && error->empty()) *error = "bad value: " + std::string(value, length);
}

// One value, the characters [value, end), into an element; false (element unset) for a bad value.
bool ParseValueRange(const char* value, const char* end, GamepadElement* out) {
    GamepadElement e;
    const char* p = value;
    if (p != end && *p == '+') e.flags = ELEMENT_PLUS, ++p;
    else if (p != end && *p == '-') e.flags = ELEMENT_MINUS, ++p;
    const char letter = p != end ? *p++ : 0;
    bool ok = false;
    if (letter == 'a') {
        e.kind = ELEMENT_AXIS;
        ok = ReadNumber(&p, end, &e.index);
        if (ok && p != end && *p == '~') e.flags |= ELEMENT_INVERTED, ++p;
    } else if (letter == 'b') {
        e.kind = ELEMENT_BUTTON;
        ok = ReadNumber(&p, end, &e.index);
    } else if (letter == 'h') {
        e.kind = ELEMENT_HAT;
        ok = ReadNumber(&p, end, &e.index) && p != end && *p++ == '.' && ReadNumber(&p, end, &e.hatMask);
    }
    // Anything left over means the value says something this reader does not understand: it is
    // reported rather than read as the control its first characters happen to name.
    if (!ok || p != end) {
        *out = GamepadElement{};
        return false;
    }
    *out = e;
    return true;
}

// One mapping, the characters [text, end): read in place, since start-up reads the whole built-in
// list (and a user's file) and a copy of each part was most of the work.
GamepadMapping* ParseRange(const char* text, const char* end, std::string* error) {
    if (error) error->clear();
    const char* first = static_cast<const char*>(std::memchr(text, ',', size_t(end - text)));
    const char* second = first ? static_cast<const char*>(std::memchr(first + 1, ',', size_t(end - first - 1))) : nullptr;
    if (!second) {
        if (error) *error = "a mapping needs a GUID and a name";
        return nullptr;
    }
    auto* m = new GamepadMapping;
    m->platform = GAMEPAD_RUNNING_PLATFORM;
    m->guid.assign(text, first);
    m->name.assign(first + 1, second);
    for (const char* at = second + 1; at <= end;) {
        const char* partEnd = static_cast<const char*>(std::memchr(at, ',', size_t(end - at)));
        if (!partEnd) partEnd = end;
        const char* part = at;
        at = partEnd + 1;
        const char* colon = static_cast<const char*>(std::memchr(part, ':', size_t(partEnd - part)));
        if (!colon) {
            // The empty part after a closing "," ends the text; anything else is a fault.
            if (partEnd != part) ReportValue(part, size_t(partEnd - part), error);
            break;
        }
        const char* value = colon + 1;
        if (RangeIs(part, size_t(colon - part), "platform")) {
            m->platform = PlatformOf(value, size_t(partEnd - value));
            continue;
        }
        if (value == partEnd) continue;
        const int32_t slot = ElementSlot(part, size_t(colon - part));
        if (slot < 0) continue;
        if (!ParseValueRange(value, partEnd, &m->elements[slot])) ReportValue(value, size_t(partEnd - value), error);
    }
    return m;
}

}  // namespace

bool GamepadMapping_ParseValue(const char* value, GamepadElement* out) {
    if (!value) value = "";
    return ParseValueRange(value, value + std::strlen(value), out);
}

GamepadMapping* GamepadMapping_Parse(const char* text, std::string* error) {
    if (!text) text = "";
    return ParseRange(text, text + std::strlen(text), error);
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
    ParsePendingList();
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
        const char* line = p;
        p += length;
        while (*p == '\r' || *p == '\n') ++p;
        if (length == 0 || line[0] == '#') continue;
        GamepadMapping* m = ParseRange(line, line + length, nullptr);
        if (!m) {
            MainConsole->Output("Unable to parse mapping string - %s\n", std::string(line, length).c_str());
            continue;
        }
        GamepadMapping_Add(m);
        ++added;
    }
    return added;
}

void GamepadMapping_ParseListWhenUsed(const char* text) {
    ParsePendingList();
    g_pendingList = text;
}

int32_t GamepadMapping_LoadFile(const char* name) {
    if (!name) return 0;
    int64_t size = 0;
    // The save area's copy first, else the bundle's (each load answers null where there is none).
    uint8_t* bytes = LoadSave_LoadSaveFile(name, &size);
    if (!bytes) bytes = LoadSave_LoadBundleFile(name, &size);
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
    ParsePendingList();
    const std::string text = GamepadMapping_GuidText(guid);
    for (GamepadMapping* m = g_list; m; m = m->next)
        if (GamepadMapping_ForThisPlatform(m->platform) && strcasecmp(m->guid.c_str(), text.c_str()) == 0) return m;
    return nullptr;
}

void GamepadMapping_Release(GamepadMapping* m) {
    if (m && !m->registered) delete m;
}

GamepadMapping* GamepadMapping_First() {
    ParsePendingList();
    return g_list;
}

void GamepadMapping_Clear() {
    g_pendingList = nullptr;
    while (g_list) {
        GamepadMapping* next = g_list->next;
        delete g_list;
        g_list = next;
    }
}
