// audio_install.cpp - the manager's side of the start-up and the frame loop: games whose options
// select the manager get an output device, the sources and the listener in the sounds step, a
// tick every frame (also while the debugger holds the game), and a clean shutdown.
#include "audio/manager/audio_install.h"

#include "app/command_line.h"
#include "app/datafile/game_options.h"
#include "app/frame_seams.h"
#include "app/startup.h"
#include "audio/alc_device.h"
#include "audio/manager/audio_manager.h"
#include "audio/ogg/ogg_audio.h"

namespace {

class ManagerFrameAudio : public IFrameAudio {
public:
    void Update() override { Audio_Tick(); }
};
ManagerFrameAudio g_frameAudio;
bool g_deviceOpened = false;

bool SoundStart() {
    Audio_Configure(g_GameOptions.Bit(OPTION_NEW_AUDIO), !g_RunnerOptions.audio);
    if (Audio_Active()) g_deviceOpened = OpenAL_Init();
    Audio_Init();
    if (Audio_Active()) Audio_PrepareSounds();
    return true;
}

void SoundEnd() {
    Audio_Shutdown();
    Audio_Configure(false, false);
    if (g_deviceOpened) OpenAL_Shutdown();
    g_deviceOpened = false;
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
