// Emitters, the listener and the falloff models: emitter slots and their defaults, voices that
// follow a moving emitter or leave it when they end, and each falloff model heard in the mix.
#include <cmath>

#include "audio_manager_fixture.h"

namespace {

using AudioEmitters = AudioManagerFixture;

// Every setting is moved away from its default before the slot is freed, so that making the
// emitter again shows a real reset and not values that were never touched.
TEST_F(AudioEmitters, FreedSlotsComeBackWithDefaultsAndTheListGrowsByEight) {
    const int32_t first = Audio_CreateEmitter();
    Audio_EmitterPosition(first, 1, 2, 3);
    Audio_EmitterGain(first, 0.3f);
    Audio_EmitterPitch(first, 0.7f);
    Audio_EmitterSetListenerMask(first, 6);
    Audio_FreeEmitter(first);
    EXPECT_FALSE(Audio_EmitterExists(first));
    EXPECT_FLOAT_EQ(Audio_EmitterGetGain(first), 0.3f);  // settings stay until it is made again
    // The freed slot is used again before the list grows.
    EXPECT_EQ(Audio_CreateEmitter(), first);
    EXPECT_TRUE(Audio_EmitterExists(first));
    for (int32_t which = 0; which < 6; ++which) EXPECT_FLOAT_EQ(Audio_EmitterGetCoordinate(first, which), 0.0f);
    EXPECT_FLOAT_EQ(Audio_EmitterGetGain(first), 1.0f);
    EXPECT_FLOAT_EQ(Audio_EmitterGetPitch(first), 1.0f);
    EXPECT_EQ(Audio_EmitterGetListenerMask(first), 1u);

    // Expects the first emitter to have index 0. Indexes 1 to 7 then fill the initial eight slots,
    // and the ninth emitter, index 8, makes the list grow to 16.
    for (int32_t i = 1; i < 8; ++i) EXPECT_EQ(Audio_CreateEmitter(), i);
    EXPECT_EQ(Audio_Emitters().size(), 8u);
    EXPECT_EQ(Audio_CreateEmitter(), 8);
    EXPECT_EQ(Audio_Emitters().size(), 16u);
    // The count is of emitters made, 9, while the list size of 16 includes slots still empty.
    EXPECT_EQ(Audio_EmitterCount(), 9);

    // Indexes that name no emitter.
    for (int32_t index : {-1, 9, 16, 1000}) {
        // -1 lies before the list, 9 is an empty slot inside it, 16 is just past its end and 1000
        // is far outside. Pitch and mask fall back to 1, but gain and coordinates to 0.
        SCOPED_TRACE(index);
        EXPECT_FALSE(Audio_EmitterExists(index));
        EXPECT_FLOAT_EQ(Audio_EmitterGetPitch(index), 1.0f);
        EXPECT_FLOAT_EQ(Audio_EmitterGetGain(index), 0.0f);
        EXPECT_FLOAT_EQ(Audio_EmitterGetCoordinate(index, 0), 0.0f);
        EXPECT_EQ(Audio_EmitterGetListenerMask(index), 1u);
    }
    Audio_EmitterGain(first, -1.0f);  // refused
    EXPECT_FLOAT_EQ(Audio_EmitterGetGain(first), 1.0f);
}

TEST_F(AudioEmitters, VoicesFollowTheirEmitterAndLeaveItWhenTheyEnd) {
    const int32_t looped = AddSound("snd_loop");
    const int32_t blip = AddSound("snd_blip", 0.01f);
    const int32_t emitter = Audio_CreateEmitter();
    Audio_EmitterPosition(emitter, 10, 0, 5);
    Audio_EmitterSetListenerMask(emitter, 2);
    Audio_EmitterGain(emitter, 0.5f);
    // The third argument is the loop flag: voice a keeps playing, while the blip ends by itself.
    const int32_t a = Audio_PlaySound(emitter, looped, 1, 1);
    const int32_t b = Audio_PlaySound(emitter, blip, 0, 1);
    CAudioVoice* va = Voice(a);
    CAudioVoice* vb = Voice(b);
    EXPECT_EQ(va->listenerMask, 2u);
    EXPECT_EQ(Audio_SoundGetListenerMask(a), 2u);
    EXPECT_FLOAT_EQ(SourceGainSet(va), 0.5f);
    // Must hold before the test goes on, because both entries are read by index below.
    ASSERT_EQ(Audio_GetEmitter(emitter)->voices.size(), 2u);

    Audio_EmitterPosition(emitter, -4, 1, 2);
    Render(2048);  // the blip ends
    // The tick comes after rendering, so that the manager can see that the blip has ended and pass
    // the emitter's new position to the source.
    Tick();
    const int32_t source = Audio_VoiceSource(va);
    ALSource* engineSource = context_->sourceByName.at(source);
    EXPECT_FLOAT_EQ(engineSource->position[0], -4.0f);
    EXPECT_FLOAT_EQ(engineSource->position[1], 1.0f);
    EXPECT_FLOAT_EQ(engineSource->position[2], 2.0f);
    EXPECT_EQ(Audio_GetEmitter(emitter)->voices[0], va);
    // The ended voice's entry becomes null and the list is not closed up, so code that walks an
    // emitter's voices has to expect gaps.
    EXPECT_EQ(Audio_GetEmitter(emitter)->voices[1], nullptr);
    EXPECT_EQ(vb->emitter, nullptr);
    EXPECT_FALSE(vb->active);

    // Freeing the emitter stops what plays on it (deferred).
    Audio_FreeEmitter(emitter);
    // The voice reports stopped at once, but its record is released only by the ticks that follow.
    EXPECT_FALSE(Audio_IsPlaying(a));
    Tick();
    Tick();
    EXPECT_FALSE(va->active);
    EXPECT_EQ(va->emitter, nullptr);
}

TEST_F(AudioEmitters, ListenerMasksReachTheSources) {
    const int32_t sound = AddSound("snd_a");
    // A voice started without an emitter takes the global mask that is set at that moment.
    Audio_SetListenerMask(4);
    const int32_t id = Audio_PlaySimpleSound(sound, 1, 1);
    EXPECT_EQ(EngineSource(Voice(id))->listenerMask, 4u);
    Audio_SoundSetListenerMask(id, 1);
    EXPECT_EQ(EngineSource(Voice(id))->listenerMask, 1u);
    EXPECT_EQ(Audio_SoundGetListenerMask(id), 1u);
    // Asked for the asset instead of the voice, the mask is 1: neither the global 4 nor a voice's
    // mask reaches it.
    EXPECT_EQ(Audio_SoundGetListenerMask(sound), 1u);
    EXPECT_EQ(Audio_GetListenerMask(), 4u);
}

TEST_F(AudioEmitters, TheListenerAndMasterGainReachTheEngineOnTheTick) {
    Audio_ListenerPosition(3, 4, 5);
    Audio_ListenerOrientation(0, 0, -1, 0, 1, 0);
    Audio_SetMasterGain(0, -2.0f);
    // A negative gain is held at 0 instead of being stored as -2.
    EXPECT_FLOAT_EQ(Audio_GetMasterGain(0), 0.0f);
    Audio_SetMasterGain(1, 0.5f);  // only listener 0 exists
    EXPECT_FLOAT_EQ(Audio_GetMasterGain(1), 0.0f);
    Audio_SetMasterGain(0, 0.75f);
    // The engine's listener is compared only after this tick, which carries over the position,
    // orientation and gain set above.
    Tick();
    EXPECT_FLOAT_EQ(context_->listener.position[0], 3.0f);
    EXPECT_FLOAT_EQ(context_->listener.position[2], 5.0f);
    EXPECT_FLOAT_EQ(context_->listener.at[2], -1.0f);
    EXPECT_FLOAT_EQ(context_->listener.gain, 0.75f);
    EXPECT_EQ(Audio_ListenerGetData(1), -1);
    EXPECT_EQ(Audio_GetListenerInfo(1), -1);
}

// Each model heard at distances along the listener's view, against the same voice without
// falloff: the ratio of the mixed samples is the model's attenuation.
TEST_F(AudioEmitters, FalloffModelsAttenuateAsTheirFormulas) {
    // Captured from the start, so that the check after the loop can show that models 0 to 6 write
    // no message.
    ConsoleCapture console;
    const int32_t sound = AddSound("snd_a");
    const int32_t emitter = Audio_CreateEmitter();
    struct Case {
        int32_t model;
        float distance, reference, maximum, factor;
        float attenuation;
    };
    // Inverse: 100 / (100 + 2 * (300 - 100)) = 100 / 500. Linear: 1 - (550 - 100) / 900 = 0.5.
    // Exponential: (400 / 100) to the power -1 = 0.25. The clamped forms first limit the distance
    // to the maximum, so 4000 counts as 1000 in model 6 and gives 0.1.
    const Case cases[] = {
        {1, 200, 100, 1000, 1, 100.0f / 200.0f},
        {1, 2000, 100, 1000, 1, 100.0f / 2000.0f},     // unclamped: past the maximum too
        {2, 2000, 100, 1000, 1, 100.0f / 1000.0f},     // clamped at the maximum
        {2, 300, 100, 1000, 2, 100.0f / 500.0f},
        {3, 550, 100, 1000, 1, 0.5f},
        {4, 5000, 100, 1000, 0.5f, 0.5f},              // clamped: half way at most
        {5, 400, 100, 1000, 1, 0.25f},
        {6, 4000, 100, 1000, 1, 0.1f},
        {0, 4000, 100, 1000, 1, 1.0f},
    };
    // Plays the sound on the emitter with the given model and returns the mixed level. The model
    // is set before the voice starts, and the source is checked to carry it: model 1 maps to
    // AL_INVERSE_DISTANCE and the following ones count up from there.
    auto level = [&](int32_t model, const Case& c) {
        Audio_FalloffSetModel(model);
        Audio_EmitterFalloff(emitter, c.reference, c.maximum, c.factor);
        Audio_EmitterPosition(emitter, 0, 0, c.distance);
        const int32_t id = Audio_PlaySound(emitter, sound, 1, 1);
        EXPECT_EQ(EngineSource(Voice(id))->distanceModel,
                  model == 0 ? AL_NONE : AL_INVERSE_DISTANCE + model - 1);
        const float heard = MixedLevel();
        // Stops the voice before the next measurement, which would otherwise hear both.
        Audio_StopAll(true);
        return heard;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "model " << c.model << " at " << c.distance);
        // Model 0 has no falloff, so dividing by its level cancels the sample's own level and any
        // panning. The next check keeps that divisor well away from zero.
        const float plain = level(0, c);
        ASSERT_GT(plain, 0.1f);
        EXPECT_NEAR(level(c.model, c) / plain, c.attenuation, 1e-3);
    }
    EXPECT_EQ(console.main.Take(), "");
    // An unknown model is not silently replaced: the engine model reads as -1, and the two calls
    // together write two messages.
    Audio_FalloffSetModel(9);
    EXPECT_EQ(Audio_FalloffEngineModel(), -1);
    EXPECT_EQ(console.main.Take(),
              "Attempting to set audio falloff to unknown model\nAudio falloff is an unknown model\n");
}

}  // namespace
