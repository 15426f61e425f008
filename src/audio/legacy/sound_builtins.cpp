// sound_builtins.cpp - the 23 legacy sound built-ins. Each steps aside (leaving the result as
// the caller set it) while the game uses the audio manager or audio is disabled; the last three
// 3D ones only while audio is disabled, so with the manager they still check their sound in the
// (empty) legacy table. Built-ins without an effect on this platform still read their arguments
// and check their sound.
#include "audio/legacy/sound_builtins.h"

#include "audio/legacy/builtins_sound.h"
#include "datafile/game_options.h"
#include "audio/legacy/sound_hardware.h"
#include "audio/legacy/sound_system.h"
#include "audio/legacy/sound_table.h"
#include "audio/manager/audio_manager.h"
#include "audio/mci/mci_builtins.h"
#include "data/builtins/builtin_table.h"
#include "runtime/support/error.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"

namespace {

#define BUILTIN(name)                                                                                 \
    void name([[maybe_unused]] RValue* result, [[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, \
              [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

bool SteppedAside() { return g_GameOptions.Bit(OPTION_NEW_AUDIO) || SoundHardware_Disabled(); }

// The sound with its hardware slot made; null (reported) when there is none.
CSound* SoundWithSlot(int32_t id, int32_t* slot) {
    CSound* sound = Sound_Get(id);
    if (sound == nullptr) {
        Error_Report("Sound does not exist.", false);
        return nullptr;
    }
    *slot = sound->GetHardwareId();
    return sound;
}
// The sound of argument 0, as above.
CSound* SoundArg(RValue* args, int32_t* slot) { return SoundWithSlot(JXGI32(args, 0), slot); }

// Reads arguments first..argc-1 as numbers (a wrong kind reports its argument error).
void ReadNumbers(RValue* args, int first, int argc) {
    for (int i = first; i < argc; ++i) (void)JXGR(args, i);
}

void SoundPlayOrLoop(RValue* args, bool loop) {
    if (SteppedAside()) return;
    int32_t slot = -1;
    CSound* sound = SoundArg(args, &slot);
    if (!sound) return;
    SoundLegacy_Play(sound->fileName.c_str(), slot, loop);
    SoundLegacy_Volume(slot, sound->volume, 1);
}

BUILTIN(F_SoundPlay) { SoundPlayOrLoop(args, false); }
BUILTIN(F_SoundLoop) { SoundPlayOrLoop(args, true); }

BUILTIN(F_SoundStop) {
    if (SteppedAside()) return;
    int32_t slot = -1;
    if (CSound* sound = SoundArg(args, &slot)) SoundLegacy_Stop(sound->fileName.c_str(), slot);
}

BUILTIN(F_SoundStopAll) {
    if (SteppedAside()) return;
    SoundLegacy_StopAll();
}

BUILTIN(F_SoundIsPlaying) {
    if (SteppedAside()) return;
    CSound* sound = Sound_Get(JXGI32(args, 0));
    bool playing = false;
    if (sound) playing = SoundLegacy_IsPlaying(sound->fileName.c_str(), sound->GetHardwareId());
    Value_SetReal(result, playing ? 1 : 0);
}

BUILTIN(F_SoundVolume) {
    if (SteppedAside()) return;
    const int32_t id = JXGI32(args, 0);
    const double volume = JXGR(args, 1);
    int32_t slot = -1;
    CSound* sound = SoundWithSlot(id, &slot);
    if (!sound) return;
    sound->volume = volume;
    SoundLegacy_Volume(slot, volume, 1);
}

BUILTIN(F_SoundFade) {
    if (SteppedAside()) return;
    const int32_t id = JXGI32(args, 0);
    const double volume = JXGR(args, 1);
    const int32_t milliseconds = JXGI32(args, 2);
    int32_t slot = -1;
    if (SoundWithSlot(id, &slot)) SoundLegacy_Volume(slot, volume, milliseconds);
}

BUILTIN(F_SoundGlobalVolume) {
    if (SteppedAside()) return;
    const double volume = JXGR(args, 0);
    if (g_SoundHardware) g_SoundHardware->SetMasterVolume(float(volume));
}

BUILTIN(F_SoundBackgroundTempo) {
    if (SteppedAside()) return;
    ReadNumbers(args, 0, 1);
}

BUILTIN(F_SoundSetSearchDirectory) {
    if (SteppedAside()) return;
    (void)JXGS(args, 0);
}

// A built-in that takes a sound and has no effect here: reads, checks, makes the slot.
template <int kArgs, bool kDisabledOnly = false>
void NoEffectOnSound(RValue* /*result*/, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/, RValue* args) {
    if (kDisabledOnly ? SoundHardware_Disabled() : SteppedAside()) return;
    const int32_t id = JXGI32(args, 0);
    ReadNumbers(args, 1, kArgs);
    int32_t slot = -1;
    SoundWithSlot(id, &slot);
}

constexpr BuiltinEntry kSoundBuiltins[] = {
    {"sound_play", F_SoundPlay, 1},
    {"sound_loop", F_SoundLoop, 1},
    {"sound_stop", F_SoundStop, 1},
    {"sound_stop_all", F_SoundStopAll, 0},
    {"sound_isplaying", F_SoundIsPlaying, 1},
    {"sound_volume", F_SoundVolume, 2},
    {"sound_fade", F_SoundFade, 3},
    {"sound_pan", NoEffectOnSound<2>, 2},
    {"sound_background_tempo", F_SoundBackgroundTempo, 1},
    {"sound_global_volume", F_SoundGlobalVolume, 1},
    {"sound_set_search_directory", F_SoundSetSearchDirectory, 1},
    {"sound_effect_set", NoEffectOnSound<2>, 2},
    {"sound_effect_chorus", NoEffectOnSound<8>, 8},
    {"sound_effect_compressor", NoEffectOnSound<7>, 7},
    {"sound_effect_echo", NoEffectOnSound<6>, 6},
    {"sound_effect_flanger", NoEffectOnSound<8>, 8},
    {"sound_effect_gargle", NoEffectOnSound<3>, 3},
    {"sound_effect_equalizer", NoEffectOnSound<4>, 4},
    {"sound_effect_reverb", NoEffectOnSound<5>, 5},
    {"sound_3d_set_sound_position", NoEffectOnSound<4>, 4},
    {"sound_3d_set_sound_velocity", NoEffectOnSound<4, true>, 4},
    {"sound_3d_set_sound_distance", NoEffectOnSound<3, true>, 3},
    {"sound_3d_set_sound_cone", NoEffectOnSound<7, true>, 7},
};

// ----- The legacy table behind the resource built-ins -----

bool Record(int32_t index, int32_t* kind, bool* preload) {
    const CSound* sound = Sound_Get(index);
    if (!sound) return false;
    *kind = sound->kind;
    *preload = sound->preload;
    return true;
}

void Discard(int32_t index) {
    if (CSound* sound = Sound_Get(index)) sound->Discard();
}

void Restore(int32_t index) {
    if (CSound* sound = Sound_Get(index)) sound->GetHardwareId();
}

bool AudioExists(int32_t id) { return Audio_Exists(id); }
const char* AudioName(int32_t id) { return Audio_GetName(id); }

}  // namespace

void Sound_RegisterBuiltins() {
    Builtins_AddTable<kSoundBuiltins>();
    Mci_RegisterBuiltins();
    SoundResourceServices services;
    services.exists = Sound_Exists;
    services.name = Sound_GetName;
    services.record = Record;
    services.add = Sound_Add;
    services.replace = Sound_Replace;
    services.remove = Sound_Delete;
    services.discard = Discard;
    services.restore = Restore;
    services.audioExists = AudioExists;
    services.audioName = AudioName;
    Sound_SetResourceServices(services);
}

#undef BUILTIN
