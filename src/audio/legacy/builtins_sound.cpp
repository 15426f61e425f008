// builtins_sound.cpp - the legacy sound built-ins of the resource family. While the game uses the
// newer audio system (the options' new-audio bit) the legacy table is empty and its changers do
// nothing at all; the existence and name queries then ask the newer system.
#include "audio/legacy/builtins_sound.h"

#include "datafile/game_options.h"
#include "data/builtins/builtin_table.h"
#include "runtime/support/error.h"
#include "runtime/support/seam_registry.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"

namespace {

// Gives every handler the one signature that the table at the end of the file stores. The
// maybe_unused marks let a body ignore self, other or argc without a warning.
#define BUILTIN(name)                                                                                 \
    void name([[maybe_unused]] RValue* result, [[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, \
              [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

Seam<SoundResourceServices> g_services{"Sound_SetResourceServices"};

constexpr const char* kNoName = "<undefined>";

bool SoundResourcesNewAudio() { return g_GameOptions.Bit(OPTION_NEW_AUDIO); }

// An uninstalled function counts as a missing sound. The handlers that change an existing sound go
// through this check first, so with no services installed they treat every index as absent.
bool LegacyExists(int32_t index) { return g_services.exists && g_services.exists(index); }

BUILTIN(F_SoundExists) {
    const int32_t index = JXGI32(args, 0);
    bool exists;
    // Only one system is asked, with no fallback: while the new-audio bit is set, an index known
    // only to the legacy table answers 0.
    if (SoundResourcesNewAudio()) exists = g_services.audioExists && g_services.audioExists(index);
    else exists = LegacyExists(index);
    Value_SetReal(result, exists ? 1 : 0);
}

BUILTIN(F_SoundGetName) {
    const int32_t index = JXGI32(args, 0);
    const char* name = nullptr;
    if (SoundResourcesNewAudio()) name = g_services.audioName ? g_services.audioName(index) : nullptr;
    else name = g_services.name ? g_services.name(index) : nullptr;
    // A null covers both an uninstalled lookup and a lookup that found nothing, so the script gets
    // a string either way.
    Value_AssignString(result, name ? name : kNoName);
}

// The kind and preload queries read the legacy table in every mode.
BUILTIN(F_SoundGetKind) {
    int32_t kind = -1;
    bool preload = false;
    // The reset to -1 matters when record fails after writing to kind; a script then still sees -1
    // for no record.
    if (!g_services.record || !g_services.record(JXGI32(args, 0), &kind, &preload)) kind = -1;
    Value_SetReal(result, kind);
}

BUILTIN(F_SoundGetPreload) {
    int32_t kind = -1;
    bool preload = false;
    // A missing record answers 0, the same as a sound whose preload flag is off, so this query
    // cannot tell the two apart.
    if (!g_services.record || !g_services.record(JXGI32(args, 0), &kind, &preload)) preload = false;
    Value_SetReal(result, preload ? 1 : 0);
}

BUILTIN(F_SoundAdd) {
    // Leaves before any argument is read, so in this mode the result keeps what the caller put
    // there and a wrong argument goes unreported.
    if (SoundResourcesNewAudio()) return;
    const char* file = JXGS(args, 0);
    const int32_t kind = JXGI32(args, 1);
    const bool preload = JXGB(args, 2);
    Value_SetReal(result, g_services.add && file ? g_services.add(file, kind, preload) : -1);
}

BUILTIN(F_SoundReplace) {
    if (SoundResourcesNewAudio()) return;
    const int32_t index = JXGI32(args, 0);
    const char* file = JXGS(args, 1);
    const int32_t kind = JXGI32(args, 2);
    const bool preload = JXGB(args, 3);
    // Short-circuiting keeps replace from running for a missing index or a null file name; each of
    // those cases gives 0, as does a replace that fails.
    const bool replaced = LegacyExists(index) && g_services.replace && file && g_services.replace(index, file, kind, preload);
    Value_SetReal(result, replaced ? 1 : 0);
}

BUILTIN(F_SoundDelete) {
    if (SoundResourcesNewAudio()) return;
    const int32_t index = JXGI32(args, 0);
    // A missing index is reported and answers 0, whereas a remove that fails for an existing sound
    // answers 0 without a report.
    if (!LegacyExists(index)) {
        Error_Report("Trying to delete non-existing sound.", false);
        Value_SetReal(result, 0);
        return;
    }
    Value_SetReal(result, g_services.remove && g_services.remove(index) ? 1 : 0);
}

BUILTIN(F_SoundDiscard) {
    if (SoundResourcesNewAudio()) return;
    const int32_t index = JXGI32(args, 0);
    // Unlike deleting, discarding a missing sound is silent, and the result is never written.
    // Restoring behaves the same way.
    if (LegacyExists(index) && g_services.discard) g_services.discard(index);
}

BUILTIN(F_SoundRestore) {
    if (SoundResourcesNewAudio()) return;
    const int32_t index = JXGI32(args, 0);
    if (LegacyExists(index) && g_services.restore) g_services.restore(index);
}

// The number is the argument count and matches the highest index its handler reads: sound_replace
// reads 0 to 3 and has 4. Two handlers appear under two names, so a change to F_SoundDelete also
// changes audio_delete.
constexpr BuiltinEntry kSoundResourceBuiltins[] = {
    {"sound_exists", F_SoundExists, 1},
    {"sound_name", F_SoundGetName, 1},
    {"sound_get_name", F_SoundGetName, 1},
    {"sound_get_kind", F_SoundGetKind, 1},
    {"sound_get_preload", F_SoundGetPreload, 1},
    {"sound_add", F_SoundAdd, 3},
    {"sound_replace", F_SoundReplace, 4},
    {"sound_delete", F_SoundDelete, 1},
    {"audio_delete", F_SoundDelete, 1},
    {"sound_discard", F_SoundDiscard, 1},
    {"sound_restore", F_SoundRestore, 1},
};

}  // namespace

// Replaces the whole set at once, so a function left null in the new value is gone even if an
// earlier call had installed it.
void Sound_SetResourceServices(const SoundResourceServices& services) { g_services = services; }

void Sound_RegisterResourceBuiltins() { Builtins_AddTable<kSoundResourceBuiltins>(); }

#undef BUILTIN
