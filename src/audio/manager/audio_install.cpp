// audio_install.cpp - the sound side of the start-up and the frame loop: every game gets the
// output device in the sounds step (the manager's games also the sources and the listener), a
// tick every frame (also while the debugger holds the game), and a clean shutdown.
#include "audio/manager/audio_install.h"

#include "datafile/command_line.h"
#include "datafile/game_options.h"
#include "datafile/frame_seams.h"
#include "datafile/start_hooks.h"
#include "audio/legacy/sound_system.h"
#include "audio/manager/audio_manager.h"
#include "audio/ogg/ogg_audio.h"

namespace {

// The sound tick of every game: the legacy sounds' fades and music, then the manager's tick.
class SoundFrameAudio : public IFrameAudio {
public:
    void Update() override { SoundSystem_Tick(); }
};
SoundFrameAudio g_frameAudio;

// Every game opens the output (unless -noaudio); the legacy layer owns it and starts the manager.
bool SoundStart() {
    Audio_Configure(g_GameOptions.Bit(OPTION_NEW_AUDIO), !g_RunnerOptions.audio);
    SoundSystem_StartUp();
    SoundSystem_Prepare();
    if (Audio_Active()) Audio_PrepareSounds();
    return true;
}

void SoundEnd() {
    SoundSystem_Shutdown();
    SoundSystem_ReleaseTable();
    Audio_Configure(false, false);
}

}  // namespace

void AudioSystem_InstallHooks(void (*postAsyncEvent)(int32_t mapIndex, int32_t subNumber)) {
    AudioLayerHooks layers = Audio_LayerHooks();
    layers.postAsyncEvent = postAsyncEvent;
    Audio_SetLayerHooks(layers);
    OggAudio_InstallHooks();
    FrameSeams seams = Frame_Seams();
    seams.audio = &g_frameAudio;
    Frame_SetSeams(seams);
    g_RunnerStartHooks.soundStart = SoundStart;
    g_RunnerStartHooks.soundEnd = SoundEnd;
    g_RunnerStartHooks.gameStarted = Audio_PostSystemStatus;
}
