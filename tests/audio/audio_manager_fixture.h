// audio_manager_fixture.h - the audio manager started over a manual device, a clock the test
// moves, and sound assets made of a constant mono signal so that a mixed sample shows the gain.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "audio/assets/audio_group.h"
#include "audio/assets/sound_asset_table.h"
#include "audio/emitter/audio_emitter.h"
#include "audio/manager/audio_manager.h"
#include "audio_fixture.h"
#include "runtime/support/timing.h"

// Atomic: a device mixing on its own thread reads the clock while the test moves it.
inline std::atomic<uint64_t> g_testClock{0};
inline uint64_t TestClock() { return g_testClock.load(); }

class AudioManagerFixture : public AudioFixture {
protected:
    static constexpr float kLevel = 0.5f;
    static constexpr int32_t kRate = 44100;

    void SetUp() override {
        AudioFixture::SetUp();
        g_testClock = 1'000'000;
        Timing_SetClockSource(TestClock);
        Timing_Init();
        g_testClock += 1'000'000;  // the clock does not start at 0
        Audio_Configure(true, false);
        Audio_Init();
    }

    void TearDown() override {
        Audio_Shutdown();
        Audio_Configure(false, false);
        g_Audio = AudioManagerState();
        for (CAudioEmitter*& emitter : Audio_Emitters()) delete emitter;
        Audio_Emitters().clear();
        Audio_SetLayerHooks({});
        Timing_SetClockSource(nullptr);
        Timing_Init();
        AudioFixture::TearDown();
    }

    // A sound asset of `seconds` of a constant signal (null name: an empty slot); answers its
    // index. The table is made anew each time: add the sounds before playing.
    int32_t AddSound(const char* name, float seconds = 1.0f, float gain = 1.0f) {
        specs_.push_back({name ? name : "", name != nullptr, seconds, gain});
        SoundAssets_Reset(specs_.size());
        for (size_t i = 0; i < specs_.size(); ++i) {
            const SoundSpec& spec = specs_[i];
            if (!spec.filled) continue;
            CAudioSound sound;
            sound.fileName = spec.name + ".wav";
            sound.gain = spec.gain;
            sound.length = -1.0f;
            std::vector<float> samples(static_cast<size_t>(spec.seconds * kRate), kLevel);
            sound.engineBuffer = MakeBuffer(AL_FORMAT_MONO_FLOAT32, samples, kRate);
            SoundAssets_Set(i, sound, spec.name.c_str());
        }
        return static_cast<int32_t>(specs_.size()) - 1;
    }

    void Advance(uint64_t microseconds) { g_testClock += microseconds; }

    // Moves the clock and runs one tick.
    void Tick(uint64_t microseconds = 16'667) {
        Advance(microseconds);
        Audio_Tick();
    }

    // The left sample of the last frame after mixing `frames` frames.
    float MixedLevel(int32_t frames = 4096) {
        const std::vector<float> out = Render(frames);
        return out[out.size() - static_cast<size_t>(DeviceChannels())];
    }

    // The engine's record of the voice's source (the gain set, not the one last mixed).
    ALSource* EngineSource(const CAudioVoice* voice) { return context_->sourceByName.at(Audio_VoiceSource(voice)); }
    float SourceGainSet(const CAudioVoice* voice) { return EngineSource(voice)->gain; }
    int32_t SourceBufferName(const CAudioVoice* voice) {
        const ALBuffer* buffer = EngineSource(voice)->currentBuffer;
        return buffer ? buffer->name : 0;
    }
    // The loudest sample of `frames` mixed frames.
    float PeakLevel(int32_t frames = 4096) {
        float peak = 0;
        for (float sample : Render(frames)) peak = std::max(peak, std::fabs(sample));
        return peak;
    }

    CAudioVoice* Voice(int32_t voiceId) { return Audio_FindVoice(voiceId); }

    struct SoundSpec {
        std::string name;
        bool filled;
        float seconds;
        float gain;
    };
    std::vector<SoundSpec> specs_;
    int32_t VoiceSourceState(int32_t voiceId) {
        for (CAudioVoice* voice : g_Audio.voices)
            if (voice && voice->voiceId == voiceId) return SourceInt(Audio_VoiceSource(voice), AL_SOURCE_STATE);
        return 0;
    }
};
