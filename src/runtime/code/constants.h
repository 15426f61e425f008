// constants.h - the table of named constants: the built-in names of the scripting language, the
// game's own constants and those of extensions. Lookups search from the latest entry back.
#pragma once

#include <cstdint>

#include "runtime/value/value.h"

// The two flags that shape the built-in list; the caller passes them as they stand when the table
// is built (a later run of the restart loop sees what the previous run left).
struct BuiltinConstantFlags {
    bool format2 = false;           // the data file's header marks the newer format
    bool externalCallsOff = false;  // external calls are not available in this run
};

// When an entry of the built-in list is present.
enum ConstantCondition : uint8_t {
    CONST_ALWAYS,
    CONST_FORMAT2,           // only with the format-2 flag
    CONST_NOT_FORMAT2,       // only without it
    CONST_EXTERNAL_CALLS,    // only while external calls are on
};

// An entry of the built-in list as written in constants_table.cpp (a compile-time value: the
// program holds the list as read-only arrays, read through the functions below).
struct BuiltinConstant {
    const char* name;
    double value;
    ConstantCondition condition;
};

// The built-in list in registration order: its length and entry `i`'s parts.
extern const int32_t g_BuiltinConstantCount;
const char* BuiltinConstant_Name(int32_t i);
// The name's stored hash in the name tables (see text_hash.h), made when the program is compiled.
int32_t BuiltinConstant_NameHash(int32_t i);
double BuiltinConstant_Value(int32_t i);
ConstantCondition BuiltinConstant_Condition(int32_t i);

// Resource kinds searched by Code_Constant_FindAsset, in search order.
enum ConstantAssetKind : int32_t {
    ASSET_SPRITE,
    ASSET_SOUND,        // legacy sound system
    ASSET_OBJECT,
    ASSET_AUDIO,        // audio system
    ASSET_BACKGROUND,
    ASSET_PATH,
    ASSET_FONT,
    ASSET_TIMELINE,
    ASSET_SCRIPT,
    ASSET_ROOM,
    ASSET_SHADER,
    ASSET_KIND_COUNT,
};
// A subsystem's find-by-name: the index, or -1.
using ConstantAssetFinder = int32_t (*)(const char* name);
// Installed by the subsystem owning the kind; null removes it.
void Code_Constant_SetAssetFinder(ConstantAssetKind kind, ConstantAssetFinder finder);
// The finder installed for a kind (null: none; scripts fall back to the script table's).
ConstantAssetFinder Code_Constant_AssetFinder(ConstantAssetKind kind);

// Shows a text to the user (the platform's message box); null discards the text.
using ConstantMessageBox = void (*)(const char* text);
void Code_Constant_SetMessageBox(ConstantMessageBox show);
// Registers the platform module's own constants at the end of Code_Constant_InitBuiltIns.
using ConstantPlatformRegistration = void (*)();
void Code_Constant_SetPlatformRegistration(ConstantPlatformRegistration reg);

void Code_Constant_Add(const char* name, const RValue* value);
void Code_Constant_AddReal(const char* name, double value);
// Case-insensitive, latest definition first; null when unknown.
RValue* Code_Constant_Find(const char* name);
// Resources first (in ConstantAssetKind order), then constants by exact name; value -1 when none.
bool Code_Constant_FindAsset(const char* name, RValue* value);
bool Code_Constant_IsValidName(const char* text);
// Adds the trimmed name with the real 0; an invalid name is shown to the user and refused.
bool Code_Constant_Define(const char* text);
// Defines the game's constants (names from the options chunk) in order; false at the first refusal.
bool Code_Constant_Prepare(const char* const* names, int32_t count);
void Code_Constant_InitBuiltIns(BuiltinConstantFlags flags);
void Code_Constant_Free();

int32_t Code_Constant_Count();
const char* Code_Constant_NameAt(int32_t index);
// The stored hash of entry `index`'s name when it came with one (the built-in list's), else 0.
int32_t Code_Constant_NameHashAt(int32_t index);
const RValue* Code_Constant_ValueAt(int32_t index);

// Frees what the holder had and stores a copy of text without leading and trailing bytes that are
// 32 or below read as signed 8-bit numbers (so bytes from 0x80 up go too); null stays null.
void Text_TrimCopy(char** holder, const char* text);
