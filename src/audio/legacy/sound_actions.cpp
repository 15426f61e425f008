// sound_actions.cpp - the sound and CD actions. A game with the new-audio option plays through
// the audio manager (priority 1, the action's loop flag); any other through the legacy sound
// table, which names a missing sound. The CD actions are the CD built-ins' operations.
#include "audio/legacy/sound_actions.h"

#include <cstring>

#include "datafile/game_options.h"
#include "audio/legacy/sound_hardware.h"
#include "audio/legacy/sound_system.h"
#include "audio/legacy/sound_table.h"
#include "audio/manager/audio_manager.h"
#include "audio/mci/mci_cd.h"
#include "runtime/support/error.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"
#include "world/action_builtins.h"

namespace {

bool NewAudio() { return g_GameOptions.Bit(OPTION_NEW_AUDIO); }

// An argument the action did not pass reads as 0, so action_sound with only a sound id plays once
// instead of looping.
int32_t IntArg(const ActionCall& c, int i) { return i < c.argc ? JXGI32(c.args, i) : 0; }

// The legacy sound `id`, reported with `missing` when there is none.
CSound* LegacySound(int32_t id, const char* missing) {
    // The report happens here, so callers only need to stop on null; the message names the
    // operation that failed.
    CSound* sound = Sound_Get(id);
    if (sound == nullptr) Error_Report(missing, false);
    return sound;
}

void PlaySound(const ActionCall& c) {
    const int32_t id = IntArg(c, 0);
    const bool loop = IntArg(c, 1) != 0;
    // Tested before the hardware check, so disabled legacy hardware does not stop games that use
    // the audio manager.
    if (NewAudio()) {
        Audio_PlaySimpleSound(id, 1.0f, loop ? 1 : 0);
        return;
    }
    if (SoundHardware_Disabled()) return;
    CSound* sound = LegacySound(id, "Trying to play non-existing sound.");
    if (!sound) return;
    // Fetched once so that playing and setting the volume address the same slot.
    const int32_t slot = sound->GetHardwareId();
    SoundLegacy_Play(sound->fileName.c_str(), slot, loop);
    // Applies the volume stored on the sound, so a level set earlier through sound_volume also
    // holds for this play. The last argument is a time in milliseconds, and 1 makes the change
    // practically immediate.
    SoundLegacy_Volume(slot, sound->volume, 1);
}

void EndSound(const ActionCall& c) {
    if (NewAudio()) {
        Audio_StopSound(IntArg(c, 0));
        return;
    }
    if (SoundHardware_Disabled()) return;
    if (CSound* sound = LegacySound(IntArg(c, 0), "Trying to stop non-existing sound."))
        SoundLegacy_Stop(sound->fileName.c_str(), sound->GetHardwareId());
}

bool SoundPlaying(const ActionCall& c) {
    if (NewAudio()) return Audio_IsPlaying(IntArg(c, 0));
    if (SoundHardware_Disabled()) return false;
    // Looks the sound up directly instead of through LegacySound: asking about a missing sound is
    // a plain no, not an error to report.
    CSound* sound = Sound_Get(IntArg(c, 0));
    return sound && SoundLegacy_IsPlaying(sound->fileName.c_str(), sound->GetHardwareId());
}

void Handle(const ActionCall& c) {
    // Compares the text of the name, not the pointer. A name that matches no branch does nothing
    // and leaves the result as it was; only the three query actions write one.
    auto is = [&](const char* name) { return std::strcmp(c.name, name) == 0; };
    if (is("action_sound")) PlaySound(c);
    else if (is("action_end_sound")) EndSound(c);
    else if (is("action_if_sound")) Value_SetReal(c.result, SoundPlaying(c) ? 1 : 0);
    else if (is("action_cd_play")) {
        // Read into locals because C++ does not fix the order in which call arguments are
        // evaluated; this way the first track is always read, and any error in it raised, before
        // the last.
        const int32_t first = IntArg(c, 0), last = IntArg(c, 1);
        Cd_Play(first, last);
    }
    else if (is("action_cd_stop")) Cd_Stop();
    else if (is("action_cd_pause")) Cd_Pause();
    else if (is("action_cd_resume")) Cd_Resume();
    else if (is("action_cd_present")) Value_SetReal(c.result, Cd_MediaPresent() ? 1 : 0);
    else if (is("action_cd_playing")) Value_SetReal(c.result, Cd_Playing() ? 1 : 0);
}

}  // namespace

// One handler serves the whole ACTION_SOUND group, CD actions included, so a new action in it
// needs its own branch in Handle.
void SoundActions_Install() { Action_SetHandler(ACTION_SOUND, Handle); }
